// The GIF decoder on arbitrary bytes: it may refuse them, but must never
// read past them or write past the picture buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/zetgif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr long PICTURE_BUFFER = 320 * 200;
    static std::vector<byte> buffer(PICTURE_BUFFER);
    byte pal[768];
    short width = 0, height = 0;
    const long length = static_cast<long>(size);
    zetGifMemory(data, length, buffer.data(), PICTURE_BUFFER, pal, &width, &height);
    zetGifMemory(data, length, nullptr, 0, pal, &width, &height);
    // A buffer just as large as the picture claims, so that ASan sees any overrun.
    if (zetGifMemory(data, length, nullptr, 0, nullptr, &width, &height)) {
        const long pixels = static_cast<long>(static_cast<std::uint16_t>(width)) * static_cast<std::uint16_t>(height);
        if (pixels > 0 && pixels <= PICTURE_BUFFER) {
            std::vector<byte> exact(static_cast<std::size_t>(pixels));
            zetGifMemory(data, length, exact.data(), pixels, nullptr, nullptr, nullptr);
        }
    }
    return 0;
}
