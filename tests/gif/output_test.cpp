// Where --gif and --video write when the name is not a plain file of
// ours: a symbolic link (the file it names is written, the link stays), a
// link to the standard output, a pipe. The real program, in a folder of
// the test's own; nothing of the run's may stay beside what it wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gif_decode.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Output {
    const char *option, *extension;
    std::string magic;  // how the file begins
};

std::vector<Output> outputs() {
    std::vector<Output> all{{"--gif", ".gif", "GIF89a"}};
#if KALVORA_TEST_VIDEO
    all.push_back({"--video", ".mkv", "\x1A\x45\xDF\xA3"});
#endif
    return all;
}

struct LinkCase {
    const char *name;
    const char *setup;    // shell lines in the run's folder; X stands for the extension
    const char *written;  // the file that must hold the output
    const char *links;    // links that must stay links, each naming what it named
};

// Each X in text replaced by the extension.
std::string with(std::string text, const std::string &extension) {
    for (size_t at; (at = text.find('X')) != std::string::npos;)
        text.replace(at, 1, extension);
    return text;
}

TEST(Outputs, ALinkIsWrittenThroughAndStays) {
    const LinkCase cases[] = {
        {"a link to a file in another folder", "echo old >other/realX; ln -s ../other/realX other/linkX; ln -s other/linkX outX",
         "other/realX", "outX other/linkX"},
        {"a link to a name not there yet", "ln -s other/newX outX", "other/newX", "outX"},
        {"a link to the standard output, into a file", "ln -s /dev/stdout outX; exec >other/stdoutX", "other/stdoutX",
         "outX"},
        {"a link to a pipe", "mkfifo other/pipe; cat other/pipe >other/readX & ln -s other/pipe outX", "other/readX",
         "outX"},
    };
    for (const Output &output : outputs()) {
        for (const LinkCase &c : cases) {
            SCOPED_TRACE(std::string(output.option) + ", " + c.name);
            const std::string dir = make_temp_dir("output-link");
            fs::create_directory(dir + "/other");
            const std::string out = with("outX", output.extension);
            const std::string command = "cd '" + dir + "' && " + with(c.setup, output.extension) + "; '" +
                                        KALVORA_BINARY + "' --headless --data '" KALVORA_DATA_DIR "' --frames 0-30 " +
                                        output.option + " " + out + " 3 2>err; status=$?; wait; exit $status";
            const int raw = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
            EXPECT_EQ(read_file(dir + "/err"), "");
            fs::remove(dir + "/err");
            const std::string written = dir + "/" + with(c.written, output.extension);
            EXPECT_EQ(read_file(written).substr(0, output.magic.size()), output.magic) << "nothing in " << written;
            if (std::string(output.option) == "--gif") {
                const ShownGif shown = show_gif(written);
                EXPECT_TRUE(shown.ok) << shown.error;
            }
            std::string link;
            for (std::istringstream names(with(c.links, output.extension)); names >> link;)
                EXPECT_TRUE(fs::is_symlink(dir + "/" + link)) << link << " was replaced";
            for (const char *folder : {"", "/other"})
                for (const std::string &name : names_in(dir + folder))
                    EXPECT_NE(name[0], '.') << "left behind: " << folder << "/" << name;
            fs::remove_all(dir);
        }
    }
}

// A pipe nobody reads: the program waits to open it, and one signal, come
// whenever it may once the program hears signals, ends the run.
TEST(Outputs, OneSignalEndsAWaitForAPipesReader) {
    const struct {
        const char *name;
        int number;
    } signals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Output &output : outputs()) {
        for (const auto &signal : signals) {
            SCOPED_TRACE(std::string(output.option) + ", " + signal.name);
            const std::string dir = make_temp_dir("output-pipe"), pipe = dir + "/pipe" + output.extension;
            ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            const pid_t child =
                spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, output.option, pipe}, "", dir + "/err");
            ASSERT_GT(child, 0);
            EXPECT_TRUE(wait_signal_caught(child, signal.number, 120)) << "no handler installed";
            kill(child, signal.number);
            EXPECT_EQ(wait_status(child, 30), 128 + signal.number) << "one signal did not end it";
            EXPECT_EQ(read_file(dir + "/err"), "");
            fs::remove(dir + "/err");
            EXPECT_TRUE(fs::is_fifo(pipe));
            EXPECT_EQ(names_in(dir).size(), 1u);
            fs::remove_all(dir);
        }
    }
}

// A reader that leaves before the end: the write that fails is the run's
// one reason, and its status 1, not a death by SIGPIPE without a word.
TEST(Outputs, AReaderThatLeavesIsAFailedWrite) {
    struct Case {
        const char *name;
        std::string setup, options, after, message;
    };
    std::vector<Case> cases = {
        {"frame sums read by head -1", "", "--sums", "| head -1 >/dev/null",
         "kalvora: cannot write the standard output: Broken pipe\n"},
        {"a GIF to the standard output read by head -c 1000", "", "--gif /dev/stdout", "| head -c 1000 >/dev/null",
         "kalvora: cannot write the GIF /dev/stdout: Broken pipe\n"},
        {"a GIF to a named pipe read by head -c 1000", "mkfifo out.gif; head -c 1000 out.gif >/dev/null &",
         "--gif out.gif", "", "kalvora: cannot write the GIF out.gif: Broken pipe\n"},
    };
#if KALVORA_TEST_VIDEO
    cases.push_back({"a video to the standard output read by head -c 1000", "ln -s /dev/stdout out.mkv;",
                     "--video out.mkv", "| head -c 1000 >/dev/null",
                     "kalvora: cannot write the video out.mkv: Broken pipe\n"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir("output-reader");
        const std::string command = "cd '" + dir + "' && " + c.setup + " '" + KALVORA_BINARY +
                                    "' --headless --data '" KALVORA_DATA_DIR "' " + c.options + " 2>err " + c.after +
                                    "; status=${PIPESTATUS[0]}; wait; exit $status";
        write_file(dir + "/run", command);  // bash's PIPESTATUS, out of the reach of sh's quoting
        const int raw = std::system(("bash '" + dir + "/run'").c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_EQ(read_file(dir + "/err"), c.message);
        fs::remove_all(dir);
    }
}

}  // namespace
