// Reading scene files as the show does: opening, the scanner's reset between
// files, the end after reports, the example scene with its pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/object.h"
#include "gfx/pages.h"
#include "scene/parser.h"
#include "scene/read_scene.h"
#include "scene/scanner.h"
#include "scene_input.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string GOOD =
    "eye { 0.0, 0.0, 40.0 }\n"
    "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
    "  surface { style color 4\n"
    "    vertex { 0.0, 0.0, 0.0 } vertex { 1.0, 0.0, 0.0 } vertex { 0.0, 1.0, 0.0 } }\n"
    "}\n";

// The last test's counts are taken from this text: two objects of five surfaces each, a pyramid
// with five distinct corners, and 255 as the second rotate value of the second object. A change
// here has to be carried over to those checks.
const std::string EXAMPLE = R"(eye { 0.0, 0.0, 50.0 }          # where the viewer stands
light { 1.0, 1.0, 1.0 }
background sky.gif fade
#first object: a pyramid with a label
object pyramid {
  center { 0.0, 0.0, 0.0 }
  rotate { 1, 2, 0 }
  surface base {
    style color 4
    vertex { -10.0, -10.0, -10.0 }
    vertex { 10.0, -10.0, -10.0 }
    vertex { 10.0, -10.0, 10.0 }
    vertex { -10.0, -10.0, 10.0 }
  }
  surface { style shaded red
    vertex { -10.0, -10.0, -10.0 } vertex { 0.0, 10.0, 0.0 } vertex { 10.0, -10.0, -10.0 } }
  surface { style shaded green
    vertex { 10.0, -10.0, -10.0 } vertex { 0.0, 10.0, 0.0 } vertex { 10.0, -10.0, 10.0 } }
  surface { style shaded blue
    vertex { 10.0, -10.0, 10.0 } vertex { 0.0, 10.0, 0.0 } vertex { -10.0, -10.0, 10.0 } }
  surface { style shaded grey
    vertex { -10.0, -10.0, 10.0 } vertex { 0.0, 10.0, 0.0 } vertex { -10.0, -10.0, -10.0 } }
}
OBJECT Panels {                  # keywords in any letter case
  Center { 25.5, -3.25, 0.0 }
  Rotate { 0, 255, 3 }
  surface front { style textured brick.gif fade
    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } vertex { -5.0, 5.0, 0.0 } }
  surface back { style textured C:\TEX\WOOD.PXM
    vertex { -5.0, 5.0, 0.5 } vertex { 5.0, 5.0, 0.5 } vertex { 5.0, -5.0, 0.5 } }
  surface edge { style textured marble.gif
    vertex { -5.0, -5.0, 0.5 } vertex { -5.0, 5.0, 0.5 } vertex { -5.0, 5.0, 0.0 } }
  surface { style wire color 15
    vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } vertex { 5.0, 5.0, 0.5 } }
  surface { style shaded white
    vertex { -5.0, 5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } vertex { 5.0, 5.0, 0.5 } }
}
)";

// Runs in a directory of its own, which is the working directory meanwhile.
class ReadSceneTest : public testing::Test {
protected:
    void SetUp() override {
        start_headless();
        GraphicsInit();
        // With first at 0 a read takes the path of a later file and restarts the scanner. Left at
        // 1, it would go on with whatever state the previous test left behind.
        first = 0;   // earlier tests have used the scanner
        dir = make_temp_dir("scene");
        // Saved before the change of directory, since TearDown has to go back there.
        saved = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before removing it, so that the process is never left standing in a
        // deleted one.
        fs::current_path(saved);
        fs::remove_all(dir);
        // Picks up a scene that a failed check or a fatal read left behind. Tests that dispose of
        // their scene through drop have already cleared world, so it is not destroyed twice.
        if (world)
            DestroyWorld(world);
        world = nullptr;
        first = 0;
    }

    // Reads the file; the status it ended with, or -1 when it returned.
    int read(const std::string &name, WORLD **result = nullptr) {
        // Stays -1 unless exit_status_of stores something else.
        int status = -1;
        // The capture lies outside the exit trap, so the text printed before a fatal end still
        // reaches out. When ReadSceneFile ends the program, the assignment to loaded never happens
        // and loaded keeps its earlier value. The result therefore means something only after a
        // status of -1.
        out = stdout_of([&] { status = exit_status_of([&] { loaded = ReadSceneFile(name.c_str()); }); });
        if (result)
            *result = loaded;
        return status;
    }

    // Takes the pointer by reference to null the caller's copy too. Clearing world keeps TearDown
    // from destroying the same scene again.
    void drop(WORLD *&w) {
        DestroyWorld(w);
        w = nullptr;
        world = nullptr;
    }

    std::string dir;
    fs::path saved;
    std::string out;
    WORLD *loaded = nullptr;
};

// The message goes to standard output and the status is 1, the same as for a scene with errors in
// it.
TEST_F(ReadSceneTest, MissingFileIsFatal) {
    EXPECT_EQ(read("nothing.def"), 1);
    EXPECT_EQ(out, "Cannot open definition file nothing.def\n");
}

TEST_F(ReadSceneTest, FileNamesAreReadTheDosWay) {
    write_file("solid.def", GOOD);
    WORLD *w = nullptr;
    // The drive, the backslash and the capitals all differ from the file on disk, yet the name has
    // to lead to solid.def in the working directory.
    EXPECT_EQ(read("C:\\SOLID.DEF", &w), -1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->num_objects, 1);
    drop(w);
}

// Every file after the first restarts the scanner and counts its lines from
// 1. (The first file of a run, read on the scanner as it stands, is what
// --check reads; see check_test.cpp.)
TEST_F(ReadSceneTest, EveryFileAfterTheFirstStartsAfresh) {
    write_file("a.def", GOOD + "\n\n\n");
    write_file("b.def", GOOD);
    // Only the first line is replaced: 40 is an integer where the grammar wants a float. The rest
    // of GOOD follows unchanged from just after its first newline.
    write_file("bad.def", "eye { 0.0, 0.0, 40 }\n" + GOOD.substr(GOOD.find('\n') + 1));
    WORLD *w = nullptr;
    ASSERT_EQ(read("a.def", &w), -1) << out;
    // Five newlines from GOOD and three more, counted from 1, give 9. The next file gives 6, which
    // shows that the count did not run on from here.
    EXPECT_EQ(lineno, 9);
    drop(w);
    ASSERT_EQ(read("b.def", &w), -1) << out;
    EXPECT_EQ(lineno, 6);
    drop(w);
    EXPECT_EQ(read("bad.def"), 1);
    // The caret stands after 18 blanks, the length of the line up to and including 40, so it marks
    // the column just past the offending token.
    EXPECT_EQ(out,
              "syntax error in line 1:\n"
              "eye { 0.0, 0.0, 40 }\n"
              "                  ^\n"
              "ERROR: float expected on line 1.\n");
    EXPECT_EQ(world, nullptr);   // destroyed before the end
    // A good file must still load after a failed one, so the error may leave nothing behind in the
    // scanner or parser.
    ASSERT_EQ(read("b.def", &w), -1) << out;
    drop(w);
}

TEST_F(ReadSceneTest, CrLfFileReadsLikeLf) {
    std::string crlf;
    // The stray word at the end forces an error, which makes the line number and the echoed line
    // visible for comparison. Had the carriage returns counted as lines or columns, the two
    // outputs would differ.
    for (char c : GOOD + "stray")
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file("crlf.def", crlf);
    write_file("lf.def", GOOD + "stray");
    EXPECT_EQ(read("crlf.def"), 1);
    std::string crlf_out = out;
    EXPECT_EQ(read("lf.def"), 1);
    EXPECT_EQ(crlf_out, out);
    EXPECT_EQ(out, "syntax error in line 6:\nstray\n     ^\nNothing to parse!\n");
}

TEST_F(ReadSceneTest, LongGifNameIsUsedWhole) {
    // The name has 50 characters. It is first read with no such picture, so the message has to
    // show it in full, and then with the picture present, so that the stored fname can be
    // compared.
    const std::string name = "a_texture_name_well_over_thirty_two_characters.gif";
    write_file("long.def", "eye { 0.0, 0.0, 40.0 }\n"
                           "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
                           "  surface { style textured " + name + "\n"
                           "    vertex { 0.0, 0.0, 0.0 } vertex { 1.0, 0.0, 0.0 } vertex { 0.0, 1.0, 0.0 } }\n"
                           "}\n");
    EXPECT_EQ(read("long.def"), 1);
    EXPECT_EQ(out, "Can't find file " + name + ".\n");
    // The second read starts with no scene left over from the failed one.
    if (world)
        drop(world);

    // The target name is relative, so the copy lands in the temporary directory, which is also
    // where long.def lies.
    fs::copy_file(fs::path(KALVORA_SOURCE_DIR) / "tests/fixtures/example/brick.gif", name);
    WORLD *w = nullptr;
    ASSERT_EQ(read("long.def", &w), -1) << out;
    ASSERT_NE(w->objects->surfaces->bmap, nullptr);
    EXPECT_EQ(std::string(w->objects->surfaces->bmap->fname), name);
    drop(w);
}

TEST_F(ReadSceneTest, ExampleBuildsTwoObjectsOfFiveSurfaces) {
    // The pictures lie beside the scene file, wherever the program stands.
    fs::copy(fs::path(KALVORA_SOURCE_DIR) / "tests/fixtures/example", dir + "/scene", fs::copy_options::recursive);
    write_file(dir + "/scene/example.def", EXAMPLE);
    const std::string path = dir + "/scene/example.def";
    WORLD *w = nullptr;
    ASSERT_EQ(read(path, &w), -1) << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(w->num_objects, 2);
    EXPECT_EQ(w->objects->num_surfaces, 5);
    // The five surfaces list 16 vertices, four for the base and three for each side, but only the
    // four base corners and the tip are distinct. Equal points are thus stored once per object.
    EXPECT_EQ(w->objects->num_points, 5);
    // Objects hang in file order, so the second one is Panels.
    OBJECT *panels = w->objects->next;
    EXPECT_EQ(panels->num_surfaces, 5);
    EXPECT_EQ(panels->ycdelta, 255);
    EXPECT_EQ(background, 1);
    // One entry for each surface of Panels in file order, so it has to grow with the example. The
    // white shaded surface is expected to carry the grey style.
    const short styles[] = {STYLE_TEXTURED, STYLE_TEXTURED, STYLE_TEXTURED, STYLE_WIRE, STYLE_SHADED_GREY};
    int i = 0;
    for (SURFACE *s = panels->surfaces; s; s = s->next, i++) {
        EXPECT_EQ(s->style, styles[i]);
        if (s->style == STYLE_TEXTURED) {
            EXPECT_NE(s->bmap, nullptr);
        }
    }
    drop(w);
}

}  // namespace
