// The show in a window under a display (Xvfb): the opening plays in real
// time, its stars move and its first line shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

// The whole screen. xwd fails when a window goes while it looks at the
// windows (the program makes its window again as it starts): it tries again.
void Screenshot(const std::string &file) {
    const std::string command = "xwd -root -silent 2>/dev/null | "
                                "convert xwd:- -define png:exclude-chunks=date,time png:'" + file + "' 2>/dev/null";
    int status = -1;
    for (int tries = 0; tries < 3 && status != 0; ++tries)
        status = std::system(command.c_str());
    ASSERT_EQ(status, 0);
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
    // fading in: fully there from 5.5 s of the show to 8.2 s, as headless.
    usleep(6'000'000);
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

// The window's title once it names the eye there, or "" if it never does
// (a generous bound that only catches a hang).
std::string TitleOnceItShows(const std::string &eye) {
    for (int tries = 0; tries < 300; ++tries) {
        std::string title = command_output("xdotool search --name 'KALVORA - ' getwindowname %@ 2>/dev/null");
        if (title.find(eye) != std::string::npos)
            return title;
        usleep(100'000);
    }
    return "";
}

// Escape to the preview's window; the status the program then ends with
// (-1: it did not end by itself within 30 s).
int StatusAfterEscape(pid_t child) {
    EXPECT_EQ(std::system("xdotool search --name 'KALVORA - ' windowfocus --sync %1 key Escape"), 0);
    return wait_status(child, 30);
}

// The preview's keys reach the eye, not the show: the title tells where it is.
TEST(Window, TheEyeKeysMoveThePreviewsEye) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("eyekeys");
    write_file(dir + "/s.def",
               "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
               "  surface { style color 15\n"
               "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n}\n");
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", "s.def", "--hold", "120"}, dir);
    ASSERT_GE(child, 0);
    EXPECT_EQ(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "KALVORA - eye { 0.0, 0.0, 40.0 }\n");
    EXPECT_EQ(std::system("xdotool search --name 'KALVORA - ' windowfocus --sync %1 key Right shift+Up Next Next"), 0);
    EXPECT_EQ(TitleOnceItShows("eye { 1.0, -10.0, 42.0 }"), "KALVORA - eye { 1.0, -10.0, 42.0 }\n");
    EXPECT_EQ(std::system("xdotool search --name 'KALVORA - ' windowfocus --sync %1 key Home"), 0);
    EXPECT_EQ(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "KALVORA - eye { 0.0, 0.0, 40.0 }\n");
    EXPECT_EQ(StatusAfterEscape(child), 0);
    std::filesystem::remove_all(dir);
}

// The picture of the window titled so, as PNG bytes.
std::string WindowPicture(const std::string &title, const std::string &file) {
    if (std::system(("xwd -silent -id $(xdotool search --name '" + title + "' | head -1) | convert xwd:- -define png:exclude-chunks=date,time png:'" + file +
                     "' 2>/dev/null")
                        .c_str()) != 0)
        return "";
    return read_file(file);
}

// Under --watch the eye keys work while paused too: the held frame is drawn
// again from where the key put the eye, and the show stays paused.
TEST(Window, TheEyeKeysMoveAPausedWatchsEye) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("pausedeye");
    write_file(dir + "/s.def",
               "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
               "  surface { style color 15\n"
               "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n}\n");
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", "s.def", "--watch"}, dir);
    ASSERT_GE(child, 0);
    EXPECT_NE(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "");
    EXPECT_EQ(std::system("xdotool search --name 'KALVORA - ' windowfocus --sync %1 key Pause"), 0);
    EXPECT_EQ(TitleOnceItShows("(paused)"), "KALVORA - eye { 0.0, 0.0, 40.0 } (paused)\n");
    usleep(300'000);
    const std::string held = WindowPicture("KALVORA - ", dir + "/held.png");
    EXPECT_EQ(std::system("xdotool search --name 'KALVORA - ' windowfocus --sync %1 key shift+Right"), 0);
    EXPECT_EQ(TitleOnceItShows("eye { 10.0"), "KALVORA - eye { 10.0, 0.0, 40.0 } (paused)\n");
    usleep(300'000);
    const std::string moved = WindowPicture("KALVORA - ", dir + "/moved.png");
    EXPECT_FALSE(held.empty());
    EXPECT_NE(held, moved) << "the held frame was not drawn again";
    usleep(300'000);
    EXPECT_EQ(WindowPicture("KALVORA - ", dir + "/still.png"), moved) << "the show moved on while paused";
    EXPECT_EQ(StatusAfterEscape(child), 0);
    std::filesystem::remove_all(dir);
}

// Blue text on screen beyond the stars' share of blue.
double BlueText(const std::string &file) { return BrightBlue(file) - BrightRedOrGreen(file); }

// A watched show in its window: a save of an opening line shows the new
// text within a second; a broken save keeps the show playing and prints its
// report; Escape ends it with 0.
TEST(Window, AWatchedShowShowsASavedLineWithinASecond) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("showwatch");
    const std::string rest = "scene \"torus2.def\" 2\ncredit \"bye\"\n";
    write_file(dir + "/w.show", "line \"I\" 600\n" + rest);
    const pid_t child =
        spawn_kalvora({"--data", KALVORA_DATA_DIR, "--show", "w.show", "--watch"}, dir, dir + "/err");
    ASSERT_GE(child, 0);
    // The narrow line, fully faded in (a generous bound only catches a hang).
    double narrow = 0;
    for (int tries = 0; tries < 120 && narrow < 20; ++tries) {
        usleep(250'000);
        Screenshot(dir + "/a.png");
        narrow = BlueText(dir + "/a.png");
    }
    usleep(1'000'000);   // past the fade
    Screenshot(dir + "/a.png");
    narrow = BlueText(dir + "/a.png");
    ASSERT_GT(narrow, 20);

    write_file(dir + "/w.show", "line \"WWWWWWWWWWWW\" 600\n" + rest);
    usleep(900'000);
    Screenshot(dir + "/b.png");
    const double wide = BlueText(dir + "/b.png");
    EXPECT_GT(wide, 4 * narrow + 500) << narrow;

    write_file(dir + "/w.show", "lime \"I\" 600\n" + rest);
    usleep(1'500'000);
    Screenshot(dir + "/c.png");
    EXPECT_GT(BlueText(dir + "/c.png"), 4 * narrow + 500);   // still the wide line
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);           // and still playing
    EXPECT_EQ(read_file(dir + "/err"),
              "kalvora: w.show not reloaded; the show plays on:\n"
              "ERROR: unknown statement \"lime\": line, pause, title, scene or credit on line 1, column 1.\n");

    EXPECT_EQ(std::system("xdotool search --name '^KALVORA' windowfocus --sync %1 key Escape 2>/dev/null"), 0);
    EXPECT_EQ(wait_status(child, 30), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
