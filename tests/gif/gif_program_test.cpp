// --gif through the real program: every image against the PNG that
// --record wrote of the same run's retrace (its colours: the indices follow
// the file's table where the palette has moved), and the ways a GIF can fail.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gif_decode.h"
#include "outputs/gif.h"
#include "png_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string DATA = KALVORA_DATA_DIR;

// The recorded frame of a retrace; black (index 0, colour 0) in text mode, which records nothing.
Png recorded(const std::string &dir, long retrace) {
    // The number is padded to six digits, so retrace 200 is read from /000200.png.
    char name[32];
    std::snprintf(name, sizeof name, "/%06ld.png", retrace);
    Png png;
    if (!read_png(dir + name, &png)) {
        png.pixels.assign(SCREEN_PIXELS, 0);
        png.palette.assign(256, png_color{0, 0, 0});
    }
    return png;
}

::testing::AssertionResult shows(const ShownFrame &f, int width, int height, const Png &png) {
    const int sx = width / SCREEN_WIDTH, sy = height / SCREEN_HEIGHT;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const byte index = png.pixels[(y / sy) * SCREEN_WIDTH + x / sx];
            const png_color c = png.palette[index];
            if (f.rgb[3 * at] != c.red || f.rgb[3 * at + 1] != c.green || f.rgb[3 * at + 2] != c.blue)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

TEST(GifProgram, EveryImageIsTheRecordedRetraceItStandsFor) {
    struct Case {
        const char *name;
        std::string options;
        long first, last;
        int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
    } cases[] = {
        {"text mode, then the stars fading in", "--frames 200-420", 200, 420},
        {"a title card's fade at 640x600", "--frames 2840-2930 --gif-size 640x600", 2840, 2930, 640, 600},
        // The window's 4:3: each pixel a block of 5 x 6.
        {"a scene over a picture at 1600x1200", "--scene '" + DATA + "/shaded2.def' --frames 290-325 --gif-size 1600x1200",
         290, 325, 1600, 1200},
    };
    for (const Case &c : cases) {
        const std::string dir = make_temp_dir("gif-run");
        const RunResult r = run_kalvora("--headless --data '" + DATA + "' " + c.options + " --record '" + dir +
                                        "/frames' --gif '" + dir + "/clip.gif'");
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const ShownGif shown = show_gif(dir + "/clip.gif");
        ASSERT_TRUE(shown.ok) << c.name << ": " << shown.error;
        EXPECT_TRUE(shown.loops) << c.name;
        EXPECT_EQ(shown.width, c.width) << c.name;
        EXPECT_EQ(shown.height, c.height) << c.name;
        long start = 0;
        const long origin = gif_centiseconds(c.first);
        for (size_t i = 0; i < shown.frames.size(); ++i) {
            long k = c.first;
            while (gif_centiseconds(k) - origin < start)
                ++k;
            ASSERT_EQ(gif_centiseconds(k) - origin, start) << c.name << ", image " << i;
            ASSERT_TRUE(shows(shown.frames[i], shown.width, shown.height, recorded(dir + "/frames", k)))
                << c.name << ", image " << i << " for retrace " << k;
            start += shown.frames[i].delay;
        }
        EXPECT_NEAR(start * 10.0, (c.last + 1 - c.first) * 1000.0 / RETRACE_HZ, 10.0) << c.name;
        fs::remove_all(dir);
    }
}

// A failed run leaves nothing of its own: no file, no half-written name
// beside it, and a file already of that name as it was.
TEST(GifProgram, FailuresLeaveNoFileBehind) {
    const std::string dir = make_temp_dir("gif-failure");
    // played says whether recorded frames must be there afterwards, which tells a failure before
    // the show starts from one in the middle of it. existing puts a file under the GIF's name
    // beforehand, and its content must survive.
    struct Case {
        const char *name;
        std::string shell_prefix, gif, message;
        int status;
        bool played, existing;
    } cases[] = {
        {"a directory that does not exist", "", dir + "/none/clip.gif",
         "kalvora: cannot create the GIF " + dir + "/none/clip.gif: No such file or directory\n", 1, false, false},
        // Writes past the size limit fail with EFBIG: a disk that fills up midway.
        {"a write that fails midway", "trap '' XFSZ; ulimit -f 200; ", dir + "/clip.gif",
         "kalvora: cannot write the GIF " + dir + "/clip.gif: File too large\n", 1, true, false},
        {"a write that fails over a file of that name", "trap '' XFSZ; ulimit -f 200; ", dir + "/old.gif",
         "kalvora: cannot write the GIF " + dir + "/old.gif: File too large\n", 1, true, true},
        {"a range the show never reaches", "", dir + "/late.gif",
         "kalvora: no retrace of the range was shown; the GIF " + dir + "/late.gif was not kept\n", 0, false, true},
    };
    for (const Case &c : cases) {
        const std::string frames = dir + "/frames";
        if (c.existing)
            write_file(c.gif, "a file of the user's");
        // The case that expects status 0 asks for a range far past the end and records nothing;
        // the others record, so that played can be checked.
        const std::string more = c.status == 0 ? " --frames 99999-99999" : " --record '" + frames + "'";
        // exec puts the program in the shell's place, so the status is its own. A signal ignored
        // by the shell stays ignored across exec: going over the ulimit then makes the write fail
        // with an error instead of killing the process.
        const std::string command = c.shell_prefix + "exec '" + KALVORA_BINARY + "' --headless --data '" + DATA +
                                    "' --gif '" + c.gif + "'" + more + " 3 2>'" + dir + "/err' >/dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
        EXPECT_EQ(read_file(dir + "/err"), c.message) << c.name;
        if (c.existing)
            EXPECT_EQ(read_file(c.gif), "a file of the user's") << c.name;
        else
            EXPECT_FALSE(fs::exists(c.gif)) << c.name;
        // A frames folder that exists but is empty counts as not played.
        EXPECT_EQ(fs::exists(frames) && !fs::is_empty(frames), c.played) << c.name;
        fs::remove_all(frames);
        fs::remove(c.gif);
        fs::remove(dir + "/err");
        // With the known files removed, any name still in the folder is a leftover of the run,
        // such as a partly written GIF; the message gives the first one.
        EXPECT_EQ(names_in(dir).size(), 0u) << c.name << ": " << (names_in(dir).empty() ? "" : names_in(dir)[0]);
    }
    fs::remove_all(dir);
}

// A signal ends the run at its next safe point through the exit routines,
// so the GIF is finished: it decodes, with the retraces up to then.
TEST(GifProgram, ASignalLeavesAGifThatDecodes) {
    const std::string dir = make_temp_dir("gif-signal");
    const std::string gif = dir + "/show.gif";
    const pid_t child = spawn_kalvora({"--headless", "--data", DATA, "--gif", gif});
    ASSERT_GT(child, 0);
    // Until a good part of the opening is written, under its new name.
    const auto written = [&] {
        // Looks at every name in the folder, because the GIF grows under a name the test does not
        // know.
        for (const std::string &name : names_in(dir))
            if (fs::file_size(dir + "/" + name) > 100'000)
                return true;
        return false;
    };
    // Waits at most 1200 * 50 ms, one minute, so a run that writes nothing cannot hang the test
    // here.
    for (int i = 0; i < 1200 && !written(); ++i)
        usleep(50'000);
    EXPECT_FALSE(fs::exists(gif)) << "the name appears only when the file is whole";
    kill(child, SIGTERM);
    int status = 0;
    // The file may be read only after the child has ended, since it is completed on the way out.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // The shell's convention for a signal, 128 + 15 = 143 for SIGTERM, but returned by a normal
    // exit, as the check before this one requires.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const ShownGif shown = show_gif(gif);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_GT(shown.frames.size(), 10u);
    // Just show.gif: the name used while writing must be gone.
    EXPECT_EQ(names_in(dir).size(), 1u);
    fs::remove_all(dir);
}

TEST(GifProgram, SizesOutsideTheRuleAreRefused) {
    for (const char *size : {"300x200", "320x240", "1920x1000", "1920x1200", "1600x1400", "0x0", "640"}) {
        const RunResult r = run_kalvora(std::string("--headless --gif clip.gif --gif-size ") + size);
        EXPECT_EQ(r.status, 2) << size;
        EXPECT_NE(r.err.find("W a multiple of 320 and H a multiple of 200, from 320x200 up to 1600x1200"),
                  std::string::npos)
            << size << ": " << r.err;
    }
}

}  // namespace
