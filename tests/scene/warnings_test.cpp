// Warnings of the checks: each on a small scene, in both forms, never
// changing the exit status; none on the show's own scenes.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../pictures/gif_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A cube of side 10 round its centre, each face's corners counter-clockwise
// seen from outside; `flipped` lists one face's corners the other way round.
std::string cube(int flipped = -1) {
    // Corner order gives a face its direction: in the fifth row the edges run along +x, then -z,
    // so their cross product points to +y, away from the centre.
    static const char *const FACES[6][4] = {
        {"-5.0, -5.0, 5.0", "5.0, -5.0, 5.0", "5.0, 5.0, 5.0", "-5.0, 5.0, 5.0"},
        {"5.0, -5.0, -5.0", "-5.0, -5.0, -5.0", "-5.0, 5.0, -5.0", "5.0, 5.0, -5.0"},
        {"5.0, -5.0, 5.0", "5.0, -5.0, -5.0", "5.0, 5.0, -5.0", "5.0, 5.0, 5.0"},
        {"-5.0, -5.0, -5.0", "-5.0, -5.0, 5.0", "-5.0, 5.0, 5.0", "-5.0, 5.0, -5.0"},
        {"-5.0, 5.0, 5.0", "5.0, 5.0, 5.0", "5.0, 5.0, -5.0", "-5.0, 5.0, -5.0"},
        {"-5.0, -5.0, -5.0", "5.0, -5.0, -5.0", "5.0, -5.0, 5.0", "-5.0, -5.0, 5.0"},
    };
    std::string text = "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n";
    for (int f = 0; f < 6; ++f) {
        text += "  surface { style color 4\n   ";
        // For the flipped face the corners come out as 3, 2, 1, 0: the same square with its normal
        // turned round. The default -1 equals no f, so the whole cube faces outwards.
        for (int v = 0; v < 4; ++v)
            text += " vertex { " + std::string(FACES[f][f == flipped ? 3 - v : v]) + " }";
        text += " }\n";
    }
    return text + "}\n";
}

const std::string EYE = "eye { 0.0, 0.0, 60.0 }\n";
// The plane z = 0 holds the object's centre, so the triangle faces neither towards it nor away.
// Cases swap the texture by replacing the five characters of t.gif.
const std::string TRIANGLE =
    "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
    "  surface { style textured t.gif\n"
    "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n"
    "}\n";

// An object of one face in one style.
std::string face(const std::string &style) {
    return "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
           "  surface { style " + style + "\n"
           "    vertex { -5.0, -5.0, 1.0 } vertex { 5.0, -5.0, 1.0 } vertex { 5.0, 5.0, 1.0 } }\n"
           "}\n";
}
std::string textured(const std::string &picture) { return face("textured " + picture); }
std::string flat(int colour) { return face("color " + std::to_string(colour)); }
const std::string SHADED = face("shaded red");

struct WarningCase {
    const char *name;
    std::string scene;
    const char *gnu;    // the --format gnu output, after "w.def:"
    const char *show;   // the --warnings output
    // Expected of all three runs; 1 only where the scene has an error besides its warning.
    int status;
};

// GoogleTest finds this by argument-dependent lookup and prints it for the parameter in place of
// the struct's raw bytes.
void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name << ", status " << c.status; }

class WarningTest : public testing::TestWithParam<WarningCase> {
protected:
    void SetUp() override {
        dir = make_temp_dir("warn");
        // Two pictures of two pixels: the background uses colours 0 and 1,
        // t.gif agrees on colour 0 only, same.gif on both.
        ColorTable back{}, other{};
        // Three entries make a colour, so index 3 belongs to colour 1. The next two lines make
        // t.gif differ in colour 1 (index 4) and colour 3 (index 9); back.gif uses only 0 and 1,
        // hence "replaces 1 colours".
        back[3] = other[3] = 63;
        other[4] = 20;
        other[9] = 7;
        write_file(dir + "/back.gif", encode_gif(2, 1, {0, 1}, back, 8));
        write_file(dir + "/t.gif", encode_gif(2, 1, {1, 1}, other, 8));
        write_file(dir + "/same.gif", encode_gif(2, 1, {2, 2}, back, 8));
        // A background that uses colour 200, and a texture whose table has
        // four entries, all the background's: it replaces none.
        ColorTable wide = back;
        // Index 600 is 3 * 200, so colour 200 is not black. A check that took the entries missing
        // from a short table for black would report it as replaced.
        wide[600] = 50;
        write_file(dir + "/wide.gif", encode_gif(2, 1, {0, 200}, wide, 8));
        GifLayout four_entries;
        // In a GIF the low three bits of this byte give the table's size: 1 here, so 2^(1+1) = 4
        // entries. Pixels 1 and 3 stay inside it.
        four_entries.screen_flags = 0xF1;
        write_file(dir + "/four.gif", encode_gif(2, 1, {1, 3}, back, 2, four_entries));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_P(WarningTest, InBothFormsAndTheStatusStays) {
    const WarningCase &c = GetParam();
    write_file(dir + "/w.def", c.scene);
    // The gnu form reports warnings without being given --warnings. Its whole output is compared,
    // so a missing, extra or reordered report fails the case.
    const RunResult gnu = run_kalvora("--check w.def --format gnu", dir);
    EXPECT_EQ(gnu.out, c.gnu);
    EXPECT_EQ(gnu.status, c.status);
    const RunResult show = run_kalvora("--check w.def --warnings", dir);
    EXPECT_EQ(show.out, c.show);
    EXPECT_EQ(show.status, c.status);
    // Without --warnings the show's own reports alone.
    const RunResult plain = run_kalvora("--check w.def", dir);
    EXPECT_EQ(plain.status, c.status);
    // Only the word is looked for, because a scene's errors may still be printed here.
    EXPECT_EQ(plain.out.find("WARNING"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EachWarning, WarningTest,
    testing::Values(
        WarningCase{"CubeAsMeant", EYE + cube(), "", "", 0},
        WarningCase{"CubeFaceInTheWrongOrder", EYE + cube(4),
                    "w.def:11: warning: this surface faces into its object: list its corners the other way round\n",
                    "WARNING: this surface faces into its object: list its corners the other way round on line 11.\n",
                    0},
        WarningCase{"LoneFaceLookingAtTheCentre",
                    EYE + "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n  surface { style color 4\n"
                          "    vertex { -5.0, -5.0, -5.0 } vertex { 5.0, -5.0, -5.0 } vertex { 5.0, 5.0, -5.0 } }\n}\n",
                    "w.def:3: warning: this surface faces into its object: list its corners the other way round\n",
                    "WARNING: this surface faces into its object: list its corners the other way round on line 3.\n",
                    0},
        WarningCase{"EyeBetweenWholeNumbers", "eye { 0.0, 0.0, 60.5 }\n" + cube(),
                    "w.def:1: warning: the eye's z is not a whole number\n",
                    "WARNING: the eye's z is not a whole number on line 1.\n", 0},
        WarningCase{"EyeBeyondTheFarPoint", "eye { 0.0, 0.0, 120.0 }\n" + cube(),
                    "w.def:1: warning: the eye's z is above 100.0, where the fly-in starts\n",
                    "WARNING: the eye's z is above 100.0, where the fly-in starts on line 1.\n", 0},
        WarningCase{"TexturePaletteOverTheBackground", EYE + "background back.gif\n" + TRIANGLE,
                    "w.def:4: warning: the palette of texture t.gif changes colour 1, which background back.gif uses\n",
                    "WARNING: the palette of texture t.gif changes colour 1, which background back.gif uses on line "
                    "4.\n",
                    0},
        // back.gif's table has entry 4 black, where the default palette has the faces' red.
        WarningCase{"BackgroundPaletteOverTheFaces", EYE + "background back.gif\n" + cube(),
                    "w.def:2: warning: the palette of background back.gif changes colour 4, which the surfaces on "
                    "lines 4, 6, 8, 10, 12 and 14 use\n",
                    "WARNING: the palette of background back.gif changes colour 4, which the surfaces on lines 4, 6, "
                    "8, 10, 12 and 14 use on line 2.\n",
                    0},
        WarningCase{"TexturePaletteOverTheShadeRamps", EYE + SHADED + TRIANGLE,
                    "w.def:7: warning: the palette of texture t.gif changes colours 132-162, which the surface on "
                    "line 3 uses\n",
                    "WARNING: the palette of texture t.gif changes colours 132-162, which the surface on line 3 uses "
                    "on line 7.\n",
                    0},
        WarningCase{"ShadeRampsLoadedAfterTheTexture", EYE + TRIANGLE + SHADED, "", "", 0},
        // The last table has the last word: t.gif's, on texture back.gif's colour 1 and the faces' 4.
        WarningCase{"TexturePaletteOverAnotherTexture", EYE + textured("back.gif") + TRIANGLE + cube() + flat(4),
                    "w.def:7: warning: the palette of texture t.gif changes colours 1 and 4, which texture back.gif "
                    "and the surfaces on lines 11, 13, 15, 17, 19, 21 and 1 more use\n",
                    "WARNING: the palette of texture t.gif changes colours 1 and 4, which texture back.gif and the "
                    "surfaces on lines 11, 13, 15, 17, 19, 21 and 1 more use on line 7.\n",
                    0},
        WarningCase{"TheSamePictureTwice", EYE + TRIANGLE + TRIANGLE, "", "", 0},
        // four.gif sets entries 0 to 3 only, none of the faces' colour 4.
        WarningCase{"AShortTableLeavesTheFacesColours", EYE + cube() + textured("four.gif"), "", "", 0},
        // Stars take entry 2 after the file, whatever a texture's table says there.
        WarningCase{"StarsOverATexturesEntryTwo", EYE + "background stars 10\n" + flat(2) + TRIANGLE, "", "", 0},
        WarningCase{"TexturePaletteAgreeing", EYE + "background back.gif\n" + std::string(TRIANGLE).replace(
                                                                              TRIANGLE.find("t.gif"), 5, "same.gif"),
                    "", "", 0},
        WarningCase{"ShortTexturePaletteAgreeing",
                    EYE + "background wide.gif\n" +
                        "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
                        "  surface { style shaded red\n"
                        "    vertex { -5.0, -5.0, 1.0 } vertex { 5.0, -5.0, 1.0 } vertex { 5.0, 5.0, 1.0 } }\n}\n" +
                        std::string(TRIANGLE).replace(TRIANGLE.find("t.gif"), 5, "four.gif"),
                    "", "", 0},
        WarningCase{"CornersOnALine",
                    EYE + "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n  surface { style color 4\n"
                          "    vertex { 1.0, 1.0, 1.0 } vertex { 2.0, 2.0, 2.0 }\n"
                          "    vertex { 3.0, 3.0, 3.0 } }\n}\n",
                    "w.def:5: error: NormalizeVector() -- vector length is zero! 0 0\n"
                    "w.def:3: warning: the first three corners of this surface lie on a line\n",
                    "NormalizeVector() -- vector length is zero!\n0 0\n"
                    "WARNING: the first three corners of this surface lie on a line on line 3.\n",
                    1}),
    [](const testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

// Every scene of the data, the example show's own among them: shaded2.def's
// sky.gif leaves the shade ramps' entries to them, and no other scene has
// a picture's palette over another's colours.
TEST(Warnings, NoneOnTheShowsOwnScenes) {
    std::string scenes;
    for (const std::string &name : names_in(KALVORA_DATA_DIR))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".def") == 0)
            scenes += " " + name;
    EXPECT_NE(scenes.find(" texture.def"), std::string::npos) << scenes;
    EXPECT_NE(scenes.find(" pyramids.def"), std::string::npos) << scenes;
    const RunResult run = run_kalvora("--check" + scenes + " --format gnu", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
