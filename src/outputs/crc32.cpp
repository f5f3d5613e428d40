// The table-driven CRC-32, its table made by the compiler.
#include "outputs/crc32.h"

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

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i)
        crc = TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
