// CRC-32: zlib's where the program links it, tables made by the compiler
// where it does not (the page).
#include "outputs/crc32.h"

namespace {

// Polynomials modulo the CRC's, bit-reflected as the register is: the
// register moved over n zero bytes is the register times x^(8n).
constexpr std::uint32_t POLY = 0xEDB88320u, ONE = 0x80000000u, X8 = ONE >> 8;

std::uint32_t times(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = ONE; bit != 0; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = b & 1 ? (b >> 1) ^ POLY : b >> 1;
    }
    return product;
}

std::uint32_t x_to_8n(std::size_t n) {
    std::uint32_t power = ONE;
    for (std::uint32_t square = X8; n != 0; n >>= 1, square = times(square, square))
        if (n & 1)
            power = times(power, square);
    return power;
}

}  // namespace

std::uint32_t crc32_zeros(std::uint32_t reg, std::size_t n) { return times(x_to_8n(n), reg); }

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

// The register after eight more bytes.
inline std::uint32_t fold8(std::uint32_t crc, const byte *data) {
    const auto &t = TABLES;
    const std::uint32_t low = little_endian(data) ^ crc, high = little_endian(data + 4);
    return t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
           t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
}

// Each fold waits for the one before it, so one register leaves the
// processor idle between table reads. Four quarters of a long buffer fold
// side by side, each from a register of 0, and the CRC being linear, their
// registers are moved to the end over the quarters after them and added:
// about twice the speed of one register on the page's 64000-byte frames.
constexpr int LANES = 4;
constexpr std::size_t LANES_FROM = 4096;

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length) {
    crc = ~crc;
    if (length >= LANES_FROM) {
        const std::size_t quarter = length / LANES / 8 * 8;
        std::uint32_t lane[LANES] = {crc, 0, 0, 0};
        const byte *at[LANES];
        for (int i = 0; i < LANES; ++i)
            at[i] = data + static_cast<std::size_t>(i) * quarter;
        for (std::size_t done = 0; done < quarter; done += 8)
            for (int i = 0; i < LANES; ++i)
                lane[i] = fold8(lane[i], at[i] + done);
        const std::uint32_t shift = x_to_8n(quarter);
        crc = lane[0];
        for (int i = 1; i < LANES; ++i)
            crc = times(shift, crc) ^ lane[i];
        data += LANES * quarter;
        length -= LANES * quarter;
    }
    for (; length >= 8; data += 8, length -= 8)
        crc = fold8(crc, data);
    for (; length > 0; ++data, --length)
        crc = TABLES[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
#endif
