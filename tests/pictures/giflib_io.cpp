#include "giflib_io.h"

#include <gif_lib.h>

#include <cstring>

bool giflib_write(const std::string &path, int width, int height, const std::vector<byte> &pixels,
                  const ColorTable &table) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    GifColorType colors[256];
    for (int i = 0; i < 256; i++)
        colors[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
    ColorMapObject *map = GifMakeMapObject(256, colors);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(width);
    for (int y = 0; ok && y < height; y++) {
        std::memcpy(row.data(), pixels.data() + static_cast<size_t>(y) * width, width);
        ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

GiflibPicture giflib_read(const std::string &path) {
    GiflibPicture picture;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return picture;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SColorMap) {
        const SavedImage &image = gif->SavedImages[0];
        picture.width = image.ImageDesc.Width;
        picture.height = image.ImageDesc.Height;
        picture.pixels.assign(image.RasterBits, image.RasterBits + picture.width * picture.height);
        for (int i = 0; i < gif->SColorMap->ColorCount && i < 256; i++) {
            picture.table[3 * i] = gif->SColorMap->Colors[i].Red;
            picture.table[3 * i + 1] = gif->SColorMap->Colors[i].Green;
            picture.table[3 * i + 2] = gif->SColorMap->Colors[i].Blue;
        }
        picture.ok = true;
    }
    DGifCloseFile(gif, &error);
    return picture;
}
