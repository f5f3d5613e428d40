// giflib as the reference: writing the usual layout and reading any file.
#pragma once
#include <string>
#include <vector>

#include "gif_writer.h"

// Writes a GIF87a of one 256-entry global table and one image; false on error.
bool giflib_write(const std::string &path, int width, int height, const std::vector<byte> &pixels,
                  const ColorTable &table);

struct GiflibPicture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<byte> pixels;
    ColorTable table{};
};
GiflibPicture giflib_read(const std::string &path);
