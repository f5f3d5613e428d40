// The real program, headless: a run that plays nothing, the font messages,
// and the refusal on a machine with no way to show frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

const std::string DATA = KALVORA_DATA_DIR;

std::string fonts_dir(size_t bold_size, size_t serif_size) {
    const std::string dir = make_temp_dir("program");
    if (bold_size)
        write_file(dir + "/modernb.fnt", read_file(DATA + "/modernb.fnt").substr(0, bold_size));
    if (serif_size)
        write_file(dir + "/varswisl.fnt", read_file(DATA + "/varswisl.fnt").substr(0, serif_size));
    return dir;
}

// The two fades alone are 3.6 s of show time. With the real clock standing
// still, a run that waited in real time would never end.
TEST(Program, NothingSelectedRunsSilentlyOnTheVirtualClock) {
    const std::string dir = make_temp_dir("virtual-clock");
    setenv("LD_PRELOAD", STILL_CLOCK_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    const int child = spawn_kalvora({"--headless", "--data", DATA, "7"}, dir, dir + "/err");
    unsetenv("LD_PRELOAD");
    unsetenv("ASAN_OPTIONS");
    ASSERT_GT(child, 0);
    const int status = wait_status(child, 120);
    EXPECT_NE(status, -1) << "the run waited on the real clock";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir + "/err"), "");
    std::remove((dir + "/err").c_str());
}

TEST(Program, FontFiles) {
    struct Case {
        const char *name;
        size_t bold_size, serif_size;
        const char *selection;
        int status;
        std::string out;
    } cases[] = {
        {"varswisl.fnt missing", 4100, 0, "0", 1, "varswisl.fnt\n"},
        {"modernb.fnt missing", 0, 4100, "0", 1, "modernb.fnt\n"},
        {"files of 100 bytes", 100, 100, "7", 0, ""},
    };
    for (const Case &c : cases) {
        const std::string dir = fonts_dir(c.bold_size, c.serif_size);
        const RunResult r = run_kalvora("--headless --data '" + dir + "' " + c.selection);
        EXPECT_EQ(r.status, c.status) << c.name;
        // The message names the path that was tried.
        EXPECT_EQ(r.out, c.out.empty() ? "" : "error loading user font " + dir + "/" + c.out) << c.name;
    }
}

TEST(Program, RefusesWhenNoDisplayCanBeOpened) {
    const std::string dir = make_temp_dir("nodisplay");
    const std::string command = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '" +
                                KALVORA_BINARY + "' --data '" + DATA + "' 7 >out 2>err";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir + "/out"), "Sorry, this program requires a VGA or compatible video card.\n");
}

}  // namespace
