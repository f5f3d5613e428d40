// Progress: the line's text, and the real program drawing it on a terminal
// for a video and for a GIF.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "outputs/progress.h"
#include "test_support.h"

namespace {

TEST(Progress, Line) {
    struct Case {
        long done, total;
        double seconds;
        const char *line;
    } cases[] = {
        {0, 10476, 0, "video: 0% 0/10476 frames, 0 fps, 0 s left"},
        {5238, 10476, 2.0, "video: 50% 5238/10476 frames, 2619 fps, 2 s left"},
        {10476, 10476, 4.0, "video: 100% 10476/10476 frames, 2619 fps, 0 s left"},
        {700, -1, 2.0, "video: 700 frames, 350 fps"},  // a loop: no end known
    };
    for (const Case &c : cases)
        EXPECT_EQ(progress_line(c.done, c.total, c.seconds), c.line);
}

TEST(Progress, Summary) {
    struct Case {
        long frames;
        long long bytes;
        const char *what, *line;
    } cases[] = {
        {10476, 812'345'678, "video", "video: wrote v.mkv, 10476 frames (2:29.5), 812.3 MB"},
        {301, 123'456, "gif", "gif: wrote v.mkv, 301 frames (4.3 s), 123.5 kB"},
        {70, -1, "video", "video: wrote v.mkv, 70 frames (1.0 s)"},  // a pipe: no size
    };
    for (const Case &c : cases)
        EXPECT_EQ(progress_summary("v.mkv", c.frames, c.bytes, c.what), c.line);
}

// What the program writes to a terminal, run there with the arguments
// given (a shell's when the first is /bin/sh), and its status.
std::string on_terminal(const std::vector<const char *> &arguments, int *status) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return "forkpty failed";
    if (child == 0) {
        std::vector<const char *> argv = arguments;
        argv.push_back(nullptr);
        execv(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(n));
    waitpid(child, status, 0);
    close(terminal);
    return seen;
}

// The line, redrawn, is cleared at the end for one that says what was written.
TEST(Progress, ATerminalSeesOneLineRedrawnAndClearedAtTheEnd) {
    const std::string dir = make_temp_dir("progress");
    for (const auto &[option, file, line] : {std::tuple{"--video", "/v.mkv", "\rvideo: 0% 1/301 frames, "},
                                             std::tuple{"--gif", "/g.gif", "\rgif: 0% 1/301 frames, "}}) {
        const std::string out = dir + file;
        int status = -1;
        const std::string seen = on_terminal({KALVORA_BINARY, "--headless", "--data", KALVORA_DATA_DIR, "--frames",
                                              "0-300", option, out.c_str(), "3"},
                                             &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
        EXPECT_NE(seen.find(line), std::string::npos) << seen;
        EXPECT_GT(std::filesystem::file_size(out), 0u) << option;
        // The terminal ends a line with \r\n.
        const std::string last = "\r\033[K" + progress_summary(out, 301, std::filesystem::file_size(out),
                                                                 option + 2) + "\r\n";
        ASSERT_GE(seen.size(), last.size()) << seen;
        EXPECT_EQ(seen.substr(seen.size() - last.size()), last) << seen;
        EXPECT_EQ(seen.find('\n'), seen.size() - 1) << seen;
    }
    std::filesystem::remove_all(dir);
}

// A scene from a pipe can be read once: the show reads it, and the line,
// with no count of the frames to come, says how many and how fast.
TEST(Progress, ASceneFromAPipeIsReadOnceAndTheLineHasNoCount) {
    const std::string dir = make_temp_dir("progress-pipe");
    write_file(dir + "/s.def", read_file(std::string(KALVORA_DATA_DIR) + "/solid.def"));
    const std::string command = "cat '" + dir + "/s.def' | exec '" + KALVORA_BINARY + "' --headless --data '" +
                                KALVORA_DATA_DIR + "' --scene /dev/stdin --hold 1 --video '" + dir + "/v.mkv'";
    int status = -1;
    const std::string seen = on_terminal({"/bin/sh", "-c", command.c_str()}, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(seen.find("\rvideo: 1 frames, "), std::string::npos) << seen;
    EXPECT_EQ(seen.find('%'), std::string::npos) << seen;
    EXPECT_GT(std::filesystem::file_size(dir + "/v.mkv"), 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
