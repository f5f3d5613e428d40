// The GIF decoder on arbitrary bytes: it may refuse them, but must never
// read past them or write past the picture buffer, must write no palette
// entry the file did not give, and must say why it refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/zetgif.h"

namespace {

constexpr long PICTURE_BUFFER = 320 * 200;
constexpr byte UNTOUCHED = 0xA5;

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::vector<byte> buffer(PICTURE_BUFFER);
    std::fill(buffer.begin(), buffer.end(), 0);   // as the loaders give it
    const long length = static_cast<long>(size);
    byte pal[768];
    std::fill(pal, pal + 768, UNTOUCHED);
    short width = 0, height = 0;
    GifReport report;
    const short whole = zetGifMemory(data, length, buffer.data(), PICTURE_BUFFER, pal, &width, &height, &report);
    check((whole == 1) == (report.fault == GifFault::None));
    check(report.at >= 0 && report.at <= length && report.colors >= 0 && report.colors <= 256);
    for (int i = 3 * report.colors; i < 768; i++)
        check(pal[i] == UNTOUCHED);

    // The header alone gives the same size; a buffer just as large as the
    // picture, so that ASan sees any overrun, gives the same pixels.
    short header_width = 0, header_height = 0;
    if (zetGifMemory(data, length, nullptr, 0, nullptr, &header_width, &header_height)) {
        if (whole)
            check(header_width == width && header_height == height);
        const long pixels = static_cast<long>(static_cast<std::uint16_t>(header_width)) *
                            static_cast<std::uint16_t>(header_height);
        if (pixels > 0 && pixels <= PICTURE_BUFFER) {
            std::vector<byte> exact(static_cast<std::size_t>(pixels));
            const short again = zetGifMemory(data, length, exact.data(), pixels, nullptr, nullptr, nullptr);
            check(again == whole);
            if (whole) {
                for (long i = 0; i < pixels; i++)
                    check(exact[i] == buffer[i]);
            }
        }
    }
    return 0;
}
