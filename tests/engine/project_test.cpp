// Decimal to fixed point, the projection and the primitives' dirty box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/project.h"
#include "screen.h"

namespace {

// One unit is 65536. The fractions used below are halves and quarters, so they convert exactly.
constexpr Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }

TEST(MakePoint, TruncatesAndSharesOneRecord) {
    POINT *a = MakePoint(1.5f, -2.25f, 0.0f, nullptr);
    EXPECT_EQ(a->x, 98304);
    EXPECT_EQ(a->y, -147456);
    EXPECT_EQ(a->z, 0);
    POINT p{7, 7, 7};
    // 0.00001 x 65536 is about 0.66, so rounding would give 1 and -1 where truncation gives 0. The
    // 7s show that all three fields of p get written.
    POINT *b = MakePoint(0.00001f, -0.00001f, 0.0f, &p);
    EXPECT_EQ(a, b);   // the first result is gone
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->y, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    MakePoint(-0.75f, 32767.5f, 100.25f, &p);
    EXPECT_EQ(p.x, -49152);
    EXPECT_EQ(p.y, F(32767.5));
    EXPECT_EQ(p.z, F(100.25));
    // Beyond the range: the largest value of the sign, never undefined.
    POINT *q = MakePoint(1e9f, -1e30f, std::numeric_limits<float>::quiet_NaN(), nullptr);
    EXPECT_EQ(q->x, std::numeric_limits<Fixedpoint>::max());
    EXPECT_EQ(q->y, std::numeric_limits<Fixedpoint>::min());
    // NaN has no sign to pick a limit by, so it comes out as zero.
    EXPECT_EQ(q->z, 0);
}

TEST(Project, ScreenPositions) {
    struct Case { POINT eye, at; POINT_2D screen; };
    // The offset from the eye is scaled by 256 over the depth and rounded down, not toward zero:
    // 256 / 3 is 85.33, so x = -1 lands on -86 but y = 1 on 85.
    const Case cases[] = {
        {{0, 0, 0}, {F(1), 0, F(-4)}, {64, 0}},
        {{0, 0, 0}, {F(-1), F(1), F(-3)}, {-86, 85}},
        {{0, 0, 0}, {F(0.5), F(-0.5), F(-2)}, {64, -64}},
        {{F(10), F(-5), F(100)}, {F(10), F(-5), F(-20)}, {0, 0}},
        {{0, 0, F(50)}, {F(30), F(-20), 0}, {153, -103}},
    };
    for (const Case &c : cases) {
        // Project reads this global, so it must be set before the call and put back after the
        // loop.
        eye = c.eye;
        POINT at = c.at;
        POINT_2D s;
        Project(&at, &s);
        EXPECT_EQ(s.x, c.screen.x);
        EXPECT_EQ(s.y, c.screen.y);
    }
    eye = POINT{};
}

TEST(Primitives, PageCoordinatesAndTheDirtyBox) {
    fresh_display(0);
    // Relative to the screen centre at (160, 100), so the ends land on (150, 105) and (180, 70).
    POINT_2D from{-10, 5}, to{20, -30};
    Line_2d(&from, &to, 7);
    EXPECT_EQ(from.x, -10);   // left as they were
    EXPECT_EQ(to.y, -30);
    EXPECT_EQ(hidden_pixel(150, 105), 7);
    EXPECT_EQ(hidden_pixel(180, 70), 7);
    // The box takes its extremes per axis: the left comes from one end, the top from the other.
    EXPECT_EQ(dirty[page].ul.x, 150);
    EXPECT_EQ(dirty[page].ul.y, 70);
    EXPECT_EQ(dirty[page].lr.x, 180);
    EXPECT_EQ(dirty[page].lr.y, 105);

    POINT_2D square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Polygon_2d(square, 4, 9);
    EXPECT_EQ(square[2].x, 170);   // now page coordinates
    EXPECT_EQ(square[2].y, 110);
    EXPECT_EQ(hidden_pixel(160, 100), 9);
    EXPECT_EQ(hidden_pixel(169, 109), 9);
    // The fill leaves out the right column and bottom row, yet the box reaches the vertices' row
    // 110.
    EXPECT_EQ(hidden_pixel(170, 109), 0);
    EXPECT_EQ(dirty[page].lr.y, 110);

    // Two vertices: nothing drawn, the box still grows.
    POINT_2D pair[] = {{-150, -90}, {-140, -80}};
    Polygon_2d(pair, 2, 9);
    EXPECT_EQ(hidden_pixel(10, 10), 0);
    EXPECT_EQ(dirty[page].ul.x, 10);
    EXPECT_EQ(dirty[page].ul.y, 10);

    // Polygon and Rectangle project first; more than 20 corners draws nothing.
    eye = POINT{0, 0, F(256)};
    // At depth 256 one unit is one pixel, so (-50, -50) becomes page position (110, 50).
    POINT corners[21] = {{F(-50), F(-50), 0}, {F(-40), F(-50), 0}, {F(-40), F(-40), 0}, {F(-50), F(-40), 0}};
    Polygon(corners, 4, 11);
    EXPECT_EQ(hidden_pixel(110, 50), 11);
    EXPECT_EQ(hidden_pixel(119, 59), 11);
    Rectangle(&corners[0], &corners[1], &corners[2], &corners[3], 12);
    EXPECT_EQ(hidden_pixel(115, 55), 12);
    // Repeating corner 3 keeps the outline a drawable square, so only the count can stop colour
    // 13.
    for (int i = 4; i < 21; ++i)
        corners[i] = corners[3];
    Polygon(corners, 21, 13);
    EXPECT_EQ(hidden_pixel(115, 55), 12);
    POINT a{F(-100), F(60), 0}, b{F(-100), F(70), 0};
    Line(&a, &b, 14);
    EXPECT_EQ(hidden_pixel(60, 165), 14);
    EXPECT_EQ(dirty[page].lr.y, 170);
    eye = POINT{};
}

}  // namespace
