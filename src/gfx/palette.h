// Palette logic: loads that pick the background colour, fades, shade ramps
// and rotation.
#pragma once
#include "gfx/gfx.h"

extern PALETTE defpal;   // the DAC right after the graphics mode was set
extern byte backcolor;   // darkest entry of the palette last loaded

void SetPalette(PALETTE *pal);
void SetBackground(byte color);
void ResyncPalette();
void FadeIn(PALETTE *topalette);
void FadeOut(COLOR *tocolor);
void ShadedPaletteInit();  // red 132..162, green 163..193, blue 194..224, grey 225..255
// What ShadedPaletteInit loads, into pal: the ramps, and entry 0 black.
void ShadeRamps(PALETTE *pal);

// Where each ramp starts (red, green, blue, grey); a shaded face is drawn
// in its ramp's entry for its level 1..SHADE_LEVELS, or in entry 0 unlit.
constexpr short SHADE_BASE[] = {132, 163, 194, 225};
constexpr int SHADE_LEVELS = 31;
void SpinPalette(short dir);
