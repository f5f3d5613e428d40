// The VGA registers the palette layer drives: the DAC's index and data ports
// and the retrace bit of input status 1.
#include "platform/ports.h"

#include "platform/machine.h"

namespace {

// The status alternates: phase 2k is retrace k running, 2k + 1 the picture after it.
long status_phase(Units now) {
    long k = static_cast<long>(now / UNITS_PER_RETRACE);
    bool in_retrace = now - static_cast<Units>(k) * UNITS_PER_RETRACE < RETRACE_ACTIVE_UNITS;
    return 2 * k + (in_retrace ? 0 : 1);
}

Units next_status_change(Units now) {
    Units retrace_start = now / UNITS_PER_RETRACE * UNITS_PER_RETRACE;
    Units retrace_end = retrace_start + RETRACE_ACTIVE_UNITS;
    return now < retrace_end ? retrace_end : retrace_start + UNITS_PER_RETRACE;
}

byte read_status() {
    machine_sync();
    Units now = machine_now();
    // A poll that would see nothing new a second time waits for the change
    // instead of spinning. The first repeat still reports the bit as it is,
    // so that a loop waiting for that very state ends at once, as on the
    // adapter; a loop waiting for the other state waits at its second read.
    long phase = status_phase(now);
    if (phase != machine.last_status_phase) {
        machine.status_repeats = 0;
    } else if (++machine.status_repeats >= 2) {
        // The loop sees the change it waited for even when the wait ended
        // late, past it (a loaded machine, a browser's coarse timers): a
        // retrace missed that way would slow the show down, or stop a loop
        // that can never wake inside the short retrace at all.
        machine_wait_until(next_status_change(now));
        ++phase;
        machine.status_repeats = 0;
    }
    machine.last_status_phase = phase;
    return phase % 2 == 0 ? VERTICAL_RETRACE : 0;
}

}  // namespace

void outp(word port, byte value) {
    switch (port) {
    case DAC_READ_INDEX:
        machine.dac_read_index = value;
        machine.dac_read_step = 0;
        break;
    case DAC_WRITE_INDEX:
        // An upload begins: retraces that passed take their pictures first.
        // Once for the upload, not at each of its bytes: it takes no time.
        machine_catch_up();
        machine.dac_write_index = value;
        machine.dac_write_step = 0;
        break;
    case DAC_DATA:
        machine.dac[3 * machine.dac_write_index + machine.dac_write_step] = value & 63;
        if (++machine.dac_write_step == 3) {
            machine.dac_write_step = 0;
            machine.dac_write_index = (machine.dac_write_index + 1) & 255;
        }
        break;
    default:
        break;  // no other register is emulated
    }
}

byte inp(word port) {
    switch (port) {
    case DAC_DATA: {
        byte value = machine.dac[3 * machine.dac_read_index + machine.dac_read_step];
        if (++machine.dac_read_step == 3) {
            machine.dac_read_step = 0;
            machine.dac_read_index = (machine.dac_read_index + 1) & 255;
        }
        return value;
    }
    case DAC_WRITE_INDEX:
        return static_cast<byte>(machine.dac_write_index);
    case INPUT_STATUS_1:
        return read_status();
    default:
        return 0;
    }
}

void disable_interrupts() { machine.interrupts = false; }
void enable_interrupts() { machine.interrupts = true; }
