// Drawing: the polygon fill rule against a brute-force model, clipping at
// every edge, lines, fills, copies and moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/kit.h"
#include "test_support.h"

namespace {

constexpr int W = 320;

struct Canvas {
    std::vector<byte> memory;
    byte at(word page, int x, int y) const { return memory[4 * page + W * y + x]; }
};

Canvas snapshot() {
    const byte *v = platform_video_memory();
    return Canvas{std::vector<byte>(v, v + VIDEO_MEMORY_SIZE)};
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless();
        x_set_mode(0, 320);
        x_set_triplebuffer(200);
    }
};

// The fill rule, written out directly: the pixel's top-left corner is inside
// the triangle, or on a left or top edge of it.
bool corner_in_triangle(POINT_2D a, POINT_2D b, POINT_2D c, long px, long py) {
    auto cross = [](long ax, long ay, long bx, long by, long cx, long cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    long area = cross(a.x, a.y, b.x, b.y, c.x, c.y);
    if (area == 0)
        return false;
    if (area < 0)
        std::swap(b, c);
    const POINT_2D v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        POINT_2D p = v[i], q = v[(i + 1) % 3];
        long w = cross(p.x, p.y, q.x, q.y, px, py);
        bool top_or_left = (q.y < p.y) || (q.y == p.y && q.x > p.x);
        if (w < 0 || (w == 0 && !top_or_left))
            return false;
    }
    return true;
}

// What x_polygon should leave on a page of 320 x height, as a 0/1 mask.
std::vector<byte> model_polygon(const std::vector<POINT_2D> &points, int height) {
    std::vector<byte> mask(W * height, 0);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < W; ++x)
                if (corner_in_triangle(points[0], points[i], points[i + 1], x, y))
                    mask[W * y + x] = 1;
    return mask;
}

std::vector<byte> drawn_mask(word page, int height) {
    Canvas c = snapshot();
    std::vector<byte> mask(W * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < W; ++x)
            mask[W * y + x] = c.at(page, x, y) != 0;
    return mask;
}

void clear_all() { x_rect_fill(0, 0, 320, 819, 0, 0); }

TEST_F(Draw, PolygonOfARectangleFillsWhatTheRectangleFillFills) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {
        {10, 10, 20, 15}, {0, 0, 1, 1}, {5, 5, 6, 30}, {0, 0, 320, 200}, {100, 50, 101, 51}, {-7, -3, 4, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        clear_all();
        x_rect_fill(c.x0, c.y0, c.x1, c.y1, Page1_Offs, 9);
        std::vector<byte> expected = drawn_mask(Page1_Offs, 200);
        short x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        const std::vector<POINT_2D> clockwise = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const std::vector<POINT_2D> counter = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (const auto &points : {clockwise, counter}) {
            clear_all();
            x_polygon(points.data(), 4, 9, Page1_Offs);
            EXPECT_EQ(drawn_mask(Page1_Offs, 200), expected);
        }
    }
}

TEST_F(Draw, PolygonsMatchTheRuleIncludingClippingAtEveryEdge) {
    std::mt19937 random(1234);
    auto coordinate = [&](int low, int high) { return static_cast<short>(std::uniform_int_distribution<>(low, high)(random)); };
    for (int round = 0; round < 120; ++round) {
        std::vector<POINT_2D> points;
        if (round % 3 == 0) {
            // Any triangle, either winding, often crossing the page edges.
            for (int i = 0; i < 3; ++i)
                points.push_back({coordinate(-80, 400), coordinate(-80, 280)});
        } else {
            // A convex polygon: points on an ellipse, in order, one way or the other.
            int n = 3 + round % 7;
            double cx = coordinate(-40, 360), cy = coordinate(-40, 240), rx = coordinate(1, 200),
                   ry = coordinate(1, 150);
            for (int i = 0; i < n; ++i) {
                double angle = 6.283185307 * i / n * (round % 2 ? 1 : -1);
                points.push_back({static_cast<short>(cx + rx * std::cos(angle)),
                                  static_cast<short>(cy + ry * std::sin(angle))});
            }
        }
        SCOPED_TRACE(round);
        clear_all();
        x_polygon(points.data(), static_cast<int>(points.size()), 5, Page1_Offs);
        ASSERT_EQ(drawn_mask(Page1_Offs, 200), model_polygon(points, 200));
        // Nothing outside page 1.
        Canvas c = snapshot();
        for (int i = 0; i < 4 * Page1_Offs; ++i)
            ASSERT_EQ(c.memory[i], 0);
        for (int i = 4 * Page2_Offs; i < VIDEO_MEMORY_SIZE; ++i)
            ASSERT_EQ(c.memory[i], 0);
    }
}

// Edges as long as 16-bit corners allow (up to 65,535 rows, most of them off
// the page), where a stepped edge would drift if its steps were not exact,
// and a convex polygon of more sides than any other test draws.
TEST_F(Draw, TheLongestEdgesAndManySidesStillMatchTheRule) {
    std::vector<std::vector<POINT_2D>> cases = {
        {{-32768, -32768}, {32767, 32767}, {-32768, 32767}},   // x = y + 0: whole columns on every row
        {{-32768, -32768}, {32767, -20000}, {100, 32767}},
        {{32767, -32768}, {-32767, 32767}, {32767, 32767}},
        {{160, -32768}, {161, 32767}, {-32768, 100}},
    };
    std::mt19937 random(4321);
    auto coordinate = [&](int low, int high) { return static_cast<short>(std::uniform_int_distribution<>(low, high)(random)); };
    for (int round = 0; round < 24; ++round)
        cases.push_back({{coordinate(-32768, 32767), coordinate(-32768, 32767)},
                         {coordinate(-60, 380), coordinate(-60, 260)},
                         {coordinate(-60, 380), coordinate(-60, 260)}});
    std::vector<POINT_2D> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({static_cast<short>(160 + 150 * std::cos(6.283185307 * i / 40)),
                        static_cast<short>(100 + 95 * std::sin(6.283185307 * i / 40))});
    cases.push_back(many);
    for (const auto &points : cases) {
        SCOPED_TRACE(testing::Message() << points[0].x << "," << points[0].y << " " << points[1].x << ","
                                        << points[1].y << " " << points[2].x << "," << points[2].y);
        clear_all();
        x_polygon(points.data(), static_cast<int>(points.size()), 5, Page1_Offs);
        ASSERT_EQ(drawn_mask(Page1_Offs, 200), model_polygon(points, 200));
    }
}

TEST_F(Draw, PolygonsSharingAnEdgeFillEachPixelOnce) {
    std::mt19937 random(99);
    auto coordinate = [&](int high) { return static_cast<short>(std::uniform_int_distribution<>(0, high)(random)); };
    for (int round = 0; round < 40; ++round) {
        // A convex quadrilateral a b c d split along b-d, each half in its own winding.
        POINT_2D a, b, c, d;
        auto turn = [](POINT_2D p, POINT_2D q, POINT_2D r) {
            return (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
        };
        do {
            a = {coordinate(150), coordinate(90)};
            b = {static_cast<short>(160 + coordinate(150)), coordinate(90)};
            c = {static_cast<short>(160 + coordinate(150)), static_cast<short>(100 + coordinate(90))};
            d = {coordinate(150), static_cast<short>(100 + coordinate(90))};
        } while (turn(a, b, c) <= 0 || turn(b, c, d) <= 0 || turn(c, d, a) <= 0 || turn(d, a, b) <= 0);
        const POINT_2D first[3] = {a, b, d}, second[3] = {c, b, d};
        clear_all();
        x_polygon(first, 3, 1, Page0_Offs);
        std::vector<byte> one = drawn_mask(Page0_Offs, 200);
        clear_all();
        x_polygon(second, 3, 1, Page0_Offs);
        std::vector<byte> two = drawn_mask(Page0_Offs, 200);
        const std::vector<POINT_2D> quad = {a, b, c, d};
        std::vector<byte> whole = model_polygon(quad, 200);
        for (int i = 0; i < W * 200; ++i) {
            ASSERT_FALSE(one[i] && two[i]) << "pixel " << i % W << "," << i / W << " filled twice";
            ASSERT_EQ(one[i] || two[i], whole[i] != 0) << "pixel " << i % W << "," << i / W;
        }
    }
}

TEST_F(Draw, PolygonsWithoutAreaOrPointsFillNothing) {
    const std::vector<std::vector<POINT_2D>> cases = {
        {{10, 10}, {50, 50}, {90, 90}},             // on one line
        {{10, 10}, {90, 10}, {40, 10}, {10, 10}},   // flat, doubling back
        {{30, 30}, {30, 30}, {30, 30}},             // one point
        {{5, 5}, {60, 9}},                          // two points
        {},
    };
    for (const auto &points : cases) {
        clear_all();
        x_polygon(points.data(), static_cast<int>(points.size()), 7, Page0_Offs);
        EXPECT_EQ(drawn_mask(Page0_Offs, 200), std::vector<byte>(W * 200, 0)) << points.size() << " points";
    }
}

TEST_F(Draw, NonConvexInputIsFilledAsItsFan) {
    // A star winding twice and a dart: the fill follows the fan, and stays on the page.
    const std::vector<std::vector<POINT_2D>> cases = {
        {{160, 10}, {220, 190}, {60, 70}, {260, 70}, {100, 190}},
        {{60, 70}, {260, 70}, {100, 190}, {160, 10}, {220, 190}},   // the same star from its level edge
        {{10, 10}, {200, 100}, {10, 190}, {60, 100}},
        {{-100, -100}, {500, 50}, {50, 300}, {400, 300}, {-50, 20}},
    };
    for (const auto &points : cases) {
        clear_all();
        x_polygon(points.data(), static_cast<int>(points.size()), 3, Page2_Offs);
        EXPECT_EQ(drawn_mask(Page2_Offs, 200), model_polygon(points, 200));
    }
}

std::vector<std::pair<int, int>> set_pixels(word page, int height) {
    std::vector<std::pair<int, int>> pixels;
    Canvas c = snapshot();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < W; ++x)
            if (c.at(page, x, y))
                pixels.push_back({x, y});
    return pixels;
}

TEST_F(Draw, LinesIncludeBothEndsInEitherDirection) {
    using Pixels = std::vector<std::pair<int, int>>;
    struct Case {
        int x0, y0, x1, y1;
        Pixels expected;  // in row order
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {5, 5, 5, 5, {{5, 5}}},
        {7, 2, 7, 4, {{7, 2}, {7, 3}, {7, 4}}},
        {2, 2, 4, 4, {{2, 2}, {3, 3}, {4, 4}}},
        {318, 198, 322, 202, {{318, 198}, {319, 199}}},   // clipped at the right and the bottom
        {-2, 1, 1, 1, {{0, 1}, {1, 1}}},                  // clipped at the left
        {4, -3, 4, 0, {{4, 0}}},                          // clipped at the top
    };
    for (const Case &c : cases) {
        clear_all();
        x_line(c.x0, c.y0, c.x1, c.y1, 6, Page1_Offs);
        EXPECT_EQ(set_pixels(Page1_Offs, 200), c.expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(Draw, ClippedLinesKeepTheirPixelsAndStayOnThePage) {
    // A line drawn whole, then the same line extended far off the page:
    // inside the page the two are the same pixels.
    clear_all();
    x_line(0, 0, 319, 199, 1, Page1_Offs);
    std::vector<std::pair<int, int>> whole = set_pixels(Page1_Offs, 200);
    clear_all();
    x_line(-319, -199, 638, 398, 1, Page1_Offs);
    EXPECT_EQ(set_pixels(Page1_Offs, 200), whole);
    // Ends at the limits of int: the steps' products pass 2^64, and the
    // rounding must still be exact. Here y = x + 2^31 - (x + 2^31) / (2^32 - 1)
    // - 2^31 falls just under x - 1/2.
    clear_all();
    x_line(INT_MIN, INT_MIN, INT_MAX, INT_MAX - 1, 1, Page1_Offs);
    std::vector<std::pair<int, int>> below;
    for (int x = 1; x <= 200; ++x)
        below.push_back({x, x - 1});
    EXPECT_EQ(set_pixels(Page1_Offs, 200), below);
    clear_all();
    x_line(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, Page1_Offs);
    x_line(INT_MAX, 5, INT_MIN, 6, 1, Page1_Offs);
    Canvas c = snapshot();
    for (int i = 0; i < VIDEO_MEMORY_SIZE; ++i) {
        if (i < 4 * Page1_Offs || i >= 4 * Page2_Offs) {
            ASSERT_EQ(c.memory[i], 0) << i;
        }
    }
}

TEST_F(Draw, FillsAndPixelsAreKeptToTheScreenAndMemory) {
    clear_all();
    x_rect_fill(-10, -10, 330, 2, Page1_Offs, 4);
    Canvas c = snapshot();
    EXPECT_EQ(c.at(Page1_Offs, 0, 0), 4);
    EXPECT_EQ(c.at(Page1_Offs, 319, 1), 4);
    EXPECT_EQ(c.at(Page1_Offs, 0, 2), 0);
    EXPECT_EQ(c.memory[4 * Page1_Offs - 1], 0);  // row -1 would be the end of page 0
    // The off-screen page runs into the end of memory: the fill stops there.
    x_rect_fill(0, 0, 320, 1000, NonVisual_Offs, 8);
    c = snapshot();
    EXPECT_EQ(c.memory[VIDEO_MEMORY_SIZE - 1], 8);
    EXPECT_EQ(c.memory[4 * NonVisual_Offs - 1], 0);
    x_put_pix(320, 0, Page0_Offs, 9);
    x_put_pix(-1, 5, Page0_Offs, 9);
    x_put_pix(0, -1, Page1_Offs, 9);
    x_put_pix(0, 100000, Page0_Offs, 9);
    x_put_pix(3, 2, Page0_Offs, 9);
    c = snapshot();
    EXPECT_EQ(c.at(Page0_Offs, 3, 2), 9);
    EXPECT_EQ(std::count(c.memory.begin(), c.memory.end(), 9), 1);
}

void number_rows(word page, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < W; ++x)
            x_put_pix(x, y, page, (y * 7 + x) % 251 + 1);
}

TEST_F(Draw, CopyTakesTheRectangleToItsPlaceClamped) {
    clear_all();
    number_rows(NonVisual_Offs, 200);
    Canvas before = snapshot();
    x_cp_vid_rect(8, 4, 20, 9, 300, 190, NonVisual_Offs, Page1_Offs, 320, 320);
    x_cp_vid_rect(0, 0, 30, 5, 310, 0, NonVisual_Offs, Page1_Offs, 320, 320);  // cut at the right edge
    Canvas c = snapshot();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < W; ++x) {
            bool inside = x >= 300 && x < 312 && y >= 190 && y < 195;
            byte expected = inside ? before.at(NonVisual_Offs, x - 300 + 8, y - 190 + 4) : 0;
            if (x >= 310 && y < 5)
                expected = before.at(NonVisual_Offs, x - 310, y);
            ASSERT_EQ(c.at(Page1_Offs, x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(c.at(Page2_Offs, 0, 0), 0);
}

TEST_F(Draw, ShiftMovesBoundsIncludedWithOverlap) {
    // The closing's move: rows h..2h+201, full width (x1 = 320), up by one row.
    x_set_mode(0, 320);
    const int h = 14;
    number_rows(0, 2 * h + 203);
    Canvas before = snapshot();
    x_shift_rect(0, h, 320, 2 * h + 201, 0, h - 1, 0);
    Canvas c = snapshot();
    for (int y = 0; y < 2 * h + 203; ++y)
        for (int x = 0; x < W; ++x) {
            bool moved = y >= h - 1 && y <= 2 * h + 200;
            ASSERT_EQ(c.at(0, x, y), before.at(0, x, moved ? y + 1 : y)) << x << "," << y;
        }
    // Down and right by one, overlapping: copied from the bottom up.
    before = c;
    x_shift_rect(10, 10, 19, 19, 11, 11, 0);
    c = snapshot();
    for (int y = 11; y <= 20; ++y)
        for (int x = 11; x <= 20; ++x)
            ASSERT_EQ(c.at(0, x, y), before.at(0, x - 1, y - 1)) << x << "," << y;
    EXPECT_EQ(c.at(0, 10, 10), before.at(0, 10, 10));
}

}  // namespace
