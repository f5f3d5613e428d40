// The whole show in one headless run: the retrace at which each of its
// stages begins, and the screen between stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/project.h"
#include "platform/kit.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

// A fade: in, held full, out, black again. A scene: the first fly-in frame
// waits at the far point, the eye arrives, it moves out, it is far again.
struct Stage {
    std::string what;
    std::array<long, 4> begins;   // retraces
};

bool operator==(const Stage &a, const Stage &b) { return a.what == b.what && a.begins == b.begins; }

void PrintTo(const Stage &s, std::ostream *os) {
    *os << s.what << " {" << s.begins[0] << ", " << s.begins[1] << ", " << s.begins[2] << ", " << s.begins[3]
        << "}";
}

// Taken from the recording of the whole show (kalvora --headless --data data
// --record DIR): the fades from the palette of each frame; the scenes from
// the eye as it stands at each retrace, the first fly-in frame showing one
// retrace after the fly-in's.
const Stage STAGES[] = {
    {"stars", {253, 302, 2799, 2848}},
    {"KALVORA", {303, 365, 563, 625}},
    {"Spring 1994", {626, 688, 843, 905}},
    {"Final Project", {906, 968, 1124, 1186}},
    {"", {1187, 1249, 1334, 1396}},
    {"This demonstration was written by", {1397, 1459, 1614, 1676}},
    {"The KALVORA team", {1677, 1739, 1895, 1957}},
    {"See the closing sequence for thanks!", {1958, 2020, 2175, 2237}},
    {"(hit ESC anytime to quit)", {2238, 2300, 2455, 2517}},
    {"Enjoy the show!", {2518, 2580, 2736, 2798}},
    {"Solid Cubes", {2853, 2915, 3084, 3146}},
    {"solid.def", {3148, 3193, 3507, 3551}},
    {"solid2.def", {3553, 3588, 3927, 3961}},
    {"Shaded Cubes", {3964, 4026, 4206, 4268}},
    {"shaded.def", {4318, 4363, 4698, 4742}},
    {"shaded2.def", {4880, 4930, 5259, 5308}},
    {"Textured Cube", {5311, 5373, 5537, 5599}},
    {"texture.def", {5603, 5653, 6310, 6359}},
    {"Complex Objects", {6362, 6424, 6589, 6651}},
    {"torus.def", {6753, 6803, 7502, 7551}},
    {"torus2.def", {7653, 7708, 8343, 8397}},
};
constexpr long CLOSING_BEGINS = 8396;
constexpr long LAST_RETRACE = 10602;

// Between the end of a fade and the next stage nothing is meant to be seen:
// from the stars' fade-out to the first title card, and from each card's
// fade-out to its scene's fly-in.
struct Quiet {
    long from, to;   // retraces [from, to)
};

bool IsTitle(const std::string &what) {
    for (const SceneEntry *entry = obj_defs; entry->title; ++entry)
        if (entry->title[0] && what == entry->title)
            return true;
    return false;
}

std::vector<Quiet> QuietStretches() {
    std::vector<Quiet> quiet;
    long stars_gone = STAGES[0].begins[3];
    for (size_t i = 1; i + 1 < std::size(STAGES); ++i) {
        if (!IsTitle(STAGES[i].what))
            continue;
        if (stars_gone >= 0)
            quiet.push_back(Quiet{stars_gone, STAGES[i].begins[0]});
        stars_gone = -1;
        quiet.push_back(Quiet{STAGES[i].begins[3], STAGES[i + 1].begins[0]});
    }
    return quiet;
}

constexpr Fixedpoint FAR_Z = 100 * 65536;

struct Sample {
    long retrace;
    byte text_blue;   // palette entry 1
    byte star_red;    // palette entry 2
    Fixedpoint eye_z;
};

// A frame of a quiet stretch: how many pixels show something other than
// black.
struct Lit {
    long retrace;
    int pixels;
};

std::vector<Sample> samples;
std::vector<Quiet> quiet;
std::vector<Lit> quiet_frames;
long closing_begins = -1;
Sequences real;

bool InQuiet(long retrace) {
    for (const Quiet &q : quiet)
        if (retrace >= q.from && retrace < q.to)
            return true;
    return false;
}

// A scene's last frame stays as it is until the screen is black: no frame
// between shows it in another palette or partly cleared.
using Colours = std::array<byte, 320 * 200 * 3>;
Colours scene_left, shown;
bool leaving = false;
std::vector<long> went_black, spoilt;

bool IsSceneEnd(long retrace) {
    for (const Stage &stage : STAGES)
        if (stage.what.ends_with(".def") && stage.begins[3] == retrace)
            return true;
    return false;
}

// The frame as the monitor shows it; the count of pixels that are not black.
int Show(const byte *pixels, const byte *dac, Colours *out) {
    int lit = 0;
    for (int i = 0; i < 320 * 200; ++i) {
        const byte *c = dac + 3 * pixels[i];
        std::copy(c, c + 3, out->begin() + 3 * i);
        lit += (c[0] | c[1] | c[2]) != 0;
    }
    return lit;
}

void Watch(long retrace, const byte *pixels, const byte *dac, void *) {
    samples.push_back(Sample{retrace, dac[3 * 1 + 2], dac[3 * 2], eye.z});
    const int lit = Show(pixels, dac, &shown);
    if (IsSceneEnd(retrace)) {
        scene_left = shown;
        leaving = true;
    } else if (leaving && lit == 0) {
        went_black.push_back(retrace);
        leaving = false;
    } else if (leaving && shown != scene_left) {
        spoilt.push_back(retrace);
    }
    if (InQuiet(retrace))
        quiet_frames.push_back(Lit{retrace, lit});
}

void NotedClosing() {
    closing_begins = platform_retrace();
    real.closing();
}

// Index of the first sample at or after `from` that satisfies pred; size() if none.
template <typename Pred>
size_t Find(size_t from, Pred pred) {
    for (size_t i = from; i < samples.size(); ++i)
        if (pred(i))
            return i;
    return samples.size();
}

long RetraceAt(size_t i) { return i < samples.size() ? samples[i].retrace : -1; }

// A fade of one palette component stepping 1, 2, ... up to top and back to 0,
// searched from sample *next on, which is left at its end.
template <typename Pick>
Stage FadeStage(const std::string &what, size_t *next, Pick pick, int top) {
    const size_t in = Find(*next, [&](size_t i) {
        return i + 1 < samples.size() && pick(samples[i]) == 1 && pick(samples[i + 1]) == 2;
    });
    const size_t full = Find(in, [&](size_t i) { return pick(samples[i]) == top; });
    const size_t out = Find(full, [&](size_t i) { return pick(samples[i]) < top; });
    const size_t gone = Find(out, [&](size_t i) { return pick(samples[i]) == 0; });
    *next = gone;
    return Stage{what, {RetraceAt(in), RetraceAt(full), RetraceAt(out), RetraceAt(gone)}};
}

// The eye leaves the far point one unit a frame, stays at the file's z, and
// goes back.
Stage SceneStage(const std::string &what, size_t *next) {
    const size_t in = Find(*next, [](size_t i) {
        return i + 1 < samples.size() && samples[i].eye_z == FAR_Z && samples[i + 1].eye_z == FAR_Z - 65536;
    });
    const size_t hold = Find(in, [](size_t i) {
        return i + 1 < samples.size() && samples[i + 1].eye_z == samples[i].eye_z;
    });
    const Fixedpoint held = hold < samples.size() ? samples[hold].eye_z : 0;
    const size_t out = Find(hold, [&](size_t i) { return samples[i].eye_z > held; });
    const size_t back = Find(out, [](size_t i) { return samples[i].eye_z == FAR_Z; });
    *next = back;
    return Stage{what, {RetraceAt(in), RetraceAt(hold), RetraceAt(out), RetraceAt(back)}};
}

std::vector<Stage> StagesSeen() {
    auto text = [](const Sample &s) { return s.text_blue; };
    auto star = [](const Sample &s) { return s.star_red; };
    std::vector<Stage> stages;
    size_t after_stars = 0;
    stages.push_back(FadeStage("stars", &after_stars, star, 50));
    size_t next = 0;
    for (const OpeningLine *line = opening_text; line->text; ++line)
        stages.push_back(FadeStage(line->text, &next, text, 63));
    next = after_stars;
    for (const SceneEntry *entry = obj_defs; entry->title; ++entry) {
        if (entry->title[0])
            stages.push_back(FadeStage(entry->title, &next, text, 63));
        stages.push_back(SceneStage(entry->file, &next));
    }
    return stages;
}

// One headless run of the whole show serves every test here.
class WholeShow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InDirectory in(KALVORA_DATA_DIR);
        start_headless();
        samples.clear();
        samples.reserve(1 << 15);
        quiet = QuietStretches();
        quiet_frames.clear();
        went_black.clear();
        spoilt.clear();
        real = sequences;
        sequences.closing = NotedClosing;
        platform_watch({Watch, nullptr});
        char name[] = "kalvora";
        char *argv[] = {name, nullptr};
        status = exit_status_of([&] { show_main(1, argv); });
        platform_unwatch(Watch);
        sequences = real;
    }
    static int status;
};
int WholeShow::status = -1;

TEST_F(WholeShow, EveryStageBeginsAtItsRetrace) {
    ASSERT_EQ(status, 0);
    const std::vector<Stage> seen = StagesSeen();
    ASSERT_EQ(seen.size(), std::size(STAGES));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], STAGES[i]);
    EXPECT_EQ(closing_begins, CLOSING_BEGINS);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back().retrace, LAST_RETRACE);
}

TEST_F(WholeShow, NothingIsSeenBetweenAFadeOutAndTheNextStage) {
    ASSERT_EQ(status, 0);
    size_t expected = 0;
    for (const Quiet &q : quiet)
        expected += static_cast<size_t>(q.to - q.from);
    ASSERT_EQ(quiet_frames.size(), expected);
    for (const Lit &frame : quiet_frames)
        EXPECT_EQ(frame.pixels, 0) << "retrace " << frame.retrace;
}

TEST_F(WholeShow, ASceneLeavesWholeUntilTheScreenIsBlack) {
    ASSERT_EQ(status, 0);
    size_t scenes = 0;
    for (const Stage &stage : STAGES)
        scenes += stage.what.ends_with(".def");
    EXPECT_EQ(went_black.size(), scenes);
    EXPECT_TRUE(spoilt.empty()) << spoilt.size() << " frames, the first at retrace " << spoilt.front();
}

}  // namespace
