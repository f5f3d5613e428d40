// The real program in a window (under Xvfb in `make test`): it opens a
// window titled "KALVORA", and a run that plays nothing ends with status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

TEST(Window, ShowOpensTitledWindowAndEndsCleanly) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window");
    // The two start-up fades keep the window up for about four seconds.
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "7"});
    ASSERT_GE(child, 0);
    bool seen = false;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        if (!seen && command_output("xwininfo -root -tree 2>/dev/null").find("\"KALVORA\"") != std::string::npos) {
            seen = true;
            // A look at the desktop while it runs, kept for whoever reads the log.
            const std::string shot = dir + "/screen.png";
            if (std::system(("xwd -root -silent | convert xwd:- png:'" + shot + "' 2>/dev/null").c_str()) == 0)
                std::printf("screenshot: %s\n", shot.c_str());
        }
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the show did not end";
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
