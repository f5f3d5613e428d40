// The palette registers and logic on a headless machine: every whole load
// takes two retraces, so retraces counted are palette loads counted.
#include <gtest/gtest.h>

#include <array>

#include "gfx/gfx.h"
#include "gfx/palette.h"
#include "platform/default_palette.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using Dac = std::array<byte, 768>;

Dac read_dac() {
    Dac dac;
    platform_read_dac(dac.data());
    return dac;
}

// Entry i occupies bytes 3 * i to 3 * i + 2, in the order red, green, blue. Values are copied
// unmasked, so a caller with components above 63 must reduce them before comparing with the DAC.
Dac dac_of(const PALETTE &pal) {
    Dac dac;
    for (int i = 0; i < 256; ++i) {
        dac[3 * i] = pal.color[i].red;
        dac[3 * i + 1] = pal.color[i].green;
        dac[3 * i + 2] = pal.color[i].blue;
    }
    return dac;
}

PALETTE uniform(COLOR c) {
    PALETTE pal;
    for (COLOR &e : pal.color)
        e = c;
    return pal;
}

// Every entry different, so a rotation shows.
PALETTE distinct() {
    // Red takes the low six bits of the index and green the upper two, so no two entries match and
    // each component fits the DAC: entry 200 becomes {8, 3, 7}. Entry 0 has the smallest sum,
    // which makes it the background.
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal.color[i] = COLOR{static_cast<byte>(i & 63), static_cast<byte>(i >> 6), 7};
    return pal;
}

bool same_color(COLOR a, COLOR b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST(PaletteRegisters, WholeLoadTakesTwoRetracesAndWritesBothHalves) {
    start_headless();
    PALETTE pal = distinct();
    const long before = platform_retrace();
    _SetPalette(&pal);
    EXPECT_EQ(platform_retrace() - before, 2);
    EXPECT_EQ(read_dac(), dac_of(pal));

    PALETTE back;
    GetPalette(&back);
    EXPECT_EQ(dac_of(back), dac_of(pal));
    COLOR one;
    GetPaletteColor(200, &one);
    EXPECT_TRUE(same_color(one, pal.color[200]));
}

TEST(PaletteRegisters, OneEntryIsWrittenAtOnceAndRetraceWaitEndsAtARetraceStart) {
    start_headless();
    const double t = platform_clock();
    COLOR c{1, 2, 3};
    SetPaletteColor(77, &c);
    // Exact equality is meant: writing a single entry must not wait, so the virtual clock may not
    // move at all.
    EXPECT_EQ(platform_clock(), t);
    const Dac dac = read_dac();
    EXPECT_EQ((std::array<byte, 3>{dac[231], dac[232], dac[233]}), (std::array<byte, 3>{1, 2, 3}));

    // The second and third passes begin exactly at a retrace start, and the wait must still run on
    // to the next one instead of returning at once.
    for (int i = 0; i < 3; ++i) {
        const long before = platform_retrace();
        WaitRetrace();
        EXPECT_EQ(platform_retrace(), before + 1);
        EXPECT_NEAR(platform_clock(), platform_retrace() / RETRACE_HZ, 1e-9);
    }
}

TEST(SetPalette, BackgroundIsTheDarkestEntry) {
    // Darkness is the plain sum of the three components, and the lowest index wins a tie. In the
    // third case entries 3 and 7 both sum to 4 and entry 8 to 5, so 3 is chosen; in the last,
    // entry 250 with sum 1 beats entry 3 with sum 4.
    struct Case {
        const char *name;
        std::array<std::pair<int, COLOR>, 4> entries;   // over a base of {10, 10, 10}
        int expected;
    } cases[] = {
        {"all sums equal", {{{1, {10, 10, 10}}, {2, {30, 0, 0}}, {3, {0, 0, 30}}, {4, {0, 30, 0}}}}, 0},
        {"first black ends the search", {{{0, {1, 1, 1}}, {5, {0, 0, 2}}, {9, {0, 0, 0}}, {12, {0, 0, 0}}}}, 9},
        {"lowest of equal sums", {{{0, {9, 9, 9}}, {3, {2, 2, 0}}, {7, {0, 0, 4}}, {8, {1, 2, 2}}}}, 3},
        {"a darker one later", {{{0, {9, 9, 9}}, {3, {2, 2, 0}}, {250, {0, 1, 0}}, {251, {1, 1, 0}}}}, 250},
    };
    start_headless();
    for (const Case &c : cases) {
        PALETTE pal = uniform(COLOR{10, 10, 10});
        for (const auto &[index, color] : c.entries)
            pal.color[index] = color;
        // A value no case expects, so a result of 0 cannot be left over from before.
        SetBackground(99);
        SetPalette(&pal);
        EXPECT_EQ(backcolor, c.expected) << c.name;
        EXPECT_EQ(read_dac(), dac_of(pal)) << c.name;
    }
}

// Fades: the number of loads is the largest distance to go, at least one,
// and the DAC ends on the target.
TEST(Fades, PassCountsAndFinalPalette) {
    // Seen from black, the largest component here is the green 10 of entry 40, which sets the
    // length of that fade at 10 passes.
    PALETTE ten = uniform(COLOR{3, 0, 1});
    ten.color[40] = COLOR{0, 10, 4};
    PALETTE bright = uniform(COLOR{5, 6, 7});
    bright.color[0] = COLOR{63, 0, 0};
    PALETTE far = uniform(COLOR{0, 0, 0});
    far.color[1].red = 200;   // out of the DAC's range: the byte arithmetic goes the short way round
    PALETTE defaults;
    for (int i = 0; i < 256; ++i)
        defaults.color[i] = COLOR{DEFAULT_DAC[3 * i], DEFAULT_DAC[3 * i + 1], DEFAULT_DAC[3 * i + 2]};

    // Each case uses either target or colour, as to_one_colour says. The entry furthest from its
    // goal sets the count: {63, 0, 0} to {5, 6, 7} needs 58, 6 and 7 steps, hence 58 passes. For
    // 200 from 0, stepping down through 255 takes 256 - 200 = 56.
    struct Case {
        const char *name;
        PALETTE start;
        bool to_one_colour;
        PALETTE target;     // FadeIn
        COLOR colour;       // FadeOut
        int passes;
        int backcolor;
    } cases[] = {
        {"default palette to black", defaults, true, {}, {0, 0, 0}, 63, 0},
        {"to the palette loaded", ten, false, ten, {}, 1, 0},
        {"black to a dim palette", uniform({0, 0, 0}), false, ten, {}, 10, 0},
        {"black to white", uniform({0, 0, 0}), true, {}, {63, 63, 63}, 63, 0},
        {"to the colour already shown", uniform({5, 6, 7}), true, {}, {5, 6, 7}, 1, 0},
        {"bright entry to its neighbours' colour", bright, true, {}, {5, 6, 7}, 58, 0},
        {"component beyond 127", uniform({0, 0, 0}), false, far, {}, 56, 0},
    };
    for (Case &c : cases) {
        start_headless();
        // Loaded before the counter is read, so its own two retraces stay out of the fade's count.
        _SetPalette(&c.start);
        const long before = platform_retrace();
        if (c.to_one_colour)
            FadeOut(&c.colour);
        else
            FadeIn(&c.target);
        EXPECT_EQ(platform_retrace() - before, 2 * c.passes) << c.name;
        Dac expected = c.to_one_colour ? dac_of(uniform(c.colour)) : dac_of(c.target);
        // The DAC keeps six bits of each component, so the 200 of the out-of-range case reads back
        // as 8.
        for (byte &v : expected)
            v &= 63;
        EXPECT_EQ(read_dac(), expected) << c.name;
        EXPECT_EQ(backcolor, c.backcolor) << c.name;
    }
}

TEST(ShadedPaletteInit, BuildsFourRampsAndKeepsTheLowEntries) {
    start_headless();
    COLOR grey{9, 9, 9}, odd{1, 2, 3};
    // Entry 0 starts grey to show that the call blackens it; entry 131 is the last one below the
    // ramps and must survive.
    SetPaletteColor(0, &grey);
    SetPaletteColor(131, &odd);
    SetBackground(99);
    ShadedPaletteInit();
    PALETTE pal;
    GetPalette(&pal);
    // Each ramp has 31 entries rising by one from 21 to 51: red from 132, green from 163, blue
    // from 194, grey from 225. Entry 240 is 15 steps into the grey, so 36.
    struct {
        int entry;
        COLOR color;
    } expected[] = {
        {0, {0, 0, 0}},        {131, {1, 2, 3}},     {132, {21, 0, 0}},    {162, {51, 0, 0}},
        {163, {0, 21, 0}},     {193, {0, 51, 0}},    {194, {0, 0, 21}},    {224, {0, 0, 51}},
        {225, {21, 21, 21}},   {240, {36, 36, 36}},  {255, {51, 51, 51}},
        {7, {DEFAULT_DAC[21], DEFAULT_DAC[22], DEFAULT_DAC[23]}},
    };
    for (const auto &e : expected)
        EXPECT_TRUE(same_color(pal.color[e.entry], e.color)) << "entry " << e.entry;
    EXPECT_EQ(backcolor, 0);
}

TEST(SpinPalette, RotatesEntriesOneTo255AndLoadsOnce) {
    start_headless();
    const PALETTE original = distinct();
    PALETTE pal = original;
    SetPalette(&pal);
    ResyncPalette();

    SetBackground(99);
    // A spin by zero must neither load the palette nor choose the background again, which the
    // planted 99 would reveal.
    const long before_zero = platform_retrace();
    SpinPalette(0);
    EXPECT_EQ(platform_retrace(), before_zero);
    EXPECT_EQ(backcolor, 99);
    EXPECT_EQ(read_dac(), dac_of(original));

    SpinPalette(1);
    PALETTE up = original;
    for (int k = 2; k <= 255; ++k)
        up.color[k] = original.color[k - 1];
    up.color[1] = original.color[255];
    EXPECT_EQ(read_dac(), dac_of(up));
    EXPECT_EQ(backcolor, 0);   // entry 0 never moves, and it is the black one
    // Spins add up: this one starts from the palette already turned by one and brings the original
    // back.
    SpinPalette(-1);
    EXPECT_EQ(read_dac(), dac_of(original));

    // The ring has 255 entries because entry 0 stays out, so 255 steps either way come full
    // circle, yet still cost one whole load.
    for (short dir : {short{255}, short{-255}}) {
        const long before = platform_retrace();
        SpinPalette(dir);
        EXPECT_EQ(platform_retrace() - before, 2) << dir;
        EXPECT_EQ(read_dac(), dac_of(original)) << dir;
    }

    // A negative spin moves colours towards lower indices: entry k takes the colour of k + 2, and
    // past the end the ring resumes at 1, so 254 takes entry 1 and 255 takes entry 2.
    SpinPalette(-2);
    PALETTE down = original;
    for (int k = 1; k <= 253; ++k)
        down.color[k] = original.color[k + 2];
    down.color[254] = original.color[1];
    down.color[255] = original.color[2];
    EXPECT_EQ(read_dac(), dac_of(down));
}

}  // namespace
