// kalvora --check FILE: the show's reports and nothing else, and the status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "test_support.h"

namespace {

// Runs the program with --check on scene files written to a temporary directory and compares the
// exit status and the printed text with what is expected. The scene here is the common base:
// lines() joins it and can swap one line, so a test plants a single mistake whose line number it
// knows beforehand. CheckTest owns the directory, and two parameterized fixtures built on it cover
// long files and the reports under --format gnu. Cases that need a pipe, a background writer or a
// time limit are full shell commands passed to command_output() rather than to run_kalvora().
const std::string GOOD_LINES[] = {
    "eye { 0.0, 0.0, 40.0 }",
    "light { 1.0, 1.0, 1.0 }",
    "background stars 50",
    "object {",
    "  center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }",
    "  surface { style shaded red",
    "    vertex { 1.0, 2.0, 3.0 }",
    "    vertex { 1.0, 0.0, 0.0 } vertex { 0.0, 1.0, 0.0 }",
    "  }",
    "}",
};

std::string lines(int replaced_line = 0, const std::string &replacement = "") {
    std::string text;
    int number = 1;
    for (const std::string &line : GOOD_LINES)
        text += (number++ == replaced_line ? replacement : line) + "\n";
    return text;
}

// Tests write with the full path but name files relative to dir on the command line, which is why
// the expected messages hold bare names such as missing.def.
class CheckTest : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("check"); }
    // Some tests leave symbolic links to /dev/zero in here; remove_all() deletes a link itself and
    // doesn't follow it.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(CheckTest, GoodFilePrintsNothing) {
    write_file(dir + "/good.def", lines());
    RunResult run = run_kalvora("--check good.def", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(CheckTest, ErrorsAreReportedAsTheShowReportsThem) {
    // The 1 has no decimal point, so it is an integer where a float must stand. It is the 14th
    // character of the line, and the caret follows 14 blanks, just past it.
    write_file(dir + "/bad.def", lines(7, "    vertex { 1, 2.0, 3.0 }"));
    RunResult run = run_kalvora("--check bad.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "syntax error in line 7:\n"
              "    vertex { 1, 2.0, 3.0 }\n"
              "              ^\n"
              "ERROR: float expected on line 7.\n");
}

TEST_F(CheckTest, MissingFile) {
    RunResult run = run_kalvora("--check missing.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Cannot open definition file missing.def\n");
}

TEST_F(CheckTest, FatalErrorWhileReading) {
    // A picture that can't be found gives its own message alone: no syntax error block and no
    // ERROR line, unlike a mistake in the grammar.
    write_file(dir + "/texture.def", lines(6, "  surface { style textured nowhere.gif"));
    RunResult run = run_kalvora("--check texture.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Can't find file nowhere.gif.\n");
}

// Files of the size limit in the shapes that once took quadratic time: one
// long line (tokens, then a comment running to the end) and many lines.
// Only that each finishes is checked here; bench/ has the figures.
struct LongFile {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    // Upper bound for the generated text, which may end a few bytes short of it.
    long bytes;
    bool one_line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LongFile. Without it a failure would show the raw bytes of the struct.
void PrintTo(const LongFile &value, std::ostream *out) { *out << value.name; }

class LongFileTest : public CheckTest, public testing::WithParamInterface<LongFile> {};

TEST_P(LongFileTest, IsReadWhole) {
    const LongFile &shape = GetParam();
    std::string text;
    // Blanks instead of newlines keep the tokens apart while the whole scene stays on one line.
    for (const std::string &line : GOOD_LINES)
        text += line + (shape.one_line ? " " : "\n");
    // In the one-line shape the filler carries no newline, so the comment opened below runs to the
    // end of the file. In the other shape each filler is a comment line of its own.
    const std::string filler = shape.one_line ? "# and so on" : "# and so on\n";
    text.reserve(static_cast<std::size_t>(shape.bytes));
    if (shape.one_line)
        text += "#";
    // Stops before the text would pass the bound. The one-line filler has 11 characters, so that
    // text ends at most 10 bytes short; going over at 16 MiB would get the file refused for its
    // size instead of read.
    while (static_cast<long>(text.size() + filler.size()) <= shape.bytes)
        text += filler;
    write_file(dir + "/long.def", text);
    RunResult run = run_kalvora("--check long.def", dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
}

// 16L << 20 is 16777216, the largest scene size accepted, so the two largest shapes sit right at
// the limit. The lambda turns the name field into the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Sizes, LongFileTest,
                         testing::Values(LongFile{"OneLine1MB", 1L << 20, true}, LongFile{"OneLine4MB", 4L << 20, true},
                                         LongFile{"OneLine16MB", 16L << 20, true},
                                         LongFile{"ManyLines16MB", 16L << 20, false}),
                         [](const testing::TestParamInfo<LongFile> &info) { return info.param.name; });

TEST_F(CheckTest, FilesThatCouldNeverBeUsedAreRefusedAtOnce) {
    // The padding brings the file to 16777217 bytes, one over the limit. Blanks alone add nothing
    // to the grammar, so size is the only ground for refusing it.
    write_file(dir + "/huge.def", lines() + std::string((16L << 20) - lines().size() + 1, ' '));
    // Pictures as well: each scene names one texture.
    for (const char *picture : {"zero.gif", "big.gif", "endless.gif", "zero.pxm", "big.pxm"})
        write_file(dir + "/" + picture + ".def", lines(6, std::string("  surface { style textured ") + picture));
    // Reading /dev/zero never reaches an end, so the picture has to be turned down by its kind.
    // The link hides the device behind an ordinary name, and the message must give that name.
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.gif");
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.pxm");
    // 6 + 1048576 bytes, so 6 over the limit for a GIF.
    write_file(dir + "/big.gif", "GIF89a" + std::string(1L << 20, '\0'));
    // The explicit length 4 is needed because the literal contains zero bytes; without it the
    // string would stop after the first byte. 4 + 65536 makes 65540, one over the limit.
    write_file(dir + "/big.pxm", std::string("\x10\x00\x10\x00", 4) + std::string(65536, '\0'));
    // A named pipe has no size to ask for beforehand, so the limit can only take effect while the
    // data is being read.
    ASSERT_EQ(mkfifo((dir + "/endless.gif").c_str(), 0600), 0);
    const std::string in_dir = "cd " + dir + " && ";
    // The binary's path is pasted in by joining string literals and quoted for the shell. For
    // endless.gif the writer runs in the background, because opening a pipe waits until both ends
    // are there. Both sides run under timeout, so a reader that never stops ends the test with a
    // wrong status instead of hanging it.
    const struct {
        std::string command, message;
    } cases[] = {
        {"cd " + dir + " && '" KALVORA_BINARY "' --check huge.def",
         "Scene file huge.def is larger than 16777216 bytes.\n"},
        {"'" KALVORA_BINARY "' --check /dev/zero", "Scene file /dev/zero is a device, not a file.\n"},
        // A pipe that never closes is measured as it comes.
        {"yes '# again' | '" KALVORA_BINARY "' --check /dev/stdin",
         "Scene file /dev/stdin is larger than 16777216 bytes.\n"},
        {in_dir + "'" KALVORA_BINARY "' --check zero.gif.def", "Picture zero.gif is a device, not a file.\n"},
        {in_dir + "'" KALVORA_BINARY "' --check big.gif.def", "GIF file big.gif is larger than 1048576 bytes.\n"},
        // A comment that never ends: "y\n" is a block of 121 bytes, then one of 10, and so on.
        {in_dir + "(printf 'GIF89a\\010\\000\\010\\000\\000\\000\\000!\\376'; timeout 60 yes) >endless.gif & " +
             in_dir + "timeout 60 '" KALVORA_BINARY "' --check endless.gif.def",
         "GIF file endless.gif is larger than 1048576 bytes.\n"},
        {in_dir + "'" KALVORA_BINARY "' --check zero.pxm.def", "Picture zero.pxm is a device, not a file.\n"},
        {in_dir + "'" KALVORA_BINARY "' --check big.pxm.def", "PXM file big.pxm is larger than 65539 bytes.\n"},
        // A directory opens but cannot be read: a report like the others.
        {"'" KALVORA_BINARY "' --check '" + dir + "'", "Scene file " + dir + " is a directory, not a file.\n"},
        {"'" KALVORA_BINARY "' --check --format gnu '" + dir + "'",
         dir + ": error: Scene file " + dir + " is a directory, not a file.\n"},
    };
    for (const auto &c : cases) {
        // command_output() returns text, so the shell appends the exit status as a last line. In a
        // pipeline $? belongs to the last command, here the program, and a run cut off by timeout
        // would show 124 instead of 1.
        EXPECT_EQ(command_output(c.command + " 2>/dev/null; echo status $?"), c.message + "status 1\n")
            << c.command;
    }
}

// A texture as ImageMagick writes it by default (GIF89a, a graphic control
// block) passes; the same file cut short gets the loader's own words.
TEST_F(CheckTest, TexturesAsToolsWriteThem) {
    // Needs ImageMagick's convert on the machine; the assertion ends the test if the command
    // fails. The fixed seed asks for the same random picture each time.
    ASSERT_EQ(std::system(("cd " + dir + " && convert -size 64x64 -seed 1 plasma: -colors 200 tex.gif").c_str()), 0);
    // The length of 900 comes back in the expected message. A GIF colour table of 256 entries
    // takes 768 bytes after 13 bytes of header, so a cut at 900 lies beyond the table.
    write_file(dir + "/cut.gif", read_file(dir + "/tex.gif").substr(0, 900));
    write_file(dir + "/tex.def", lines(6, "  surface { style textured tex.gif"));
    write_file(dir + "/cut.def", lines(6, "  surface { style textured cut.gif"));
    RunResult good = run_kalvora("--check tex.def", dir);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "");
    RunResult cut = run_kalvora("--check cut.def", dir);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "GIF file cut.gif is cut short: it ends at byte 900, in the image data.\n");
}

}  // namespace

namespace {

// Several files, as the show reads consecutive ones: each counts its lines
// from 1, and only the broken one reports.
TEST_F(CheckTest, SeveralFilesEachFromLineOne) {
    write_file(dir + "/a.def", lines() + "\n\n");
    // The brace after the ; still closes the surface, so the illegal character is the only thing
    // to report.
    write_file(dir + "/b.def", lines(9, "  ;}"));
    write_file(dir + "/c.def", lines());
    // c.def comes last and is good, yet the status must be 1: one bad file decides it for the
    // whole run.
    RunResult run = run_kalvora("--check a.def b.def c.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ERROR: \";\" is illegal on line 9.\n");
    run = run_kalvora("--check a.def c.def", dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

// A fatal message ends the reading of its file only.
TEST_F(CheckTest, FatalMessageEndsOnlyItsFile) {
    write_file(dir + "/good.def", lines());
    // The missing name stands on both sides of the good one, so the second message shows that
    // reading went on after the first.
    RunResult run = run_kalvora("--check missing.def good.def missing.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Cannot open definition file missing.def\nCannot open definition file missing.def\n");
}

// One mistake and the full output it must give under --format gnu.
struct GnuCase {
    const char *name;
    // Counted from 1 as in lines(); 0 means that replacement is the whole file.
    int line;
    const char *replacement;
    // Compared with the whole output, so each string starts with the file name.
    const char *expected;   // after "f.def:"
};

void PrintTo(const GnuCase &c, std::ostream *os) { *os << c.name << ": line " << c.line << " \"" << c.replacement << "\""; }

class GnuFormTest : public CheckTest, public testing::WithParamInterface<GnuCase> {};

TEST_P(GnuFormTest, OneLinePerReportWithLineAndColumn) {
    const GnuCase &c = GetParam();
    write_file(dir + "/f.def", c.line ? lines(c.line, c.replacement) : c.replacement);
    RunResult run = run_kalvora("--check f.def --format gnu", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfReport, GnuFormTest,
    testing::Values(
        GnuCase{"SyntaxErrorAtTheCaret", 7, "    vertex { 1, 2.0, 3.0 }",
                "f.def:7:15: error: syntax error\nf.def:7: error: float expected\n"},
        GnuCase{"IllegalCharacterAtItsColumn", 9, "  ;}", "f.def:9:3: error: \";\" is illegal\n"},
        GnuCase{"NameForANumber", 1, "eye { x }",
                "f.def:1:8: error: syntax error\nf.def:1: error: float expected\n"},
        GnuCase{"StyleToTheLineEnd", 6, "  surface { style glossy red",
                "f.def:6:25: error: syntax error\nf.def:6: error: incorrect style definition\n"},
        GnuCase{"CommaMissing", 7, "    vertex { 1.0 2.0, 3.0 }",
                "f.def:7:21: error: syntax error\nf.def:7: error: , expected\n"},
        GnuCase{"NothingToParse", 0, "", "f.def:1:1: error: syntax error\nf.def:1: error: Nothing to parse!\n"},
        GnuCase{"FatalWithItsLine", 6, "  surface { style textured nowhere.gif",
                "f.def:7: error: Can't find file nowhere.gif.\n"},
        GnuCase{"FatalOfTwoLinesOnOne", 8, "    vertex { 2.0, 4.0, 6.0 } vertex { 3.0, 6.0, 9.0 }",
                "f.def:8: error: NormalizeVector() -- vector length is zero! 0 0\n"
                "f.def:6: warning: the first three corners of this surface lie on a line\n"}),
    [](const testing::TestParamInfo<GnuCase> &info) { return std::string(info.param.name); });

TEST_F(CheckTest, MissingFileInTheGnuForm) {
    // Nothing was read, so the prefix is the file name without line or column.
    RunResult run = run_kalvora("--check missing.def --format gnu", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "missing.def: error: Cannot open definition file missing.def\n");
}

// A name's control characters would break the one line a tool splits at
// its colons: they are escaped, in the name and in the message naming it.
TEST_F(CheckTest, ControlCharactersInNamesAreEscapedInTheGnuForm) {
    // The dot also ends the hexadecimal escape, which would otherwise take in any hex digit that
    // followed.
    const std::string odd = "a\tb\nc\x1b.def";
    write_file(dir + "/" + odd, lines(7, "    vertex { 1, 2.0, 3.0 }"));
    // The second file is never created, so its name shows up twice in one report, as the prefix
    // and inside the message, and must be escaped in both.
    const struct {
        std::string name, expected;
    } cases[] = {
        {odd, "a\\tb\\nc\\x1B.def:7:15: error: syntax error\na\\tb\\nc\\x1B.def:7: error: float expected\n"},
        {"no\rne.def", "no\\rne.def: error: Cannot open definition file no\\rne.def\n"},
    };
    for (const auto &c : cases) {
        // The single quotes carry the tab, newline and escape characters through as part of one
        // argument.
        RunResult run = run_kalvora("--check '" + c.name + "' --format gnu", dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.expected);
    }
}

// Files saved with a UTF-8 byte order mark read as without it, columns and all.
TEST_F(CheckTest, ByteOrderMarkIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    write_file(dir + "/marked.def", mark + lines());
    write_file(dir + "/marked_bad.def", mark + lines(1, "eye { 0.0, 0.0, 40 }"));
    write_file(dir + "/bad.def", lines(1, "eye { 0.0, 0.0, 40 }"));
    write_file(dir + "/half.def", "\xEF\xBB" + lines());
    RunResult run = run_kalvora("--check marked.def", dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const RunResult marked = run_kalvora("--check marked_bad.def", dir);
    const RunResult plain = run_kalvora("--check bad.def", dir);
    EXPECT_EQ(marked.status, 1);
    // These reports don't name the file, so the two outputs can be compared whole.
    EXPECT_EQ(marked.out, plain.out);
    // Only the whole mark is dropped: its beginning alone is text.
    run = run_kalvora("--check half.def", dir);
    // Only the first 30 characters are compared, enough to show that the first byte is reported as
    // illegal; what comes after is left open.
    EXPECT_EQ(run.out.substr(0, 30), "ERROR: \"\\xEF\" is illegal on li");
}

}  // namespace
