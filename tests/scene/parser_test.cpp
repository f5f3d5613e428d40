// The scene grammar: what a file builds, and how the parse gets past errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/object.h"
#include "gfx/pages.h"
#include "gfx/project.h"
#include "scene/parser.h"
#include "scene_input.h"
#include "stars/stars.h"
#include "test_support.h"

namespace {

// Parses scene texts inside the test process and checks both the world that is built and the
// reports that are printed. parse() in the fixture replaces the global world, runs yyparse() and
// keeps its standard output in out, so each call discards the results of the one before.
// Coordinates are fixed point and are compared as multiples of ONE: 1.5 is ONE + ONE / 2, or
// 98304. A return value of 0 can still come with reports, since the parser gets past many errors;
// 1 means that it gave up, and the world then holds whatever was finished by that point.
constexpr Fixedpoint ONE = 65536;

// A whole scene around one surface's style and vertices.
std::string scene_with_surface(const std::string &surface_body) {
    return "eye { 0.0, 0.0, 40.0 }\n"
           "object {\n"
           "  center { 0.0, 0.0, 0.0 }\n"
           "  rotate { 1, 2, 3 }\n"
           "  surface {\n" +
           surface_body +
           "  }\n"
           "}\n";
}

// Three corners that don't lie on a line, so they span a real face. The text ends with a newline
// and leaves the surface open, ready for a closing brace or further vertices.
const std::string TRIANGLE =
    "    vertex { 0.0, 0.0, 0.0 }\n"
    "    vertex { 1.0, 0.0, 0.0 }\n"
    "    vertex { 0.0, 1.0, 0.0 }\n";

// The caret line of a report: the column just after the token in hand.
std::string caret_at(int column) { return std::string(static_cast<std::size_t>(column), ' ') + "^\n"; }

// Holds one parsed world at a time and the output of the parse that made it.
class ParserTest : public testing::Test {
protected:
    void SetUp() override {
        start_headless();
        GraphicsInit();
    }
    // world is a global and outlives the fixture. It is set to null after being destroyed so that
    // the first parse() of the next test doesn't destroy it a second time; it may also be null
    // already if a test never parsed.
    void TearDown() override {
        if (world)
            DestroyWorld(world);
        world = nullptr;
    }

    // Parses the text into a new world; the reports go to `out`.
    int parse(const std::string &text) {
        // Pointers obtained from first_object() or first_surface() are dead after the next
        // parse().
        if (world)
            DestroyWorld(world);
        // Kept in a named local so that it lives until yyparse() has returned.
        OpenFile file = scan_from(text);
        world = NewWorld();
        // Neither of the values expected by the tests, so a result that was never assigned can't
        // pass for one.
        int result = -1;
        out = stdout_of([&result] { result = yyparse(); });
        return result;
    }

    OBJECT *first_object() { return world->objects; }
    // Gives null both for a world without objects and for an object without surfaces, so a test
    // that has met errors should check it before use.
    SURFACE *first_surface() { return world->objects ? world->objects->surfaces : nullptr; }
    // A surface stores indexes into the point list of the object it belongs to, not coordinates.
    // Going through partof resolves them; i counts from 0 in the order of the vertex statements.
    POINT corner(const SURFACE *s, int i) { return s->partof->points[s->points[i]]; }

    std::string out;
};

TEST_F(ParserTest, SmallestFileBuildsOneTriangle) {
    ASSERT_EQ(parse(scene_with_surface("    style color 4\n" + TRIANGLE)), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(world->num_objects, 1);
    OBJECT *o = first_object();
    EXPECT_EQ(o->num_surfaces, 1);
    EXPECT_EQ(o->num_points, 3);
    // The three rotate numbers become the steps per axis in the order x, y, z, and stay plain
    // integers rather than fixed point.
    EXPECT_EQ(o->xcdelta, 1);
    EXPECT_EQ(o->ycdelta, 2);
    EXPECT_EQ(o->zcdelta, 3);
    SURFACE *s = first_surface();
    EXPECT_EQ(s->num_points, 3);
    EXPECT_EQ(s->style, STYLE_FLAT);
    EXPECT_EQ(s->color, 4);
    // Corner 1 is { 1.0, 0.0, 0.0 } and corner 2 is { 0.0, 1.0, 0.0 }, so a swap of vertices or of
    // axes would show here.
    EXPECT_EQ(corner(s, 1).x, ONE);
    EXPECT_EQ(corner(s, 2).y, ONE);
    EXPECT_EQ(eye.z, 40 * ONE);
    // The text has no background statement, and both values are then 0.
    EXPECT_EQ(background, 0);
    EXPECT_EQ(max, 0);
}

TEST_F(ParserTest, StatementsSetWhatTheySay) {
    // Keywords appear in mixed case on purpose. Both surfaces of the first object use the same
    // three corners, and the rotate numbers lie outside 0 to 255, which the checks below rely on.
    std::string text =
        "EYE { 1.5, -2.0, 30.0 }\n"
        "Light { 0.0, -1.0, 0.25 }\n"
        "background stars 40\n"
        "object { center { 25.5, -3.25, 0.0 } rotate { 256, -1, 300 }\n"
        "  surface { style wire color 15\n" + TRIANGLE + "  }\n"
        "  surface { style shaded white\n" + TRIANGLE + "  }\n"
        "}\n"
        "object { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 0 }\n"
        "  surface { style shaded grey\n" + TRIANGLE + "  }\n"
        "}\n";
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(eye.x, ONE + ONE / 2);
    EXPECT_EQ(eye.y, -2 * ONE);
    EXPECT_EQ(eye.z, 30 * ONE);
    EXPECT_EQ(light.y, -ONE);
    // A quarter is 16384 in fixed point, exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(light.z, ONE / 4);
    EXPECT_EQ(max, 40);
    ASSERT_EQ(world->num_objects, 2);
    OBJECT *o = first_object();
    EXPECT_EQ(o->center.x, 25 * ONE + ONE / 2);
    EXPECT_EQ(o->center.y, -(3 * ONE + ONE / 4));
    // Rotation steps keep the low 8 bits.
    EXPECT_EQ(o->xcdelta, 0);
    // 256 becomes 0, -1 becomes 255 and 300 becomes 300 - 256 = 44.
    EXPECT_EQ(o->ycdelta, 255);
    EXPECT_EQ(o->zcdelta, 44);
    ASSERT_EQ(o->num_surfaces, 2);
    // Surfaces are linked in file order, with the wire one first.
    EXPECT_EQ(o->surfaces->style, STYLE_WIRE);
    EXPECT_EQ(o->surfaces->color, 15);
    // Shared vertices: the second surface repeats the first one's corners.
    EXPECT_EQ(o->num_points, 3);
    // White and grey lead to the same style code, so the word used in the file can't be told from
    // the result.
    EXPECT_EQ(o->surfaces->next->style, STYLE_SHADED_GREY);
    EXPECT_EQ(o->next->surfaces->style, STYLE_SHADED_GREY);
}

TEST_F(ParserTest, StyleCodesAndColourIntegers) {
    struct Case {
        const char *style;
        short code;
        short color;   // looked at for the flat and wire styles
    };
    // Traced for the large values: 70000 - 65536 = 4464, while 32768 has only the sign bit set and
    // reads as -32768. The 30-digit number leaves 2770 when divided by 65536, so it wraps like the
    // shorter ones and isn't clamped to a maximum. Leading zeros add nothing to the value, however
    // many there are.
    const Case cases[] = {
        {"color 4", STYLE_FLAT, 4},
        {"Color 0", STYLE_FLAT, 0},
        {"shaded red", STYLE_SHADED_RED, 0},
        {"shaded green", STYLE_SHADED_GREEN, 0},
        {"shaded blue", STYLE_SHADED_BLUE, 0},
        {"shaded gray", STYLE_SHADED_GREY, 0},
        {"shaded GREY", STYLE_SHADED_GREY, 0},
        {"shaded white", STYLE_SHADED_GREY, 0},
        {"wire color 15", STYLE_WIRE, 15},
        // Integers out of range keep their low 16 bits, as a signed number.
        {"color 300", STYLE_FLAT, 300},
        {"color -1", STYLE_FLAT, -1},
        {"color 32767", STYLE_FLAT, 32767},
        {"color 32768", STYLE_FLAT, -32768},
        {"color 65535", STYLE_FLAT, -1},
        {"color 70000", STYLE_FLAT, 4464},
        {"color -70000", STYLE_FLAT, -4464},
        {"color 123456789012345678901234567890", STYLE_FLAT, 2770},
        {"color 000000000000000000000000000007", STYLE_FLAT, 7},
    };
    for (const Case &c : cases) {
        // Names the style in each failure message, since every case runs through the same lines.
        SCOPED_TRACE(c.style);
        ASSERT_EQ(parse(scene_with_surface(std::string("    style ") + c.style + "\n" + TRIANGLE)), 0);
        EXPECT_EQ(out, "");
        SURFACE *s = first_surface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->style, c.code);
        // Shaded styles are left out, as their 0 in the table is only a filler.
        if (c.code == STYLE_FLAT || c.code == STYLE_WIRE) {
            EXPECT_EQ(s->color, c.color);
        }
    }
}

TEST_F(ParserTest, LabelsAndLayoutChangeNothing) {
    std::string plain = scene_with_surface("    style color 4\n" + TRIANGLE);
    // The same scene as plain, with names after object and surface, a comment, and no blanks
    // around braces or commas. A name still needs a blank before it, or it would merge with the
    // keyword.
    std::string labelled =
        "eye{0.0,0.0,40.0}object cube # a label and no blanks\n"
        "{center{0.0,0.0,0.0}rotate{1,2,3}surface top{style color 4 vertex{0.0,0.0,0.0}\n"
        "vertex{1.0,0.0,0.0}vertex{0.0,1.0,0.0}}}";
    ASSERT_EQ(parse(plain), 0);
    OBJECT expected = *first_object();
    SURFACE expected_surface = *first_surface();
    ASSERT_EQ(parse(labelled), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(world->num_objects, 1);
    OBJECT *o = first_object();
    SURFACE *s = first_surface();
    EXPECT_EQ(o->num_points, expected.num_points);
    EXPECT_EQ(o->xcdelta, expected.xcdelta);
    EXPECT_EQ(s->num_points, expected_surface.num_points);
    EXPECT_EQ(s->style, expected_surface.style);
    EXPECT_EQ(s->color, expected_surface.color);
    for (int i = 0; i < o->num_points; i++) {
        EXPECT_EQ(o->points[i].x, expected.points[i].x);
        EXPECT_EQ(o->points[i].y, expected.points[i].y);
        EXPECT_EQ(o->points[i].z, expected.points[i].z);
    }
}

TEST_F(ParserTest, IntegerCoordinateCountsAsZero) {
    std::string text = scene_with_surface(
        "    style color 4\n"
        "    vertex { 1, 2.0, 3.0 }\n" +
        TRIANGLE);
    // The error is reported but overcome, so the parse still counts as a success.
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(out,
              "syntax error in line 7:\n"
              "    vertex { 1, 2.0, 3.0 }\n" +
                  caret_at(14) +
              "ERROR: float expected on line 7.\n");
    SURFACE *s = first_surface();
    // The vertex is kept: only the coordinate that failed is replaced by 0, and the two after it
    // are read as usual.
    ASSERT_EQ(s->num_points, 4);
    EXPECT_EQ(corner(s, 0).x, 0);
    EXPECT_EQ(corner(s, 0).y, 2 * ONE);
    EXPECT_EQ(corner(s, 0).z, 3 * ONE);
}

TEST_F(ParserTest, MissingCommaGivesOneSyntaxErrorAndTwoMessages) {
    // Two mistakes in one vertex: the integer 1, and no comma between 2.0 and 3.0.
    std::string text = scene_with_surface(
        "    style color 4\n"
        "    vertex { 1, 2.0 3.0 }\n" +
        TRIANGLE);
    ASSERT_EQ(parse(text), 0);
    // A yacc parser holds back new syntax error reports until three tokens have been taken since
    // the last error. Only the comma and 2.0 come in between, so the second mistake gives its
    // ERROR line without another echoed line and caret.
    EXPECT_EQ(out,
              "syntax error in line 7:\n"
              "    vertex { 1, 2.0 3.0 }\n" +
                  caret_at(14) +
              "ERROR: float expected on line 7.\n"
              "ERROR: , expected on line 7.\n");
    POINT p = corner(first_surface(), 0);
    // The missing comma costs no value: 3.0 still lands in z.
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 2 * ONE);
    EXPECT_EQ(p.z, 3 * ONE);
}

TEST_F(ParserTest, ErrorsInsideBraces) {
    struct Case {
        const char *name;
        std::string text;
        const char *report;   // what follows the syntax-error report
        int points;           // of the first surface
    };
    const std::string style = "    style color 4\n";
    const Case cases[] = {
        {"vertex without braces", scene_with_surface(style + "    vertex 1.0, 2.0, 3.0 }\n" + TRIANGLE),
         "ERROR: incorrect vertex definition on line 8.\n", 3},
        {"vertex with an opening brace missing",
         scene_with_surface(style + "    vertex } 1.0, 2.0, 3.0 }\n" + TRIANGLE),
         "ERROR: { expected on line 7.\n", 4},
        {"center", "eye { 0.0, 0.0, 40.0 }\nobject {\n  center 1.0 }\n  rotate { 1, 2, 3 }\n"
                   "  surface { style color 4\n" + TRIANGLE + "  }\n}\n",
         "ERROR: bad or missing center definition on line 4.\n", 3},
        {"rotate", "eye { 0.0, 0.0, 40.0 }\nobject {\n  center { 0.0, 0.0, 0.0 }\n  rotate 1, 2, 3 }\n"
                   "  surface { style color 4\n" + TRIANGLE + "  }\n}\n",
         "ERROR: incorrect rotation definition on line 5.\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), 0) << out;
        // Splits the output at the first ERROR. The part from there on is compared to its end, so
        // any further message would fail the case.
        std::size_t report = out.find("ERROR: ");
        ASSERT_NE(report, std::string::npos) << out;
        // rfind() with position 0 can only match at the start, so this is a test for a prefix.
        EXPECT_EQ(out.rfind("syntax error in line ", 0), 0u) << out;
        EXPECT_EQ(out.substr(report), c.report);
        ASSERT_NE(first_surface(), nullptr);
        EXPECT_EQ(first_surface()->num_points, c.points);
    }
}

// The five alternatives that end at the end of the line skip the rest of the
// line unscanned (the ; would otherwise be reported) and go on on the next.
TEST_F(ParserTest, EndOfLineAlternatives) {
    struct Case {
        const char *name;
        std::string text;
        int line;
        const char *line_text;
        int caret;
        const char *message;
    };
    const std::string object =
        "object {\n  center { 1.0, 2.0, 3.0 }\n  rotate { 1, 2, 3 }\n"
        "  surface { style color 4\n" + TRIANGLE + "  }\n}\n";
    const std::string object_head = "eye { 0.0, 0.0, 40.0 }\nobject {\n  center { 1.0, 2.0, 3.0 }\n  rotate { 1, 2, 3 }\n";
    // The caret column shows which token the parser held when it failed. In the eye case it is
    // 0.0, ending at column 7. For brick.png it is brick alone, ending at column 32, so the name
    // wasn't taken as one file name token. The texture case also drops fade along with the rest of
    // its line.
    const Case cases[] = {
        {"eye", "eye 0.0, 0.0, 40.0 } ; }\n" + object, 1, "eye 0.0, 0.0, 40.0 } ; }", 7,
         "ERROR: eye coordinate definition is incorrect on line 1.\n"},
        {"light", "eye { 0.0, 0.0, 40.0 }\nlight 1.0 ; }\n" + object, 2, "light 1.0 ; }", 9,
         "ERROR: light coordinate definition is incorrect on line 2.\n"},
        {"style", object_head + "  surface { style colour 4 ; }\n" + TRIANGLE + "  }\n}\n", 5,
         "  surface { style colour 4 ; }", 24, "ERROR: incorrect style definition on line 5.\n"},
        {"texture file", object_head + "  surface { style textured brick.png ; fade\n" + TRIANGLE + "  }\n}\n", 5,
         "  surface { style textured brick.png ; fade", 32, "ERROR: filename expected on line 5.\n"},
        {"closing brace", "eye { 0.0, 0.0, 40.0 }\nobject {\n  center { 1.0, 2.0, 3.0 4.0 ; }\n"
                          "  rotate { 1, 2, 3 }\n  surface { style color 4\n" + TRIANGLE + "  }\n}\n",
         3, "  center { 1.0, 2.0, 3.0 4.0 ; }", 28, "ERROR: } expected on line 3.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // eye is a global that keeps its value from one parse to the next, so the old value has to
        // be noted to show that a failed eye statement leaves it alone.
        Fixedpoint eye_z_before = eye.z;
        EXPECT_EQ(parse(c.text), 0);
        EXPECT_EQ(out, "syntax error in line " + std::to_string(c.line) + ":\n" + c.line_text + "\n" +
                           caret_at(c.caret) + c.message);
        ASSERT_EQ(world->num_objects, 1);
        OBJECT *o = first_object();
        // The rotate statement comes after the broken line in the closing brace case, so its value
        // shows that the parse picked up again on the next line.
        EXPECT_EQ(o->zcdelta, 3);
        ASSERT_EQ(o->num_surfaces, 1);
        EXPECT_EQ(o->surfaces->num_points, 3);
        const std::string name = c.name;
        if (name == "eye") {
            EXPECT_EQ(eye.z, eye_z_before);
        }
        if (name == "closing brace") {
            // The three numbers were complete before the extra 4.0, so they are kept although the
            // closing brace was never seen.
            EXPECT_EQ(o->center.z, 3 * ONE);
        }
        if (name == "texture file") {
            // The surface stays textured but has no picture. Code that handles STYLE_TEXTURED
            // after a reported error has to expect a null bmap.
            EXPECT_EQ(o->surfaces->style, STYLE_TEXTURED);
            EXPECT_EQ(o->surfaces->bmap, nullptr);
        }
    }
}

// The skipped line end is no token taken: an error right after it finds the
// recovery counter still at three, so the token is thrown away silently, or
// at the end of input the parse gives up without a further report.
TEST_F(ParserTest, EndOfLineTakesNoTokenForTheRecoveryCounter) {
    const std::string object =
        "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
        "  surface { style color 4\n" + TRIANGLE + "  }\n}\n";
    const std::string eye_report =
        "syntax error in line 1:\neye foo\n" + caret_at(7) +
        "ERROR: eye coordinate definition is incorrect on line 1.\n";
    // bar is an error too, but it comes before three tokens have been taken, so it is discarded
    // without a word and the object after it is built in full.
    EXPECT_EQ(parse("eye foo\nbar\n" + object), 0);
    EXPECT_EQ(out, eye_report);
    EXPECT_EQ(world->num_objects, 1);

    // Here the input ends where bar stood. Nothing is left to discard, so the parse fails with the
    // one report it already gave and doesn't add "Nothing to parse!".
    EXPECT_EQ(parse("eye"), 1);
    EXPECT_EQ(out, "syntax error in line 1:\neye\n" + caret_at(3) +
                       "ERROR: eye coordinate definition is incorrect on line 1.\n");
    EXPECT_EQ(world->num_objects, 0);
}

TEST_F(ParserTest, GivingUp) {
    struct Case {
        const char *name;
        std::string text;
        std::string report;
        // A failed parse doesn't empty the world: objects completed earlier stay in it and are
        // still destroyed with it.
        int objects;   // built before the parse gave up
    };
    const std::string object =
        "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
        "  surface { style color 4\n" + TRIANGLE + "  }\n}\n";
    const Case cases[] = {
        {"empty file", "", "syntax error in line 1:\n\n^\nNothing to parse!\n", 0},
        {"no eye first", "light { 1.0, 1.0, 1.0 }\n",
         "syntax error in line 1:\nlight { 1.0, 1.0, 1.0 }\n" + caret_at(5) + "Nothing to parse!\n", 0},
        {"text after the last object", "eye { 0.0, 0.0, 40.0 }\n" + object + object + "stray\n",
         "syntax error in line 16:\nstray\n" + caret_at(5) + "Nothing to parse!\n", 2},
        {"error at the end after a newline", "eye { 0.0, 0.0, 40.0 }\n",
         "syntax error in line 2:\n\n^\nNothing to parse!\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), 1);
        EXPECT_EQ(out, c.report);
        EXPECT_EQ(world->num_objects, c.objects);
    }
}

TEST_F(ParserTest, ShortSurfaceAndEmptyObjectAreSyntaxErrors) {
    const std::string two_vertices = "    style color 4\n    vertex { 0.0, 0.0, 0.0 }\n    vertex { 1.0, 0.0, 0.0 }\n";
    parse(scene_with_surface(two_vertices));
    EXPECT_EQ(out.rfind("syntax error in line 9:", 0), 0u) << out;
    parse("eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 } }\n");
    // The object's closing brace arrives where its first surface must stand.
    EXPECT_EQ(out.rfind("syntax error in line 2:", 0), 0u) << out;
}

// Every failed vertex stays on the stack until its surface ends: 15 entries
// lie below the first, and the third token of the last one needs two more.
TEST_F(ParserTest, StackHoldsFiveHundredEntries) {
    auto failed_vertices = [](int count) {
        std::string body = "    style color 4\n";
        for (int i = 0; i < count; i++)
            body += "    vertex }\n";
        return scene_with_surface(body);
    };
    // 15 + 483 + 2 = 500 entries, just as many as fit; one more vertex makes 501.
    EXPECT_EQ(parse(failed_vertices(483)), 0);
    EXPECT_EQ(out.find("yacc stack overflow"), std::string::npos);
    EXPECT_EQ(parse(failed_vertices(484)), 1);
    std::size_t overflow = out.find("yacc stack overflow in line 490:\n    vertex }\n" + caret_at(12));
    // Shows only the tail on failure, since hundreds of reports come before it.
    ASSERT_NE(overflow, std::string::npos) << out.substr(out.size() - 200);
    // The overflow stops the parse at once, so no error message may follow it.
    EXPECT_EQ(out.substr(overflow).find("ERROR"), std::string::npos);
}

}  // namespace
