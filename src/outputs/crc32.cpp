// CRC-32: zlib's where the program links it (about ten times faster than a
// byte table), a table made by the compiler where it does not (the page).
#include "outputs/crc32.h"

#if KALVORA_ZLIB
#include <zlib.h>

#include <algorithm>
#include <limits>

std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length) {
    // zlib counts in uInt: longer buffers go in pieces.
    do {
        const std::size_t piece = std::min<std::size_t>(length, std::numeric_limits<uInt>::max());
        crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(piece)));
        data += piece;
        length -= piece;
    } while (length > 0);
    return crc;
}

#else
#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> TABLE = make_table();
static_assert(TABLE[1] == 0x77073096u && TABLE[255] == 0x2D02EF8Du);

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i)
        crc = TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
#endif
