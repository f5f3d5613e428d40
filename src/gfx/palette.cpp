// Palette logic on top of the register layer: every whole-palette load picks
// the background colour; fades step one unit per load, and each load takes
// two retraces, which is what paces them.
#include "gfx/palette.h"

PALETTE defpal;
byte backcolor = 0;

namespace {

PALETTE curpal;   // what SpinPalette rotates; filled only by ResyncPalette

int brightness(const COLOR &c) { return c.red + c.green + c.blue; }

// One unit towards the target; the difference of the two bytes is read as
// a signed byte, as the hardware-era code did.
byte step_towards(byte shown, byte target) {
    const auto difference = static_cast<signed char>(static_cast<byte>(target - shown));
    return static_cast<byte>(shown + (difference > 0) - (difference < 0));
}

// One pass: every component one step; true when all have arrived.
bool fade_pass(PALETTE *shown, const COLOR *targets, bool one_target) {
    bool done = true;
    for (int i = 0; i < 256; ++i) {
        COLOR &c = shown->color[i];
        const COLOR &t = one_target ? targets[0] : targets[i];
        c.red = step_towards(c.red, t.red);
        c.green = step_towards(c.green, t.green);
        c.blue = step_towards(c.blue, t.blue);
        if (c.red != t.red || c.green != t.green || c.blue != t.blue)
            done = false;
    }
    return done;
}

// The present DAC stepped towards the targets until it arrives; at least
// one load even when nothing differs.
void fade(const COLOR *targets, bool one_target) {
    PALETTE showpal;
    GetPalette(&showpal);
    bool done;
    do {
        done = fade_pass(&showpal, targets, one_target);
        SetPalette(&showpal);
    } while (!done);
}

}  // namespace

void SetBackground(byte color) { backcolor = color; }

void SetPalette(PALETTE *pal) {
    int black = 0;
    int blackval = brightness(pal->color[0]);
    for (int i = 1; i < 256 && blackval != 0; ++i) {
        const int value = brightness(pal->color[i]);
        if (value < blackval) {
            black = i;
            blackval = value;
        }
    }
    SetBackground(static_cast<byte>(black));
    _SetPalette(pal);
}

void ResyncPalette() { GetPalette(&curpal); }

void FadeIn(PALETTE *topalette) { fade(topalette->color, false); }

void FadeOut(COLOR *tocolor) { fade(tocolor, true); }

void ShadeRamps(PALETTE *pal) {
    pal->color[0] = COLOR{0, 0, 0};
    for (int i = 1; i <= SHADE_LEVELS; ++i) {
        const byte v = static_cast<byte>(20 + i);
        pal->color[SHADE_BASE[0] + i - 1] = COLOR{v, 0, 0};
        pal->color[SHADE_BASE[1] + i - 1] = COLOR{0, v, 0};
        pal->color[SHADE_BASE[2] + i - 1] = COLOR{0, 0, v};
        pal->color[SHADE_BASE[3] + i - 1] = COLOR{v, v, v};
    }
}

void ShadedPaletteInit() {
    PALETTE pal;
    GetPalette(&pal);
    ShadeRamps(&pal);
    SetPalette(&pal);
}

void SpinPalette(short dir) {
    if (dir == 0)
        return;
    // Entry 0 stays put: the cycle is entries 1..255.
    const int steps = dir > 0 ? dir : -dir;
    for (int s = 0; s < steps; ++s) {
        if (dir > 0) {
            const COLOR save = curpal.color[255];
            for (int k = 255; k >= 2; --k)
                curpal.color[k] = curpal.color[k - 1];
            curpal.color[1] = save;
        } else {
            const COLOR save = curpal.color[1];
            for (int k = 1; k <= 254; ++k)
                curpal.color[k] = curpal.color[k + 1];
            curpal.color[255] = save;
        }
    }
    SetPalette(&curpal);
}
