// The VGA registers the palette layer drives: DAC read index 0x3C7, write
// index 0x3C8, data 0x3C9, input status 1 at 0x3DA (bit 3: vertical retrace).
#pragma once
#include "platform/types.h"

constexpr word DAC_READ_INDEX = 0x3C7;
constexpr word DAC_WRITE_INDEX = 0x3C8;
constexpr word DAC_DATA = 0x3C9;
constexpr word INPUT_STATUS_1 = 0x3DA;
constexpr byte VERTICAL_RETRACE = 0x08;   // bit of INPUT_STATUS_1

void outp(word port, byte value);
byte inp(word port);           // a read of 0x3DA finding nothing new a second time waits for the change
void disable_interrupts();     // holds off the retrace handler
void enable_interrupts();
