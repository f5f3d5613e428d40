// Fixed-point arithmetic, the trigonometric tables, rotations and
// normalisation, checked against independent computations.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "engine/fixed.h"
#include "engine/math.h"
#include "test_support.h"

namespace {

// Checks fixed-point numbers of 65536 units to one and angles of 256 steps to a turn. The tests go
// from the sine and cosine tables through multiplying and dividing to matrices and vector
// normalising, each building on the ones before. Expected values are either worked out by hand or
// computed in floating point, and F turns a plain number into units, dropping any fraction of a
// unit. Exact comparisons pin the rounding itself; tolerances appear only where several rounded
// steps add up.
constexpr Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }

TEST(Tables, EveryEntryIsTheTruncatedValue) {
    int rounded_differs = 0;
    for (int i = 0; i < 256; ++i) {
        const long double angle = 2 * 3.141592653589793238462643383279502884L * i / 256;
        const long double s = 65536 * sinl(angle), c = 65536 * cosl(angle);
        // The cast drops the fraction: entry 1 of the sine is about 1608.3 and is stored as 1608.
        EXPECT_EQ(sin_table[i], static_cast<Fixedpoint>(s)) << "sin " << i;
        EXPECT_EQ(cos_table[i], static_cast<Fixedpoint>(c)) << "cos " << i;
        // Counts the sines that rounding to nearest would change, so a table made by rounding
        // cannot pass.
        if (std::lround(static_cast<double>(s)) != sin_table[i])
            ++rounded_differs;
        // The remainder brings i = 0 back to entry 0 instead of 256, one past the end.
        EXPECT_EQ(sin_table[(256 - i) % 256], -sin_table[i]) << i;
        // The cosine is the sine a quarter turn, 64 steps, further on.
        EXPECT_EQ(cos_table[i], sin_table[(i + 64) % 256]) << i;
    }
    EXPECT_EQ(rounded_differs, 92);
}

TEST(Tables, TellingRows) {
    struct Row { int i; Fixedpoint s, c; };
    // Row 6 takes its sine from the table itself, so only its cosine is tested: about 64826.7,
    // which truncates to 64826 but would round to 64827.
    const Row rows[] = {{0, 0, 65536},     {1, 1608, 65516},    {2, 3215, 65457},
                        {16, 25079, 60547}, {32, 46340, 46340},  {64, 65536, 0},
                        {96, 46340, -46340}, {128, 0, -65536},   {192, -65536, 0},
                        {255, -1608, 65516}, {6, sin_table[6], 64826}};
    for (const Row &r : rows) {
        EXPECT_EQ(sin_table[r.i], r.s) << r.i;
        EXPECT_EQ(cos_table[r.i], r.c) << r.i;
    }
}

TEST(FixedMulDiv, RoundingAndTruncation) {
    struct Case { Fixedpoint a, b, product; };
    // Halves go upwards: 1 * 32768 is half a unit and gives 1, while minus half a unit gives 0.
    // 200 * 200 = 40000 does not fit the signed range and wraps to the bit pattern 0x9C400000.
    const Case products[] = {{1, 32768, 1},          {-1, 32768, 0},
                             {0x18000, 0x18000, 0x24000}, {-0x18000, 0x18000, -0x24000},
                             {F(3), F(-2), F(-6)},   {F(200), F(200), static_cast<Fixedpoint>(0x9C400000u)}};
    for (const Case &c : products) {
        EXPECT_EQ(FixedMul(c.a, c.b), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(FixedMul(c.b, c.a), c.product);
    }
    struct Div { Fixedpoint a, b, q; };
    // Quotients are cut towards zero: a third is 21845.33 units, giving 21845 or -21845. 16384 /
    // 0.5 = 32768 is just past the largest value and saturates, while 16383 / 0.5 = 32766 still
    // fits.
    const Div quotients[] = {
        {F(1), F(3), 21845},   {F(-1), F(3), -21845}, {F(7), F(2), 229376}, {F(1), F(-3), -21845},
        // Guarded: never traps, saturates with the quotient's sign.
        {F(1), 0, INT32_MAX},  {F(-1), 0, INT32_MIN},  {0, 0, 0},
        {INT32_MAX, 1, INT32_MAX}, {INT32_MIN, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX},
        {F(16384), F(0.5), INT32_MAX}, {F(-16384), F(0.5), INT32_MIN}, {F(16383), F(0.5), F(32766)},
    };
    for (const Div &d : quotients)
        EXPECT_EQ(FixedDiv(d.a, d.b), d.q) << d.a << " / " << d.b;
}

TEST(Transforms, PointVectorAndConcatenation) {
    // The translation stands in the fourth column, so (1, 2, 3) moves by (5, -6, 7.5) to (6, -4,
    // 10.5).
    MATRIX m = {{F(1), 0, 0, F(5)}, {0, F(1), 0, F(-6)}, {0, 0, F(1), F(7.5)}, {0, 0, 0, F(1)}};
    POINT p{F(1), F(2), F(3)}, q;
    XformPt(m, &p, &q);
    EXPECT_EQ(q.x, F(6));
    EXPECT_EQ(q.y, F(-4));
    EXPECT_EQ(q.z, F(10.5));
    VECTOR v{F(1), F(2), F(3)}, w;
    XformVec(m, &v, &w);   // no translation for directions
    EXPECT_EQ(w.i, F(1));
    EXPECT_EQ(w.j, F(2));
    EXPECT_EQ(w.k, F(3));

    // a . b transforms like b first, then a (up to rounding).
    MATRIX a, b, ab;
    RotationMatrix(10, 20, 30, a);
    // Both matrices get a translation, so the product must also turn b's shift by a's rotation.
    a[0][3] = F(1.5);
    RotationMatrix(200, 7, 99, b);
    b[2][3] = F(-3);
    ConcatXforms(a, b, ab);
    POINT r{F(4), F(-5), F(6)}, t1, t2, t3;
    XformPt(b, &r, &t1);
    XformPt(a, &t1, &t2);
    XformPt(ab, &r, &t3);
    // Two transforms and one combined matrix round at different points; 8 units are about 0.0001.
    EXPECT_NEAR(t2.x, t3.x, 8);
    EXPECT_NEAR(t2.y, t3.y, 8);
    EXPECT_NEAR(t2.z, t3.z, 8);
}

TEST(Rotation, AxesAndOrder) {
    MATRIX m;
    RotationMatrix(0, 0, 0, m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[r][c], r == c ? F(1) : 0) << r << "," << c;

    struct Turn { byte x, y, z; POINT from, to; };
    // 64 is a quarter turn, where the sines and cosines are exactly 0 or 65536, so the results can
    // be compared exactly.
    const Turn turns[] = {
        {0, 0, 64, {F(1), 0, 0}, {0, F(1), 0}},
        {64, 0, 0, {0, F(1), 0}, {0, 0, F(1)}},
        {0, 64, 0, {0, 0, F(1)}, {F(1), 0, 0}},
        // z first, then y, then x: (1,0,0) -> (0,1,0) -> (0,1,0) -> (0,0,1).
        {64, 64, 64, {F(1), 0, 0}, {0, 0, F(1)}},
    };
    for (const Turn &t : turns) {
        RotationMatrix(t.x, t.y, t.z, m);
        POINT p = t.from, q;
        XformPt(m, &p, &q);
        EXPECT_EQ(q.x, t.to.x);
        EXPECT_EQ(q.y, t.to.y);
        EXPECT_EQ(q.z, t.to.z);
    }

    // Against the exact product Rx . Ry . Rz, for angles all round.
    for (int x = 0; x < 256; x += 37)
        for (int y = 0; y < 256; y += 29)
            for (int z = 0; z < 256; z += 23) {
                // The uneven steps give 7 * 9 * 12 = 756 matrices, nearly all away from the
                // quarter turns where errors would cancel out.
                RotationMatrix(x, y, z, m);
                const double k = 2 * M_PI / 256;
                const double sx = std::sin(k * x), cx = std::cos(k * x), sy = std::sin(k * y),
                             cy = std::cos(k * y), sz = std::sin(k * z), cz = std::cos(k * z);
                const double exact[3][3] = {
                    {cz * cy, -sz * cy, sy},
                    {sz * cx + cz * sy * sx, cz * cx - sz * sy * sx, -cy * sx},
                    {sz * sx - cz * sy * cx, sz * sy * cx + cz * sx, cy * cx}};
                // The table entries are truncated and each product is rounded, so the result may
                // lie up to 4 units from the exact one.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(m[r][c], exact[r][c] * 65536, 4) << x << " " << y << " " << z;
                // The factor is negated before the product, which rounds differently.
                EXPECT_EQ(m[0][1], FixedMul(-sin_table[z], cos_table[y]));
            }
}

TEST(Sign, Values) {
    EXPECT_EQ(sign(-5), -1);
    EXPECT_EQ(sign(0), 0);
    EXPECT_EQ(sign(INT32_MAX), 1);
    // INT32_MIN has no positive counterpart in 32 bits, so a sign found by negating would fail
    // here.
    EXPECT_EQ(sign(INT32_MIN), -1);
}

TEST(Normalize, TellingVectors) {
    struct Case { VECTOR in, out; };
    // (3, 4, 0) has length 5, and 0.6 and 0.8 are 39321.6 and 52428.8 units, cut to 39321 and
    // 52428. A component of 256 units squares to a single unit, whose root is 256 units again, so
    // the result is exactly one.
    const Case cases[] = {
        {{F(3), F(4), 0}, {39321, 52428, 0}},
        {{F(1), 0, 0}, {F(1), 0, 0}},
        {{0, 0, F(-2)}, {0, 0, F(-1)}},
        {{256, 0, 0}, {F(1), 0, 0}},
        // Beyond 181 long the squared length no longer fits 32 bits.
        {{0, 0, F(256)}, {0, 0, F(1)}},
        {{F(-30000), F(30000), F(30000)}, {-37837, 37837, 37837}},
    };
    for (const Case &c : cases) {
        VECTOR v = c.in;
        NormalizeVector(&v);
        EXPECT_EQ(v.i, c.out.i);
        EXPECT_EQ(v.j, c.out.j);
        EXPECT_EQ(v.k, c.out.k);
    }
}

// The 32-bit sum and the double root, as the show first computed them.
VECTOR reference_normalize(VECTOR v) {
    // Added as unsigned, because a signed sum that overflows is undefined; the cast below then
    // reads the wrapped bits as signed.
    const std::uint32_t sum = static_cast<std::uint32_t>(FixedMul(v.i, v.i)) +
                              static_cast<std::uint32_t>(FixedMul(v.j, v.j)) +
                              static_cast<std::uint32_t>(FixedMul(v.k, v.k));
    const auto length2 = static_cast<std::int32_t>(sum);
    // The root is taken of the real value and scaled back: 25 in units gives 5 in units, fraction
    // dropped.
    const auto length = static_cast<std::int32_t>(std::sqrt(length2 / 65536.0) * 65536.0);
    return VECTOR{FixedDiv(v.i, length), FixedDiv(v.j, length), FixedDiv(v.k, length)};
}

TEST(Normalize, AgreesWithTheDoubleRootBelow181) {
    // The fixed seed makes a failing vector come up again on the next run.
    std::mt19937 random(42);
    for (int n = 0; n < 200000; ++n) {
        // Lengths from tiny to just under 181, as surface normals have.
        const int scale = 1 << (random() % 24);
        std::uniform_int_distribution<Fixedpoint> component(-scale, scale);
        VECTOR v{component(random), component(random), component(random)};
        // Three components of 104 give 3 * 10816 = 32448, below the 32768 where the signed squared
        // length overflows; 105 would give 33075. The largest scale, 1 << 23, is 128, so some
        // vectors are skipped here.
        if (std::abs(static_cast<double>(v.i)) > F(104) || std::abs(static_cast<double>(v.j)) > F(104) ||
            std::abs(static_cast<double>(v.k)) > F(104))
            continue;
        // Short vectors can have squares that all round to 0, and normalising those ends the
        // program, as ZeroLengthIsFatal checks.
        if (FixedMul(v.i, v.i) + FixedMul(v.j, v.j) + FixedMul(v.k, v.k) == 0)
            continue;
        const VECTOR want = reference_normalize(v);
        VECTOR got = v;
        NormalizeVector(&got);
        ASSERT_EQ(got.i, want.i) << v.i << " " << v.j << " " << v.k;
        ASSERT_EQ(got.j, want.j) << v.i << " " << v.j << " " << v.k;
        ASSERT_EQ(got.k, want.k) << v.i << " " << v.j << " " << v.k;
    }
}

TEST(Normalize, ZeroLengthIsFatal) {
    // 181 units square to 32761, less than half of 65536, and round to 0, so these vectors have
    // length zero without being zero. 182 would give 33124 and round to 1.
    const VECTOR zero_length[] = {{0, 0, 0}, {181, 181, 181}, {-181, 0, 100}};
    for (const VECTOR &in : zero_length) {
        start_headless();
        VECTOR v = in;
        // Capturing starts after start_headless, so the text compared is only what the failing
        // call prints.
        testing::internal::CaptureStdout();
        const int status = exit_status_of([&] { NormalizeVector(&v); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, "NormalizeVector() -- vector length is zero!\n0 0\n");
    }
}

}  // namespace
