// 16.16 division.
#include "gfx/point.h"

#include <cstdint>
#include <limits>

Fixedpoint FixedDiv(Fixedpoint a, Fixedpoint b) {
    constexpr std::int64_t most = std::numeric_limits<Fixedpoint>::max();
    constexpr std::int64_t least = std::numeric_limits<Fixedpoint>::min();
    if (b == 0)
        return a > 0 ? static_cast<Fixedpoint>(most) : a < 0 ? static_cast<Fixedpoint>(least) : 0;
    // The dividend has at most 48 significant bits, so the 64-bit division
    // itself cannot overflow; only the quotient may leave 32 bits.
    std::int64_t q = (static_cast<std::int64_t>(a) * 65536) / b;
    if (q > most)
        return static_cast<Fixedpoint>(most);
    if (q < least)
        return static_cast<Fixedpoint>(least);
    return static_cast<Fixedpoint>(q);
}
