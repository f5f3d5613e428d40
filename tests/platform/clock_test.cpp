// The headless clock: only waiting moves it; scripted keys; the frames of
// every retrace, and two runs giving the same ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vid.h"
#include "test_support.h"

namespace {

TEST(Clock, OnlyWaitingMovesIt) {
    start_headless();
    x_set_mode(0, 320);
    x_rect_fill(0, 0, 320, 200, 0, 3);  // work takes no time
    EXPECT_EQ(platform_clock(), 0.0);
    dos_delay(250);
    EXPECT_NEAR(platform_clock(), 0.250, 1e-9);
    EXPECT_EQ(dos_time(), 0);  // a reading takes 1 ms
    EXPECT_NEAR(platform_clock(), 0.251, 1e-9);
    EXPECT_EQ(dos_kbhit(), 0);
    EXPECT_NEAR(platform_clock(), 0.252, 1e-9);
    dos_delay(0);
    EXPECT_NEAR(platform_clock(), 0.252, 1e-9);
    // A loop waiting for the next second ends, at the second.
    long start = dos_time();
    while (dos_time() == start) {
    }
    EXPECT_NEAR(platform_clock(), 1.0, 1e-9);
    EXPECT_EQ(dos_difftime(dos_time(), start), 1.0);
    EXPECT_EQ(platform_retrace(), static_cast<long>(platform_clock() * RETRACE_HZ));
}

TEST(Clock, ScriptedKeysBecomeWaitingAtTheirTime) {
    const ScriptedKey keys[] = {{'a', 0.5}, {27, 1.25}, {13, 1.25}};
    PlatformConfig config;
    config.keys = keys;
    config.num_keys = 3;
    start_headless(config);
    dos_delay(498);
    EXPECT_EQ(dos_kbhit(), 0);  // 0.499
    EXPECT_NE(dos_kbhit(), 0);  // 0.500
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_EQ(dos_kbhit(), 0);
    // Reading with nothing waiting waits for the next key to be typed.
    EXPECT_EQ(dos_getch(), 27);
    EXPECT_NEAR(platform_clock(), 1.25, 1e-9);
    EXPECT_EQ(dos_getch(), 13);
    platform_push_key(' ');
    EXPECT_EQ(dos_getch(), ' ');
    EXPECT_EQ(dos_getch(), 0);  // nobody left to type
}

TEST(Clock, ScriptedKeysListedOutOfOrderComeAtTheirOwnTimes) {
    const ScriptedKey keys[] = {{27, 1.25}, {'a', 0.5}, {'b', 0.5}};
    PlatformConfig config;
    config.keys = keys;
    config.num_keys = 3;
    start_headless(config);
    dos_delay(499);
    EXPECT_NE(dos_kbhit(), 0);  // 0.500: 'a' is typed, the later Escape does not hold it back
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_EQ(dos_getch(), 'b');
    EXPECT_EQ(dos_kbhit(), 0);
    EXPECT_EQ(dos_getch(), 27);
    EXPECT_NEAR(platform_clock(), 1.25, 1e-9);
}

struct Frames {
    std::vector<long> retraces;
    std::vector<std::string> pictures;  // pixels and DAC
};

void keep_frame(long retrace, const byte *pixels, const byte *dac, void *context) {
    auto *frames = static_cast<Frames *>(context);
    frames->retraces.push_back(retrace);
    frames->pictures.push_back(std::string(reinterpret_cast<const char *>(pixels), 64000) +
                               std::string(reinterpret_cast<const char *>(dac), 768));
}

TEST(Frames, EveryRetraceInGraphicsModeShowsTheDisplayStart) {
    start_headless();
    Frames frames;
    platform_watch({keep_frame, &frames});
    dos_delay(100);
    EXPECT_TRUE(frames.retraces.empty());  // text mode shows no video memory
    x_set_mode(0, 320);
    x_set_triplebuffer(200);
    x_install_vsync_handler(1);
    x_rect_fill(0, 0, 320, 200, Page1_Offs, 4);
    x_page_flip(0, 0);
    outp(0x3C8, 4);
    outp(0x3C9, 1);
    outp(0x3C9, 2);
    outp(0x3C9, 3);
    x_page_flip(0, 0);  // waits for retrace 8, which shows page 1
    ASSERT_EQ(frames.retraces, (std::vector<long>{8}));
    const std::string &shown = frames.pictures[0];
    EXPECT_EQ(shown[0], 4);
    EXPECT_EQ(shown[63999], 4);
    EXPECT_EQ(shown.substr(64000 + 12, 3), std::string("\1\2\3"));
    dos_delay(30);
    EXPECT_EQ(frames.retraces, (std::vector<long>{8, 9, 10}));
    EXPECT_EQ(frames.pictures[2][0], 0);  // page 2 is blank
}

Frames scripted_run() {
    start_headless();
    Frames frames;
    platform_watch({keep_frame, &frames});
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    for (int i = 0; i < 30; ++i) {
        x_rect_fill(0, 0, 320, 200, HiddenPageOffs, 0);
        const POINT_2D points[] = {{static_cast<short>(10 + i * 5), 20}, {200, static_cast<short>(30 + i)}, {80, 180}};
        x_polygon(points, 3, 1 + i, HiddenPageOffs);
        x_line(0, i, 319, 199 - i, 200, HiddenPageOffs);
        outp(0x3C8, static_cast<byte>(i));
        outp(0x3C9, 63);
        outp(0x3C9, static_cast<byte>(i));
        outp(0x3C9, 0);
        x_page_flip(0, 0);
        if (i % 3 == 0)
            dos_kbhit();
    }
    dos_delay(100);
    platform_unwatch(keep_frame);
    return frames;
}

TEST(Frames, TwoRunsGiveTheSameFrames) {
    Frames first = scripted_run(), second = scripted_run();
    EXPECT_GT(first.retraces.size(), 30u);
    EXPECT_EQ(first.retraces, second.retraces);
    EXPECT_TRUE(first.pictures == second.pictures);
}

// Each watcher sees what it asked for, whoever else watches the same run:
// graphics mode's frames or text mode's too (as black), within its range.
TEST(Frames, EachWatcherSeesTheRetracesItAskedFor) {
    Frames graphics, every, ranged;
    PlatformConfig config;
    watchers_join(&config.watchers, {.see = keep_frame, .context = &graphics});
    start_headless(config);
    // Joined later, and each its own function: a watch joins once.
    const auto keep_every = [](long k, const byte *p, const byte *d, void *c) { keep_frame(k, p, d, c); };
    const auto keep_ranged = [](long k, const byte *p, const byte *d, void *c) { keep_frame(k, p, d, c); };
    platform_watch({.see = keep_every, .context = &every, .text_too = true});
    platform_watch({.see = keep_ranged, .context = &ranged, .first = 5, .last = 7});
    dos_delay(40);  // retraces 1 and 2 in text mode
    x_set_mode(0, 320);
    x_rect_fill(0, 0, 320, 200, 0, 9);
    dos_delay(100);  // retraces 3 to 9
    platform_unwatch(keep_every);
    dos_delay(20);
    platform_stop();

    ASSERT_FALSE(graphics.retraces.empty());
    const long first_graphics = graphics.retraces.front();
    EXPECT_GT(first_graphics, 2);
    EXPECT_EQ(ranged.retraces, (std::vector<long>{5, 6, 7}));
    ASSERT_GE(every.retraces.size(), 9u);
    for (size_t i = 0; i < every.retraces.size(); ++i) {
        const long k = every.retraces[i];
        EXPECT_EQ(k, static_cast<long>(i) + 1) << "every retrace after the watch joined";
        const std::string &picture = every.pictures[i];
        if (k < first_graphics)
            EXPECT_EQ(picture, std::string(64000 + 768, '\0')) << "text mode is black, its DAC too: " << k;
        else
            EXPECT_EQ(picture, graphics.pictures[static_cast<size_t>(k - first_graphics)]) << k;
    }
    EXPECT_GT(graphics.retraces.back(), every.retraces.back()) << "a watch that left sees no more";
    EXPECT_EQ(static_cast<unsigned char>(graphics.pictures.front()[0]), 9);
}

TEST(Frames, AWatchJoinsOnceAndAFullListEndsTheProgram) {
    Frames first, second;
    start_headless();
    platform_watch({.see = keep_frame, .context = &first});
    platform_watch({.see = keep_frame, .context = &second});
    x_set_mode(0, 320);
    dos_delay(30);
    EXPECT_TRUE(first.retraces.empty());
    EXPECT_FALSE(second.retraces.empty());

    Watchers full;
    for (int i = 0; i < MAX_WATCHERS; ++i)
        full.list[static_cast<size_t>(i)].see = keep_frame;
    full.count = MAX_WATCHERS;
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_of([&] { watchers_join(&full, {.see = keep_frame}); }), -1) << "joined once";
    const auto other = [](long, const byte *, const byte *, void *) {};
    EXPECT_EQ(exit_status_of([&] { watchers_join(&full, {.see = other}); }), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("watchers"), std::string::npos);
}

// The window's real time, moved by the tests themselves: each look at the
// clock costs a microsecond, as a look does on a real processor, and a sleep
// passes exactly the time asked (or what a late wake adds). The verdicts below
// are then the same on any machine, however loaded.
long long test_ns = 0;
long long test_clock() { return test_ns += 1'000; }
constexpr long long NS_PER_MS = 1'000'000;

// The test clock for one test, the system's again after it.
struct TestClock {
    TestClock() {
        test_ns = 0;
        platform_set_steady_clock(test_clock);
    }
    ~TestClock() { platform_set_steady_clock(nullptr); }
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;
};

// A real-time machine whose every sleep ends 3 ms late, twice as long as
// a retrace lasts: a loaded desktop, a browser's timers.
void late_sleep(long long nanoseconds) { test_ns += nanoseconds + 3 * NS_PER_MS; }
bool late_start(const PlatformConfig &) { return true; }
void late_nothing() {}
void late_present(const byte *, const byte *, bool) {}
long late_presents() { return 0; }
void late_title(const char *) {}
int late_wake_ms() { return -1; }
const VideoDriver late_driver = {late_start, late_nothing, late_nothing, late_present,
                                 late_presents, late_title, late_sleep, late_wake_ms};

TEST(Clock, ALateWakingLoopStillSeesEveryRetrace) {
    TestClock clock;
    PlatformConfig config;
    config.window = &late_driver;
    ASSERT_TRUE(platform_start(config));
    const long start = platform_retrace();
    const long give_up = start + 200;
    int seen = 0;
    for (; seen < 20 && platform_retrace() < give_up; ++seen) {
        while (!(inp(INPUT_STATUS_1) & VERTICAL_RETRACE) && platform_retrace() < give_up) {
        }
        while ((inp(INPUT_STATUS_1) & VERTICAL_RETRACE) && platform_retrace() < give_up) {
        }
    }
    const long waited = platform_retrace() - start;
    platform_stop();
    ASSERT_LT(waited, 200) << "the loop never saw the retrace bit";
    // One retrace a turn; a sleep that overran a whole retrace may cost one.
    EXPECT_GE(waited, 19);
    EXPECT_LE(waited, 30);
}

// A window that shows nothing and counts: the pictures it was given, and
// every time the machine slept or waited for an event. It wants a pump
// (wake_ms) as the real window does, so polls wait as they do there. A
// pause ends at its time, as if Pause were pressed again.
struct CountingWindow {
    long presents = 0, wakes = 0;
    long long resume_at = 0;
};
CountingWindow counted;
void counting_pump() {
    if (machine_paused() && test_ns >= counted.resume_at)
        machine_set_paused(false);
}
void counting_present(const byte *, const byte *, bool) { ++counted.presents; }
long counting_presents() { return counted.presents; }
void counting_sleep(long long nanoseconds) {
    ++counted.wakes;
    test_ns += nanoseconds;
}
void counting_wait_event(int milliseconds) { counting_sleep(milliseconds * NS_PER_MS); }
std::string noted;
Units noted_at = 0;
void counting_note(const char *text, int) {
    noted = text;
    noted_at = machine_now();
}
const HostServices counting_host = {.note = counting_note};
const VideoDriver counting_driver = {.start = late_start,
                                     .stop = late_nothing,
                                     .pump = counting_pump,
                                     .present = counting_present,
                                     .presents = counting_presents,
                                     .set_title = late_title,
                                     .sleep = counting_sleep,
                                     .wake_ms = late_wake_ms,
                                     .wait_event = counting_wait_event,
                                     .host = &counting_host};

// A window that keeps what it is shown, as the window's F9 ring does.
long kept = 0;
void keep_count(long, const byte *, const byte *, void *) { ++kept; }
const HostServices keeping_host = {.keeper = {.see = keep_count, .text_too = true}};
const VideoDriver keeping_driver = [] {
    VideoDriver driver = counting_driver;
    driver.host = &keeping_host;
    return driver;
}();

// The window's watcher sees every retrace while the window is up, and none
// once a child process has left the window to its parent.
TEST(Frames, TheWindowWatchesOnlyWhileItIsUp) {
    TestClock clock;
    PlatformConfig config;
    config.window = &keeping_driver;
    kept = 0;
    ASSERT_TRUE(platform_start(config));
    const long start = platform_retrace(), before = kept;
    dos_delay(100);
    const long shown = platform_retrace() - start;
    EXPECT_GE(shown, 6);
    EXPECT_EQ(kept - before, shown) << "text mode's retraces too";
    platform_detach_window();
    const long at_detach = kept;
    dos_delay(100);
    EXPECT_EQ(kept, at_detach);
    platform_stop();
}

void start_counting_window() {
    PlatformConfig config;
    config.window = &counting_driver;
    ASSERT_TRUE(platform_start(config));
    counted = CountingWindow{};
    noted.clear();
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
}

// The hold loop of a scene: a new page every frame, the keys looked at
// once in three flips and the clock at every frame. Every retrace shows a
// new page, as on the virtual clock.
TEST(Clock, AHoldInTheWindowShowsANewPageEveryRetrace) {
    TestClock clock;
    start_counting_window();
    const long start = platform_retrace();
    const long presents_start = counted.presents;
    const long long end = test_ns + 1'000 * NS_PER_MS;
    for (int frame = 0; test_ns < end; ++frame) {
        x_rect_fill(0, 0, 320, 200, HiddenPageOffs, static_cast<byte>(frame % 250 + 1));
        x_page_flip(0, 0);
        if (frame % 3 == 0)
            dos_kbhit();
        dos_time();
    }
    const long retraces = platform_retrace() - start;
    const long shown = counted.presents - presents_start;
    platform_stop();
    ASSERT_GT(retraces, 50);
    EXPECT_GE(shown, retraces - 1) << "of " << retraces << " retraces";
}

// A loop that only polls (a title card's hold, a wait for a key) wakes at
// most once a retrace, and while paused less often still.
TEST(Clock, ALoopThatOnlyPollsWakesAtMostOnceARetrace) {
    TestClock clock;
    for (const bool paused : {false, true}) {
        start_counting_window();
        x_page_flip(0, 0);  // the last page of the fade before the hold
        const long wakes_start = counted.wakes;
        const long long start = test_ns;
        counted.resume_at = start + 500 * NS_PER_MS;
        machine_set_paused(paused);
        while (test_ns - start < 600 * NS_PER_MS) {
            dos_time();
            dos_kbhit();
        }
        const double seconds = static_cast<double>(test_ns - start) / 1e9;
        const long wakes = counted.wakes - wakes_start;
        machine_set_paused(false);
        platform_stop();
        EXPECT_LE(wakes, static_cast<long>(seconds * RETRACE_HZ) + 2) << (paused ? "paused" : "playing");
        EXPECT_GT(wakes, 0) << (paused ? "paused" : "playing");
    }
}

// A step on a picture that never changes gives up after 10 s of show and
// says so, and stays paused there, instead of running the clock on for ever.
TEST(Clock, AStepOnAStillPictureStopsAfterTenSecondsOfShow) {
    TestClock clock;
    start_counting_window();
    x_page_flip(0, 0);
    dos_delay(50);   // shown: nothing changes from here on
    const long long paused_at = test_ns;
    counted.resume_at = paused_at + 800 * NS_PER_MS;
    machine_set_paused(true);
    const Units start = machine_now();
    machine_step();
    const long wakes_start = counted.wakes;
    dos_delay(10'100);   // the hold of a still picture
    const long long paused_for = test_ns - paused_at;
    platform_stop();
    EXPECT_EQ(noted, "no change within 10 s of the show");
    EXPECT_EQ(noted_at - start, 10 * UNITS_PER_SECOND);
    EXPECT_GE(paused_for, 800 * NS_PER_MS) << "the step did not stay paused";
    EXPECT_LE(counted.wakes - wakes_start, 20) << "the pause after the step kept waking";
}

}  // namespace
