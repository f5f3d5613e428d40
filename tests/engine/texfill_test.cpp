// The textured fill: exact texel stepping, skipped rows and orders,
// clipping at the page edges and texel reads held inside the bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/drawtexp.h"
#include "screen.h"

namespace {

constexpr byte PAPER = 255;

class TexFill : public ::testing::Test {
protected:
    void SetUp() override { fresh_display(PAPER); }
    NumberedTexture texture;
};

TEST_F(TexFill, SquareTakesTheTexelsOfItsRowsAndColumns) {
    POINT_2D square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    POINT_2D texels[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    DrawTexturedPolygon(square, 4, texels, &texture.bitmap);
    // Along y the per-row step is truncated and no half step is taken.
    const int texel_row[10] = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8};
    for (int y = 0; y <= 11; ++y)
        for (int x = 0; x <= 11; ++x) {
            const int want = x < 10 && y < 10 ? 10 * texel_row[y] + x : PAPER;
            ASSERT_EQ(hidden_pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(TexFill, ReversedSquareDrawsNothing) {
    POINT_2D square[] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    POINT_2D texels[] = {{0, 9}, {9, 9}, {9, 0}, {0, 0}};
    DrawTexturedPolygon(square, 4, texels, &texture.bitmap);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x)
            ASSERT_EQ(hidden_pixel(x, y), PAPER) << x << "," << y;
}

TEST_F(TexFill, TriangleSkipsItsTopAndBottomRows) {
    POINT_2D triangle[] = {{0, 0}, {8, 4}, {0, 8}};
    POINT_2D texels[] = {{0, 0}, {9, 0}, {0, 9}};
    DrawTexturedPolygon(triangle, 3, texels, &texture.bitmap);
    const int row_width[9] = {0, 2, 4, 6, 8, 6, 4, 2, 0};
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x)
            ASSERT_EQ(hidden_pixel(x, y) != PAPER, y < 9 && x < row_width[y]) << x << "," << y;
}

TEST_F(TexFill, TooFewVerticesOrNoHeightDrawNothing) {
    POINT_2D flat[] = {{0, 5}, {10, 5}, {20, 5}, {5, 5}};
    POINT_2D texels[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    DrawTexturedPolygon(flat, 4, texels, &texture.bitmap);
    DrawTexturedPolygon(flat, 2, texels, &texture.bitmap);
    EXPECT_EQ(TexMapWidth, 10);   // the state is still taken
    for (int x = 0; x <= 20; ++x)
        ASSERT_EQ(hidden_pixel(x, 5), PAPER);
}

// Everything the fill draws, as a full page; the next page's first row too,
// to see nothing spills below the page.
std::vector<byte> drawn(int dx, int dy, BITMAP *bitmap) {
    x_rect_fill(0, 0, 320, screenheight + 1, HiddenPageOffs, PAPER);
    POINT_2D polygon[] = {{120, 40}, {230, 70}, {200, 170}, {100, 140}};
    POINT_2D texels[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    for (POINT_2D &p : polygon) {
        p.x = static_cast<short>(p.x + dx);
        p.y = static_cast<short>(p.y + dy);
    }
    DrawTexturedPolygon(polygon, 4, texels, bitmap);
    std::vector<byte> page(320 * 201);
    for (int y = 0; y < 201; ++y)
        for (int x = 0; x < 320; ++x)
            page[320 * y + x] = hidden_pixel(x, y);
    return page;
}

TEST_F(TexFill, ClippedFillDrawsTheUnclippedPixelsInsideThePage) {
    const std::vector<byte> whole = drawn(0, 0, &texture.bitmap);
    const struct { int dx, dy; } shifts[] = {{-150, -90}, {150, 90}, {-110, 60}, {170, -130}};
    for (const auto &s : shifts) {
        const std::vector<byte> clipped = drawn(s.dx, s.dy, &texture.bitmap);
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 320; ++x) {
                const int ox = x - s.dx, oy = y - s.dy;
                const bool inside = y < 200 && ox >= 0 && ox < 320 && oy >= 0 && oy < 200;
                ASSERT_EQ(clipped[320 * y + x], inside ? whole[320 * oy + ox] : PAPER)
                    << s.dx << "," << s.dy << " at " << x << "," << y;
            }
    }
}

// A page whose rows run past the end of video memory (row 100 is cut at
// column 160): the rows before it are drawn as on any page, the cut row up to
// the end, and nothing wraps round to the start of memory.
TEST_F(TexFill, AtTheEndOfVideoMemoryTheFillStops) {
    const std::vector<byte> whole = drawn(0, 0, &texture.bitmap);
    const word saved = HiddenPageOffs;
    HiddenPageOffs = static_cast<word>((VIDEO_MEMORY_SIZE - 320 * 100 - 160) / 4);
    const std::vector<byte> start(platform_video_memory(), platform_video_memory() + 4 * HiddenPageOffs);
    x_rect_fill(0, 0, 320, 101, HiddenPageOffs, PAPER);
    POINT_2D polygon[] = {{120, 40}, {230, 70}, {200, 170}, {100, 140}};
    POINT_2D texels[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    DrawTexturedPolygon(polygon, 4, texels, &texture.bitmap);
    const byte *memory = platform_video_memory();
    for (long i = 4L * HiddenPageOffs; i < VIDEO_MEMORY_SIZE; ++i) {
        const long at = i - 4L * HiddenPageOffs;
        ASSERT_EQ(memory[i], whole[at]) << at % 320 << "," << at / 320;
    }
    EXPECT_TRUE(std::equal(start.begin(), start.end(), memory)) << "the fill wrapped round";
    HiddenPageOffs = saved;
}

TEST_F(TexFill, TexelReadsStayInsideTheBitmap) {
    POINT_2D square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const POINT_2D past_the_end[] = {{50, 50}, {90, 50}, {90, 90}, {50, 90}};
    const POINT_2D before_the_start[] = {{-40, -40}, {-20, -40}, {-20, -20}, {-40, -20}};
    const struct { const POINT_2D *texels; byte want; } cases[] = {{past_the_end, 99},
                                                                    {before_the_start, 0}};
    for (const auto &c : cases) {
        POINT_2D texels[4] = {c.texels[0], c.texels[1], c.texels[2], c.texels[3]};
        DrawTexturedPolygon(square, 4, texels, &texture.bitmap);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(hidden_pixel(x, y), c.want);
    }
}

}  // namespace
