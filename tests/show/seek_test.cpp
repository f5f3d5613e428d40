// Seeking, from outside: a run that seeks or starts elsewhere shows, at
// every retrace, what a run from the start shows there, and goes on as it
// does; the entries --list prints are where the show's parts begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gif_decode.h"
#include "platform/platform.h"
#include "platform/seek.h"
#include "test_support.h"

namespace {

void fs_remove_all(const std::string &dir) { std::filesystem::remove_all(dir); }

struct Line {
    long retrace;
    std::string text;
};

std::vector<Line> sums_lines(const std::string &out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);)
        lines.push_back({std::stol(text.substr(0, text.find(' '))), text});
    return lines;
}

// The built-in show played from its start, once for all the cases.
const std::vector<Line> &straight() {
    static const std::vector<Line> lines = [] {
        const RunResult run = run_kalvora("--headless --sums", KALVORA_DATA_DIR);
        EXPECT_EQ(run.status, 0) << run.err;
        return sums_lines(run.out);
    }();
    return lines;
}

// Index of the straight run's first line at or after the retrace.
size_t straight_from(long retrace) {
    const std::vector<Line> &s = straight();
    size_t i = 0;
    while (i < s.size() && s[i].retrace < retrace)
        ++i;
    return i;
}

long entry_start(const std::string &listed, int number) {
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int n;
        std::string time;
        long first;
        fields >> n >> time >> first;
        if (n == number)
            return first;
    }
    return -1;
}

// Where a case's run jumps: from the retrace of its last line before the
// seek (-1: the run starts there) to the target, worked from that line.
struct SeekCase {
    const char *name;
    const char *arguments;
    long (*target)(long from);
};

const std::string &builtin_list() {
    static const std::string listed = run_kalvora("--list", KALVORA_DATA_DIR).out;
    return listed;
}

constexpr long STEP = 350;   // 5 s of retraces

const SeekCase SEEKS[] = {
    {"MidFade", "--start 3", [](long) { return 211L; }},   // the first line's fade in
    {"MidScroll", "--start 2:10", [](long) { return 9112L; }},
    {"TitleCard", "--start '#2'", [](long) { return entry_start(builtin_list(), 2); }},
    {"TitleCardMidway", "--start 0:42.5", [](long) { return 2979L; }},
    {"LastFrame", "--start 2:31.27", [](long) { return 10602L; }},
    {"PastTheEnd", "--start 9:00", [](long) { return 10602L; }},
    {"ForwardMidScene", "--keys right@50", [](long from) { return from + STEP; }},
    {"BackMidScroll", "--keys left@130", [](long from) { return from - STEP; }},
    {"BeforeTheStart", "--keys left@3", [](long) { return 0L; }},
    {"ForwardPastTheEnd", "--keys right@150", [](long) { return 10602L; }},
    {"NextEntry", "--keys n@10", [](long) { return entry_start(builtin_list(), 2); }},
    {"PageDownIsNext", "--keys pgdn@10", [](long) { return entry_start(builtin_list(), 2); }},
    {"PreviousIsThisEntrysStart", "--keys p@50", [](long) { return entry_start(builtin_list(), 3); }},
    {"Home", "--keys home@20", [](long) { return 0L; }},
};

void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name << " (" << c.arguments << ")"; }

class Seek : public testing::TestWithParam<SeekCase> {};

TEST_P(Seek, ShowsWhatARunFromTheStartShowsAndGoesOnAsItDoes) {
    const SeekCase &c = GetParam();
    const std::string keys_time = c.arguments;
    const RunResult run = run_kalvora(std::string("--headless --sums ") + c.arguments, KALVORA_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Line> lines = sums_lines(run.out);
    ASSERT_FALSE(lines.empty());
    const std::vector<Line> &s = straight();
    // A start has no line before it; a seek's lines before it are the straight run's.
    size_t jump = 0;
    const bool starts = keys_time.rfind("--start", 0) == 0;
    if (!starts) {
        while (jump + 1 < lines.size() && lines[jump + 1].retrace == lines[jump].retrace + 1)
            ++jump;
        ASSERT_LT(jump + 1, lines.size()) << "no seek";
        for (size_t i = 0; i <= jump; ++i)
            ASSERT_EQ(lines[i].text, s[i].text);
        ++jump;
    }
    const long from = starts ? -1 : lines[jump - 1].retrace;
    const long target = c.target(from);
    ASSERT_GE(target, 0);
    // From the target on (its first frame in graphics mode): line for line.
    const size_t at = straight_from(target);
    ASSERT_EQ(lines.size() - jump, s.size() - at) << "from " << from << " to " << target;
    for (size_t i = jump; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].text, s[at + (i - jump)].text) << "after the seek from " << from << " to " << target;
}

INSTANTIATE_TEST_SUITE_P(Targets, Seek, testing::ValuesIn(SEEKS),
                         [](const testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

// Several seeks in one run, back and forth: each lands on the straight
// run's frames.
TEST(SeekRun, EverySeekOfARunLandsOnTheStraightRunsFrames) {
    const RunResult run =
        run_kalvora("--headless --sums --keys right@3,left@20,pgdn@30,n@45,p@47,left@50,home@55,pgup@56",
                    KALVORA_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<long, std::string> by_retrace;
    for (const Line &line : straight())
        by_retrace[line.retrace] = line.text;
    int jumps = 0;
    long previous = -1;
    for (const Line &line : sums_lines(run.out)) {
        ASSERT_EQ(by_retrace[line.retrace], line.text);
        jumps += previous >= 0 && line.retrace != previous + 1;
        previous = line.retrace;
    }
    EXPECT_GE(jumps, 6);
    EXPECT_EQ(previous, straight().back().retrace);
}

// The entries of a show file of one's own, as it names them, each where
// --start #N begins; the times are the retraces' own, hundredths cut.
TEST(SeekList, PrintsAShowFilesEntriesWhereTheyBegin) {
    const std::string dir = make_temp_dir("list");
    write_file(dir + "/my.show", "line \"Hello\" 1\ntitle \"First\"\nscene \"solid.def\" 1\n"
                                 "scene \"solid2.def\" 1\ncredit \"Bye\"\n");
    const RunResult listed = run_kalvora("--data " KALVORA_DATA_DIR " --list --show my.show", dir);
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream in(listed.out);
    const std::vector<std::string> what = {"opening", "title First", "scene First", "scene solid2.def", "credits"};
    size_t n = 0;
    long last = -1;
    for (std::string line; std::getline(in, line); ++n) {
        ASSERT_LT(n, what.size()) << listed.out;
        long first = -1;
        char time[16] = "";
        int number = 0, used = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d  %15s  %ld  %n", &number, time, &first, &used), 3) << line;
        EXPECT_EQ(number, static_cast<int>(n + 1));
        EXPECT_EQ(line.substr(static_cast<size_t>(used)), what[n]);
        EXPECT_EQ(time, seek_time_text(first));
        EXPECT_EQ(line, std::to_string(n + 1) + "  " + time + "  " + std::to_string(first) + "  " + what[n]);
        EXPECT_GT(first, last);
        last = first;
        const RunResult started = run_kalvora(
            "--data " KALVORA_DATA_DIR " --headless --sums --show my.show --start '#" + std::to_string(n + 1) + "'",
            dir);
        ASSERT_EQ(started.status, 0) << started.err;
        EXPECT_GE(std::stol(started.out.substr(0, 6)), first) << line;
    }
    EXPECT_EQ(n, what.size()) << listed.out;
    fs_remove_all(dir);
}

TEST(SeekList, TheBuiltInShowsEntriesAreItsOpeningTitlesScenesAndCredits) {
    const RunResult listed = run_kalvora("--list", KALVORA_DATA_DIR);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, "1  0:03.59  252  opening\n"
                          "2  0:40.65  2849  title Solid Cubes\n"
                          "3  0:44.87  3145  scene Solid Cubes\n"
                          "4  0:50.65  3550  scene solid2.def\n"
                          "5  0:56.50  3960  title Shaded Cubes\n"
                          "6  1:00.88  4267  scene Shaded Cubes\n"
                          "7  1:07.64  4741  scene shaded2.def\n"
                          "8  1:15.72  5307  title Textured Cube\n"
                          "9  1:19.87  5598  scene Textured Cube\n"
                          "10  1:30.71  6358  title Complex Objects\n"
                          "11  1:34.88  6650  scene Complex Objects\n"
                          "12  1:47.72  7550  scene torus2.def\n"
                          "13  1:59.79  8396  credits\n");
    // A selection lists what it plays.
    EXPECT_EQ(run_kalvora("--list 3", KALVORA_DATA_DIR).out, "1  0:03.59  252  credits\n");
}

// The soundtrack's sections begin where the show's entries do: after the
// music's own start with the program, one section for each entry, at its
// first retrace.
TEST(SeekList, TheSoundtracksSectionsBeginAtTheEntries) {
    std::istringstream song(read_file(KALVORA_SOURCE_DIR "/tools/maketune/kalvora.tune"));
    std::vector<long> sections;
    for (std::string line; std::getline(song, line);) {
        std::istringstream words(line);
        std::string statement, name, at;
        long retrace = -1;
        if (words >> statement >> name >> at >> retrace && statement == "section" && at == "at")
            sections.push_back(retrace);
    }
    ASSERT_FALSE(sections.empty());
    std::vector<long> entries;
    for (int n = 1; entry_start(builtin_list(), n) >= 0; ++n)
        entries.push_back(entry_start(builtin_list(), n));
    EXPECT_EQ(sections.front(), 0) << "the music starts with the program";
    EXPECT_EQ(std::vector<long>(sections.begin() + 1, sections.end()), entries);
}

// What the program refuses once it knows the show, and what it refuses at once.
TEST(SeekStart, RefusesAStartItCannotMake) {
    const struct {
        const char *arguments, *err;
    } cases[] = {
        {"--headless --start '#14'", "kalvora: --start #14: the show has 13 entries (--list names them)\n"},
        {"--headless --start '#2' 3", "kalvora: --start #2: the show has 1 entry (--list names it)\n"},
        {"--headless --start 1:75", "kalvora: --start wants SECONDS, M:SS.cc or #N (an entry of --list, from 1): "
                                    "\"1:75\"\nTry 'kalvora --help' for more information.\n"},
        {"--headless --start '#0'", "kalvora: --start wants SECONDS, M:SS.cc or #N (an entry of --list, from 1): "
                                    "\"#0\"\nTry 'kalvora --help' for more information.\n"},
        {"--headless --start=-3", "kalvora: --start wants SECONDS, M:SS.cc or #N (an entry of --list, from 1): "
                                  "\"-3\"\nTry 'kalvora --help' for more information.\n"},
    };
    for (const auto &c : cases) {
        const RunResult run = run_kalvora(c.arguments, KALVORA_DATA_DIR);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
}

// Where a run's sums jump: the number of retraces played before the seek.
long played_before_the_seek(const std::string &sums) {
    const std::vector<Line> lines = sums_lines(sums);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i + 1].retrace != lines[i].retrace + 1)
            return lines[i].retrace + 1;
    return -1;
}

constexpr const char *ACROSS_A_SEEK = " --keys n@5,esc@43";       // from the opening to the first title card
constexpr const char *FROM_THE_TARGET = " --start '#2' --keys esc@43";

#if KALVORA_TEST_VIDEO
// One MD5 a picture, as FFmpeg decodes the file.
std::vector<std::string> frame_sums(const std::string &path) {
    std::vector<std::string> sums;
    std::istringstream in(command_output("ffmpeg -v error -i '" + path + "' -f framemd5 - 2>&1"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0,", 0) == 0)   // the picture's stream, not the sound's
            sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

// A video written across a seek cuts where the window's picture cut: every
// frame before it is one the show played, every one after it one of a run
// that starts at the target.
TEST(SeekFiles, AVideoWrittenAcrossASeekGoesOnWithTheTargetsFrames) {
    const std::string dir = make_temp_dir("seekvideo");
    const RunResult seeked = run_kalvora(
        "--headless --sums --video-size 320x200 --video " + dir + "/seeked.mkv" + ACROSS_A_SEEK, KALVORA_DATA_DIR);
    ASSERT_EQ(seeked.status, 0) << seeked.err;
    const RunResult started =
        run_kalvora("--headless --video-size 320x200 --video " + dir + "/started.mkv" + FROM_THE_TARGET,
                    KALVORA_DATA_DIR);
    ASSERT_EQ(started.status, 0) << started.err;
    const std::vector<std::string> a = frame_sums(dir + "/seeked.mkv"), b = frame_sums(dir + "/started.mkv");
    const long before = played_before_the_seek(seeked.out);
    ASSERT_GT(before, 0);
    ASSERT_GT(b.size(), 100u);
    // One frame a retrace, text mode's too: the retraces before, then the target's run.
    ASSERT_EQ(a.size(), static_cast<size_t>(before) + b.size());
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + before));
    fs_remove_all(dir);
}
#endif

// So does a GIF: the show's time before the seek, then as long as a GIF
// from the target, ending on the same picture.
TEST(SeekFiles, AGifWrittenAcrossASeekGoesOnWithTheTargetsFrames) {
    const std::string dir = make_temp_dir("seekgif");
    const RunResult seeked =
        run_kalvora("--headless --sums --gif " + dir + "/seeked.gif" + ACROSS_A_SEEK, KALVORA_DATA_DIR);
    ASSERT_EQ(seeked.status, 0) << seeked.err;
    const RunResult started = run_kalvora("--headless --gif " + dir + "/started.gif" + FROM_THE_TARGET,
                                          KALVORA_DATA_DIR);
    ASSERT_EQ(started.status, 0) << started.err;
    const ShownGif a = show_gif(dir + "/seeked.gif"), b = show_gif(dir + "/started.gif");
    ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
    ASSERT_GT(b.frames.size(), 2u);
    const auto hundredths = [](const ShownGif &gif, size_t from, size_t to) {
        int total = 0;
        for (size_t i = from; i < to; ++i)
            total += gif.frames[i].delay;
        return total;
    };
    const double before = static_cast<double>(played_before_the_seek(seeked.out)) * 100.0 / RETRACE_HZ;
    EXPECT_NEAR(hundredths(a, 0, a.frames.size()), before + hundredths(b, 0, b.frames.size()), 3);
    EXPECT_EQ(a.frames.back().rgb, b.frames.back().rgb);
    fs_remove_all(dir);
}

// The sound written across a seek is the show's music at the target on:
// the samples after the cut are those of a run that starts there.
TEST(SeekFiles, TheSoundWrittenAcrossASeekGoesOnWithTheTargetsMusic) {
    const std::string dir = make_temp_dir("seekwav");
    ASSERT_EQ(run_kalvora("--headless --audio " + dir + "/seeked.wav" + ACROSS_A_SEEK, KALVORA_DATA_DIR).status, 0);
    ASSERT_EQ(run_kalvora("--headless --audio " + dir + "/started.wav" + FROM_THE_TARGET, KALVORA_DATA_DIR).status, 0);
    const auto samples = [](const std::string &wav) {
        const size_t at = wav.find("data");
        return at == std::string::npos ? std::string() : wav.substr(at + 8);
    };
    const std::string a = samples(read_file(dir + "/seeked.wav")), b = samples(read_file(dir + "/started.wav"));
    ASSERT_GT(b.size(), 48000u);
    ASSERT_GT(a.size(), b.size());
    EXPECT_TRUE(a.compare(a.size() - b.size(), b.size(), b) == 0) << "the music after the seek is not the target's";
    fs_remove_all(dir);
}

// The times as --list writes them and --start reads them.
TEST(SeekTimes, TimesAreCutToHundredthsAndReadBackToTheirRetrace) {
    const struct {
        long retrace;
        const char *text;
    } cases[] = {{0, "0:00.00"}, {1, "0:00.01"}, {70, "0:00.99"}, {71, "0:01.01"}, {2888, "0:41.20"},
                 {4206, "1:00.01"}, {10602, "2:31.27"}, {420516, "100:00.00"}};
    for (const auto &c : cases) {
        EXPECT_EQ(seek_time_text(c.retrace), c.text) << c.retrace;
        const std::string t = c.text;
        const double seconds = std::stod(t.substr(0, t.find(':'))) * 60 + std::stod(t.substr(t.find(':') + 1));
        EXPECT_EQ(seek_retrace_at(seconds), c.retrace) << c.text;
    }
}

}  // namespace
