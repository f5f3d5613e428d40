// The report routines: formats, the caret column, the display mode and the
// count of reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/pages.h"
#include "platform/platform.h"
#include "scene/parser.h"
#include "scene/scanner.h"
#include "scene_input.h"
#include "test_support.h"

namespace {

class ReportTest : public testing::Test {
protected:
    void SetUp() override {
        start_headless();
        // Graphics mode is switched on first, as otherwise the check that a report leaves it would
        // prove nothing.
        GraphicsInit();
    }
};

TEST_F(ReportTest, ErrorIsOneLineAndLeavesGraphics) {
    lineno = 7;
    // The counter runs on from test to test, so only the difference is compared.
    int before = scene_reports;
    std::string out = stdout_of([] { Error("%s expected", "float"); });
    EXPECT_EQ(out, "ERROR: float expected on line 7.\n");
    EXPECT_EQ(scene_reports, before + 1);
    EXPECT_FALSE(platform_graphics_mode());
}

TEST_F(ReportTest, SyntaxErrorShowsTheLineAndACaret) {
    struct Case {
        const char *line;
        short tokenpos;
        const char *expected;
    };
    // tokenpos is the number of blanks before the caret. For "eye 1.0" it is 7, the length of the
    // line, so the caret falls one column past the last character; with 0 it stands in the first
    // column.
    const Case cases[] = {
        {"", 0, "syntax error in line 3:\n\n^\n"},
        {"eye 1.0", 7, "syntax error in line 3:\neye 1.0\n       ^\n"},
        {"x", 1, "syntax error in line 3:\nx\n ^\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The previous case's report left graphics mode, so it is entered again for each case.
        GraphicsInit();
        std::strcpy(linebuf, c.line);
        tokenpos = c.tokenpos;
        lineno = 3;
        int before = scene_reports;
        std::string out = stdout_of([] { yyerror("syntax error"); });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(scene_reports, before + 1);
        EXPECT_FALSE(platform_graphics_mode());
    }
}

TEST_F(ReportTest, CaretBeyondTheCopiedPartOfALongLine) {
    // 99 characters are as much of a line as the scanner copies into linebuf, while tokenpos
    // counts along the whole line. The caret must follow tokenpos to column 150 and not stop where
    // the copied text ends.
    std::strcpy(linebuf, std::string(99, 'a').c_str());
    tokenpos = 150;
    lineno = 1;
    std::string out = stdout_of([] { yyerror("yacc stack overflow"); });
    EXPECT_EQ(out, "yacc stack overflow in line 1:\n" + std::string(99, 'a') + "\n" + std::string(150, ' ') +
                       "^\n");
}

TEST_F(ReportTest, EveryReportOfAParseIsCounted) {
    int before = scene_reports;
    OpenFile file = scan_from("; ;\n");
    // The parse gets an empty world to work on, which the test itself destroys afterwards because
    // the parse fails.
    world = NewWorld();
    int result = 0;
    std::string out = stdout_of([&result] { result = yyparse(); });
    DestroyWorld(world);
    world = nullptr;
    EXPECT_EQ(result, 1);
    // Two illegal characters, the syntax error, "Nothing to parse!".
    EXPECT_EQ(scene_reports, before + 4) << out;
    // The last 18 characters are the closing message with its newline. Comparing just the tail
    // leaves the wording of the earlier reports open.
    EXPECT_EQ(out.substr(out.size() - 18), "Nothing to parse!\n");
}

}  // namespace
