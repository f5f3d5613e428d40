// giflib as the reference: writing the layouts today's tools write, and
// reading any file as a whole picture.
#pragma once
#include <string>
#include <vector>

#include "gif_writer.h"

// What giflib_write puts around the image.
struct GiflibLayout {
    bool gif89 = false;
    std::vector<int> extensions;      // kinds (GRAPHICS_EXT_FUNC_CODE, ...) before the first image
    int global_colors = 256;          // table entries; 0: no global table
    int local_colors = 0;             // 0: no local table
    bool interlace = false;
    int screen_width = 0, screen_height = 0;   // 0: the image's
    int left = 0, top = 0;
    int background = 0;
    int frames = 1;                   // images in the file, the first given
};

// A GIF of the pixels, its colours from table; beside a local table the
// global one has every component inverted. False on error.
bool giflib_write(const std::string &path, int width, int height, const std::vector<byte> &pixels,
                  const ColorTable &table, const GiflibLayout &layout = GiflibLayout{});

// The first image on its logical screen (grown to hold it; the rest in the
// background colour, or 0 without a global table), with the colours of its
// own table or the global one.
struct GiflibPicture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<byte> pixels;
    ColorTable table{};
    int colors = 0;   // entries of table that the file gave
};
GiflibPicture giflib_read(const std::string &path);
