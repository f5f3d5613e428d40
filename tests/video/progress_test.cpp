// Progress: the line's text, and the real program drawing it on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

TEST(Progress, ATerminalSeesOneLineRedrawnAndClearedAtTheEnd) {
    const std::string dir = make_temp_dir("progress");
    const std::string video = dir + "/v.mkv";
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(KALVORA_BINARY, "kalvora", "--headless", "--data", KALVORA_DATA_DIR, "--frames", "0-300", "--video",
              video.c_str(), "3", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rvideo: 0% 1/301 frames, "), std::string::npos) << seen;
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
    std::filesystem::remove_all(dir);
}

}  // namespace
