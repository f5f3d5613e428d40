// Placeholder until the module is written: every entry point aborts.
#include "gfx/palette.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

PALETTE defpal;
byte backcolor;

void SetPalette(PALETTE *pal) { KALVORA_STUB(); }
void SetBackground(byte color) { KALVORA_STUB(); }
void ResyncPalette() { KALVORA_STUB(); }
void FadeIn(PALETTE *topalette) { KALVORA_STUB(); }
void FadeOut(COLOR *tocolor) { KALVORA_STUB(); }
void ShadedPaletteInit() { KALVORA_STUB(); }
void SpinPalette(short dir) { KALVORA_STUB(); }
