// A video written while the window plays, ended by Escape typed into the
// window (Xvfb, xdotool): the file is finished and holds the show so far.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "decode.h"
#include "test_support.h"

namespace {

TEST(Window, EscapeFinishesTheVideoWrittenWhileTheShowPlays) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window-video");
    const pid_t child = spawn_kalvora({"--video", dir + "/v.mp4"}, KALVORA_DATA_DIR);
    ASSERT_GE(child, 0);
    // Past the fades of the text screen, into the opening, where Escape is polled.
    usleep(7'000'000);
    EXPECT_EQ(std::system("xdotool search --sync --name '^KALVORA$' windowfocus --sync key Escape >/dev/null"), 0);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(100'000);  // a generous bound that only catches a hang
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "Escape did not end the show";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Stream s;
    ASSERT_TRUE(decode(dir + "/v.mp4", &s));
    EXPECT_EQ(s.width, 1600);
    // Every retrace of real time from the start. The program's clock starts
    // only once it is up (slow under the sanitizers), so allow it two of the
    // seven seconds waited.
    EXPECT_GE(s.frames, static_cast<long>(5 * 70.086));
    EXPECT_NEAR(s.last_seconds, (s.frames - 1) / 70.086, 0.001);
    std::filesystem::remove_all(dir);
}

}  // namespace
