// The real window, under a display (xvfb-run in `make test`): it opens
// titled "KALVORA", presents what is flipped, only when it changed, and
// closes again. The letterbox arithmetic needs no display.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/vid.h"
#include "test_support.h"

// The display's own libraries (D-Bus, the X extensions SDL loads and unloads)
// keep allocations the leak checker cannot attribute once they are gone; the
// headless tests check the rest of the machine for leaks.
extern "C" const char *__lsan_default_options() { return "detect_leaks=0"; }

namespace {

std::string window_tree() {
    std::string out;
    FILE *pipe = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(Letterbox, PictureIsFourToThreeCentred) {
    struct Case {
        int w, h;
        VidRect expected;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1280, 720, {160, 0, 960, 720}},
        {800, 800, {0, 100, 800, 600}},
        {321, 1, {160, 0, 1, 1}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        VidRect r = vid_letterbox(c.w, c.h);
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
                  (std::array<int, 4>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.w << "x" << c.h;
    }
}

TEST(Window, OpensPresentsChangedFramesOnlyAndCloses) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    PlatformConfig config;
    ASSERT_TRUE(platform_start(config));
    EXPECT_EQ(x_graphics_card(), 6);
    EXPECT_NE(window_tree().find("\"KALVORA\""), std::string::npos);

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
    EXPECT_EQ(window_tree().find("\"KALVORA\""), std::string::npos);
}

}  // namespace
