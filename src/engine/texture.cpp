// Texture bitmaps: GIF pictures through the decoder and raw PXM files,
// shared by file name among the surfaces of one object.
#include "engine/texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/picture.h"
#include "platform/dos.h"
#include "platform/sysexit.h"

namespace {

constexpr long PXM_MAX_PIXELS = 65535;   // a bitmap stays below 64 KB
constexpr long PXM_FILE_LIMIT = 4 + PXM_MAX_PIXELS;   // its header, then its pixels
constexpr long MAX_SIDE = 32767;         // BITMAP holds its sides as shorts
constexpr const char *TOO_LARGE = "Texture %s is too large.\n";


// The steps both loaders begin with: the old bitmap is given up, and a
// surface of the same object that read the same file (exact name) lends
// its bitmap. True when the surface now shares one.
bool ShareBitmap(SURFACE *surface, const char *filename) {
    DropBitmap(surface);
    if (!surface->partof)
        return false;
    for (SURFACE *other = surface->partof->surfaces; other; other = other->next) {
        BITMAP *bitmap = other->bmap;
        if (bitmap && bitmap->fname && std::strcmp(bitmap->fname, filename) == 0) {
            bitmap->users++;
            surface->bmap = bitmap;
            return true;
        }
    }
    return false;
}

// Hangs a new bitmap of the given pixels on the surface: its first user.
void AttachBitmap(SURFACE *surface, const char *filename, long width, long height, Heap<byte> data) {
    Heap<BITMAP> bitmap(static_cast<BITMAP *>(std::calloc(1, sizeof(BITMAP))));
    Heap<char> fname(static_cast<char *>(std::malloc(std::strlen(filename) + 1)));
    if (!bitmap || !fname)
        sys_fatal("Not enough memory for bitmap %s.\n", filename);
    std::strcpy(fname.get(), filename);
    bitmap->width = static_cast<short>(width);
    bitmap->height = static_cast<short>(height);
    bitmap->data = data.release();
    bitmap->fname = fname.release();
    bitmap->users = 1;
    surface->bmap = bitmap.release();
}

void CheckSize(const char *filename, long width, long height, long most) {
    if (width == 0 || height == 0)
        sys_fatal("Texture %s is empty.\n", filename);
    if (width > MAX_SIDE || height > MAX_SIDE || width * height > most)
        sys_fatal(TOO_LARGE, filename);
}

}  // namespace

void LoadGifBitmap(SURFACE *surface, const char *filename, short fade) {
    if (ShareBitmap(surface, filename))
        return;
    Picture picture;
    if (!ReadPicture(filename, &picture))
        sys_fatal(TOO_LARGE, filename);
    const long w = picture.width, h = picture.height;
    CheckSize(filename, w, h, picture.size);
    Heap<byte> data(static_cast<byte *>(std::malloc(w * h)));
    if (!data)
        sys_fatal("Not enough memory for GIF bitmap malloc.\n");
    std::memcpy(data.get(), picture.pixels.get(), w * h);   // rows packed at the picture's width
    AttachBitmap(surface, filename, w, h, std::move(data));
    if (fade)
        FadeIn(&picture.pal);
    else
        SetPalette(&picture.pal);
}

void LoadPxmBitmap(SURFACE *surface, const char *filename) {
    if (ShareBitmap(surface, filename))
        return;
    File fp(dos_fopen(filename, "rb"));
    if (!fp)
        sys_fatal("Can't find file %s.\n", dos_path(filename).c_str());
    // What is read is bounded by the header (PXM_FILE_LIMIT), from a pipe
    // too; a file that is larger holds more than a texture.
    switch (dos_file_bound(fp.get(), PXM_FILE_LIMIT)) {
    case FileBound::device: sys_fatal("Picture %s is a device, not a file.\n", filename);
    case FileBound::larger: sys_fatal("PXM file %s is larger than %ld bytes.\n", filename, PXM_FILE_LIMIT);
    case FileBound::within: break;
    }
    byte header[4];
    if (std::fread(header, 1, 4, fp.get()) != 4)
        sys_fatal("Texture %s has no width and height.\n", filename);
    const long w = header[0] | header[1] << 8, h = header[2] | header[3] << 8;
    CheckSize(filename, w, h, PXM_MAX_PIXELS);
    Heap<byte> data(static_cast<byte *>(std::malloc(w * h)));
    if (!data)
        sys_fatal("Not enough memory for PXM bitmap malloc.\n");
    // Pixels past the end of the file read as 255.
    const size_t got = std::fread(data.get(), 1, w * h, fp.get());
    std::memset(data.get() + got, 255, w * h - got);
    AttachBitmap(surface, filename, w, h, std::move(data));
}
