// Show files: data/kalvora.show is the built-in show, and every broken show
// file gets its exact report, in both forms, and its status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "show/show_file.h"
#include "show_harness.h"
#include "show/driver.h"
#include "test_support.h"

namespace {

// Runs the program through run_kalvora on show files, most of them written into a scratch folder,
// and compares status, standard output and standard error with what is expected. Two tests call
// ReadShowText directly instead and look at the ShowFile it fills and the reports it leaves. The
// built-in show is the yardstick for data/kalvora.show: first table by table, then by the sums of
// the frames, then by one recorded picture. The constant ends in a blank so that further options
// can follow it directly, and its single quotes keep a path with blanks in one argument.
const std::string DATA = std::string("--data '") + KALVORA_DATA_DIR + "' ";

// One row of the table: the show file's text and what both report forms must print for it. The
// text is a std::string because the rows at the size limits are put together at run time.
struct BrokenShow {
    const char *name;
    std::string text;
    // Null when only the status is compared; the loop tests this pointer alone, so a row sets
    // plain and gnu to null together.
    const char *plain;    // with --warnings
    // This run is given no --warnings, yet the rows that only warn expect their warnings here too.
    const char *gnu;      // FILE is t.show
    // 1 as soon as there is an error, 0 when there are only warnings; the same number must come
    // from both runs.
    int status;
};

// Adds no line end of its own, so a caller that wants separate lines puts the \n into the
// argument.
std::string repeated(const std::string &line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

const BrokenShow BROKEN[] = {
    {"unknown statement", "line \"A\" 3\nlime \"B\" 3\n",
     "ERROR: unknown statement \"lime\": line, pause, title, scene, credit or music on line 2, column 1.\n",
     "t.show:2:1: error: unknown statement \"lime\": line, pause, title, scene, credit or music\n", 1},
    {"missing quote", "  line KALVORA 3\n",
     "ERROR: missing quote: the line is written in double quotes, not \"KALVORA\" on line 1, column 8.\n",
     "t.show:1:8: error: missing quote: the line is written in double quotes, not \"KALVORA\"\n", 1},
    {"missing text", "title # of what?\nscene \"solid.def\" 1\n",
     "ERROR: missing the title: a text in double quotes is wanted here on line 1, column 7.\n",
     "t.show:1:7: error: missing the title: a text in double quotes is wanted here\n", 1},
    {"unclosed quote", "credit \"ab\n",
     "ERROR: unclosed quote: the text has no closing \" on its line on line 1, column 8.\n",
     "t.show:1:8: error: unclosed quote: the text has no closing \" on its line\n", 1},
    {"bad number", "line \"A\" 3.5\n",
     "ERROR: bad number \"3.5\": the seconds are a whole number from 0 to 3600 on line 1, column 10.\n",
     "t.show:1:10: error: bad number \"3.5\": the seconds are a whole number from 0 to 3600\n", 1},
    {"number too large", "pause 3601\n",
     "ERROR: bad number \"3601\": the seconds are a whole number from 0 to 3600 on line 1, column 7.\n",
     "t.show:1:7: error: bad number \"3601\": the seconds are a whole number from 0 to 3600\n", 1},
    {"missing number", "scene \"solid.def\"\n",
     "ERROR: missing number: the seconds are wanted here on line 1, column 18.\n",
     "t.show:1:18: error: missing number: the seconds are wanted here\n", 1},
    {"words after the statement", "line \"A\" 3 4\n",
     "ERROR: unexpected \"4\" after the statement on line 1, column 12.\n",
     "t.show:1:12: error: unexpected \"4\" after the statement\n", 1},
    {"unknown escape", "credit \"a\\tb\"\n",
     "ERROR: unknown escape \"\\t\": only \\\" and \\\\ are known on line 1, column 10.\n",
     "t.show:1:10: error: unknown escape \"\\t\": only \\\" and \\\\ are known\n", 1},
    {"a character the fonts lack, after a byte-order mark", "\xEF\xBB\xBFline \"caf\xC3\xA9\" 3\n",
     "ERROR: the show's fonts cannot draw \"\xC3\xA9\" (U+00E9) on line 1, column 10.\n",
     "t.show:1:10: error: the show's fonts cannot draw \"\xC3\xA9\" (U+00E9)\n", 1},
    {"a control character", "credit \"a\tb\"\r\n",
     "ERROR: the show's fonts cannot draw U+0009 on line 1, column 10.\n",
     "t.show:1:10: error: the show's fonts cannot draw U+0009\n", 1},
    {"not UTF-8", "line \"caf\xE9\" 3\n",
     "ERROR: a byte that is not UTF-8 (0xE9) on line 1, column 10.\n",
     "t.show:1:10: error: a byte that is not UTF-8 (0xE9)\n", 1},
    {"a scene file that cannot be read", "scene \"nowhere.def\" 5\n",
     "ERROR: cannot read scene file \"nowhere.def\": No such file or directory on line 1, column 7.\n",
     "t.show:1:7: error: cannot read scene file \"nowhere.def\": No such file or directory\n", 1},
    {"an empty scene name", "scene \"\" 5\n",
     "ERROR: an empty scene file name on line 1, column 7.\n",
     "t.show:1:7: error: an empty scene file name\n", 1},
    {"a broken scene", "scene \"broken.def\" 5\n",
     "In scene file broken.def:\nsyntax error in line 2:\njunk\n    ^\nNothing to parse!\n",
     "broken.def:2:5: error: syntax error\nbroken.def:2: error: Nothing to parse!\n", 1},
    {"the opening after the scenes", "scene \"solid.def\" 5\nline \"A\" 3\n",
     "ERROR: line in the scenes: the opening comes before the scenes on line 2, column 1.\n",
     "t.show:2:1: error: line in the scenes: the opening comes before the scenes\n", 1},
    {"a scene after the credits", "credit \"A\"\nscene \"solid.def\" 5\n",
     "ERROR: scene in the credits: the scenes come before the credits on line 2, column 1.\n",
     "t.show:2:1: error: scene in the credits: the scenes come before the credits\n", 1},
    {"a title without its scene", "title \"A\"\ntitle \"B\"\nscene \"solid.def\" 5\ntitle \"C\"\n",
     "ERROR: title \"A\" has no scene after it on line 1, column 1.\n"
     "ERROR: title \"C\" has no scene after it on line 4, column 1.\n",
     "t.show:1:1: error: title \"A\" has no scene after it\n"
     "t.show:4:1: error: title \"C\" has no scene after it\n", 1},
    {"a line too long", "credit \"" + std::string(4100, 'x') + "\"\n",
     "ERROR: line longer than 4096 bytes on line 1, column 4097.\n",
     "t.show:1:4097: error: line longer than 4096 bytes\n", 1},
    {"a text too long", "credit \"" + std::string(256, 'x') + "\"\n",
     "ERROR: text longer than 255 bytes on line 1, column 8.\n",
     "t.show:1:8: error: text longer than 255 bytes\n", 1},
    {"a file too large", repeated(std::string(1023, '#') + "\n", 1024) + "#",
     "ERROR: the show file is larger than 1048576 bytes on line 1, column 1.\n",
     "t.show:1:1: error: the show file is larger than 1048576 bytes\n", 1},
    {"too many credits", repeated("credit \"\"\n", 1025) + "credit \"A\"\n",
     "ERROR: more than 1024 credits on line 1025, column 1.\n",
     "t.show:1025:1: error: more than 1024 credits\n", 1},
    {"too many opening lines", repeated("pause 1\n", 257),
     "ERROR: more than 256 opening lines on line 257, column 1.\n",
     "t.show:257:1: error: more than 256 opening lines\n", 1},
    {"too many scenes", repeated("scene \"solid.def\" 1\n", 257),
     nullptr, nullptr, 1},
    // Warnings: the show plays, the status is 0.
    {"a text wider than the screen", "line \"This line is much too wide for the screen of the show\" 3\n",
     "WARNING: the text is 425 pixels wide: the screen's 320 cut it on line 1, column 6.\n",
     "t.show:1:6: warning: the text is 425 pixels wide: the screen's 320 cut it\n", 0},
    {"a hold of 0", "line \"A\" 0\nscene \"solid.def\" 0\n",
     "WARNING: a hold of 0 seconds: nothing stays on screen on line 1, column 10.\n"
     "WARNING: a hold of 0 seconds: nothing stays on screen on line 2, column 19.\n",
     "t.show:1:10: warning: a hold of 0 seconds: nothing stays on screen\n"
     "t.show:2:19: warning: a hold of 0 seconds: nothing stays on screen\n", 0},
    {"a scene named twice", "scene \"solid.def\" 5\n\nscene \"solid.def\" 5\n",
     "WARNING: scene \"solid.def\" named twice (first on line 1) on line 3, column 7.\n",
     "t.show:3:7: warning: scene \"solid.def\" named twice (first on line 1)\n", 0},
    {"an empty show", "# nothing yet\n\n",
     "WARNING: the show is empty: nothing plays on line 1, column 1.\n",
     "t.show:1:1: warning: the show is empty: nothing plays\n", 0},
};

// googletest makes a new object for every test, so each has a folder of its own and files of one
// cannot be found by another.
class ShowFileTest : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("showfile"); }
    // Runs after a failed ASSERT in the test body as well, so the folder goes in either case.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(ShowFileTest, BrokenShowsGetTheirExactReports) {
    write_file(dir + "/broken.def", "eye { 0.0, 0.0, 40.0 }\njunk\n");
    for (const BrokenShow &c : BROKEN) {
        // All rows fail at the same source lines, so the name is what tells which row it was.
        SCOPED_TRACE(c.name);
        // Overwrites the row before; the name is fixed because the gnu reports begin with t.show.
        write_file(dir + "/t.show", c.text);
        const RunResult plain = run_kalvora(DATA + "--check t.show --warnings", dir);
        const RunResult gnu = run_kalvora(DATA + "--check t.show --format gnu", dir);
        EXPECT_EQ(plain.status, c.status) << plain.out << plain.err;
        EXPECT_EQ(gnu.status, c.status);
        // The row with 257 scenes ends up here with null and has had only its status checked.
        if (c.plain) {
            EXPECT_EQ(plain.out, c.plain);
            EXPECT_EQ(gnu.out, c.gnu);
        }
        EXPECT_EQ(plain.err, "");
    }
}

// Without --warnings the show's form holds the errors alone.
TEST_F(ShowFileTest, WarningsOnlyWhenAskedFor) {
    write_file(dir + "/t.show", "line \"A\" 0\nlime\n");
    const RunResult run = run_kalvora(DATA + "--check t.show", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "ERROR: unknown statement \"lime\": line, pause, title, scene, credit or music on line 2, column 1.\n");
}

// Scene names are read from the show's folder first, then from the data
// directory; a scene's reports carry the path it was read at.
TEST_F(ShowFileTest, ScenesComeFromTheShowsFolderThenTheData) {
    // Only own.def is put here; solid.def has to come from the data directory.
    std::filesystem::create_directory(dir + "/mine");
    write_file(dir + "/mine/t.show", "scene \"solid.def\" 5\nscene \"own.def\" 5\n");
    write_file(dir + "/mine/own.def", "eye { 0.0, 0.0, 40.0 }\nbackground sky.gif\njunk\n");
    // The same scene named as DOS would take it: the path read is the one reported.
    write_file(dir + "/mine/dos.show", "scene \"solid.def\" 5\nscene \"OWN.DEF\" 5\n");
    // The program runs one level above the show, so a scene looked up beside the show is reported
    // as mine/own.def, not own.def.
    for (const char *show : {"mine/t.show", "mine/dos.show"}) {
        const RunResult run = run_kalvora(DATA + "--check " + show + " --format gnu", dir);
        EXPECT_EQ(run.status, 1) << show;
        // The whole output is compared, so solid.def and the background sky.gif, which mine does
        // not hold, must bring no report of their own.
        EXPECT_EQ(run.out, "mine/own.def:3:5: error: syntax error\nmine/own.def:3: error: Nothing to parse!\n") << show;
    }
}

// Each scene's reports and warnings are told apart by its name, in either
// form; a scene that opens but cannot be read is reported so, and the check
// goes on with the next.
TEST_F(ShowFileTest, EachScenesReportsNameItAndAReadErrorEndsNoCheck) {
    write_file(dir + "/a.def", "eye { 0.0, 0.0, 40.0 }\njunk\n");
    write_file(dir + "/b.def", "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 1 }\n"
                               "  surface { style color 4\n    vertex { 9.0, 9.0, 5.0 } vertex { 9.0, -9.0, 5.0 } "
                               "vertex { -9.0, -9.0, 5.0 } }\n}\n");
    const std::string warning = "this surface faces into its object: list its corners the other way round";
    write_file(dir + "/t.show", "scene \"/proc/self/mem\" 1\nscene \"a.def\" 1\nscene \"b.def\" 1\n");
    const RunResult plain = run_kalvora(DATA + "--check t.show --warnings", dir);
    const RunResult gnu = run_kalvora(DATA + "--check t.show --format gnu", dir);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(gnu.status, 1);
    EXPECT_EQ(plain.err + gnu.err, "");
    EXPECT_EQ(plain.out, "In scene file /proc/self/mem:\nCannot read scene file /proc/self/mem: Input/output error.\n"
                         "In scene file a.def:\nsyntax error in line 2:\njunk\n    ^\nNothing to parse!\n"
                         "In scene file b.def:\nWARNING: " + warning + " on line 3.\n");
    EXPECT_EQ(gnu.out, "/proc/self/mem:1: error: Cannot read scene file /proc/self/mem: Input/output error.\n"
                       "a.def:2:5: error: syntax error\na.def:2: error: Nothing to parse!\n"
                       "b.def:3: warning: " + warning + "\n");
}

// A show named without a folder, and not in the current one, is the data
// directory's; one in neither says where it was looked for.
TEST_F(ShowFileTest, AShowNamedWithoutAFolderIsLookedForInTheData) {
    const RunResult check = run_kalvora(DATA + "--check example.show", dir);
    const RunResult play = run_kalvora(DATA + "--headless --show example.show 3", dir);
    const RunResult missing = run_kalvora(DATA + "--check nowhere.show", dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(play.status, 0) << play.out << play.err;
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, std::string("ERROR: cannot read show file nowhere.show: No such file or directory, here or "
                                       "in the data directory ") + KALVORA_DATA_DIR + ".\n");
    // The current folder's comes first.
    write_file(dir + "/example.show", "lime\n");
    EXPECT_EQ(run_kalvora(DATA + "--check example.show", dir).status, 1);
}

// The gnu form carries warnings without being asked, so empty output means neither an error nor a
// warning.
TEST_F(ShowFileTest, TheBuiltInShowFileIsClean) {
    const RunResult run = run_kalvora(DATA + "--check kalvora.show --format gnu", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

// data/kalvora.show holds exactly the built-in tables; line ends, a byte-
// order mark and comments change nothing.
TEST(ShowFileRead, TheBuiltInShowFileHoldsTheTables) {
    StartShowMachine();
    const std::string text = read_file(DataFile("kalvora.show"));
    std::string crlf, commented = "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
            commented += " # a comment\r";
        }
        crlf += c;
        commented += c;
    }
    for (const std::string &bytes : {text, crlf, commented}) {
        const ShowFilePtr show = NewShowFile();
        std::vector<ShowReport> reports;
        ASSERT_TRUE(ReadShowText(bytes, ShowFonts{bold, serif}, show.get(), &reports));
        EXPECT_TRUE(reports.empty());
        const ShowFile &built = BuiltInShow();
        ASSERT_EQ(show->num_opening, built.num_opening);
        ASSERT_EQ(show->num_scenes, built.num_scenes);
        ASSERT_EQ(show->num_credits, built.num_credits);
        for (int i = 0; i < built.num_opening; ++i) {
            EXPECT_STREQ(show->opening[i].text, built.opening[i].text);
            EXPECT_EQ(show->opening[i].seconds, built.opening[i].seconds);
        }
        for (int i = 0; i < built.num_scenes; ++i) {
            EXPECT_STREQ(show->scenes[i].title, built.scenes[i].title);
            EXPECT_STREQ(show->scenes[i].file, built.scenes[i].file);
            EXPECT_EQ(show->scenes[i].seconds, built.scenes[i].seconds);
        }
        for (int i = 0; i < built.num_credits; ++i)
            EXPECT_STREQ(show->credits[i].text, built.credits[i].text);
        EXPECT_EQ(LastTitledScene(*show), 5);
        EXPECT_STREQ(show->music, built.music);
    }
}

TEST(ShowFileRead, EscapesAndTheLastTitle) {
    const ShowFilePtr show = NewShowFile();
    std::vector<ShowReport> reports;
    ASSERT_TRUE(ReadShowText("scene \"a.def\" 1\ncredit \"say \\\"hi\\\" \\\\ #not a comment\" # one\n",
                             ShowFonts{}, show.get(), &reports));
    EXPECT_STREQ(show->credits[0].text, "say \"hi\" \\ #not a comment");
    EXPECT_EQ(LastTitledScene(*show), 0);   // no title: all the scenes
}

// The longest hold there is, on lines that end in CR LF.
TEST(ShowFileRead, TheLongestHoldOnLinesThatEndInCRLF) {
    const ShowFilePtr show = NewShowFile();
    std::vector<ShowReport> reports;
    ASSERT_TRUE(ReadShowText("pause 3600\r\nline \"A\" 1\r\nscene \"a.def\" 3600\r\n", ShowFonts{}, show.get(),
                             &reports));
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(show->num_opening, 2);
    EXPECT_EQ(show->opening[0].seconds, 3600);
    EXPECT_EQ(show->opening[1].seconds, 1);
    ASSERT_EQ(show->num_scenes, 1);
    EXPECT_EQ(show->scenes[0].seconds, 3600);
}

// The whole show's sums of data/kalvora.show are the built-in show's line for
// line, and so are selections 1, 2 and 3 and the loop's passes up to an
// Escape in its second pass; the first of those passes is the whole show.
TEST(ShowFilePlay, TheBuiltInShowFilePlaysTheBuiltInShowsFrames) {
    const std::string whole = read_file(KALVORA_SOURCE_DIR "/tests/fixtures/show/whole-show.sums");
    // An empty fixture would make the loop's prefix comparison below true for any output.
    ASSERT_FALSE(whole.empty());
    for (const std::string selection : {"", "1", "2", "3", "--keys esc@200 loop"}) {
        SCOPED_TRACE(selection);
        const RunResult built = run_kalvora("--headless --sums " + selection, KALVORA_DATA_DIR);
        const RunResult file = run_kalvora("--headless --sums --show kalvora.show " + selection, KALVORA_DATA_DIR);
        ASSERT_EQ(built.status, 0) << built.err;
        ASSERT_EQ(file.status, 0) << file.err;
        // Two runs that both printed next to nothing would be equal as well; this keeps such a
        // pair from passing.
        ASSERT_GT(built.out.size(), 1000u);
        // Compared inside EXPECT_TRUE, so a failure prints the short message and not both long
        // outputs.
        EXPECT_TRUE(built.out == file.out) << "the show file's frames differ";
        if (selection.empty()) {
            EXPECT_TRUE(file.out == whole);
        }
        if (selection.find("loop") != std::string::npos) {
            // The output must be longer than one whole show, which proves that a second pass
            // began, and its start must be the whole show unchanged.
            EXPECT_TRUE(file.out.size() > whole.size() && file.out.compare(0, whole.size(), whole) == 0);
        }
    }
}

// --record of a show file writes the frames the built-in show records.
TEST_F(ShowFileTest, RecordsTheBuiltInShowsPictures) {
    // The range 3000-3000 is a single frame, written under its number in six digits, 003000.png.
    const RunResult built = run_kalvora("--headless --record '" + dir + "/built' --frames 3000-3000", KALVORA_DATA_DIR);
    const RunResult file =
        run_kalvora("--headless --show kalvora.show --record '" + dir + "/file' --frames 3000-3000", KALVORA_DATA_DIR);
    ASSERT_EQ(built.status, 0) << built.err;
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string picture = read_file(dir + "/built/003000.png");
    // Without this, two empty pictures would count as the same picture.
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == read_file(dir + "/file/003000.png"));
}

// A show file found broken opens no window: its reports, status 1, and no
// word of a display.
TEST_F(ShowFileTest, ABrokenShowOpensNoWindow) {
    // The first line is valid, so the fault is met only after a good statement.
    write_file(dir + "/t.show", "line \"A\" 3\nscene \"nowhere.def\" 5\n");
    // Without --headless, unlike the runs that play: going on to the show would need a display,
    // and the empty standard error below shows that it never got that far.
    const RunResult run = run_kalvora("--show t.show " + DATA, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ERROR: cannot read scene file \"nowhere.def\": No such file or directory on line 2, column 7.\n");
    EXPECT_EQ(run.err, "");
}

// The example show plays whole, its own scene from its folder and the
// others from the data; a show without opening or credits plays only its
// scenes, and selection 2 starts at its last title.
TEST_F(ShowFileTest, TheExampleShowAndPartsLeftOut) {
    const RunResult example = run_kalvora("--headless --sums --show example.show", KALVORA_DATA_DIR);
    EXPECT_EQ(example.status, 0) << example.err;
    EXPECT_EQ(example.out.empty(), false);

    std::filesystem::create_directory(dir + "/mine");
    // The first scene has no title and the second has one, so selection 2 leaves out the first
    // scene with its hold of 3 seconds.
    write_file(dir + "/mine/t.show", "scene \"still.def\" 3\ntitle \"Last\"\nscene \"still.def\" 2\n");
    std::filesystem::copy_file(Fixture("still.def"), dir + "/mine/still.def");
    const RunResult scenes = run_kalvora("--headless --sums --show mine/t.show " + DATA, dir);
    const RunResult from_last = run_kalvora("--headless --sums --show mine/t.show 2 " + DATA, dir);
    const RunResult credits_only = run_kalvora("--headless --sums --show mine/t.show 3 " + DATA, dir);
    // Selection 9 is the yardstick for a run that plays no part of the show.
    const RunResult nothing = run_kalvora("--headless --sums --show mine/t.show 9 " + DATA, dir);
    EXPECT_EQ(scenes.status, 0) << scenes.err;
    EXPECT_EQ(from_last.status, 0) << from_last.err;
    EXPECT_EQ(credits_only.status, 0) << credits_only.err;
    // The frames of selection 2 are the last scene's, its title card first:
    // fewer than the whole show's and more than none.
    EXPECT_LT(from_last.out.size(), scenes.out.size());
    EXPECT_FALSE(from_last.out.empty());
    EXPECT_EQ(credits_only.out, nothing.out);   // no credits: only the start-up's fades
}

// A case's name as a test's: its letters and digits.
std::string letters_of(const char *name) {
    std::string letters;
    for (const char *c = name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            letters += *c;
    return letters;
}

// Selections that play nothing of the show, and shows with nothing to play:
// the program waits, on the show's clock, and still answers Escape, a save
// (watched) and the first signal.
struct NothingPlays {
    const char *name;
    const char *show;
    std::vector<std::string> arguments;
    bool watched;
};

void PrintTo(const NothingPlays &value, std::ostream *out) { *out << value.name; }

const NothingPlays NOTHING_PLAYS[] = {
    {"an empty show being written", "# soon\n", {"--watch"}, true},
    {"selection 7", "line \"I\" 2\ncredit \"bye\"\n", {"--watch", "7"}, true},
    {"the credits of a show without them", "line \"I\" 2\n", {"--watch", "3"}, true},
    {"an empty show in a loop", "", {"loop"}, false},
};

class NothingPlaysTest : public ShowFileTest, public testing::WithParamInterface<NothingPlays> {
protected:
    int Spawn(std::vector<std::string> more) {
        write_file(dir + "/t.show", GetParam().show);
        std::vector<std::string> arguments = {"--headless", "--data", KALVORA_DATA_DIR, "--show", "t.show"};
        arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        arguments.insert(arguments.end(), more.begin(), more.end());
        return spawn_kalvora(arguments, dir, dir + "/err", dir + "/out");
    }
    // The first frame's sum: the show has begun, and so has the watch.
    bool Playing() {
        return comes_within(120, [&] { return !read_file(dir + "/out").empty(); });
    }
};

TEST_P(NothingPlaysTest, EndsAtEscape) {
    const int child = Spawn({"--keys", "esc@3"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(wait_status(child, 120), 0) << read_file(dir + "/err");
}

TEST_P(NothingPlaysTest, NoticesASaveAndEndsAtOneSignal) {
    const int child = Spawn({"--sums", "--keys", "esc@99999999999"});   // a key that never comes
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Playing());
    if (GetParam().watched) {
        write_file(dir + "/t.show", "lime\n");
        EXPECT_TRUE(comes_within(120, [&] { return read_file(dir + "/err").find("not reloaded") != std::string::npos; }))
            << read_file(dir + "/err");
    }
    kill(child, SIGTERM);
    EXPECT_EQ(wait_status(child, 120), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Waits, NothingPlaysTest, testing::ValuesIn(NOTHING_PLAYS), [](const auto &info) { return letters_of(info.param.name); });

// An editor that empties the file, then writes it whole: the empty show is
// taken (it plays nothing), and the saves after it are still seen.
TEST_F(ShowFileTest, AWatchedShowEmptiedForAMomentSeesTheNextSaves) {
    write_file(dir + "/t.show", "line \"I\" 2\n");
    const int child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, "--show", "t.show", "--watch", "--sums",
                                     "--keys", "esc@99999999999"},
                                    dir, dir + "/err", dir + "/out");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(comes_within(120, [&] { return !read_file(dir + "/out").empty(); }));   // playing, and watched
    const auto said = [&](const std::string &line, size_t times) {
        return comes_within(120, [&] {
            const std::string err = read_file(dir + "/err");
            size_t n = 0;
            for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
                ++n;
            return n >= times;
        });
    };
    const std::string broken = "kalvora: t.show not reloaded", mended = "kalvora: t.show reloaded\n";
    for (const auto &[save, line, times] : {std::tuple{"lime\n", broken, 1}, {"", mended, 1},
                                            {"lime 2\n", broken, 2}, {"line \"J\" 2\n", mended, 2}}) {
        write_file(dir + "/t.show", save);
        EXPECT_TRUE(said(line, times)) << "after saving \"" << save << "\":\n" << read_file(dir + "/err");
    }
    kill(child, SIGTERM);
    EXPECT_EQ(wait_status(child, 120), 128 + SIGTERM);
}

// Named pipes met by a watched show: the show file one from the start (read
// once, by the check before the show), or the show file or a scene made one
// while the show plays. Each is left out with a word on stderr, the show
// plays on, one signal ends it, and no checking child is left behind.
struct PipeMet {
    const char *name;
    const char *show;          // null: --scene still.def --watch
    const char *made_a_pipe;   // while the show plays; null: the show file, from the start
};

void PrintTo(const PipeMet &value, std::ostream *out) { *out << value.name; }

const PipeMet PIPES_MET[] = {
    {"the show file from the start", "line \"I\" 2\n", nullptr},
    {"the show file while watched", "line \"I\" 2\n", "t.show"},
    {"a scene while watched", "scene \"still.def\" 2\n", "still.def"},
    {"the scene of a scene preview", nullptr, "still.def"},
};

// Processes whose command line names the folder: the program, and the
// children it forked.
bool none_name(const std::string &dir) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_file(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0)
            continue;   // ended, waiting to be reaped
        if (read_file(entry.path().string() + "/cmdline").find(dir) != std::string::npos)
            return false;
    }
    return true;
}

class PipeMetTest : public ShowFileTest, public testing::WithParamInterface<PipeMet> {};

TEST_P(PipeMetTest, IsLeftOutAndOneSignalEndsTheShow) {
    const PipeMet &met = GetParam();
    std::filesystem::copy_file(Fixture("still.def"), dir + "/still.def");
    if (met.show && met.made_a_pipe) {
        write_file(dir + "/t.show", met.show);
    } else if (met.show) {
        ASSERT_EQ(mkfifo((dir + "/t.show").c_str(), 0600), 0);
    }
    const int child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, met.show ? "--show" : "--scene",
                                     dir + (met.show ? "/t.show" : "/still.def"), "--watch", "--sums", "--keys",
                                     "esc@99999999999"},
                                    dir, dir + "/err", dir + "/out");
    ASSERT_GT(child, 0);
    if (!met.made_a_pipe) {
        int writer = -1;
        ASSERT_TRUE(comes_within(120, [&] { return (writer = open((dir + "/t.show").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        ASSERT_EQ(write(writer, met.show, std::strlen(met.show)), static_cast<ssize_t>(std::strlen(met.show)));
        close(writer);
    }
    EXPECT_TRUE(comes_within(120, [&] { return !read_file(dir + "/out").empty(); })) << read_file(dir + "/err");
    if (met.made_a_pipe) {
        // At once, by a rename: a file missing for a moment is another fault.
        ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
        std::filesystem::rename(dir + "/pipe", dir + "/" + met.made_a_pipe);
    }
    EXPECT_TRUE(comes_within(120, [&] { return read_file(dir + "/err").find("is a named pipe") != std::string::npos; }))
        << read_file(dir + "/err");
    kill(child, SIGTERM);
    EXPECT_EQ(wait_status(child, 120), 128 + SIGTERM) << read_file(dir + "/err");
    EXPECT_TRUE(comes_within(60, [&] { return none_name(dir); })) << "a child outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Watch, PipeMetTest, testing::ValuesIn(PIPES_MET), [](const auto &info) { return letters_of(info.param.name); });

}  // namespace
