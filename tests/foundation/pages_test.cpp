// Pages: the rotation of the hidden page, the clear of exactly the dirty
// box (rounded out to multiples of 4, kept to the page), and Escape, looked
// at only when page 0 becomes hidden.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "platform/default_palette.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Three different values, so one pixel tells its history: FILLER was left alone, BACK was cleared
// to the background colour, PICTURE was copied from the off-screen area.
constexpr int FILLER = 7, BACK = 3, PICTURE = 9;

struct Box {
    int x0, y0, x1, y1;   // inclusive; x0 > x1: nothing
};

std::vector<byte> video() {
    const byte *v = platform_video_memory();
    return std::vector<byte>(v, v + VIDEO_MEMORY_SIZE);
}

// Page offsets count in steps of four pixels, hence the 4 * page; the rows and columns inside the
// page are plain pixels.
void set_pixel(std::vector<byte> *v, word page, int x, int y, byte c) {
    (*v)[static_cast<size_t>(4 * page + 320 * y + x)] = c;
}

// An empty box is turned inside out, its upper left at the far edges and its lower right at 0, so
// the first on-page point taken in becomes both corners.
bool is_empty(const RECT &r) {
    return r.ul.x == 320 && r.ul.y == static_cast<short>(screenheight) && r.lr.x == 0 && r.lr.y == 0;
}

// Graphics mode with every page and the off-screen area painted.
void start_pages() {
    start_headless();
    GraphicsInit();
    // The right and bottom edges are exclusive, and the pages follow one another: 600 rows from
    // page 0 paint three pages of 200.
    x_rect_fill(0, 0, 320, 600, Page0_Offs, FILLER);
    x_rect_fill(0, 0, 320, 200, NonVisual_Offs, PICTURE);
    // SetBackground gives the colour of the clear, while the global background picks its kind: 0
    // fills with that colour, 1 copies the picture, 2 leaves the page alone.
    SetBackground(BACK);
    background = 0;
}

TEST(GraphicsInit, ThreePagesEmptyBoxesDefaultPalette) {
    start_headless();
    // Dirtied beforehand, so the empty boxes found below must come from GraphicsInit.
    dirty[0] = RECT{{1, 2}, {3, 4}};
    GraphicsInit();
    EXPECT_EQ(screenheight, 200);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(HiddenPageOffs, Page1_Offs);
    for (const RECT &r : dirty)
        EXPECT_TRUE(is_empty(r));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(defpal.color[i].blue, DEFAULT_DAC[3 * i + 2]) << i;
    EXPECT_TRUE(platform_graphics_mode());
    GraphicsDone();
    EXPECT_FALSE(platform_graphics_mode());
}

TEST(DrawBackground, ClearsTheRoundedBoxKeptToThePage) {
    // The upper left rounds down and the lower right up, both inclusive: 10 gives 8 to 12, while
    // 12 stays 12. Off the page the edge wins: -5 becomes 0, and 330 becomes 319. In the last case
    // 32767 rounded up would be 32768, too large for a short.
    struct Case {
        const char *name;
        std::vector<POINT_2D> points;
        Box cleared;
    } cases[] = {
        {"nothing drawn", {}, {1, 0, 0, 0}},
        {"one point", {{10, 10}}, {8, 8, 12, 12}},
        {"on a multiple of 4", {{12, 13}}, {12, 12, 12, 16}},
        {"the whole page", {{0, 0}, {319, 199}}, {0, 0, 319, 199}},
        {"off the top left", {{-5, -3}, {2, 2}}, {0, 0, 4, 4}},
        {"off the bottom right", {{300, 190}, {330, 210}}, {300, 188, 319, 199}},
        {"wholly off the page", {{-40, 500}, {-30, 520}}, {1, 0, 0, 0}},
        {"far corners", {{-32768, -32768}, {32767, 32767}}, {0, 0, 319, 199}},
    };
    for (byte mode : {byte{0}, byte{1}}) {
        for (const Case &c : cases) {
            start_pages();
            background = mode;
            for (POINT_2D p : c.points)
                ExtendRectangle(&p);
            // Taken after the box is marked and before the clear, then edited by hand; comparing
            // all of video memory also catches writes to other pages or just outside the box.
            std::vector<byte> expected = video();
            for (int y = c.cleared.y0; y <= c.cleared.y1; ++y)
                for (int x = c.cleared.x0; x <= c.cleared.x1; ++x)
                    set_pixel(&expected, HiddenPageOffs, x, y, mode == 1 ? PICTURE : BACK);
            DrawBackground();
            EXPECT_TRUE(video() == expected) << c.name << ", background " << int{mode};
            EXPECT_TRUE(is_empty(dirty[page])) << c.name;
        }
    }
    background = 0;
}

TEST(DrawBackground, StarfieldModeLeavesPageAndBoxAlone) {
    start_pages();
    background = 2;
    POINT_2D a{10, 10}, b{50, 60};
    ExtendRectangle(&a);
    ExtendRectangle(&b);
    const std::vector<byte> before = video();
    DrawBackground();
    EXPECT_TRUE(video() == before);
    // The corners are still the raw points, 10 and 50 not being multiples of 4, so rounding
    // belongs to the clear and not to ExtendRectangle.
    EXPECT_EQ((std::vector<short>{dirty[page].ul.x, dirty[page].ul.y, dirty[page].lr.x, dirty[page].lr.y}),
              (std::vector<short>{10, 10, 50, 60}));
    background = 0;
}

TEST(PageFlip, RotatesAndClearsWhatWasDrawnThreeFlipsBefore) {
    start_pages();
    const word drawn = HiddenPageOffs;
    x_rect_fill(40, 40, 44, 44, drawn, 12);
    // The box is inclusive while the fill stops before 44, so 43 is the last pixel drawn.
    POINT_2D a{40, 40}, b{43, 43};
    ExtendRectangle(&a);
    ExtendRectangle(&b);
    std::vector<byte> pages;
    for (int i = 0; i < 6; ++i) {
        PageFlip();
        pages.push_back(page);
        // Page `drawn` is hidden again at the third flip, and only then cleared.
        const byte pixel = platform_video_memory()[4 * drawn + 320 * 41 + 41];
        if (i < 3) {
            EXPECT_EQ(pixel, i == 2 ? BACK : 12) << "flip " << i;
        }
    }
    EXPECT_EQ(pages, (std::vector<byte>{2, 0, 1, 2, 0, 1}));
}

TEST(PageFlip, OtherKeysAreDroppedAtTheFlipToPageZero) {
    start_pages();
    platform_push_key('a');
    // A status of -1 means that the flip returned instead of ending the program.
    EXPECT_EQ(exit_status_of([] { PageFlip(); }), -1);   // to page 2
    EXPECT_TRUE(dos_kbhit());
    EXPECT_EQ(exit_status_of([] { PageFlip(); }), -1);   // to page 0: read and dropped
    EXPECT_EQ(page, 0);
    EXPECT_FALSE(dos_kbhit());
    EXPECT_TRUE(platform_graphics_mode());
}

TEST(PageFlip, EscapeActsAtTheNextFlipToPageZero) {
    for (int flips_before_key : {0, 1}) {   // pressed while page 1, or page 2, becomes hidden
        start_pages();
        for (int i = 0; i < flips_before_key; ++i)
            PageFlip();
        platform_push_key(27);
        int flips = 0, status = -1;
        // The bound ends the loop even if the key is never noticed. From page 1 the flips go to 2,
        // then 0, so two are needed; from page 2 one is enough.
        while (status == -1 && flips < 5) {
            status = exit_status_of([] { PageFlip(); });
            ++flips;
        }
        EXPECT_EQ(status, 0) << flips_before_key;
        EXPECT_EQ(flips, 2 - flips_before_key) << flips_before_key;
        EXPECT_FALSE(platform_graphics_mode());
        byte dac[768];
        platform_read_dac(dac);
        EXPECT_EQ(std::vector<byte>(dac, dac + 768), std::vector<byte>(768, 0));
    }
}

}  // namespace
