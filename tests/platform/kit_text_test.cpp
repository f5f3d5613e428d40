// Text in the user font: widths, the glyph layout, clipping, and fonts that
// are empty or run past their 4100 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/kit.h"
#include "test_support.h"

namespace {

// 'A' (width 2) and 'B' (width 9), three rows high; the buffer is the full
// 4100 bytes the show uses, zero past the font.
std::vector<byte> tiny_font() {
    std::vector<byte> font(FONT_BUFFER_SIZE, 0);
    const byte bytes[] = {'A', 0, 3, 0, 2, 2, 9, 0x80, 0xC0, 0x80, 0xFF, 0x80, 0x00, 0x80, 0xFF, 0x80};
    std::copy(std::begin(bytes), std::end(bytes), font.begin());
    return font;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless();
        x_set_mode(0, 320);
        x_text_init();
    }
    void use(const std::vector<byte> &font) {
        x_register_userfont(font.data());
        x_set_font(2);
    }
    static byte at(int x, int y) { return platform_video_memory()[320 * y + x]; }
    // The rows of a rectangle as strings, '#' where the text colour is.
    static std::vector<std::string> picture(int x0, int y0, int w, int h) {
        std::vector<std::string> rows;
        for (int y = y0; y < y0 + h; ++y) {
            std::string row;
            for (int x = x0; x < x0 + w; ++x)
                row += at(x, y) == 9 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(Text, WidthsComeFromTheTableAndAbsentCharactersHaveNone) {
    std::vector<byte> font = tiny_font();
    use(font);
    EXPECT_EQ(x_get_char_width('A'), 2);
    EXPECT_EQ(x_get_char_width('B'), 9);
    EXPECT_EQ(x_get_char_width('C'), 0);
    EXPECT_EQ(x_get_char_width('@'), 0);
    EXPECT_EQ(x_get_char_width('\xff'), 0);
    x_set_font(1);
    EXPECT_EQ(x_get_char_width('A'), 0);
}

TEST_F(Text, SetBitsAreDrawnAndTheCursorAdvancesByEachWidth) {
    std::vector<byte> font = tiny_font();
    use(font);
    x_rect_fill(0, 0, 320, 40, 0, 3);
    x_printf(10, 20, 0, 9, "%s", "ABCA");  // C is not in the font: no space, no pixels
    const std::vector<std::string> expected = {
        ".#.##########...",
        ".##........###..",
        ".#.##########...",
    };
    EXPECT_EQ(picture(9, 20, 16, 3), expected);
    EXPECT_EQ(at(10, 19), 3);
    EXPECT_EQ(at(11, 20), 3);  // a clear bit leaves the background
}

TEST_F(Text, FixedWidthFontsUseTheirWidth) {
    std::vector<byte> font(FONT_BUFFER_SIZE, 0);
    const byte bytes[] = {'0', 0, 2, 4, 2, 7, 7, 0xF0, 0x90, 0x60, 0x60};  // table says 7: W wins
    std::copy(std::begin(bytes), std::end(bytes), font.begin());
    use(font);
    EXPECT_EQ(x_get_char_width('1'), 4);
    x_printf(0, 0, 0, 9, "%s", "01");
    const std::vector<std::string> expected = {"####.##.", "#..#.##."};
    EXPECT_EQ(picture(0, 0, 8, 2), expected);
}

TEST_F(Text, TextIsClippedAtTheScreenEdges) {
    std::vector<byte> font = tiny_font();
    use(font);
    x_printf(318, 5, 0, 9, "%s", "B");
    EXPECT_EQ(picture(316, 5, 4, 3), (std::vector<std::string>{"..##", "....", "..##"}));
    EXPECT_EQ(at(0, 6), 0);  // nothing wrapped onto the next row
    x_printf(-1, -1, 0, 9, "%s", "A");
    EXPECT_EQ(picture(0, 0, 2, 2), (std::vector<std::string>{"#.", ".."}));
    // The last rows of video memory: row 819 has only 64 pixels.
    x_printf(0, 817, 0, 9, "%s", "A");
    x_printf(100, 817, 0, 9, "%s", "A");
    EXPECT_EQ(platform_video_memory()[VIDEO_MEMORY_SIZE - 64], 9);
    // At the ends of the int range: nothing drawn, nothing wrapped round.
    x_rect_fill(0, 0, 320, 10, 0, 0);
    x_printf(INT_MAX - 4, 0, 0, 9, "%s", "BBBB");
    x_printf(0, INT_MAX - 1, 0, 9, "%s", "BBBB");
    EXPECT_EQ(picture(0, 0, 320, 3), std::vector<std::string>(3, std::string(320, '.')));
}

TEST_F(Text, EmptyAndOverlongFontsAreHarmless) {
    std::vector<byte> zeros(FONT_BUFFER_SIZE, 0);
    use(zeros);
    EXPECT_EQ(x_get_char_width('A'), 0);
    EXPECT_EQ(x_get_char_width('\0'), 0);
    x_printf(0, 0, 0, 9, "%s", "hello");
    const byte *v = platform_video_memory();
    EXPECT_TRUE(std::all_of(v, v + VIDEO_MEMORY_SIZE, [](byte b) { return b == 0; }));

    // 255 characters of 16 x 16 from code 1: 32 bytes each, so the glyphs
    // after the first 127 would run past byte 4100.
    std::vector<byte> big(FONT_BUFFER_SIZE, 0xFF);
    big[0] = 1;
    big[2] = 16;
    big[3] = 0;
    big[4] = 255;
    for (int i = 0; i < 255; ++i)
        big[5 + i] = 16;
    use(big);
    int last_whole = 1 + (FONT_BUFFER_SIZE - 5 - 255) / 32 - 1;  // the last glyph that ends by byte 4100
    EXPECT_EQ(x_get_char_width(static_cast<char>(last_whole)), 16);
    EXPECT_EQ(x_get_char_width(static_cast<char>(last_whole + 1)), 0);
    EXPECT_EQ(x_get_char_width(static_cast<char>(255)), 0);
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    x_printf(0, 0, 0, 9, "%s", all.c_str());  // under the sanitizers: no read past the buffer
    EXPECT_EQ(at(0, 0), 9);
}

}  // namespace
