// Placeholder until the module is written: every entry point aborts.
#include "stars/stars.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

POINT stars[MAX_STARS];
short max;
const short randtable[2048] = {};

short ran() { KALVORA_STUB(); }
void SeedStars(short maxstars) { KALVORA_STUB(); }
void AnimateStars() { KALVORA_STUB(); }
