// The palette registers: whole-palette and single-entry reads and writes
// on the DAC, and the wait for the start of a vertical retrace.
#pragma once
#include "platform/types.h"

struct COLOR {
    byte red, green, blue;   // 6-bit DAC intensities, 0..63
};

struct PALETTE {
    COLOR color[256];        // DAC order: entry 0 first, red, green, blue
};

void GetPalette(PALETTE *pal);                 // all 256 entries, interrupts off
void GetPaletteColor(byte index, COLOR *color);
void _SetPalette(PALETTE *pal);                // 128 entries at each of two retraces
void SetPaletteColor(byte index, COLOR *color);  // at once, no wait
void WaitRetrace();                            // returns at the start of the next retrace
