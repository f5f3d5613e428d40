// The driver: start-up, the font files, the selection table and loop mode,
// with the three sequences replaced by recorders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "platform/default_palette.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "test_support.h"

namespace {

// A one-character font: 'A', one row high, of the given width. The two
// test fonts tell by their width which one is registered.
std::string tiny_font(byte width) { return std::string{'A', 0, 1, 0, 1, static_cast<char>(width), '\x80'}; }
constexpr int BOLD_WIDTH = 3, SERIF_WIDTH = 5;

struct InDir {
    explicit InDir(const std::string &dir) {
        char buffer[PATH_MAX];
        saved = getcwd(buffer, sizeof buffer) ? buffer : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDir() { EXPECT_EQ(chdir(saved.c_str()), 0); }
    std::string saved;
};

std::string font_dir(const std::string &bold_data, const std::string &serif_data) {
    const std::string dir = make_temp_dir("fonts");
    if (!bold_data.empty())
        write_file(dir + "/modernb.fnt", bold_data);
    if (!serif_data.empty())
        write_file(dir + "/varswisl.fnt", serif_data);
    return dir;
}

// The sequences replaced for the life of the record.
struct Recorders {
    explicit Recorders(Sequences replacement) : saved(sequences) { sequences = replacement; }
    ~Recorders() { sequences = saved; }
    Sequences saved;
};

std::string trace;
int passes;

std::string font_in_use() {
    switch (x_get_char_width('A')) {
    case BOLD_WIDTH:
        return "bold";
    case SERIF_WIDTH:
        return "serif";
    default:
        return "none";
    }
}

void record_opening() { trace += "opening/" + font_in_use() + " "; }
void record_objects(short starting) { trace += "objects" + std::to_string(starting) + "/" + font_in_use() + " "; }
void record_closing() {
    trace += "closing/" + font_in_use() + " ";
    // A looping show ends only by Escape: the third pass does what it does.
    if (++passes == 3) {
        GraphicsDone();
        sys_exit(0);
    }
}

// show_main on a fresh headless machine in a directory with both test fonts.
int run_show(const std::vector<std::string> &arguments) {
    InDir in(font_dir(tiny_font(BOLD_WIDTH), tiny_font(SERIF_WIDTH)));
    start_headless();
    std::vector<std::string> words = {"kalvora"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return exit_status_of([&] { show_main(static_cast<int>(words.size()), argv.data()); });
}

TEST(ShowMain, SelectionPlaysItsSequencesEachInItsFont) {
    const std::string full = "opening/bold objects0/bold closing/serif ";
    struct Case {
        std::vector<std::string> arguments;
        std::string played;
    } cases[] = {
        {{}, full},
        {{"0"}, full},
        {{"1"}, "objects0/bold closing/serif "},
        {{"2"}, "objects5/bold closing/serif "},
        {{"3"}, "closing/serif "},
        {{" +3"}, "closing/serif "},
        {{"7"}, ""},
        {{"-1"}, ""},
        {{"99999999999999999999"}, ""},
        {{"LOOP"}, full},
        {{"loops"}, full},
        {{"2loop"}, "objects5/bold closing/serif "},
        {{"loop"}, full + full + full},
        {{"3", "loop"}, "closing/serif "},
    };
    Recorders recorders({record_opening, record_objects, record_closing});
    for (const Case &c : cases) {
        trace.clear();
        passes = 0;
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(run_show(c.arguments), 0) << name;
        EXPECT_EQ(trace, c.played) << name;
        EXPECT_FALSE(platform_graphics_mode()) << name;
    }
}

// True when the retrace handler is there: a flip is then only queued.
bool flip_is_queued() {
    const double before = platform_clock();
    x_page_flip(0, 0);
    return platform_clock() == before;
}

std::vector<std::string> pass_displays;

void check_display() {
    const bool three_pages = Page1_Offs != Page0_Offs && HiddenPageOffs == Page1_Offs && page == 1;
    pass_displays.push_back(std::string(three_pages ? "three pages" : "one page") +
                            (flip_is_queued() ? ", handler" : ", no handler"));
}

// What the real closing does to the display, then Escape on the second pass.
void closing_like_the_real_one() {
    x_remove_vsync_handler();
    x_set_mode(0, 320);
    if (pass_displays.size() == 2)
        sys_exit(0);
}

TEST(ShowMain, EveryLoopPassStartsOnTheThreePageDisplay) {
    Recorders recorders({check_display, [](short) {}, closing_like_the_real_one});
    pass_displays.clear();
    EXPECT_EQ(run_show({"loop"}), 0);
    EXPECT_EQ(pass_displays, (std::vector<std::string>{"three pages, handler", "three pages, handler"}));
}

TEST(ShowStartup, FadesEntersGraphicsAndEndsBlackInTextModeWithNothingSelected) {
    Recorders recorders({record_opening, record_objects, record_closing});
    trace.clear();
    EXPECT_EQ(run_show({"7"}), 0);
    // Two fades from the default palette, 63 loads of two retraces each.
    EXPECT_GE(platform_retrace(), 4 * 63);
    EXPECT_LE(platform_retrace(), 4 * 63 + 4);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(defpal.color[i].red, DEFAULT_DAC[3 * i]) << i;
    byte dac[768];
    platform_read_dac(dac);
    EXPECT_EQ(std::vector<byte>(dac, dac + 768), std::vector<byte>(768, 0));
    EXPECT_FALSE(platform_graphics_mode());
    EXPECT_EQ(trace, "");
}

// The font files: what is accepted, and the messages for what is not.
TEST(LoadFont, ShortAndLongFilesAreTakenUpTo4100Bytes) {
    std::string hundred(100, '\0'), long_file(5000, '\0');
    for (size_t i = 0; i < long_file.size(); ++i)
        long_file[i] = static_cast<char>(i * 7 + 1);
    hundred = long_file.substr(0, 100);
    InDir in(font_dir(long_file, hundred));
    start_headless();
    loadfont(&bold, "modernb.fnt");
    loadfont(&serif, "varswisl.fnt");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bold), FONT_BUFFER_SIZE), long_file.substr(0, FONT_BUFFER_SIZE));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serif), FONT_BUFFER_SIZE), hundred + std::string(4000, '\0'));

    // Loaded again, the same buffer is used, and what the short file does
    // not cover is zero again.
    byte *first = serif;
    write_file("varswisl.fnt", std::string(10, 'x'));
    loadfont(&serif, "varswisl.fnt");
    EXPECT_EQ(serif, first);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serif), FONT_BUFFER_SIZE),
              std::string(10, 'x') + std::string(4090, '\0'));
}

TEST(LoadFont, MissingOrUnreadableFileEndsTheRunInTextMode) {
    const std::string font = tiny_font(BOLD_WIDTH);
    struct Case {
        const char *name;
        std::string bold_file, serif_file;
        bool serif_is_directory;
        std::string message;
    } cases[] = {
        {"no varswisl.fnt", font, "", false, "error loading user font varswisl.fnt\n"},
        {"no modernb.fnt", "", font, false, "error loading user font modernb.fnt\n"},
        {"varswisl.fnt unreadable", font, "", true, "error reading font file varswisl.fnt\n"},
    };
    Recorders recorders({record_opening, record_objects, record_closing});
    for (const Case &c : cases) {
        const std::string dir = font_dir(c.bold_file, c.serif_file);
        if (c.serif_is_directory) {
            ASSERT_EQ(mkdir((dir + "/varswisl.fnt").c_str(), 0755), 0);
        }
        InDir in(dir);
        start_headless();
        trace.clear();
        testing::internal::CaptureStdout();
        char name[] = "kalvora";
        char *argv[] = {name, nullptr};
        const int status = exit_status_of([&] { show_main(1, argv); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(trace, "") << c.name;
        EXPECT_FALSE(platform_graphics_mode()) << c.name;
        EXPECT_FALSE(flip_is_queued()) << c.name << ": the exit routine removes the handler";
    }
}

}  // namespace
