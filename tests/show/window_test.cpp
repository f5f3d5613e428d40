// The show in a window under a display (Xvfb): the opening shows its title
// among moving stars, the preview's eye keys move the eye, a watched show
// shows a saved line.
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

// A key typed into the program's window.
void Press(const std::string &keys) {
    EXPECT_EQ(std::system(("xdotool search --onlyvisible --name '^KALVORA' windowfocus --sync %1 key " + keys).c_str()), 0) << keys;
}

// The window's title, once it is the one given (false: it never was).
bool TitleBecomes(const std::string &title) {
    return wait_until([&] { return command_output("xdotool search --onlyvisible --name '^KALVORA' getwindowname %@ 2>/dev/null") ==
                                   title + "\n"; });
}

// The opening paused where its title is fully there among the stars, then
// stepped a frame: the stars move, not the whole screen changes, and the
// blue title stays beside the white stars.
TEST(Window, TheOpeningShowsItsTitleAmongMovingStars) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("window"), sums = dir + "/sums";
    const pid_t child = spawn_kalvora({"--sums"}, KALVORA_DATA_DIR, "", sums);
    ASSERT_GE(child, 0);
    // Paused from the start, stepped a batch of frames at a time to where
    // "KALVORA" is fully there among the stars: from retrace 385 of the show
    // to 575, as headless. The window's sums say where it is.
    ASSERT_TRUE(TitleBecomes("KALVORA"));
    Press("Pause");
    ASSERT_TRUE(TitleBecomes("KALVORA (paused)"));
    std::string steps = "--delay 20";
    for (int i = 0; i < 20; ++i)
        steps += " F10";
    ASSERT_TRUE(wait_until([&] {
        if (sums_reached(sums) >= 390)
            return true;
        Press(steps);
        return false;
    }, 600)) << sums_reached(sums);
    const long paused_at = sums_reached(sums);
    ASSERT_LT(paused_at, 575) << "stepped past the title";
    Screenshot(dir + "/a.png");
    Press("F10");
    double moved = 0;
    EXPECT_TRUE(wait_until([&] {
        Screenshot(dir + "/b.png");
        moved = Difference(dir + "/a.png", dir + "/b.png");
        return moved > 0;
    })) << "the step showed no new picture";
    EXPECT_GT(sums_reached(sums), paused_at);
    EXPECT_GT(moved, 20);
    EXPECT_LT(moved, 20000);
    for (const char *shot : {"/a.png", "/b.png"}) {
        const double stars = BrightRedOrGreen(dir + shot);
        EXPECT_GT(stars, 50) << shot;
        EXPECT_GT(BrightBlue(dir + shot) - stars, 1000) << shot;
    }
    Press("Escape");
    EXPECT_EQ(wait_status(child, 300), 0);
}

// The window's title once it names the eye there, or "" if it never does
// (a generous bound that only catches a hang).
std::string TitleOnceItShows(const std::string &eye) {
    std::string title;
    wait_until([&] {
        title = command_output("xdotool search --onlyvisible --name 'KALVORA - ' getwindowname %@ 2>/dev/null");
        return title.find(eye) != std::string::npos;
    });
    return title.find(eye) != std::string::npos ? title : "";
}

// Escape to the preview's window; the status the program then ends with
// (-1: it did not end by itself, a hang).
int StatusAfterEscape(pid_t child) {
    Press("Escape");
    return wait_status(child, 300);
}

// The preview's keys reach the eye, not the show: the title tells where it is.
TEST(Window, TheEyeKeysMoveThePreviewsEye) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("eyekeys");
    write_file(dir + "/s.def",
               "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
               "  surface { style color 15\n"
               "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n}\n");
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", "s.def", "--hold", "120"}, dir);
    ASSERT_GE(child, 0);
    EXPECT_EQ(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "KALVORA - eye { 0.0, 0.0, 40.0 }\n");
    Press("Right shift+Up Next Next");
    EXPECT_EQ(TitleOnceItShows("eye { 1.0, -10.0, 42.0 }"), "KALVORA - eye { 1.0, -10.0, 42.0 }\n");
    Press("Home");
    EXPECT_EQ(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "KALVORA - eye { 0.0, 0.0, 40.0 }\n");
    EXPECT_EQ(StatusAfterEscape(child), 0);
    std::filesystem::remove_all(dir);
}

// The picture of the window titled so, as PNG bytes.
std::string WindowPicture(const std::string &title, const std::string &file) {
    if (std::system(("xwd -silent -id $(xdotool search --onlyvisible --name '" + title + "' | head -1) | convert xwd:- -define png:exclude-chunks=date,time png:'" + file +
                     "' 2>/dev/null")
                        .c_str()) != 0)
        return "";
    return read_file(file);
}

// Under --watch the eye keys work while paused too: the held frame is drawn
// again from where the key put the eye, and the show stays paused.
TEST(Window, TheEyeKeysMoveAPausedWatchsEye) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("pausedeye");
    write_file(dir + "/s.def",
               "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
               "  surface { style color 15\n"
               "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n}\n");
    const std::string sums = dir + "/sums";
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", "s.def", "--watch", "--sums"}, dir, "", sums);
    ASSERT_GE(child, 0);
    EXPECT_NE(TitleOnceItShows("eye { 0.0, 0.0, 40.0 }"), "");
    Press("Pause");
    EXPECT_EQ(TitleOnceItShows("(paused)"), "KALVORA - eye { 0.0, 0.0, 40.0 } (paused)\n");
    // Paused, no retrace passes: the window's sums stand where they are.
    const std::string sums_paused = read_file(sums);
    const std::string held = WindowPicture("KALVORA - ", dir + "/held.png");
    EXPECT_FALSE(held.empty());
    Press("shift+Right");
    EXPECT_EQ(TitleOnceItShows("eye { 10.0"), "KALVORA - eye { 10.0, 0.0, 40.0 } (paused)\n");
    std::string moved;
    EXPECT_TRUE(wait_until([&] {
        moved = WindowPicture("KALVORA - ", dir + "/moved.png");
        return !moved.empty() && moved != held;
    })) << "the held frame was not drawn again";
    EXPECT_EQ(read_file(sums), sums_paused) << "the show moved on while paused";
    EXPECT_EQ(WindowPicture("KALVORA - ", dir + "/still.png"), moved) << "the show moved on while paused";
    EXPECT_EQ(StatusAfterEscape(child), 0);
    std::filesystem::remove_all(dir);
}

// Blue text on screen beyond the stars' share of blue.
double BlueText(const std::string &file) { return BrightBlue(file) - BrightRedOrGreen(file); }

// A watched show in its window: a save of an opening line shows the new
// text; a broken save keeps the show playing and prints its report; Escape
// ends it with 0. How soon the new text shows is a figure of
// bench/watch_latency.
TEST(Window, AWatchedShowShowsASavedLine) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    const std::string dir = make_temp_dir("showwatch");
    const std::string rest = "scene \"torus2.def\" 2\ncredit \"bye\"\n";
    write_file(dir + "/w.show", "line \"I\" 600\n" + rest);
    const pid_t child =
        spawn_kalvora({"--data", KALVORA_DATA_DIR, "--show", "w.show", "--watch"}, dir, dir + "/err");
    ASSERT_GE(child, 0);
    // The narrow line, faded in past the threshold: its pixels are all
    // counted from there on, the font having no shades.
    double narrow = 0;
    ASSERT_TRUE(wait_until([&] {
        Screenshot(dir + "/a.png");
        narrow = BlueText(dir + "/a.png");
        return narrow > 20;
    })) << narrow;

    write_file(dir + "/w.show", "line \"WWWWWWWWWWWW\" 600\n" + rest);
    double wide = 0;
    EXPECT_TRUE(wait_until([&] {
        Screenshot(dir + "/b.png");
        wide = BlueText(dir + "/b.png");
        return wide > 4 * narrow + 500;
    })) << wide << " against " << narrow;

    write_file(dir + "/w.show", "lime \"I\" 600\n" + rest);
    const std::string report = "kalvora: w.show not reloaded; the show plays on:\n"
                               "ERROR: unknown statement \"lime\": line, pause, title, scene, credit or music on line 1, column 1.\n";
    EXPECT_TRUE(wait_until([&] { return read_file(dir + "/err") == report; })) << read_file(dir + "/err");
    Screenshot(dir + "/c.png");
    EXPECT_GT(BlueText(dir + "/c.png"), 4 * narrow + 500);   // still the wide line
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);           // and still playing

    Press("Escape");
    EXPECT_EQ(wait_status(child, 300), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
