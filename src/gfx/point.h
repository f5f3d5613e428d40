// 16.16 fixed point: the number type, its arithmetic, points, vectors and
// the 4 x 4 transform type; below both the drawing and the model.
#pragma once
#include <cstdint>

using Fixedpoint = std::int32_t;   // value * 65536

struct POINT {
    Fixedpoint x, y, z;
};

struct VECTOR {
    Fixedpoint i, j, k;
};

using MATRIX = Fixedpoint[4][4];   // m[row][column]; column 3 is the translation

constexpr Fixedpoint FIXED_ONE = 65536;

// The most corners of one polygon drawn from points.
constexpr int MAX_POLYGON_POINTS = 20;

// Sums and differences of fixed-point values wrap in 32 bits, as the
// hardware they were written for did; done unsigned so the wrap is defined.
constexpr Fixedpoint WrapAdd(Fixedpoint a, Fixedpoint b) {
    return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr Fixedpoint WrapSub(Fixedpoint a, Fixedpoint b) {
    return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Rounds to nearest, halves towards +infinity; wraps outside the range.
inline Fixedpoint FixedMul(Fixedpoint a, Fixedpoint b) {
    return static_cast<Fixedpoint>(
        static_cast<std::uint32_t>((static_cast<std::int64_t>(a) * b + 0x8000) >> 16));
}

// Truncates towards zero. Never traps: a divisor of 0 or a quotient outside
// 32 bits gives the largest value of the quotient's sign; 0 / 0 gives 0.
Fixedpoint FixedDiv(Fixedpoint a, Fixedpoint b);
