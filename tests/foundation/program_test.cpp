// The real program, headless: a run that plays nothing, the font messages,
// and the refusal on a machine with no way to show frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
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

TEST(Program, NothingSelectedRunsSilentlyOnTheVirtualClock) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_kalvora("--headless --data '" + DATA + "' 7");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The two fades alone are 3.6 s of show time: a run near that waited in real time.
    EXPECT_LT(seconds, 3.0);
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
