// Placeholder until the module is written: every entry point aborts.
#include "gfx/background.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void LoadBackground(const char *picture, short fade) { KALVORA_STUB(); }
