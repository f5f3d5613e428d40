// The show in a window under a display (Xvfb): the opening plays in real
// time, its stars move and its first line shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

void Screenshot(const std::string &file) {
    const std::string command = "xwd -root -silent | convert xwd:- png:'" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Number of pixels in which two pictures differ.
long Difference(const std::string &a, const std::string &b) {
    const std::string command = "compare -metric AE '" + a + "' '" + b + "' null: 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atol(buffer) : -1;
}

TEST(Window, TheOpeningPlaysInRealTime) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(KALVORA_DATA_DIR) == 0)
            execl(KALVORA_BINARY, KALVORA_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    // Two fades of the text screen, the stars fading in, then "KALVORA"
    // fading in: fully there some six seconds in, for three seconds.
    usleep(6'200'000);
    Screenshot(dir + "/a.png");
    usleep(1'000'000);
    Screenshot(dir + "/b.png");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);

    // The stars have moved between the two pictures, but not the whole
    // screen has changed; and the title is there: more lit pixels than 50
    // stars would make.
    const long moved = Difference(dir + "/a.png", dir + "/b.png");
    EXPECT_GT(moved, 20);
    EXPECT_LT(moved, 20000);
    const std::string lit = "convert '" + dir + "/a.png' -threshold 30% -format %[fx:mean*w*h] info:";
    FILE *pipe = popen(lit.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe), nullptr);
    pclose(pipe);
    EXPECT_GT(std::atof(buffer), 400.0);
}

}  // namespace
