// The palette registers of the VGA: DAC read index 0x3C7, write index 0x3C8,
// data 0x3C9 (red, green, blue per entry, auto-advancing), and the retrace
// bit of input status 1 at 0x3DA.
#include "gfx/gfx.h"

#include "platform/ports.h"

namespace {

void write_entries(const PALETTE *pal, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        outp(DAC_DATA, pal->color[i].red);
        outp(DAC_DATA, pal->color[i].green);
        outp(DAC_DATA, pal->color[i].blue);
    }
}

}  // namespace

void WaitRetrace() {
    // Let a retrace already in progress go by, so the writes that follow get
    // a whole blanking period.
    while (inp(INPUT_STATUS_1) & VERTICAL_RETRACE) {
    }
    while (!(inp(INPUT_STATUS_1) & VERTICAL_RETRACE)) {
    }
}

void GetPalette(PALETTE *pal) {
    disable_interrupts();
    outp(DAC_READ_INDEX, 0);
    for (COLOR &c : pal->color) {
        c.red = inp(DAC_DATA);
        c.green = inp(DAC_DATA);
        c.blue = inp(DAC_DATA);
    }
    enable_interrupts();
}

void GetPaletteColor(byte index, COLOR *color) {
    outp(DAC_READ_INDEX, index);
    color->red = inp(DAC_DATA);
    color->green = inp(DAC_DATA);
    color->blue = inp(DAC_DATA);
}

void _SetPalette(PALETTE *pal) {
    // Half the palette per blanking period keeps the writes off the visible
    // picture; the DAC's own advance carries the index into the second half.
    disable_interrupts();
    outp(DAC_WRITE_INDEX, 0);
    WaitRetrace();
    write_entries(pal, 0, 128);
    WaitRetrace();
    write_entries(pal, 128, 128);
    enable_interrupts();
}

void SetPaletteColor(byte index, COLOR *color) {
    outp(DAC_WRITE_INDEX, index);
    outp(DAC_DATA, color->red);
    outp(DAC_DATA, color->green);
    outp(DAC_DATA, color->blue);
}
