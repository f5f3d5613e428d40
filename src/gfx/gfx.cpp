// Placeholder until the module is written: every entry point aborts.
#include "gfx/gfx.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void GetPalette(PALETTE *pal) { KALVORA_STUB(); }
void GetPaletteColor(byte index, COLOR *color) { KALVORA_STUB(); }
void _SetPalette(PALETTE *pal) { KALVORA_STUB(); }
void SetPaletteColor(byte index, COLOR *color) { KALVORA_STUB(); }
void WaitRetrace() { KALVORA_STUB(); }
