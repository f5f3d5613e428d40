// Reading back an 8-bit PNG as the recorder writes it, with libpng.
#pragma once
#include <png.h>

#include <string>
#include <vector>

#include "platform/types.h"

struct Png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::vector<byte> pixels;
};

// false when the file cannot be read as a PNG.
bool read_png(const std::string &path, Png *png);
