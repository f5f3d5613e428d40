/*
 * Writes GIF files through giflib and reads a file's first image back as a whole picture. Writing
 * follows the order of the format: screen descriptor, extensions, then the images, each a
 * descriptor and its lines. A failure is carried in an ok flag past the remaining steps to the
 * close. Reading lets giflib decode the file at once, then lays the image on a screen filled with
 * the background and copies out its colours.
 */
#include "giflib_io.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// The XOR with 255 inverts a component: 10 becomes 245. The count must be a power of two up to
// 256, as GifMakeMapObject returns null for others. It copies the colours, so the local array may
// go, and the caller frees the map.
ColorMapObject *color_map(int count, const ColorTable &table, bool inverted) {
    GifColorType colors[256];
    for (int i = 0; i < count; i++) {
        const byte v = inverted ? 255 : 0;
        colors[i] = {static_cast<byte>(table[3 * i] ^ v), static_cast<byte>(table[3 * i + 1] ^ v),
                     static_cast<byte>(table[3 * i + 2] ^ v)};
    }
    return GifMakeMapObject(count, colors);
}

bool put_extension(GifFileType *gif, int kind) {
    switch (kind) {
    case GRAPHICS_EXT_FUNC_CODE: {
        const GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, 10, 1};
        GifByteType bytes[4];
        EGifGCBToExtension(&gcb, bytes);
        return EGifPutExtension(gif, kind, 4, bytes) == GIF_OK;
    }
    case APPLICATION_EXT_FUNC_CODE: {
        // Sub-block number 1, then the repeat count as a 16-bit word; 0 means to loop for ever.
        const GifByteType loop[3] = {1, 0, 0};
        return EGifPutExtensionLeader(gif, kind) == GIF_OK && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
               EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    case PLAINTEXT_EXT_FUNC_CODE: {
        const GifByteType grid[12] = {0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0};
        return EGifPutExtensionLeader(gif, kind) == GIF_OK && EGifPutExtensionBlock(gif, 12, grid) == GIF_OK &&
               EGifPutExtensionBlock(gif, 5, "hello") == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    default:   // a comment of two sub-blocks, one of them full
        return EGifPutExtensionLeader(gif, kind) == GIF_OK &&
               EGifPutExtensionBlock(gif, 255, std::string(255, 'c').c_str()) == GIF_OK &&
               EGifPutExtensionBlock(gif, 3, "end") == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
}

bool put_image(GifFileType *gif, const GiflibLayout &layout, int width, int height, const std::vector<byte> &pixels,
               const ColorTable &table) {
    ColorMapObject *local = layout.local_colors ? color_map(layout.local_colors, table, false) : nullptr;
    bool ok = EGifPutImageDesc(gif, layout.left, layout.top, width, height, layout.interlace, local) == GIF_OK;
    // giflib has made its own copy of the map by now. Without a local table this is null, which
    // GifFreeMapObject accepts.
    GifFreeMapObject(local);
    // Interlaced lines go to giflib in the order they are stored.
    std::vector<int> rows;
    if (layout.interlace) {
        // The four passes of an interlaced GIF. A height of 10 gives the rows 0, 8, then 4, then
        // 2, 6, then 1, 3, 5, 7, 9.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++)
            for (int y = start[pass]; y < height; y += step[pass])
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; y++)
            rows.push_back(y);
    }
    std::vector<GifPixelType> line(width);
    for (int y : rows) {
        if (!ok)
            break;
        // EGifPutLine wants a writable line and may mask its pixels in place, so it gets a copy of
        // the row.
        std::memcpy(line.data(), pixels.data() + static_cast<size_t>(y) * width, width);
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    return ok;
}

}  // namespace

bool giflib_write(const std::string &path, int width, int height, const std::vector<byte> &pixels,
                  const ColorTable &table, const GiflibLayout &layout) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    EGifSetGifVersion(gif, layout.gif89);
    // Beside a local table the global one is inverted, so a reader that picks the wrong table
    // shows clearly wrong colours.
    ColorMapObject *global =
        layout.global_colors ? color_map(layout.global_colors, table, layout.local_colors > 0) : nullptr;
    const int screen_width = layout.screen_width ? layout.screen_width : width;
    const int screen_height = layout.screen_height ? layout.screen_height : height;
    bool ok = EGifPutScreenDesc(gif, screen_width, screen_height, 8, layout.background, global) == GIF_OK;
    GifFreeMapObject(global);
    for (int kind : layout.extensions)
        ok = ok && put_extension(gif, kind);
    for (int frame = 0; ok && frame < layout.frames; frame++) {
        std::vector<byte> shown = pixels;
        // The remainder keeps shifted pixels within the larger of the two tables: with 256
        // entries, pixel 255 becomes 0 in the second frame. The first frame stays as given if its
        // pixels are within that table.
        for (byte &p : shown)   // later frames differ from the first
            p = static_cast<byte>((p + frame) % std::max(layout.local_colors, std::max(layout.global_colors, 2)));
        ok = put_image(gif, layout, width, height, shown, table);
    }
    // The close stands before ok so that it also runs after a failure and releases the file.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

GiflibPicture giflib_read(const std::string &path) {
    GiflibPicture picture;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return picture;
    // DGifSlurp has already put interlaced rows back in order, so the raster below runs from top
    // to bottom.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage &image = gif->SavedImages[0];
        const GifImageDesc &d = image.ImageDesc;
        // A screen 10 wide with an image 8 wide at left 4 gives a picture 12 wide, so the copy
        // below stays inside the buffer.
        picture.width = std::max(gif->SWidth, d.Left + d.Width);
        picture.height = std::max(gif->SHeight, d.Top + d.Height);
        const byte back = gif->SColorMap ? static_cast<byte>(gif->SBackGroundColor) : 0;
        picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, back);
        for (int y = 0; y < d.Height; y++)
            std::memcpy(&picture.pixels[static_cast<size_t>(d.Top + y) * picture.width + d.Left],
                        image.RasterBits + static_cast<size_t>(y) * d.Width, d.Width);
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        picture.colors = map ? std::min(map->ColorCount, 256) : 0;
        for (int i = 0; i < picture.colors; i++) {
            picture.table[3 * i] = map->Colors[i].Red;
            picture.table[3 * i + 1] = map->Colors[i].Green;
            picture.table[3 * i + 2] = map->Colors[i].Blue;
        }
        picture.ok = true;
    }
    // Closing frees the saved images and maps, so what the picture needs has been copied before.
    // After a failed decode, ok is still false.
    DGifCloseFile(gif, &error);
    return picture;
}
