// The scene scanner: tokens, their texts, the position state, the input
// stream's end and restart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sysexit.h"
#include "scene/scanner.h"
#include "scene/tokens.h"
#include "scene_input.h"
#include "test_support.h"

namespace {

// The codes are part of the contract with the grammar's token table.
static_assert(TOK_OBJECT == 257 && TOK_VERTEX == 258 && TOK_CENTER == 259 && TOK_EYE == 260);
static_assert(TOK_LIGHT == 261 && TOK_STYLE == 262 && TOK_COLOR == 263 && TOK_RED == 264);
static_assert(TOK_GREEN == 265 && TOK_BLUE == 266 && TOK_GRAY == 267 && TOK_WHITE == 268);
static_assert(TOK_SHADED == 269 && TOK_TEXTURED == 270 && TOK_INTEGER == 271 && TOK_FLOAT == 272);
static_assert(TOK_NAME == 273 && TOK_LBRACE == 274 && TOK_RBRACE == 275 && TOK_SURFACE == 276);
static_assert(TOK_ROTATE == 277 && TOK_GIFFILE == 278 && TOK_PXMFILE == 279 && TOK_COMMA == 280);
static_assert(TOK_BACKGROUND == 281 && TOK_FADE == 282 && TOK_STARS == 283 && TOK_NONE == 284);
// The codes run without a gap from 257 to 285, and token_name() relies on that when it turns a
// code into an index.
static_assert(TOK_WIRE == 285);

// Looks a code up by its distance from TOK_OBJECT, so the table must keep the order of the codes
// and hold one entry for each: TOK_COMMA is 280, 280 - 257 = 23, and entry 23 is ",".
const char *token_name(int code) {
    static const char *const names[] = {
        "OBJECT", "VERTEX", "CENTER", "EYE", "LIGHT", "STYLE", "COLOR", "RED", "GREEN", "BLUE",
        "GRAY", "WHITE", "SHADED", "TEXTURED", "INTEGER", "FLOAT", "NAME", "{", "}", "SURFACE",
        "ROTATE", "GIF", "PXM", ",", "BACKGROUND", "FADE", "STARS", "NONE", "WIRE"};
    if (code >= TOK_OBJECT && code <= TOK_WIRE)
        return names[code - TOK_OBJECT];
    // A code outside the table shows up as "?" in the compared text and is never used as an index.
    return "?";
}

// Everything the scanner gives for the text until it returns 0: tokens as
// NAME:text (keywords and punctuation by name only), each illegal character
// it reports as !c at the point it is reported. tokenpos is that after the
// last token.
struct Scan {
    std::string tokens;
    // Stays 0 if the text holds no token at all.
    short tokenpos = 0;
};

Scan scan(const std::string &text) {
    OpenFile file = scan_from(text);
    Scan result;
    // The blank goes between items only, so a text without tokens or reports gives an empty
    // string.
    auto add = [&result](const std::string &item) {
        if (!result.tokens.empty())
            result.tokens += ' ';
        result.tokens += item;
    };
    // The bound turns a scanner that never returns 0 into a failed comparison instead of a test
    // that hangs.
    for (int guard = 0; guard < 1000; guard++) {
        int code = 0;
        // Output is captured call by call, which puts the reports made on the way to a token ahead
        // of that token: ".5" gives "!. INTEGER:5".
        std::string reports = stdout_of([&code] { code = yylex(); });
        // Each report: ERROR: "c" is illegal on line N.
        for (std::size_t at = reports.find("ERROR: \""); at != std::string::npos;
             at = reports.find("ERROR: \"", at + 1)) {
            // The 8 is the length of the text searched for, up to and including the opening quote.
            // What lies between there and `end` may be longer than one character, as in \xC3.
            std::size_t end = reports.find("\" is illegal", at);
            // Appended, not "!" + substr: g++ 12 misreads that as an overlapping copy (-Wrestrict).
            add(std::string("!").append(reports, at + 8, end - at - 8));
        }
        // Tested only after the reports are added, because the call that reaches the end can still
        // report: in "5." the point is reported by the call that returns 0.
        if (code == 0)
            break;
        std::string item = token_name(code);
        if (code == TOK_INTEGER || code == TOK_FLOAT || code == TOK_NAME || code == TOK_GIFFILE ||
            code == TOK_PXMFILE)
            item.append(":").append(yytext, static_cast<std::size_t>(yyleng));
        add(item);
        // Copied after each token and not after the loop, since reaching the end of the input can
        // move tokenpos: it is back at 0 after a final newline.
        result.tokenpos = tokenpos;
    }
    return result;
}

class ScannerTest : public testing::Test {
protected:
    void SetUp() override { start_headless(); }
};

struct ScanCase {
    std::string input;
    const char *tokens;
    short tokenpos;   // after the last token; -1: not looked at
};

TEST_F(ScannerTest, Table) {
    // Positions count characters from the start of the last token's line up to its end, a tab as
    // one: "\teye\t{" gives 1 + 3 + 1 + 1 = 6. An illegal character after the last token does not
    // count, so "5." gives 1. The literal "\x1a" "eye" is split because the e would otherwise be
    // read as another hex digit, and the input with a zero byte needs its length given or it would
    // end at the a.
    const ScanCase cases[] = {
        {"Eye EYE eye", "EYE EYE EYE", 11},
        {"eyes", "NAME:eyes", 4},
        {"eye.gif", "GIF:eye.gif", 7},
        {"gray grey GREY", "GRAY GRAY GRAY", -1},
        {"object surface vertex center eye light background none fade stars style color",
         "OBJECT SURFACE VERTEX CENTER EYE LIGHT BACKGROUND NONE FADE STARS STYLE COLOR", -1},
        {"red green blue white shaded textured wire rotate { } ,",
         "RED GREEN BLUE WHITE SHADED TEXTURED WIRE ROTATE { } ,", -1},
        {"-5", "INTEGER:-5", 2},
        {"5-3", "INTEGER:5 INTEGER:-3", 3},
        {"007", "INTEGER:007", 3},
        {"5.", "INTEGER:5 !.", 1},
        {".5", "!. INTEGER:5", 2},
        {"-.5", "!- !. INTEGER:5", 3},
        {"+5", "!+ INTEGER:5", 2},
        {"1e5", "INTEGER:1 NAME:e5", 3},
        {"1.2.3", "FLOAT:1.2 !. INTEGER:3", 5},
        {"-12.5", "FLOAT:-12.5", 5},
        {"C:\\TEX\\WOOD.PXM", "PXM:C:\\TEX\\WOOD.PXM", 15},
        {"12abc.pxm ::.gif", "PXM:12abc.pxm GIF:::.gif", 16},
        {"a.b.gif", "NAME:a !. GIF:b.gif", 7},
        {"dir/x.gif", "NAME:dir !/ GIF:x.gif", 9},
        {"x.gifx", "GIF:x.gif NAME:x", 6},
        {"foo.g", "NAME:foo !. NAME:g", 5},
        {"_x", "!_ NAME:x", 2},
        {"a-b", "NAME:a !- NAME:b", 3},
        {"- : \\", "!- !: !\\", -1},
        {"eye # the viewer, { not a token }", "EYE", 3},
        {"  eye {", "EYE {", 7},
        {"\teye\t{", "EYE {", 6},
        {"", "", -1},
        {"   \n# only a comment\n\t\n\n", "", -1},
        {"\x1a" "eye", "", -1},
        {"eye\x1a{", "EYE", 3},
        {"eye\r\n{\r\n}", "EYE { }", 1},
        {";", "!;", -1},
        {"\xc3\xa9t\xff", "!\\xC3 !\\xA9 NAME:t !\\xFF", 3},
        {std::string("a\0b", 3), "NAME:a !\\x00 NAME:b", 3},
        {"vertex{1.0,-2.0,3}", "VERTEX { FLOAT:1.0 , FLOAT:-2.0 , INTEGER:3 }", 18},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE("input: " + c.input);
        Scan got = scan(c.input);
        EXPECT_EQ(got.tokens, c.tokens);
        if (c.tokenpos >= 0) {
            EXPECT_EQ(got.tokenpos, c.tokenpos);
        }
    }
}

TEST_F(ScannerTest, IllegalCharacterReportNamesTheLine) {
    OpenFile file = scan_from("eye\n\n  ;{");
    // One capture round the whole loop, compared exactly, also shows that the legal tokens before
    // and after the semicolon print nothing.
    std::string out = stdout_of([] {
        while (yylex() != 0) {
        }
    });
    EXPECT_EQ(out, "ERROR: \";\" is illegal on line 3.\n");
}

TEST_F(ScannerTest, LineStateFollowsTheTokens) {
    OpenFile file = scan_from("eye {\n\n  # note\r\n  light } \n");
    ASSERT_EQ(yylex(), TOK_EYE);
    // The whole line is there, without its newline, as soon as its first token is returned.
    EXPECT_STREQ(linebuf, "eye {");
    EXPECT_EQ(lineno, 1);
    EXPECT_EQ(tokenpos, 3);
    ASSERT_EQ(yylex(), TOK_LBRACE);
    ASSERT_EQ(yylex(), TOK_LIGHT);
    EXPECT_STREQ(linebuf, "  light } ");
    EXPECT_EQ(lineno, 4);
    // Two blanks and the five letters of light.
    EXPECT_EQ(tokenpos, 7);
    ASSERT_EQ(yylex(), TOK_RBRACE);
    ASSERT_EQ(yylex(), 0);
    // Four newlines counted from the starting value, the last line empty.
    EXPECT_EQ(lineno, 5);
    EXPECT_STREQ(linebuf, "");
    EXPECT_EQ(tokenpos, 0);
}

TEST_F(ScannerTest, LineNumbersCountFromTheCallersValue) {
    OpenFile file = scan_from("\n\neye\n");
    // Must follow scan_from(), which sets lineno to 1. The two empty lines then take 40 to 42.
    lineno = 40;
    ASSERT_EQ(yylex(), TOK_EYE);
    EXPECT_EQ(lineno, 42);
    ASSERT_EQ(yylex(), 0);
    EXPECT_EQ(lineno, 43);
}

TEST_F(ScannerTest, LongLineIsScannedWholeAndCopiedInPart) {
    // 3 + 200 + 2 + 5000 + 2 = 5207 characters, far more than linebuf takes but still within a
    // short, so tokenpos can be checked at the end of the line.
    std::string line = "eye" + std::string(200, ' ') + "{ " + std::string(5000, 'x') + " }";
    OpenFile file = scan_from(line + "\nlight");
    ASSERT_EQ(yylex(), TOK_EYE);
    EXPECT_EQ(std::strlen(linebuf), 99u);
    EXPECT_EQ(std::string(linebuf), line.substr(0, 99));
    ASSERT_EQ(yylex(), TOK_LBRACE);
    EXPECT_EQ(tokenpos, 204);
    ASSERT_EQ(yylex(), TOK_NAME);
    EXPECT_EQ(yyleng, 5000);
    ASSERT_EQ(yylex(), TOK_RBRACE);
    EXPECT_EQ(tokenpos, static_cast<short>(line.size()));
    ASSERT_EQ(yylex(), TOK_LIGHT);
    EXPECT_EQ(lineno, 2);
    // Nothing of the long line is left behind the shorter one.
    EXPECT_STREQ(linebuf, "light");
}

TEST_F(ScannerTest, EndOfInputHoldsUntilRestart) {
    OpenFile first = scan_from("eye");
    ASSERT_EQ(yylex(), TOK_EYE);
    ASSERT_EQ(yylex(), 0);
    // A new stream without yyrestart gives nothing ...
    OpenFile second = temp_stream("object");
    // yyin only borrows the stream, so `second` has to stay open until the last yylex().
    yyin = second.get();
    EXPECT_EQ(yylex(), 0);
    EXPECT_EQ(yylex(), 0);
    // ... until the scanner is restarted on it.
    yyrestart(yyin);
    EXPECT_EQ(yylex(), TOK_OBJECT);
    EXPECT_STREQ(linebuf, "object");
}

TEST_F(ScannerTest, RestartDropsWhatIsBuffered) {
    OpenFile first = scan_from("eye { 1.0 }\nlight\n");
    ASSERT_EQ(yylex(), TOK_EYE);
    // Restarts in the middle of a line, with the rest of it and the light line still unread.
    // Neither their tokens nor the old position may show up below.
    OpenFile second = scan_from("  stars 3\n");
    ASSERT_EQ(yylex(), TOK_STARS);
    EXPECT_STREQ(linebuf, "  stars 3");
    EXPECT_EQ(tokenpos, 7);
    EXPECT_EQ(lineno, 1);
    ASSERT_EQ(yylex(), TOK_INTEGER);
    ASSERT_EQ(yylex(), 0);
}

TEST_F(ScannerTest, SkipLineLeavesTheRestUnscanned) {
    OpenFile file = scan_from("eye 1.0 ; @ 2.0\nlight ;\n");
    ASSERT_EQ(yylex(), TOK_EYE);
    ASSERT_EQ(yylex(), TOK_FLOAT);
    std::string out;
    int next = 0;
    // The capture spans the skip and the next token, so a report of the ; or @ on the skipped rest
    // would be seen whichever call made it.
    out = stdout_of([&next] {
        yy_skip_line();
        next = yylex();
    });
    EXPECT_EQ(next, TOK_LIGHT);
    EXPECT_EQ(lineno, 2);
    EXPECT_EQ(out, "");
    // Skipping at the end of a line, and on the last line, is harmless.
    yy_skip_line();
    // The semicolon after light is skipped too, hence no report before the end.
    out = stdout_of([&next] { next = yylex(); });
    EXPECT_EQ(next, 0);
    EXPECT_EQ(out, "");
}

TEST_F(ScannerTest, ReadFailureEndsTheProgram) {
    // Reading a directory fails on the first read.
    FILE *directory = std::fopen(KALVORA_SOURCE_DIR, "r");
    ASSERT_NE(directory, nullptr);
    // The steps of scan_from() by hand, as the stream here is a directory and not a text.
    yyin = directory;
    lineno = 1;
    yyrestart(directory);
    yy_limit_input("the.def", 0);
    testing::internal::CaptureStdout();
    // yylex() does not return here: the failed read ends the program with status 1, which
    // exit_status_of() hands back for the check.
    int status = exit_status_of([] { yylex(); });
    std::string out = testing::internal::GetCapturedStdout();
    std::fclose(directory);
    EXPECT_EQ(status, 1);
    // Searched for, not compared whole, so other output round the message does not fail the test.
    EXPECT_NE(out.find("Cannot read scene file the.def: Is a directory.\n"), std::string::npos) << out;
}

}  // namespace
