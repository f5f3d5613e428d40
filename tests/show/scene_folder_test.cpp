// A user's scene in a folder of its own: it plays from anywhere with the
// show's fonts from the data directory, and a broken one reports before any
// window opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "show_harness.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string DATA = KALVORA_DATA_DIR;
const std::string EXAMPLE = std::string(KALVORA_SOURCE_DIR) + "/tests/fixtures/example";

// A background and two textures, one of them named the DOS way, all beside
// the scene file and none of the show's own files.
const char *const SCENE =
    "eye { 0.0, 0.0, 60.0 }\n"
    "background sky.gif\n"
    "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
    "  surface { style textured brick.gif\n"
    "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n"
    "  surface { style textured TEX\\WOOD.PXM\n"
    "    vertex { 5.0, 5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { -5.0, -5.0, 0.0 } }\n"
    "}\n";

class SceneFolder : public testing::Test {
protected:
    void SetUp() override {
        root = make_temp_dir("folder");
        fs::copy(EXAMPLE, root + "/mine", fs::copy_options::recursive);
        write_file(root + "/mine/scene.def", SCENE);
        fs::create_directories(root + "/elsewhere");
    }
    void TearDown() override { fs::remove_all(root); }
    RunResult play(const std::string &scene, const std::string &from) {
        return run_kalvora("--headless --data '" + DATA + "' --scene '" + scene + "' --hold 0", root + "/" + from);
    }
    std::string root;
};

TEST_F(SceneFolder, PlaysFromItsFolderAndFromElsewhere) {
    struct Case {
        const char *what;
        std::string scene, from;
    } cases[] = {
        {"in its folder", "scene.def", "mine"},
        {"by a relative path", "../mine/scene.def", "elsewhere"},
        {"by an absolute path", root + "/mine/scene.def", "elsewhere"},
    };
    for (const Case &c : cases) {
        const RunResult run = play(c.scene, c.from);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(run.out, "") << c.what;
    }
    EXPECT_FALSE(fs::exists(root + "/mine/modernb.fnt"));
}

// A name the folder does not hold may be one of the show's own pictures.
TEST_F(SceneFolder, TheShowsOwnPicturesNeedNoCopies) {
    std::string scene = SCENE;
    scene.replace(scene.find("brick.gif"), 9, "crate.gif");
    write_file(root + "/mine/crate.def", scene);
    const RunResult run = play("../mine/crate.def", "elsewhere");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
}

// The scene's folder is searched first: its own sky.gif (the show's,
// mirrored) is the one shown, not the data directory's.
TEST_F(SceneFolder, ItsOwnPictureComesBeforeTheDataDirectorysOfTheSameName) {
    const std::string mirrored = std::string(KALVORA_SOURCE_DIR) + "/tests/show/fixtures/own/sky.gif";
    const std::string scene = "eye { 0.0, 0.0, 60.0 }\nbackground sky.gif\n"
                              "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
                              "  surface { style color 4\n"
                              "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n"
                              "}\n";
    // The folder holding the mirrored sky; one holding no picture; a data
    // directory whose sky is the mirrored one.
    fs::create_directories(root + "/bare");
    for (const char *folder : {"/mine", "/bare"})
        write_file(root + folder + "/sky.def", scene);
    fs::copy_file(mirrored, root + "/mine/sky.gif", fs::copy_options::overwrite_existing);
    fs::copy(DATA, root + "/mirrored-data");
    fs::copy_file(mirrored, root + "/mirrored-data/sky.gif", fs::copy_options::overwrite_existing);
    auto sums = [&](const std::string &folder, const std::string &data) {
        const RunResult run =
            run_kalvora("--headless --data '" + data + "' --scene sky.def --hold 0 --sums", root + folder);
        EXPECT_EQ(run.status, 0) << folder << ": " << run.out << run.err;
        return run.out;
    };
    const std::string own = sums("/mine", DATA);
    EXPECT_NE(own, "");
    EXPECT_EQ(own, sums("/bare", root + "/mirrored-data"));
    EXPECT_NE(own, sums("/bare", DATA));
}

// Without --data the show's files are not found in a user's folder, and the
// message says where they were looked for; a run that plays without them is
// refused at once.
TEST_F(SceneFolder, MessagesNameThePathTried) {
    write_file(root + "/mine/lost.def", std::string(SCENE).replace(std::string(SCENE).find("brick"), 5, "lost"));
    RunResult run = play("../mine/lost.def", "elsewhere");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Can't find file ../mine/lost.gif.\n");
    run = play("../mine/none.def", "elsewhere");
    EXPECT_EQ(run.out, "Cannot open definition file ../mine/none.def\n");
    // Refused before anything opens: no display is looked for, no font read.
    const std::string no_data = "kalvora: no data directory was given or found; --data DIR names the folder that "
                                "holds the show's files\n";
    for (const char *arguments : {"--headless --scene scene.def", "", "--show x.show"}) {
        run = run_kalvora(arguments, root + "/mine", "DISPLAY= WAYLAND_DISPLAY=");
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_EQ(run.err, no_data) << arguments;
    }
}

// A name that begins with "--", given as the option's own value (as the
// page gives a shared link's scene), is a name: the scene plays.
TEST_F(SceneFolder, ANameLikeAnOptionIsANameAsTheOptionsValue) {
    write_file(root + "/mine/--x.def", read_file(Fixture("still.def")));
    const RunResult run = run_kalvora("--headless --data '" + DATA + "' --scene=--x.def --hold 0", root + "/mine");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "");
}

// A pipe can be read only once: a scene piped in is played, not checked
// first and then found empty.
TEST_F(SceneFolder, AScenePipedInPlays) {
    write_file(root + "/plain.def",
               "eye { 0.0, 0.0, 60.0 }\n"
               "object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }\n"
               "  surface { style color 4\n"
               "    vertex { -5.0, -5.0, 0.0 } vertex { 5.0, -5.0, 0.0 } vertex { 5.0, 5.0, 0.0 } }\n"
               "}\n");
    const std::string out = command_output("cat '" + root + "/plain.def' | '" KALVORA_BINARY "' --headless --data '" +
                                           DATA + "' --scene /dev/stdin --hold 0 2>&1; echo \"[$?]\"");
    EXPECT_EQ(out, "[0]\n");
}

// The check comes first: with no display at all the reports still appear,
// where a window would have been refused.
TEST_F(SceneFolder, BrokenSceneReportsAtOnceWithoutAWindow) {
    write_file(root + "/mine/broken.def", "eye { 0.0, 0.0, 40 }\n");
    const std::string out = command_output("cd '" + root + "/mine' && env -u DISPLAY -u WAYLAND_DISPLAY "
                                           "-u SDL_VIDEODRIVER '" KALVORA_BINARY "' --data '" + DATA +
                                           "' --scene broken.def 2>/dev/null; echo \"[$?]\"");
    EXPECT_EQ(out,
              "syntax error in line 1:\neye { 0.0, 0.0, 40 }\n                  ^\n"
              "ERROR: float expected on line 1.\n"
              "Nothing to parse!\n[1]\n");
}

}  // namespace
