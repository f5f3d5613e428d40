// Playing scenes: flights, holds, title cards, and files read one after
// another, observed frame by frame on the headless clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/pages.h"
#include "platform/kit.h"

#include "gfx/project.h"
#include "platform/dos.h"
#include "scene/read_scene.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

constexpr double T = 1.0 / RETRACE_HZ;

// Lets the last queued flip reach the screen.
void Settle() { dos_delay(50); }

std::string NearSceneAt(const std::string &z) {
    std::string text = read_file(Fixture("near.def"));
    const std::string from = "40.0 }";
    text.replace(text.find(from), from.size(), z + " }");
    return text;
}

struct Flight {
    const char *eye_z;
    int frames;   // fly-in and fly-out together
};

void PrintTo(const Flight &f, std::ostream *os) { *os << "eye z " << f.eye_z << ", " << f.frames << " frames"; }

class FlightTest : public testing::TestWithParam<Flight> {};

// The eye comes in from 100.0 a unit a frame and goes back; the last step
// is shortened so that a fractional z or one beyond 100.0 still ends.
TEST_P(FlightTest, FramesFromAndBackToTheFarPoint) {
    const std::string dir = make_temp_dir("flight");
    write_file(dir + "/scene.def", NearSceneAt(GetParam().eye_z));
    InDirectory in(dir);
    StartShowMachine();
    std::vector<Shown> &shown = WatchRetraces();
    PlayScene("scene.def", 0.0);
    Settle();
    StopWatching();
    EXPECT_EQ(CountFlips(shown, 0, shown.size()), GetParam().frames);
    EXPECT_EQ(eye.z, 100 * 65536);
}

INSTANTIATE_TEST_SUITE_P(EyeZ, FlightTest,
                         testing::Values(Flight{"40.0", 120}, Flight{"100.0", 0},
                                         Flight{"40.5", 120}, Flight{"130.0", 60}),
                         [](const testing::TestParamInfo<Flight> &info) {
                             std::string name = std::string("at_") + info.param.eye_z;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(SceneFlight, FliesInOverSixtyFramesToTheFilesEye) {
    InDirectory in(SceneDir({{"near.def", Fixture("near.def")}}));
    StartShowMachine();
    std::vector<Shown> &shown = WatchRetraces();
    PlayScene("near.def", 1.0);
    Settle();
    StopWatching();
    // The hold starts when the eye has reached 40.0.
    const size_t arrived = FindRetrace(shown, 0, [](const Shown &s) { return s.eye_z == 40 * 65536; });
    ASSERT_LT(arrived, shown.size());
    EXPECT_EQ(CountFlips(shown, 0, arrived + 1), 60);
}

struct Hold {
    double seconds;
    double shortest, longest;   // seconds of frames
};

void PrintTo(const Hold &h, std::ostream *os) {
    *os << "hold " << h.seconds << " s: frames of " << h.shortest << " to " << h.longest << " s";
}

class HoldTest : public testing::TestWithParam<Hold> {};

// The clock counts whole seconds, so a hold of n lasts over n - 1 and up to
// n seconds; the seconds compare as a real number.
TEST_P(HoldTest, LastsBetweenOneSecondLessAndTheSeconds) {
    InDirectory in(SceneDir({{"still.def", Fixture("still.def")}}));
    StartShowMachine();
    dos_delay(400);   // start the hold off a whole second
    std::vector<Shown> &shown = WatchRetraces();
    PlayScene("still.def", GetParam().seconds);
    Settle();
    StopWatching();
    const double frames = CountFlips(shown, 0, shown.size());
    EXPECT_GE(frames * T, GetParam().shortest - T);
    EXPECT_LE(frames * T, GetParam().longest + T);
}

INSTANTIATE_TEST_SUITE_P(Seconds, HoldTest,
                         testing::Values(Hold{0.0, 0.0, 0.0}, Hold{1.0, 0.0, 1.0}, Hold{3.0, 2.0, 3.0},
                                         Hold{2.5, 2.0, 3.0}),
                         [](const testing::TestParamInfo<Hold> &info) {
                             // Tenths of a second: 2.5 is "25_tenths".
                             return std::to_string(std::lround(info.param.seconds * 10)) + "_tenths";
                         });

// A star background is animated in every frame, in the opening's full star
// colour rather than the default palette's dark green.
TEST(StarScene, ShowsMovingStarsInTheStarColour) {
    InDirectory in(KALVORA_DATA_DIR);
    StartShowMachine();
    PlayScene("torus2.def", 1.0);
    Settle();
    const byte *visible = platform_video_memory() + 4 * VisiblePageOffs;
    EXPECT_GT(std::count(visible, visible + 320 * 200, byte{2}), 20);
    byte dac[768];
    platform_read_dac(dac);
    EXPECT_EQ(dac[3 * 2], 50);
    EXPECT_EQ(dac[3 * 2 + 1], 50);
    EXPECT_EQ(dac[3 * 2 + 2], 50);
}

// objects(5): the "Complex Objects" card, its scene, and the untitled last
// scene straight after it.
TEST(TitleCard, FadesInAndOutOverSixtyThreeFramesAroundAThreeSecondHold) {
    InDirectory in(SceneDir({{"torus.def", Fixture("still.def")}, {"torus2.def", Fixture("still.def")}}));
    StartShowMachine();
    std::vector<Shown> &shown = WatchRetraces();
    objects(COMPLEX_OBJECTS_ENTRY);
    Settle();
    StopWatching();

    auto blue = [](int b) { return [b](const Shown &s) { return s.text_blue == b; }; };
    const size_t in_first = FindRetrace(shown, 0, blue(1));
    const size_t full = FindRetrace(shown, in_first, blue(63));
    const size_t out_first = FindRetrace(shown, full, blue(62));
    const size_t gone = FindRetrace(shown, out_first, blue(0));
    ASSERT_LT(gone, shown.size());

    // One step of the blue a frame, one frame a retrace: 1 to 63 and 62 to
    // 0 each take 62 retraces and 63 frames. (The last frame of the fade-out
    // reaches the screen after the palette load that follows it.)
    EXPECT_EQ(full - in_first, 62u);
    EXPECT_EQ(CountFlips(shown, in_first, full + 1), 62);
    EXPECT_EQ(gone - out_first, 62u);
    EXPECT_EQ(CountFlips(shown, out_first - 1, gone), 62);

    // The hold shows the card without a flip for 2 to 3 seconds.
    EXPECT_EQ(CountFlips(shown, full, out_first), 0);
    EXPECT_GE((out_first - full) * T, 2.0);
    EXPECT_LE((out_first - full) * T, 3.0 + 2 * T);

    // Only one card: the untitled scene follows its predecessor directly.
    EXPECT_EQ(FindRetrace(shown, gone, blue(1)), shown.size());
    // Two holds of 10 seconds follow the card.
    const double scenes = CountFlips(shown, gone, shown.size()) * T;
    EXPECT_GT(scenes, 18.0);
    EXPECT_LE(scenes, 20.0 + 2 * T);
}

// The scanner has met the end of the first file; every later file, also on
// a later call as in loop mode, must be read from its start.
TEST(SceneFiles, EveryLaterFileIsReadAfresh) {
    InDirectory in(SceneDir({{"torus2.def", Fixture("still.def")}}));
    StartShowMachine();
    EXPECT_EQ(exit_status_of([] {
                  objects(6);
                  objects(6);
              }),
              -1);
}

TEST(SceneFiles, ALaterFileCountsItsLinesFromOne) {
    InDirectory in(SceneDir({{"torus.def", Fixture("still.def")}, {"torus2.def", Fixture("broken.def")}}));
    StartShowMachine();
    testing::internal::CaptureStdout();
    const int status = exit_status_of([] { objects(COMPLEX_OBJECTS_ENTRY); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("line 2"), std::string::npos) << out;
}

TEST(SceneFiles, AMissingFileIsFatal) {
    InDirectory in(make_temp_dir("empty"));
    StartShowMachine();
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_status_of([] { PlayScene("nowhere.def", 1.0); }), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open definition file nowhere.def\n");
}

TEST(SceneEntries, AStartBeyondTheTablePlaysNothing) {
    InDirectory in(make_temp_dir("empty"));
    StartShowMachine();
    EXPECT_EQ(exit_status_of([] {
                  objects(7);
                  objects(-1);
                  objects(300);
              }),
              -1);
}

}  // namespace
