// The starfield: up to 300 stars streaming towards the eye, placed from a
// stored table of small numbers so the field is the same on every run.
#pragma once
#include "gfx/point.h"

constexpr int MAX_STARS = 300;

extern POINT stars[MAX_STARS];
extern short max;                       // stars in use
extern const short randtable[2048];

short ran();                            // next table value, 0..19, cycling
void SeedStars(short maxstars);
void AnimateStars();                    // clear the hidden page, move and plot the stars

// The field and the table's place, to be put back after a reading that
// seeded stars of its own (a show file checked before it plays).
struct StarfieldState {
    POINT stars[MAX_STARS];
    short max;
    short next;
};
void SaveStarfield(StarfieldState *state);
void RestoreStarfield(const StarfieldState &state);
