#include "platform/record.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/machine.h"

namespace {

// libpng reports errors by longjmp, so nothing here may own resources with
// destructors: the caller closes the file.
bool write_png_to(std::FILE *file, const byte *pixels, const byte *dac) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = widen_dac(dac[3 * i]);
        palette[i].green = widen_dac(dac[3 * i + 1]);
        palette[i].blue = widen_dac(dac[3 * i + 2]);
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        png_write_row(png, pixels + y * SCREEN_WIDTH);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool record_write_png(const char *path, const byte *pixels, const byte *dac) {
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Only a file of our own making is removed, never a device named so.
    struct stat st;
    const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    bool written = write_png_to(file, pixels, dac);
    if (std::fflush(file) != 0 || std::ferror(file))
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    if (!written && regular) {
        // What was written of it is no picture; the caller reports this
        // error, not one the removal might leave in errno.
        const int error = errno;
        std::remove(path);
        errno = error;
    }
    return written;
}
