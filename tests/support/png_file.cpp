/*
 * Fills the caller's Png in the order libpng needs, header, palette, then rows from the top; a
 * failure midway returns false and can leave it partly filled.
 */
#include "png_file.h"

#include <csetjmp>
#include <cstdio>

bool read_png(const std::string &path, Png *png) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    // With no handlers given above, a libpng error jumps back here, so this one place frees and
    // closes for the calls below.
    if (setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(read, file);
    png_read_info(read, info);
    png_get_IHDR(read, info, &png->width, &png->height, &png->bit_depth, &png->color_type, nullptr, nullptr,
                 nullptr);
    png_colorp colors = nullptr;
    // Stays 0 without a palette chunk, which leaves the palette empty.
    int count = 0;
    png_get_PLTE(read, info, &colors, &count);
    png->palette.assign(colors, colors + count);
    // One byte a pixel, rows unpadded: at width 320, row 2 starts at byte 640.
    png->pixels.resize(png->width * png->height);
    for (png_uint_32 y = 0; y < png->height; ++y)
        png_read_row(read, png->pixels.data() + y * png->width, nullptr);
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(file);
    return true;
}
