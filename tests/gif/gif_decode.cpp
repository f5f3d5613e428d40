/*
 * Decodes a GIF with giflib and replays its images onto one canvas, keeping a snapshot of the
 * whole screen after each. Images may cover only part of the screen, so each is painted over what
 * the earlier ones left. What this replay cannot show ends it with an error text.
 */
#include "gif_decode.h"

#include <gif_lib.h>

#include <cstring>

ShownGif show_gif(const std::string &path) {
    ShownGif shown;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        shown.error = GifErrorString(error);
        return shown;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // The text is fetched before the close, which frees gif.
        shown.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return shown;
    }
    shown.width = gif->SWidth;
    shown.height = gif->SHeight;
    std::vector<byte> indices(static_cast<size_t>(shown.width) * shown.height, 0);
    std::vector<byte> rgb(indices.size() * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock &b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock &sub = image.ExtensionBlocks[e + 1];
                // The loop count follows the name in its own sub-block: 1, then the count, low
                // byte first. Bytes 1 0 0 mean forever; 1 5 0 gives false.
                shown.loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock control{};
        // Kept when the image has no control block; a zero here would make index 0 transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc &d = image.ImageDesc;
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Left + d.Width > shown.width || d.Top + d.Height > shown.height || d.Interlace) {
            shown.error = "image " + std::to_string(i) + " has no colours, lies outside the screen or is interlaced";
            break;
        }
        // The canvas is never restored between images, so only disposal modes 0 and 1 fit.
        if (control.DisposalMode > DISPOSE_DO_NOT) {
            shown.error = "image " + std::to_string(i) + " asks to be disposed of";
            break;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor)
                    continue;
                // On a 320-wide screen, Left 10, Top 2, x 3, y 1 give 3 * 320 + 13 = 973.
                const size_t at = static_cast<size_t>(d.Top + y) * shown.width + d.Left + x;
                if (index >= map->ColorCount) {
                    shown.error = "image " + std::to_string(i) + " uses an index beyond its table";
                    break;
                }
                indices[at] = static_cast<byte>(index);
                rgb[3 * at] = map->Colors[index].Red;
                rgb[3 * at + 1] = map->Colors[index].Green;
                rgb[3 * at + 2] = map->Colors[index].Blue;
            }
        ShownFrame frame{indices, rgb, control.DelayTime, d.ColorMap != nullptr, d.Left, d.Top, d.Width, d.Height,
                         d.ColorMap ? d.ColorMap->ColorCount : 0};
        shown.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    shown.ok = shown.error.empty();
    return shown;
}
