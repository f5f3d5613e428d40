#include "outputs/record.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/machine.h"

namespace {

// What one PNG holds: an indexed picture with its palette, or RGB rows.
struct PngPicture {
    int width, height;
    const byte *rows;       // width (indexed) or 3 * width (RGB) bytes a row
    const byte *dac;        // indexed: 768 six-bit components; nullptr for RGB
};

// libpng would print its own line for an error: the caller says in one line
// what could not be written, and why (errno).
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing here may own resources with
// destructors: the caller closes the file.
bool write_png_to(std::FILE *file, const PngPicture &picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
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
    const bool indexed = picture.dac != nullptr;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (indexed) {
        for (int i = 0; i < 256; ++i) {
            palette[i].red = widen_dac(picture.dac[3 * i]);
            palette[i].green = widen_dac(picture.dac[3 * i + 1]);
            palette[i].blue = widen_dac(picture.dac[3 * i + 2]);
        }
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    const long row_bytes = indexed ? picture.width : 3L * picture.width;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rows + y * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png(const char *path, const PngPicture &picture) {
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Only a file of our own making is removed, never a device named so.
    struct stat st;
    const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    bool written = write_png_to(file, picture);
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

}  // namespace

bool record_write_png(const char *path, const byte *pixels, const byte *dac) {
    return write_png(path, PngPicture{SCREEN_WIDTH, SCREEN_HEIGHT, pixels, dac});
}

bool record_write_rgb_png(const char *path, const byte *rgb, int width, int height) {
    return write_png(path, PngPicture{width, height, rgb, nullptr});
}
