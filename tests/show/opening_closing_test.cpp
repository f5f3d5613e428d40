// The opening's fades and holds, and the closing's scroll, on the headless
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

constexpr double T = 1.0 / RETRACE_HZ;

struct Phase {
    size_t begin, end;   // retraces [begin, end)
};

// The stretches of retraces over which pick(shown) rises from 1 to top,
// stays at top, and falls back to 0.
struct Fade {
    Phase rise, hold, fall;
};

template <typename Pick>
std::vector<Fade> FadesOf(const std::vector<Shown> &shown, Pick pick, int top) {
    std::vector<Fade> fades;
    size_t i = 0;
    for (;;) {
        const size_t rise = FindRetrace(shown, i, [&](const Shown &s) { return pick(s) == 1; });
        const size_t full = FindRetrace(shown, rise, [&](const Shown &s) { return pick(s) == top; });
        const size_t fall = FindRetrace(shown, full, [&](const Shown &s) { return pick(s) < top; });
        const size_t gone = FindRetrace(shown, fall, [&](const Shown &s) { return pick(s) == 0; });
        if (gone == shown.size())
            return fades;
        fades.push_back(Fade{{rise, full}, {full, fall}, {fall, gone}});
        i = gone;
    }
}

TEST(Opening, StarsAndLinesFadeAtOneStepAFrame) {
    StartShowMachine();
    std::vector<Shown> &shown = WatchRetraces();
    opening();
    dos_delay(50);
    StopWatching();

    const auto stars = FadesOf(shown, [](const Shown &s) { return s.star_red; }, 50);
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_EQ(stars[0].rise.end - stars[0].rise.begin, 49u);
    EXPECT_EQ(stars[0].fall.end - stars[0].fall.begin, 49u);

    const auto lines = FadesOf(shown, [](const Shown &s) { return s.text_blue; }, 63);
    ASSERT_EQ(lines.size(), 9u);
    for (size_t line = 0; line < lines.size(); ++line) {
        SCOPED_TRACE(line);
        const Fade &f = lines[line];
        EXPECT_EQ(f.rise.end - f.rise.begin, 62u);
        EXPECT_EQ(f.fall.end - f.fall.begin, 62u);
        EXPECT_EQ(CountFlips(shown, f.rise.begin, f.fall.end), static_cast<int>(f.fall.end - f.rise.begin - 1));
        const double seconds = opening_text[line].seconds;
        const double hold = static_cast<double>(f.hold.end - f.hold.begin) * T;
        EXPECT_GT(hold, seconds - 1.0);
        EXPECT_LE(hold, seconds + 2 * T);
    }
    // The lines play inside the starfield's time at full brightness.
    EXPECT_GE(lines.front().rise.begin, stars[0].hold.begin);
    EXPECT_LE(lines.back().fall.end, stars[0].fall.begin + 1);

    // Ends on a black page in the default colours.
    const byte *memory = platform_video_memory();
    const byte *visible = memory + 4 * VisiblePageOffs;
    EXPECT_TRUE(std::all_of(visible, visible + 320 * 200, [](byte b) { return b == 0; }));
    byte dac[768];
    platform_read_dac(dac);
    EXPECT_EQ(dac[3 * 2 + 1], 42);   // entry 2 back to the default dark green
}

TEST(Closing, MovesALineUpOneRowEveryThirtyFiveMilliseconds) {
    StartShowMachine();
    x_register_userfont(serif);
    const int h = serif[2] + 5;
    const int lines = 41;
    std::vector<Shown> &shown = WatchRetraces(true);
    const double begin = platform_clock();
    closing();
    const double elapsed = platform_clock() - begin;
    StopWatching();

    // h steps for each line, 200 more at the end, each 35 ms.
    EXPECT_NEAR(elapsed, (lines * h + 200) * 0.035, 0.1);

    // While the first line rises, its top row plus the steps taken since
    // stays the same.
    const size_t seen = FindRetrace(shown, 0, [](const Shown &s) { return s.top_white >= 0; });
    ASSERT_LT(seen, shown.size());
    double lowest = 1e9, highest = -1e9;
    for (size_t i = seen; i < shown.size() && shown[i].clock < shown[seen].clock + 150 * 0.035; ++i) {
        const double v = shown[i].top_white + (shown[i].clock - shown[seen].clock) / 0.035;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(highest - lowest, 1.5);
    // Everything has left the screen at the end.
    EXPECT_EQ(shown.back().top_white, -1);
}

}  // namespace
