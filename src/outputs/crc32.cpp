// CRC-32: zlib's where the program links it, tables made by the compiler
// where it does not (the page).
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

// Slicing by eight: TABLES[k] is the CRC of a byte followed by k zero
// bytes, so that eight bytes fold in at once. About five times the speed
// of one byte at a time, in the page where the sums run every retrace.
using Table = std::array<std::uint32_t, 256>;

std::array<Table, 8> make_tables() {
    std::array<Table, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

// Made at the start: 8 KB of tables that do not compress would be as much
// again of the page's download.
const std::array<Table, 8> TABLES = make_tables();

constexpr std::uint32_t little_endian(const byte *data) {
    return data[0] | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length) {
    const auto &t = TABLES;
    crc = ~crc;
    for (; length >= 8; data += 8, length -= 8) {
        const std::uint32_t low = little_endian(data) ^ crc, high = little_endian(data + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length > 0; ++data, --length)
        crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
#endif
