// Vectors, rotations and the byte-angle trigonometric tables.
#include "engine/math.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/sysexit.h"

namespace {

constexpr long double PI = 3.141592653589793238462643383279502884L;

// Taylor series, accurate to far below one unit in 65536 for |x| <= pi/4.
constexpr long double series_sin(long double x) {
    long double term = x, sum = x;
    for (int n = 1; n < 20; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr long double series_cos(long double x) {
    long double term = 1, sum = 1;
    for (int n = 1; n < 20; ++n) {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// 65536 sin(2 pi q / 256) truncated, for a first-quadrant angle 0..64. The
// upper half of the quadrant goes through the cosine, so the exact values
// (0 at 0, 1.0 at 64) come out exact and truncation cannot slip below them.
constexpr Fixedpoint quadrant_sin(int q) {
    long double v = q <= 32 ? series_sin(2 * PI * q / 256) : series_cos(2 * PI * (64 - q) / 256);
    return static_cast<Fixedpoint>(v * 65536);
}

constexpr Fixedpoint table_sin(int i) {
    i &= 255;
    if (i <= 64)
        return quadrant_sin(i);
    if (i <= 128)
        return quadrant_sin(128 - i);
    if (i <= 192)
        return -quadrant_sin(i - 128);
    return -quadrant_sin(256 - i);
}

constexpr std::array<Fixedpoint, 256> make_table(int shift) {
    std::array<Fixedpoint, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = table_sin(i + shift);
    return t;
}

constexpr std::array<Fixedpoint, 256> SIN = make_table(0);
constexpr std::array<Fixedpoint, 256> COS = make_table(64);

static_assert(SIN[2] == 3215 && COS[6] == 64826 && SIN[64] == 65536 && COS[64] == 0);
static_assert(SIN[32] == 46340 && COS[96] == -46340 && SIN[255] == -1608);

// Rounded square as FixedMul forms it, but in 64 bits so it cannot wrap.
constexpr std::int64_t square(Fixedpoint v) {
    return (static_cast<std::int64_t>(v) * v + 0x8000) >> 16;
}

// Largest r with r * r <= n. The double root is only a first guess; the
// integer corrections make the result exact for every 64-bit n.
std::uint64_t isqrt(std::uint64_t n) {
    std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    constexpr std::uint64_t limit = 0xFFFFFFFFull;   // r * r fits 64 bits up to here
    if (r > limit)
        r = limit;
    while (r * r > n)
        --r;
    while (r < limit && (r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

Fixedpoint divide_by_length(Fixedpoint component, std::int64_t length) {
    std::int64_t q = (static_cast<std::int64_t>(component) * 65536) / length;
    constexpr std::int64_t most = std::numeric_limits<Fixedpoint>::max();
    constexpr std::int64_t least = std::numeric_limits<Fixedpoint>::min();
    return static_cast<Fixedpoint>(q > most ? most : q < least ? least : q);
}

}  // namespace

// The published tables are plain arrays; their entries come from the
// compile-time tables above.
#define ROW(T, i) T[i], T[i + 1], T[i + 2], T[i + 3], T[i + 4], T[i + 5], T[i + 6], T[i + 7]
#define ROWS(T, i) ROW(T, i), ROW(T, i + 8), ROW(T, i + 16), ROW(T, i + 24)
#define TABLE(T) ROWS(T, 0), ROWS(T, 32), ROWS(T, 64), ROWS(T, 96), \
                 ROWS(T, 128), ROWS(T, 160), ROWS(T, 192), ROWS(T, 224)
const Fixedpoint sin_table[256] = {TABLE(SIN)};
const Fixedpoint cos_table[256] = {TABLE(COS)};
#undef TABLE
#undef ROWS
#undef ROW

Fixedpoint DotProduct(VECTOR *a, VECTOR *b) {
    return WrapAdd(WrapAdd(FixedMul(a->i, b->i), FixedMul(a->j, b->j)), FixedMul(a->k, b->k));
}

// Everything is formed in 64 bits: a 32-bit squared length wraps for
// vectors longer than about 181 (a 16 x 16 face's normal is 256 long).
void NormalizeVector(VECTOR *vector) {
    std::int64_t length2 = square(vector->i) + square(vector->j) + square(vector->k);
    std::int64_t length = static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(length2) << 16));
    if (length == 0)
        sys_fatal("NormalizeVector() -- vector length is zero!\n%lx %lx\n",
                  static_cast<unsigned long>(length2), static_cast<unsigned long>(length));
    vector->i = divide_by_length(vector->i, length);
    vector->j = divide_by_length(vector->j, length);
    vector->k = divide_by_length(vector->k, length);
}

void RotationMatrix(byte xangle, byte yangle, byte zangle, MATRIX m) {
    const Fixedpoint sx = sin_table[xangle], cx = cos_table[xangle];
    const Fixedpoint sy = sin_table[yangle], cy = cos_table[yangle];
    const Fixedpoint sz = sin_table[zangle], cz = cos_table[zangle];

    m[0][0] = FixedMul(cz, cy);
    m[0][1] = FixedMul(-sz, cy);
    m[0][2] = sy;
    m[0][3] = 0;

    const Fixedpoint cosz_siny = FixedMul(cz, sy);
    const Fixedpoint sinz_siny = FixedMul(sz, sy);

    m[1][0] = WrapAdd(FixedMul(sz, cx), FixedMul(cosz_siny, sx));
    m[1][1] = WrapSub(FixedMul(cz, cx), FixedMul(sinz_siny, sx));
    m[1][2] = FixedMul(-cy, sx);
    m[1][3] = 0;

    m[2][0] = WrapSub(FixedMul(sz, sx), FixedMul(cosz_siny, cx));
    m[2][1] = WrapAdd(FixedMul(sinz_siny, cx), FixedMul(cz, sx));
    m[2][2] = FixedMul(cy, cx);
    m[2][3] = 0;

    m[3][0] = 0;
    m[3][1] = 0;
    m[3][2] = 0;
    m[3][3] = FIXED_ONE;
}

short sign(std::int32_t num) { return num > 0 ? 1 : num < 0 ? -1 : 0; }
