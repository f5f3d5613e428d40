// The real window, under a display (xvfb-run in `make test`): it opens
// titled "KALVORA", presents what is flipped, only when it changed, and
// closes again. The letterbox arithmetic needs no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "platform/dos.h"
#include "platform/kit.h"
#include "screen/window.h"
#include "test_support.h"

// What the display's own libraries keep for the life of the process
// (as in tests/lsan.supp, here so that the test runs alike without it).
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11\nleak:libSDL2\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

namespace {

// Whether this process has a window titled "KALVORA" on the display: other
// tests may show theirs on the same display at the same time.
bool own_window_shown() {
    std::istringstream tree(command_output("xwininfo -root -tree 2>/dev/null"));
    const std::string pid = "= " + std::to_string(getpid());
    for (std::string line; std::getline(tree, line);) {
        if (line.find("\"KALVORA\"") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        std::string owner = command_output("xprop -id " + id + " _NET_WM_PID 2>/dev/null");
        if (owner.find(pid + "\n") != std::string::npos)
            return true;
    }
    return false;
}

// 4:3, or 8:5 with square pixels, as large as fits and centred. Where the
// size does not divide evenly the picture rounds down, never past the window
// or its shape, and the odd pixel of the margins goes right and down.
TEST(Letterbox, PictureIsFourToThreeOrEightToFiveCentred) {
    struct Case {
        int w, h;
        bool square;
        VidRect expected;
    } cases[] = {
        {960, 720, false, {0, 0, 960, 720}},
        {1280, 720, false, {160, 0, 960, 720}},
        {800, 800, false, {0, 100, 800, 600}},
        {321, 1, false, {160, 0, 1, 1}},
        {0, 0, false, {0, 0, 0, 0}},
        {960, 720, true, {0, 60, 960, 600}},
        {1280, 720, true, {64, 0, 1152, 720}},
        {320, 200, true, {0, 0, 320, 200}},
        {1001, 1000, false, {0, 125, 1001, 750}},   // 750.75 tall, margins 250
        {999, 1000, false, {0, 125, 999, 749}},     // 749.25 tall, margins 251
        {1000, 701, false, {33, 0, 934, 701}},      // 934.67 wide, margins 66
        {1001, 700, false, {34, 0, 933, 700}},      // 933.33 wide, margins 68
        {1000, 999, false, {0, 124, 1000, 750}},    // margins 249
        {1001, 1000, true, {0, 187, 1001, 625}},    // 625.625 tall, margins 375
        {1000, 333, true, {234, 0, 532, 333}},      // 532.8 wide, margins 468
        {999, 333, true, {233, 0, 532, 333}},       // margins 467
    };
    for (const Case &c : cases) {
        VidRect r = vid_letterbox(c.w, c.h, c.square);
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
                  (std::array<int, 4>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.w << "x" << c.h << (c.square ? " square" : "");
    }
}

// Too large for its room, a window shrinks to the largest 4:3 within it
// and within the size asked.
TEST(FitSize, ALargerWindowShrinksToFourToThreeWithinTheRoom) {
    struct Case {
        int room_w, room_h, w, h;
        bool shrunk;
        int fit_w, fit_h;
    } cases[] = {
        {1280, 1024, 960, 720, false, 960, 720},
        {1280, 1024, 16384, 16384, true, 1280, 960},
        {1920, 1080, 2560, 1920, true, 1440, 1080},
        {1280, 1024, 1300, 500, true, 664, 498},        // and never larger than asked
        {0, 0, 16384, 16384, false, 16384, 16384},      // no bound known
        {8192, 8192, 16384, 16384, true, 8192, 6144},   // the renderer's largest picture
    };
    for (const Case &c : cases) {
        int w = c.w, h = c.h;
        EXPECT_EQ(vid_fit_size(c.room_w, c.room_h, &w, &h), c.shrunk) << c.w << "x" << c.h;
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.fit_w, c.fit_h)) << c.w << "x" << c.h << " in " << c.room_w;
    }
}

TEST(DefaultSize, LargestMultipleOf320x240InNinetyPercentOfTheDesktop) {
    struct Case {
        int desktop_w, desktop_h, w, h;
    } cases[] = {
        {1280, 1024, 960, 720},   // 1152 x 921 usable: three times
        {1920, 1080, 1280, 960},  // 1728 x 972: four times
        {3840, 2160, 2560, 1920},
        {1066, 800, 640, 480},    // 959 wide: not three times
        {300, 200, 320, 240},     // smaller than one: one
        {0, 0, 960, 720},         // the desktop could not be asked
    };
    for (const Case &c : cases) {
        int w = 0, h = 0;
        vid_default_size(c.desktop_w, c.desktop_h, &w, &h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.desktop_w << "x" << c.desktop_h;
    }
}

TEST(Window, OpensPresentsChangedFramesOnlyAndCloses) {
    if (!display_given())
        GTEST_SKIP() << "no display";
    PlatformConfig config;
    config.window = &vid_window;
    ASSERT_TRUE(platform_start(config));
    EXPECT_EQ(x_graphics_card(), 6);
    EXPECT_TRUE(own_window_shown());

    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    long before = platform_presented_frames();
    const POINT_2D triangle[] = {{20, 20}, {300, 40}, {160, 190}};
    x_polygon(triangle, 3, 14, HiddenPageOffs);
    x_page_flip(0, 0);
    dos_delay(50);
    long after_drawing = platform_presented_frames();
    EXPECT_GT(after_drawing, before);

    // The same picture flipped again and again: nothing new to present.
    for (int i = 0; i < 30; ++i) {
        x_rect_fill(0, 0, 320, 200, HiddenPageOffs, 0);
        x_polygon(triangle, 3, 14, HiddenPageOffs);
        x_page_flip(0, 0);
    }
    dos_delay(50);
    EXPECT_LE(platform_presented_frames() - after_drawing, 3);  // a repaint or two at most

    platform_stop();
    EXPECT_FALSE(own_window_shown());
}

}  // namespace
