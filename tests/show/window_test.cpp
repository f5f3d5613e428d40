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

// The number an ImageMagick command prints.
double Measure(const std::string &command) {
    const std::string out = command_output(command + " 2>&1");
    return out.empty() ? -1.0 : std::atof(out.c_str());
}

// Number of pixels in which two pictures differ.
double Difference(const std::string &a, const std::string &b) {
    return Measure("compare -metric AE '" + a + "' '" + b + "' null:");
}

// Pixels bright in blue, and pixels bright in red or green (the white stars).
double BrightBlue(const std::string &file) {
    return Measure("convert '" + file + "' -channel B -separate -threshold 50% -format %[fx:mean*w*h] info:");
}
double BrightRedOrGreen(const std::string &file) {
    return Measure("convert '" + file +
                   "' -separate -delete 2 -evaluate-sequence max -threshold 50% -format %[fx:mean*w*h] info:");
}

TEST(Window, TheOpeningPlaysInRealTime) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window");
    const pid_t child = spawn_kalvora({}, KALVORA_DATA_DIR);
    ASSERT_GE(child, 0);
    // Two fades of the text screen, the stars fading in, then "KALVORA"
    // fading in: fully there some seven seconds in, for three seconds.
    usleep(7'500'000);
    Screenshot(dir + "/a.png");
    usleep(1'000'000);
    Screenshot(dir + "/b.png");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);

    // The stars have moved between the two pictures, not the whole screen
    // has changed, and the blue title is there beside the white stars.
    const double moved = Difference(dir + "/a.png", dir + "/b.png");
    EXPECT_GT(moved, 20);
    EXPECT_LT(moved, 20000);
    const double stars = BrightRedOrGreen(dir + "/b.png");
    EXPECT_GT(stars, 50);
    EXPECT_GT(BrightBlue(dir + "/b.png") - stars, 1000);
}

}  // namespace
