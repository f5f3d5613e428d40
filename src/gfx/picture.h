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
    PALETTE pal;         // the DAC's palette with the entries the picture's colour table has
    int colors;          // how many entries, from 0 on, that table set (0 to 256)
    long width, height;
};

// A file that is missing, not a GIF, cut short or damaged ends the program
// with a message that names it as given and says what is wrong. False when
// the picture does not fit the buffer: width and height say how large it
// is, and the caller says what it is too large for.
bool ReadPicture(const char *filename, Picture *picture);
