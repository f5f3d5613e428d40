// A watched scene, on the headless clock: saves in place and by rename show
// the new scene within half a second, broken saves keep the old picture and
// print their reports, and reloads leave the memory where it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfx/project.h"
#include "outputs/crc32.h"
#include "platform/dos.h"
#include "scene/check.h"
#include "show/sequences.h"
#include "sanitizer.h"
#include "show_harness.h"
#include "test_support.h"

#if defined(KALVORA_ASAN)
// The sanitizer's count of the bytes the program holds on the heap now.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;

constexpr long HALF_SECOND = 35;   // retraces

// A triangle in one palette colour, or textured from a file.
std::string Scene(const std::string &style) {
    return "eye { 0.0, 0.0, 40.0 }\n"
           "object { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 1 }\n"
           "  surface { style " + style + "\n"
           "    vertex { -9.0, -9.0, 0.0 } vertex { 9.0, -9.0, 0.0 } vertex { 9.0, 9.0, 0.0 } }\n"
           "}\n";
}

// What the test does at given retraces, and which colours each retrace showed.
struct Script {
    std::map<long, std::function<void()>> actions;
    std::map<long, std::bitset<256>> colours;
    std::map<long, std::uint32_t> pictures;   // each retrace's pixels and colours, summed
    std::function<void(long retrace, const byte *dac)> on_colours;
    bool look = true;
};
Script script;

// The pixels and the DAC summed as --sums sums them: equal for equal pictures.
std::uint32_t PictureSum(const byte *pixels, const byte *dac) {
    return crc32_update(crc32_update(0, pixels, 320 * 200), dac, 768);
}

void OnRetrace(long retrace, const byte *pixels, const byte *dac, void *) {
    if (script.look) {
        std::bitset<256> &seen = script.colours[retrace];
        for (int i = 0; i < 320 * 200; ++i)
            seen.set(pixels[i]);
        script.pictures[retrace] = PictureSum(pixels, dac);
    }
    if (script.on_colours)
        script.on_colours(retrace, dac);
    if (auto action = script.actions.find(retrace); action != script.actions.end())
        action->second();
}

class WatchTest : public testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("watch");
        write_file(dir + "/w.def", Scene("color 15"));
    }
    void TearDown() override {
        platform_unwatch(OnRetrace);
        script = Script{};
        fs::remove_all(dir);
    }
    // Watches w.def until Escape at the given second; standard error's text.
    std::string Watch(double escape_at, CheckForm form = CheckForm{}, const char *file = "w.def") {
        const ScriptedKey escape{27, escape_at};
        PlatformConfig config;
        config.keys = &escape;
        config.num_keys = 1;
        StartShowMachine(config);
        platform_watch({OnRetrace, nullptr});
        InDirectory in(dir);
        {
            StderrToFile err(dir + "/err");
            EXPECT_EQ(exit_status_of([&] { WatchScene(file, form); }), 0);
        }
        platform_unwatch(OnRetrace);
        return read_file(dir + "/err");
    }
    // The first retrace from `from` on that shows the colour, -1 if none.
    static long FirstShowing(long from, int colour) {
        for (auto it = script.colours.lower_bound(from); it != script.colours.end(); ++it)
            if (it->second.test(colour))
                return it->first;
        return -1;
    }
    static bool ShowsThroughout(long from, long to, int colour) {
        for (auto it = script.colours.lower_bound(from); it != script.colours.end() && it->first < to; ++it)
            if (!it->second.test(colour))
                return false;
        return true;
    }
    void Save(const std::string &text) { write_file(dir + "/w.def", text); }
    void SaveByRename(const std::string &text) {
        write_file(dir + "/w.def.tmp", text);
        fs::rename(dir + "/w.def.tmp", dir + "/w.def");
    }
    std::string dir;
};

TEST_F(WatchTest, SavesShowAtOnceAndBrokenOnesKeepTheOldPicture) {
    const std::string broken = Scene("color 15") + "junk\n";
    script.actions = {
        {150, [&] { Save(Scene("color 4")); }},
        {250, [&] { SaveByRename(Scene("color 9")); }},
        {350, [&] { Save(broken); }},
        {450, [&] { Save(Scene("color 12")); }},
        {550, [&] { Save(Scene("textured gone.gif")); }},
        {650, [&] { write_file(dir + "/t.pxm", std::string("\x02\x00\x02\x00\x0b\x0b\x0b\x0b", 8)); }},
        {660, [&] { Save(Scene("textured t.pxm")); }},
    };
    const std::string err = Watch(11.0);

    // The eye flew in once, 60 frames, and never again.
    const long in_place = FirstShowing(150, 4), renamed = FirstShowing(250, 9), fixed = FirstShowing(450, 12);
    EXPECT_GT(in_place, 150);
    EXPECT_LE(in_place, 150 + HALF_SECOND);
    EXPECT_GT(renamed, 250);
    EXPECT_LE(renamed, 250 + HALF_SECOND);
    EXPECT_TRUE(ShowsThroughout(renamed + 1, 450, 9));   // the broken save changed nothing
    EXPECT_GT(fixed, 450);
    EXPECT_LE(fixed, 450 + HALF_SECOND);
    EXPECT_TRUE(ShowsThroughout(fixed + 1, 660, 12));    // nor did the missing texture
    const long textured = FirstShowing(660, 11);
    EXPECT_GT(textured, 660);
    EXPECT_LE(textured, 660 + HALF_SECOND);
    EXPECT_EQ(eye.z, 40 * 65536);

    EXPECT_EQ(err,
              "kalvora: w.def not reloaded; the last good scene stays:\n"
              "syntax error in line 6:\njunk\n    ^\nNothing to parse!\n"
              "kalvora: w.def reloaded\n"
              "kalvora: w.def not reloaded; the last good scene stays:\n"
              "Can't find file gone.gif.\n"
              "kalvora: w.def reloaded\n");
}

// A change to a texture alone reads the scene again too.
TEST_F(WatchTest, ATextureChangeReloads) {
    write_file(dir + "/t.pxm", std::string("\x02\x00\x02\x00\x0b\x0b\x0b\x0b", 8));
    write_file(dir + "/w.def", Scene("textured t.pxm"));
    script.actions = {{150, [&] { write_file(dir + "/t.pxm", std::string("\x02\x00\x02\x00\x0d\x0d\x0d\x0d\x00", 9)); }}};
    const std::string err = Watch(4.0);
    EXPECT_EQ(err, "");
    const long changed = FirstShowing(150, 13);
    EXPECT_GT(changed, 150);
    EXPECT_LE(changed, 150 + HALF_SECOND);
}

// A picture the scene names for the first time after a reload is watched
// from then on: a change to it alone reads the scene again.
TEST_F(WatchTest, APictureFirstNamedByAReloadIsWatched) {
    write_file(dir + "/t.pxm", std::string("\x02\x00\x02\x00\x0b\x0b\x0b\x0b", 8));
    script.actions = {
        {150, [&] { Save(Scene("textured t.pxm")); }},
        {300, [&] { write_file(dir + "/t.pxm", std::string("\x02\x00\x02\x00\x0d\x0d\x0d\x0d\x00", 9)); }},
    };
    const std::string err = Watch(6.0);
    EXPECT_EQ(err, "");
    const long textured = FirstShowing(150, 11);
    EXPECT_GT(textured, 150);
    EXPECT_LE(textured, 150 + HALF_SECOND);
    const long changed = FirstShowing(300, 13);
    EXPECT_GT(changed, 300);
    EXPECT_LE(changed, 300 + HALF_SECOND);
}

// A save that passes its check and changes again before it is read: the
// reading fails, its reports come on standard error under the header, and
// the last good scene stays exactly as drawn, background picture and
// colours too. (The reload's palette load gives the moment between.)
TEST_F(WatchTest, AReadingThatFailsAfterItsCheckLeavesTheSceneAsDrawn) {
    fs::copy_file(std::string(KALVORA_DATA_DIR) + "/sky.gif", dir + "/sky.gif");
    const auto still = [](const std::string &colour) {
        std::string text = Scene(colour);
        text.replace(text.find("rotate { 0, 0, 1 }"), 18, "rotate { 0, 0, 0 }");
        return text.insert(text.find("object"), "background sky.gif\n");
    };
    Save(still("color 15"));
    const std::string broken = still("color 15") + "junk\n";
    std::array<byte, 768> shown{};
    long broke = -1;
    script.actions = {{140, [&] { Save(still("color 4")); }}};
    script.on_colours = [&](long retrace, const byte *dac) {
        if (retrace == 139)
            std::copy(dac, dac + 768, shown.begin());
        if (retrace > 140 && broke < 0 && !std::equal(shown.begin(), shown.end(), dac)) {
            broke = retrace;
            Save(broken);
        }
    };
    const std::string err = Watch(6.0);
    ASSERT_GT(broke, 140);
    const std::string header = "kalvora: w.def not reloaded; the last good scene stays:\n";
    const std::string reports = "syntax error in line 7:\njunk\n    ^\nNothing to parse!\n";
    // The reading's reports, then the check's of the broken file, which is a change of its own.
    EXPECT_EQ(err, header + reports + header + reports);
    const std::uint32_t before = script.pictures.at(139);
    long differing = 0;
    for (long r = broke + HALF_SECOND; r < 400; ++r)
        differing += script.pictures.at(r) != before;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(FirstShowing(140, 4), -1);
}

// A named pipe is read once and not watched, which is said once; no reading
// of the watch waits for one, so the picture goes on to the end.
TEST_F(WatchTest, ANamedPipeIsReadOnceAndNotWatched) {
    const std::string pxm("\x02\x00\x02\x00\x0b\x0b\x0b\x0b", 8);
    struct Case {
        const char *name, *pipe;
        std::string contents, scene, err;
        int colour;
    } cases[] = {
        {"the scene", "w.def", Scene("color 15"), "",
         "kalvora: w.def is a named pipe: it is read once and not watched\n", 15},
        // A save reads the scene again, and the pipe has nothing more.
        {"a picture", "p.pxm", pxm, Scene("textured p.pxm"),
         "kalvora: p.pxm is a named pipe: it is read once and not watched\n"
         "kalvora: w.def not reloaded; the last good scene stays:\nTexture p.pxm has no width and height.\n",
         11},
    };
    for (const Case &c : cases) {
        fs::remove(dir + "/w.def");
        if (!c.scene.empty())
            Save(c.scene);
        write_file(dir + "/contents", c.contents);
        ASSERT_EQ(mkfifo((dir + "/" + c.pipe).c_str(), 0600), 0) << c.name;
        ASSERT_EQ(std::system(("cd '" + dir + "' && timeout 30 sh -c 'cat contents >" + c.pipe + "' &").c_str()), 0);
        script = Script{};
        if (!c.scene.empty())
            script.actions = {{150, [&] { Save(c.scene + "\n"); }}};
        const std::string err = Watch(3.0);
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_GT(FirstShowing(100, c.colour), 0) << c.name;
        EXPECT_TRUE(ShowsThroughout(100, 200, c.colour)) << c.name;
        EXPECT_GT(script.colours.rbegin()->first, 200) << c.name;
        fs::remove(dir + "/" + c.pipe);
    }
}

// A picture the data directory gave is watched in the scene's own folder
// too: once a copy appears there, the scene takes it at once.
TEST_F(WatchTest, APictureThatAppearsInTheScenesFolderIsTakenAtOnce) {
    fs::create_directories(dir + "/own");
    fs::create_directories(dir + "/data");
    write_file(dir + "/data/t.pxm", std::string("\x02\x00\x02\x00\x0b\x0b\x0b\x0b", 8));
    write_file(dir + "/own/w.def", Scene("textured t.pxm"));
    dos_set_data_folder(dir + "/data");
    script.actions = {{150, [&] { write_file(dir + "/own/t.pxm", std::string("\x02\x00\x02\x00\x0d\x0d\x0d\x0d", 8)); }}};
    const std::string err = Watch(4.0, CheckForm{}, "own/w.def");
    dos_set_data_folder("");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(ShowsThroughout(100, 150, 11));
    const long own = FirstShowing(150, 13);
    EXPECT_GT(own, 150);
    EXPECT_LE(own, 150 + HALF_SECOND);
}

// A save that reloads but has warnings prints them, when they were asked for.
TEST_F(WatchTest, ACleanSaveSaysItsWarnings) {
    std::string halfway = Scene("color 4");
    halfway.replace(halfway.find("40.0"), 4, "40.5");
    script.actions = {{150, [&] { Save(halfway); }}};
    CheckForm form;
    form.warnings = true;
    const std::string err = Watch(4.0, form);
    EXPECT_EQ(err, "WARNING: the eye's z is not a whole number on line 1.\n");
    const long shown = FirstShowing(150, 4);
    EXPECT_GT(shown, 150);
    EXPECT_LE(shown, 150 + HALF_SECOND);
}

#if defined(KALVORA_ASAN)
// Each reload frees the world before: the heap after the thousandth reload
// is what it was after the tenth.
TEST_F(WatchTest, AThousandReloadsLeaveTheMemoryWhereItWas) {
    script.look = false;
    size_t after_ten = 0;
    int reloads = 0;
    constexpr long FIRST = 100, EVERY = 6;   // a save between two looks at the file
    for (long k = FIRST; reloads < 1000; k += EVERY, ++reloads) {
        const int n = reloads;
        script.actions[k] = [this, n, &after_ten] {
            if (n == 11)
                after_ten = __sanitizer_get_current_allocated_bytes();
            Save(Scene("color " + std::to_string(1 + n % 2 * 10)) + std::string(static_cast<size_t>(n % 2), '\n'));
        };
    }
    const long last = FIRST + 1000 * EVERY;
    script.actions[last] = [&] { EXPECT_LE(__sanitizer_get_current_allocated_bytes(), after_ten + 4096); };
    const std::string err = Watch(static_cast<double>(last + 10) / RETRACE_HZ);
    EXPECT_EQ(err, "");
    EXPECT_GT(after_ten, 0u);
}
#endif

}  // namespace
