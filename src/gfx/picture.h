// A GIF picture read whole for loading, as texture and background loaders
// both need it: the pixels in a zeroed buffer of one page, and the palette.
#pragma once
#include <cstdlib>
#include <memory>

#include "gfx/gfx.h"

// Heap blocks released however a load ends (a fatal error caught in a test
// unwinds through the loaders).
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Heap = std::unique_ptr<T, FreeDeleter>;

struct Picture {
    Heap<byte> pixels;   // 320 x screenheight bytes, rows packed at the picture's width
    long size;           // bytes in pixels
    PALETTE pal;
    long width, height;
};

// "Not enough memory for GIF buffer." or "Can't find file NAME." are fatal.
void ReadPicture(const char *filename, Picture *picture);
