// A video written while the window plays, ended by Escape typed into the
// window (Xvfb, xdotool): the file is finished and holds the show so far.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "decode.h"
#include "test_support.h"

namespace {

TEST(Window, EscapeFinishesTheVideoWrittenWhileTheShowPlays) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window-video"), sums = dir + "/sums";
    const pid_t child = spawn_kalvora({"--video", dir + "/v.mp4", "--sums"}, KALVORA_DATA_DIR, "", sums);
    ASSERT_GE(child, 0);
    // Past the fades of the text screen, into the opening, where Escape is
    // polled: the window's sums say when it is there.
    constexpr long OPENING = 490;
    ASSERT_TRUE(wait_until([&] { return sums_reached(sums) >= OPENING; }, 300)) << sums_reached(sums);
    EXPECT_EQ(std::system("xdotool search --onlyvisible --sync --name '^KALVORA$' windowfocus --sync key Escape >/dev/null"), 0);
    EXPECT_EQ(wait_status(child, 300), 0) << "-1: Escape did not end the show";
    Stream s;
    ASSERT_TRUE(decode(dir + "/v.mp4", &s));
    EXPECT_EQ(s.width, 1600);
    // Every retrace from the start, at least up to the one the window had
    // passed when Escape was typed.
    EXPECT_GT(s.frames, OPENING);
    EXPECT_NEAR(s.last_seconds, (s.frames - 1) / 70.086, 0.001);
    std::filesystem::remove_all(dir);
}

}  // namespace
