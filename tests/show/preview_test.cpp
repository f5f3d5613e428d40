// The preview's eye keys, seen on the frames: each key moves the picture as
// the projection says for the eye it puts where the title tells; the show
// itself never has these keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A still square facing the eye.
const char *const SQUARE =
    "eye { 0.0, 0.0, 40.0 }\n"
    "object { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 0 }\n"
    "  surface { style color 15\n"
    "    vertex { -8.0, -8.0, 0.0 } vertex { 8.0, -8.0, 0.0 } vertex { 8.0, 8.0, 0.0 } vertex { -8.0, 8.0, 0.0 } }\n"
    "}\n";

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool operator==(const Box &) const = default;
};

struct Step {
    const char *name;
    PreviewKey key;
    bool shift;
    POINT eye;            // where the key puts it
    const char *title;
};

constexpr Fixedpoint F = 65536;
const Step STEPS[] = {
    {"Right", PreviewKey::right, false, {F, 0, 40 * F}, "eye { 1.0, 0.0, 40.0 }"},
    {"ShiftRight", PreviewKey::right, true, {11 * F, 0, 40 * F}, "eye { 11.0, 0.0, 40.0 }"},
    {"Up", PreviewKey::up, false, {11 * F, -F, 40 * F}, "eye { 11.0, -1.0, 40.0 }"},
    {"ShiftDown", PreviewKey::down, true, {11 * F, 9 * F, 40 * F}, "eye { 11.0, 9.0, 40.0 }"},
    {"Left", PreviewKey::left, false, {10 * F, 9 * F, 40 * F}, "eye { 10.0, 9.0, 40.0 }"},
    {"Nearer", PreviewKey::nearer, false, {10 * F, 9 * F, 39 * F}, "eye { 10.0, 9.0, 39.0 }"},
    {"ShiftFarther", PreviewKey::farther, true, {10 * F, 9 * F, 49 * F}, "eye { 10.0, 9.0, 49.0 }"},
    {"Home", PreviewKey::home, false, {0, 0, 40 * F}, "eye { 0.0, 0.0, 40.0 }"},
};
constexpr long FIRST_KEY = 100, EVERY = 30;

std::map<long, Box> boxes;
std::map<long, std::string> titles;

void OnRetrace(long retrace, const byte *pixels, const byte *, void *) {
    Box &b = boxes[retrace];
    for (int i = 0; i < 320 * 200; ++i) {
        if (pixels[i] != 15)
            continue;
        b.left = std::min(b.left, i % 320);
        b.right = std::max(b.right, i % 320);
        b.top = std::min(b.top, i / 320);
        b.bottom = std::max(b.bottom, i / 320);
    }
    titles[retrace] = platform_title_detail();
    const long n = (retrace - FIRST_KEY) / EVERY;
    if (retrace >= FIRST_KEY && (retrace - FIRST_KEY) % EVERY == 0 && n < static_cast<long>(std::size(STEPS)))
        platform_push_preview_key(STEPS[n].key, STEPS[n].shift);
}

// The square's corners projected for the eye: its box on the page, edges
// included as the fill draws them (right and bottom edges excluded), and
// clipped at the page's edges.
Box Projected(const POINT &at) {
    const POINT saved = eye;
    eye = at;
    POINT low{-8 * F, -8 * F, 0}, high{8 * F, 8 * F, 0};
    POINT_2D a, b;
    Project(&low, &a);
    Project(&high, &b);
    eye = saved;
    return Box{std::max(0, a.x + 160), std::max(0, a.y + 100), std::min(319, b.x + 160 - 1),
               std::min(199, b.y + 100 - 1)};
}

TEST(PreviewEye, KeysMoveThePictureAsTheProjectionSays) {
    const std::string dir = make_temp_dir("preview");
    write_file(dir + "/square.def", SQUARE);
    StartShowMachine();
    InDirectory in(dir);
    platform_take_preview_keys(true);
    boxes.clear();
    titles.clear();
    platform_watch({OnRetrace, nullptr});
    PlayScene("square.def", 5.0, &PREVIEW_EYE);
    platform_unwatch(OnRetrace);
    platform_take_preview_keys(false);
    fs::remove_all(dir);

    EXPECT_EQ(boxes[FIRST_KEY - 1], Projected(POINT{0, 0, 40 * F}));
    EXPECT_EQ(titles[FIRST_KEY - 1], "eye { 0.0, 0.0, 40.0 }");
    for (size_t n = 0; n < std::size(STEPS); ++n) {
        const long after = FIRST_KEY + static_cast<long>(n) * EVERY + EVERY - 1;
        const Step &s = STEPS[n];
        EXPECT_EQ(boxes[after], Projected(s.eye)) << s.name;
        EXPECT_EQ(titles[after], s.title) << s.name;
    }
    EXPECT_EQ(dos_kbhit(), 0);   // none reached the show's key queue
}

// Without a preview taking them, the keys are dropped.
TEST(PreviewEye, TheShowNeverHasThem) {
    StartShowMachine();
    platform_take_preview_keys(false);
    platform_push_preview_key(PreviewKey::right, false);
    PreviewPress press;
    EXPECT_FALSE(platform_next_preview_key(&press));
    EXPECT_EQ(dos_kbhit(), 0);
}

// The keys stop at the limit, 10000.0 either way, and a coordinate the file
// put past it only comes back: none wraps round past the fixed-point range.
TEST(PreviewEye, KeysStopAtTheLimit) {
    struct Case {
        const char *name;
        Fixedpoint from;
        PreviewKey key;
        bool shift;
        Fixedpoint to;
    };
    const Case cases[] = {
        {"UpToTheLimit", 9995 * F, PreviewKey::right, true, 10000 * F},
        {"DownToTheLimit", -9995 * F, PreviewKey::up, true, -10000 * F},
        {"AtTheLimit", 10000 * F, PreviewKey::farther, false, 10000 * F},
        {"PastItNoFarther", 32760 * F, PreviewKey::right, true, 32760 * F},
        {"PastItBack", 32760 * F, PreviewKey::left, false, 32759 * F},
        {"PastTheOtherWay", -32760 * F, PreviewKey::nearer, true, -32760 * F},
    };
    StartShowMachine();
    platform_take_preview_keys(true);
    for (const Case &c : cases) {
        const bool in_x = c.key == PreviewKey::left || c.key == PreviewKey::right;
        const bool in_y = c.key == PreviewKey::up || c.key == PreviewKey::down;
        eye = POINT{in_x ? c.from : 0, in_y ? c.from : 0, in_x || in_y ? 40 * F : c.from};
        platform_push_preview_key(c.key, c.shift);
        PreviewEye(POINT{0, 0, 40 * F});
        EXPECT_EQ(in_x ? eye.x : in_y ? eye.y : eye.z, c.to) << c.name;
    }
    // Held down, a key goes no farther than the limit.
    eye = POINT{0, 0, 40 * F};
    for (int i = 0; i < 300; ++i) {
        for (int k = 0; k < 16; ++k)
            platform_push_preview_key(PreviewKey::right, true);
        PreviewEye(POINT{0, 0, 40 * F});
    }
    EXPECT_EQ(eye.x, 10000 * F);
    EXPECT_EQ(std::string(platform_title_detail()), "eye { 10000.0, 0.0, 40.0 }");
    platform_take_preview_keys(false);
}

long moves_at = -1;
void MoveFartherAt(long retrace, const byte *, const byte *, void *) {
    if (retrace == moves_at || retrace == moves_at + 1)
        for (int k = 0; k < 16; ++k)
            platform_push_preview_key(PreviewKey::farther, true);  // 160.0 each time
}

// The eye the keys took 320.0 farther flies out in the time the file's eye
// takes: the scene ends when it would have.
TEST(PreviewEye, TheFlyOutAfterAMovedEyeTakesItsNormalLength) {
    const std::string dir = make_temp_dir("preview-fly");
    write_file(dir + "/square.def", SQUARE);
    long ends[2] = {0, 0};
    for (const bool moved : {false, true}) {
        StartShowMachine();
        InDirectory in(dir);
        platform_take_preview_keys(true);
        moves_at = moved ? FIRST_KEY : -10;
        platform_watch({MoveFartherAt, nullptr});
        PlayScene("square.def", 3.0, &PREVIEW_EYE);
        platform_unwatch(MoveFartherAt);
        ends[moved] = platform_retrace();
        EXPECT_EQ(eye.z, FAR_Z);
        if (moved) {
            EXPECT_EQ(std::string(platform_title_detail()), "eye { 0.0, 0.0, 360.0 }");
        }
            platform_take_preview_keys(false);
    }
    fs::remove_all(dir);
    EXPECT_LE(ends[1], ends[0] + 2) << "the unmoved scene ends at " << ends[0];
}

}  // namespace
