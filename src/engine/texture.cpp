// Placeholder until the module is written: every entry point aborts.
#include "engine/texture.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void LoadGifBitmap(SURFACE *surface, const char *filename, short fade) { KALVORA_STUB(); }
void LoadPxmBitmap(SURFACE *surface, const char *filename) { KALVORA_STUB(); }
