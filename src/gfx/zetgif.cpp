// Placeholder until the module is written: every entry point aborts.
#include "gfx/zetgif.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


short zetGif(const char *file, byte *buffer, long buffer_size, byte *pal, short *width, short *height) { KALVORA_STUB(); }
