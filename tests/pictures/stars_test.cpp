// The starfield: its table, seeding, and the rules for replacing stars.
#include <gtest/gtest.h>

#include <array>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "stars/stars.h"
#include "test_support.h"

namespace {

constexpr int TABLE = 2048;

// ran() runs on from wherever earlier tests left it: read one whole cycle,
// find where in the table it began, and run on to the table's start.
void RewindRan() {
    std::array<short, TABLE> seen;
    for (short &v : seen)
        v = ran();
    int start = -1;
    for (int s = 0; s < TABLE && start < 0; s++) {
        bool match = true;
        for (int i = 0; i < TABLE && match; i++)
            match = seen[i] == randtable[(s + i) % TABLE];
        if (match)
            start = s;
    }
    ASSERT_GE(start, 0) << "ran() does not cycle through the table";
    for (int i = 0; i < (TABLE - start) % TABLE; i++)
        ran();
}

POINT Fixed(int x, int y, int z) { return {x * FIXED_ONE, y * FIXED_ONE, z * FIXED_ONE}; }

std::array<Fixedpoint, 3> Xyz(const POINT &p) { return {p.x, p.y, p.z}; }

class Starfield : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless();
        GraphicsInit();
        POINT origin{0, 0, 0};
        MoveEye(&origin);
        SetBackground(0);
    }
    void TearDown() override {
        POINT origin{0, 0, 0};
        MoveEye(&origin);
        SeedStars(0);
    }
    static byte hidden(int x, int y) { return platform_video_memory()[4 * HiddenPageOffs + 320 * y + x]; }
    static int lit_pixels() {
        int n = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                n += hidden(x, y) != 0;
        return n;
    }
};

TEST(RandTable, BeginsAsGivenAndSpreadsEvenly) {
    constexpr short FIRST[] = {13, 18, 15, 14, 5, 0, 14, 11, 12, 3, 15, 15, 1, 17, 14, 4, 15, 11, 18, 4};
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(randtable[i], FIRST[i]) << i;
    std::array<int, 20> counts{};
    for (short v : randtable) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 19);
        counts[v]++;
    }
    for (int v = 0; v < 20; v++) {
        EXPECT_GE(counts[v], 86) << v;
        EXPECT_LE(counts[v], 122) << v;
    }
}

TEST_F(Starfield, FirstStarOfTheTableAndTheCycle) {
    RewindRan();
    SeedStars(2);
    EXPECT_EQ(Xyz(stars[0]), Xyz(Fixed(8, 3, -25)));   // y from 13, x from 18
    EXPECT_EQ(Xyz(stars[1]), Xyz(Fixed(4, 5, -25)));
    EXPECT_EQ(background, 2);
}

TEST_F(Starfield, SeedingCountsAndLimits) {
    background = 1;
    SeedStars(0);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(background, 1);   // no stars: the background is left alone
    SeedStars(-5);
    EXPECT_EQ(background, 1);
    SeedStars(500);
    EXPECT_EQ(max, MAX_STARS);
    EXPECT_EQ(background, 2);
}

TEST_F(Starfield, NoStarsNoClear) {
    SeedStars(0);
    x_rect_fill(0, 0, 320, 200, HiddenPageOffs, 7);
    AnimateStars();
    EXPECT_EQ(hidden(0, 0), 7);
    EXPECT_EQ(hidden(319, 199), 7);
}

TEST_F(Starfield, FrameClearsThePageAndPlotsInColourTwo) {
    SeedStars(50);
    x_rect_fill(0, 0, 320, 200, HiddenPageOffs, 7);
    AnimateStars();
    int twos = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            ASSERT_TRUE(hidden(x, y) == 0 || hidden(x, y) == 2) << x << "," << y;
            twos += hidden(x, y) == 2;
        }
    }
    EXPECT_GT(twos, 10);
    // Moved one unit; only a star of y -10 leaves the page at once and is placed anew.
    for (int i = 0; i < max; i++)
        EXPECT_TRUE(stars[i].z == -24 * FIXED_ONE || stars[i].z == -25 * FIXED_ONE) << i;
}

// One star set by hand, one frame: is it kept (and plotted) or placed anew?
TEST_F(Starfield, WhichStarsAreReplaced) {
    struct Case {
        const char *name;
        POINT eye_at, star;
        bool kept;
        int px, py;   // where a kept star is plotted
    };
    const Case cases[] = {
        {"on the right edge", {0, 0, 0}, Fixed(5, 0, -9), false, 0, 0},              // 5 * 256 / 8 = 160
        {"on the bottom edge", {0, 0, 0}, Fixed(0, 25, -65), false, 0, 0},           // 25 * 256 / 64 = 100
        {"last column", {0, 0, 0}, Fixed(159, 0, -257), true, 319, 100},
        {"one unit before the eye", {0, 0, 0}, Fixed(0, 0, -2), false, 0, 0},
        {"moving eye passed the unit mark", {0, 0, FIXED_ONE / 2}, {0, 0, -FIXED_ONE - FIXED_ONE / 4}, false, 0, 0},
        {"behind the eye", {0, 0, 0}, Fixed(1, 1, 3), false, 0, 0},
        {"just over one unit away", {0, 0, FIXED_ONE / 2}, {0, 0, -FIXED_ONE - FIXED_ONE / 2 - 1}, true, 160, 100},
        // Farther than the 16.16 range reaches: no depth to project from.
        {"eye at the far end of the range", Fixed(0, 0, 32767), Fixed(0, 0, -25), false, 0, 0},
    };
    for (const Case &c : cases) {
        POINT e = c.eye_at;
        MoveEye(&e);
        SeedStars(1);
        stars[0] = c.star;
        AnimateStars();
        if (c.kept) {
            EXPECT_EQ(stars[0].z, c.star.z + FIXED_ONE) << c.name;
            EXPECT_EQ(hidden(c.px, c.py), 2) << c.name;
            EXPECT_EQ(lit_pixels(), 1) << c.name;
        } else {
            EXPECT_EQ(stars[0].z, -25 * FIXED_ONE) << c.name << ": placed anew";
        }
    }
}

TEST_F(Starfield, EyeThatSeesNoStarDoesNotHang) {
    SeedStars(MAX_STARS);
    POINT far_aside = Fixed(10000, 0, 0);
    MoveEye(&far_aside);
    AnimateStars();   // returns: each star gives up after its tries
    EXPECT_EQ(lit_pixels(), 0);
    POINT origin{0, 0, 0};
    MoveEye(&origin);
    AnimateStars();   // and the next frame finds them again
    EXPECT_GT(lit_pixels(), 100);
}

}  // namespace
