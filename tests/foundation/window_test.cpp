// The real program in a window (under Xvfb in `make test`): it opens a
// window titled "KALVORA", and a run that plays nothing ends with status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

TEST(Window, ShowOpensTitledWindowAndEndsCleanly) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window");
    // The two start-up fades keep the window up for about four seconds.
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "7"});
    ASSERT_GE(child, 0);
    bool seen = false;
    int status = 0;
    pid_t ended = 0;
    // Until the window shows or the program ends without one.
    wait_until([&] {
        seen = command_output("xwininfo -root -tree 2>/dev/null").find("\"KALVORA\"") != std::string::npos;
        ended = waitpid(child, &status, WNOHANG);
        return seen || ended != 0;
    });
    if (seen) {
        // A look at the desktop while it runs, kept for whoever reads the log.
        const std::string shot = dir + "/screen.png";
        if (std::system(("xwd -root -silent | convert xwd:- png:'" + shot + "' 2>/dev/null").c_str()) == 0)
            std::printf("screenshot: %s\n", shot.c_str());
    }
    const int code = ended != 0 ? (WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status))
                                : wait_status(child, 300);
    EXPECT_TRUE(seen);
    EXPECT_EQ(code, 0) << "-1: the show did not end";
}

}  // namespace
