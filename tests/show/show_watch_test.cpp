// A watched show file on the headless clock: a save of an opening line shows
// its new text within half a second, a broken save keeps the show playing
// and prints its reports, a save that adds an entry starts the show again,
// and a scene broken since the check is left out with its reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bitset>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "gfx/project.h"
#include "platform/dos.h"
#include "show/sequences.h"
#include "show/show_file.h"
#include "show/show_watch.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr long HALF_SECOND = 35;   // retraces

// What each retrace showed: how wide the text (colour 1) stood on screen,
// and the star colour; and what the test does at given retraces.
struct Look {
    int text_width;
    byte star_red;
    std::bitset<256> colours;
    Fixedpoint eye_z;
};
std::map<long, Look> looks;
std::map<long, std::function<void()>> actions;

void OnRetrace(long retrace, const byte *pixels, const byte *dac, void *) {
    int left = 320, right = -1;
    std::bitset<256> colours;
    for (int i = 0; i < 320 * 200; ++i) {
        colours.set(pixels[i]);
        if (pixels[i] == 1 && dac[3 * 1 + 2] > 0) {
            left = std::min(left, i % 320);
            right = std::max(right, i % 320);
        }
    }
    looks[retrace] = Look{right < left ? 0 : right - left + 1, dac[3 * 2], colours, eye.z};
    if (auto action = actions.find(retrace); action != actions.end())
        action->second();
}

class ShowWatchTest : public testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("showwatch");
        fs::copy_file(Fixture("still.def"), dir + "/still.def");
    }
    void TearDown() override {
        platform_unwatch(OnRetrace);
        show_poll = nullptr;
        show_scene_playable = nullptr;
        actions.clear();
        looks.clear();
        dos_set_folder("");
        dos_set_data_folder("");
        fs::remove_all(dir);
    }
    std::string Watch(const std::string &text, double escape_at) {
        write_file(dir + "/w.show", text);
        const ScriptedKey escape{27, escape_at};
        PlatformConfig config;
        config.keys = &escape;
        config.num_keys = 1;
        StartShowMachine(config);
        dos_set_folder(KALVORA_DATA_DIR);
        dos_set_data_folder(KALVORA_DATA_DIR);
        const ShowFilePtr show = NewShowFile();
        std::vector<ShowReport> reports;
        EXPECT_TRUE(ReadShowText(text, ShowFonts{}, show.get(), &reports));
        platform_watch({OnRetrace, nullptr});
        InDirectory in(dir);
        {
            StderrToFile err(dir + "/err");
            char program[] = "kalvora";
            char *argv[] = {program, nullptr};
            EXPECT_EQ(exit_status_of([&] { WatchShowFile(show.get(), "w.show", CheckForm{}, 1, argv); }), 0);
        }
        platform_unwatch(OnRetrace);
        return read_file(dir + "/err");
    }
    void Save(const std::string &text) { write_file(dir + "/w.show", text); }
    // The first retrace from `from` on that satisfies the test, -1 if none.
    template <typename Pred>
    static long First(long from, Pred pred) {
        for (auto it = looks.lower_bound(from); it != looks.end(); ++it)
            if (pred(it->second))
                return it->first;
        return -1;
    }
    std::string dir;
};

const std::string REST = "scene \"still.def\" 2\ncredit \"bye\"\n";

TEST_F(ShowWatchTest, SavesShowAtOnceAndBrokenOnesChangeNothing) {
    actions = {
        {400, [&] { Save("line \"WWWWWWWWWW\" 20\n" + REST); }},
        {600, [&] { Save("lime \"WWWWWWWWWW\" 20\n" + REST); }},
        {800, [&] { Save("line \"W\" 20\npause 1\n" + REST); }},
    };
    const std::string err = Watch("line \"I\" 20\n" + REST, 16.0);

    const long narrow = looks.at(390).text_width;
    EXPECT_GT(narrow, 0);
    const long wide = First(400, [&](const Look &l) { return l.text_width > 5 * narrow; });
    EXPECT_GT(wide, 400);
    EXPECT_LE(wide, 400 + HALF_SECOND);
    // The broken save: the wide text stays, and the show does not start again.
    for (long k = wide + 1; k < 800; ++k)
        EXPECT_EQ(looks.at(k).text_width, looks.at(wide).text_width) << k;
    // A line added: the show from its start, the stars fading in from black.
    const long again = First(800, [](const Look &l) { return l.star_red < 5; });
    EXPECT_GT(again, 800);
    EXPECT_LE(again, 800 + HALF_SECOND);
    EXPECT_EQ(err, "kalvora: w.show not reloaded; the show plays on:\n"
                   "ERROR: unknown statement \"lime\": line, pause, title, scene, credit or music on line 1, column 1.\n"
                   "kalvora: w.show reloaded\n");
}

// A saved module is a save of the show: whoever plays the music is told
// its path at once, and told of none when the music line goes.
std::vector<std::pair<long, std::string>> told;
TEST_F(ShowWatchTest, ASavedModuleIsToldToWhoPlaysTheMusic) {
    write_file(dir + "/m.mod", "the first module");
    show_music_saved = [](const std::string &path) { told.emplace_back(platform_retrace(), path); };
    actions = {
        {300, [&] { write_file(dir + "/m.mod", "the module saved again"); }},
        {600, [&] { Save("line \"I\" 20\n" + REST); }},
    };
    Watch("music \"m.mod\"\nline \"I\" 20\n" + REST, 12.0);
    show_music_saved = nullptr;
    ASSERT_EQ(told.size(), 2u);
    EXPECT_GE(told[0].first, 300);
    EXPECT_LE(told[0].first, 300 + HALF_SECOND);
    EXPECT_EQ(told[0].second, "m.mod");
    EXPECT_GE(told[1].first, 600);
    EXPECT_LE(told[1].first, 600 + HALF_SECOND);
    EXPECT_EQ(told[1].second, "");
    told.clear();
}

// A scene saved broken is reported at the save, and again when the show
// comes to it, which leaves it out of the pass instead of ending.
TEST_F(ShowWatchTest, ASceneBrokenSinceTheCheckIsLeftOut) {
    actions = {{200, [&] { write_file(dir + "/still.def", "eye { 0.0, 0.0, 40.0 }\njunk\n"); }}};
    const std::string err = Watch("line \"I\" 2\n" + REST, 12.0);
    const std::string reports = "syntax error in line 2:\njunk\n    ^\nNothing to parse!\n";
    EXPECT_EQ(err, "kalvora: w.show not reloaded; the show plays on:\nIn scene file still.def:\n" + reports +
                       "kalvora: still.def cannot play as saved; the show goes on without it:\n" + reports);
}

// Saved broken while its title card is on screen, after the look before the
// entry: the scene is left out all the same, and the show goes on.
TEST_F(ShowWatchTest, ASceneBrokenDuringItsTitleCardIsLeftOut) {
    actions = {{300, [&] { write_file(dir + "/still.def", "eye { 0.0, 0.0, 40.0 }\njunk\n"); }}};
    const std::string err = Watch("title \"Still\"\nscene \"still.def\" 2\ncredit \"bye\"\n", 12.0);
    EXPECT_GT(looks.at(300).text_width, 0);   // the card
    EXPECT_NE(err.find("kalvora: still.def cannot play as saved; the show goes on without it:\n"), std::string::npos)
        << err;
}

// A scene saved anew while it plays starts its entry again: the eye flies
// in once more, and the new colour shows.
TEST_F(ShowWatchTest, ASavedSceneStartsItsEntryAgain) {
    const std::string triangle = "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 1 }\n"
                                 "  surface { style color COLOUR\n"
                                 "    vertex { -9.0, -9.0, 0.0 } vertex { 9.0, -9.0, 0.0 } vertex { 9.0, 9.0, 0.0 } }\n}\n";
    auto coloured = [&](const char *colour) {
        std::string text = triangle;
        text.replace(text.find("COLOUR"), 6, colour);
        return text;
    };
    write_file(dir + "/t.def", coloured("15"));
    actions = {{600, [&] { write_file(dir + "/t.def", coloured("4")); }}};
    const std::string err = Watch("scene \"t.def\" 30\n", 14.0);
    EXPECT_EQ(err, "");
    ASSERT_EQ(looks.at(590).eye_z, 40 * 65536);   // holding
    const long red = First(600, [](const Look &l) { return l.colours.test(4); });
    EXPECT_GT(red, 600);
    EXPECT_LE(red, 600 + HALF_SECOND);
    EXPECT_GT(looks.at(red).eye_z, 90 * 65536);   // flying in again
    EXPECT_FALSE(looks.at(red).colours.test(15));
}

}  // namespace
