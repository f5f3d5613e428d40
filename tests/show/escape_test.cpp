// Escape: noticed at the first flip to page 0 after the key, after a title
// card's hold when it comes during one, and at the end of the credit line
// that is scrolling in; the screen then fades to black and the run ends 0.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/kit.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

constexpr double T = 1.0 / RETRACE_HZ;

// The clock of the first retrace at which the fade to black shows.
double FadeStart(const std::vector<Shown> &shown) {
    const size_t i = FindRetrace(shown, 0, [](const Shown &s) { return s.white_red < 63; });
    return i < shown.size() ? shown[i].clock : -1.0;
}

PlatformConfig EscapeAt(const ScriptedKey *key) {
    PlatformConfig config;
    config.keys = key;
    config.num_keys = 1;
    return config;
}

TEST(Escape, DuringTheOpeningEndsAtTheNextFlipToPageZero) {
    const ScriptedKey key{27, 10.0};
    StartShowMachine(EscapeAt(&key));
    std::vector<Shown> &shown = WatchRetraces();
    EXPECT_EQ(exit_status_of([] { opening(); }), 0);
    StopWatching();
    const double fade = FadeStart(shown);
    EXPECT_GT(fade, key.seconds);
    EXPECT_LE(fade, key.seconds + 6 * T);
}

TEST(Escape, DuringASceneEndsAtTheNextFlipToPageZero) {
    InDirectory in(SceneDir({{"near.def", Fixture("near.def")}}));
    const ScriptedKey key{27, 3.0};
    StartShowMachine(EscapeAt(&key));
    std::vector<Shown> &shown = WatchRetraces();
    EXPECT_EQ(exit_status_of([] { PlayScene("near.def", 10.0); }), 0);
    StopWatching();
    const double fade = FadeStart(shown);
    EXPECT_GT(fade, key.seconds);
    EXPECT_LE(fade, key.seconds + 6 * T);
}

TEST(Escape, DuringATitleCardsHoldWaitsForItsEnd) {
    InDirectory in(SceneDir({{"torus.def", Fixture("still.def")}, {"torus2.def", Fixture("still.def")}}));
    // The card starts at once; its fade-in takes about a second, the hold
    // at least two more.
    const ScriptedKey key{27, 1.5};
    StartShowMachine(EscapeAt(&key));
    ASSERT_LT(platform_clock(), 0.1);
    std::vector<Shown> &shown = WatchRetraces();
    EXPECT_EQ(exit_status_of([] { objects(COMPLEX_OBJECTS_ENTRY); }), 0);
    StopWatching();
    const size_t held = FindRetrace(shown, 0, [](const Shown &s) { return s.text_blue == 63; });
    const size_t released = FindRetrace(shown, held, [](const Shown &s) { return s.text_blue < 63; });
    ASSERT_LT(released, shown.size());
    ASSERT_LT(shown[held].clock, key.seconds);
    const double hold_end = shown[released - 1].clock;
    ASSERT_GT(hold_end, key.seconds);
    const double fade = FadeStart(shown);
    EXPECT_GT(fade, hold_end);
    EXPECT_LE(fade, hold_end + 6 * T);
}

TEST(Escape, DuringTheCreditsWaitsForTheLineInPlace) {
    const double line = (static_cast<unsigned char>(read_file(DataFile("varswisl.fnt")).at(2)) + 5) * 0.035;
    const ScriptedKey key{27, 2.5 * line};   // while the third line rises
    StartShowMachine(EscapeAt(&key));
    x_register_userfont(serif);
    const double begin = platform_clock();
    ASSERT_LT(begin, 0.1);
    std::vector<Shown> &shown = WatchRetraces();
    EXPECT_EQ(exit_status_of([] { closing(); }), 0);
    StopWatching();
    EXPECT_NEAR(FadeStart(shown), begin + 3 * line, 0.1);
}

}  // namespace
