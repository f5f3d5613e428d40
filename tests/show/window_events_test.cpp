// The program in a window (Xvfb) when the world around it changes: the
// calendar clock steps during a hold, the window is destroyed by another
// client while a slow file is read or while frames are drawn, the display
// connection is cut.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string NEAR_SCENE = KALVORA_SOURCE_DIR "/tests/show/fixtures/near.def";

// The child's own window: tests of other programs may have theirs open.
std::string search(pid_t child) {
    return "xdotool search --onlyvisible --pid " + std::to_string(child) + " --name '^KALVORA$'";
}

bool window_up(pid_t child) { return !command_output(search(child) + " 2>/dev/null").empty(); }

bool wait_for_window(pid_t child) {
    return wait_until([&] { return window_up(child); });
}

// The pipe opened for writing once a reader has it open; -1 if none came
// within the seconds given.
int open_writer(const std::string &fifo, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails while nobody reads
        if (fd >= 0 || Clock::now() > deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool write_all(int fd, const std::string &text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

class WindowEvents : public testing::Test {
protected:
    void SetUp() override {
        if (!display_given())
            GTEST_SKIP() << "no display";
        dir = make_temp_dir("window-events");
    }
    void TearDown() override {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::string dir;
};

struct Step {
    const char *name;
    const char *seconds;
};

void PrintTo(const Step &value, std::ostream *out) { *out << value.name; }

class ClockStep : public WindowEvents, public testing::WithParamInterface<Step> {};

// The scene file is a pipe, read once, by the play (a pipe is not checked
// first): the test learns when the scene begins (the program opens it to
// play it) and writes it then. With the calendar clock
// stepping by an hour every half second, the hold of 4 s and the flights
// still take more than 3.5 s from there, and the run ends.
TEST_P(ClockStep, HoldLastsItsSeconds) {
    const std::string fifo = dir + "/scene.def";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("LD_PRELOAD", CLOCK_STEP_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    setenv("KALVORA_CLOCK_STEP", GetParam().seconds, 1);
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", fifo, "--hold", "4"});
    for (const char *name : {"LD_PRELOAD", "ASAN_OPTIONS", "KALVORA_CLOCK_STEP"})
        unsetenv(name);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for_window(child));
    const int fd = open_writer(fifo, 60);
    const auto scene_start = Clock::now();
    ASSERT_GE(fd, 0) << "the program never opened the scene to play it";
    EXPECT_TRUE(write_all(fd, read_file(NEAR_SCENE)));
    close(fd);
    EXPECT_EQ(wait_status(child, 300), 0);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - scene_start).count(), 3.5);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStep,
                         testing::Values(Step{"BackAnHour", "-3600"}, Step{"ForwardAnHour", "3600"}),
                         [](const testing::TestParamInfo<Step> &info) { return info.param.name; });

// The scene to play comes through a pipe that stays open after the scene's
// text: the program waits inside the reader for more when the window goes.
TEST_F(WindowEvents, WindowDestroyedDuringASlowReadEndsTheProgramAtOnce) {
    const std::string fifo = dir + "/slow.def", err = dir + "/err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = spawn_kalvora({"--data", KALVORA_DATA_DIR, "--scene", fifo}, "", err);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for_window(child));
    const int fd = open_writer(fifo, 60);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_all(fd, read_file(NEAR_SCENE) + "# and more to come\n"));
    // Once the program has taken all there is, it waits for more.
    int unread = 0;
    EXPECT_TRUE(wait_until([&] { return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0; }));
    ASSERT_EQ(std::system((search(child) + " windowclose").c_str()), 0);
    EXPECT_EQ(wait_status(child, 300), 0) << "-1: it went on waiting";
    EXPECT_EQ(read_file(err), "");
    close(fd);
}

// While frames are drawn: a destroyed window is a close; a connection cut
// by the server (as when it goes away) is one line of ours and status 1.
TEST_F(WindowEvents, WindowGoneWhileDrawing) {
    const struct {
        const char *command;
        int status;
        const char *err;
    } cases[] = {
        {"windowclose", 0, ""},
        {"windowkill", 1, "kalvora: the connection to the display was lost\n"},
    };
    for (const auto &c : cases) {
        const std::string err = dir + "/err", sums = dir + "/sums";
        const pid_t child = spawn_kalvora(
            {"--data", KALVORA_DATA_DIR, "--scene", NEAR_SCENE, "--hold", "600", "--sums"}, "", err, sums);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(wait_for_window(child)) << read_file(err);
        // Drawing: the window's sums have ten frames of the scene, a line each.
        ASSERT_TRUE(wait_until([&] { return read_file(sums).size() >= 10 * std::size("000000 00000000"); }, 300));
        ASSERT_EQ(std::system((search(child) + " " + c.command).c_str()), 0);
        EXPECT_EQ(wait_status(child, 300), c.status) << c.command;
        EXPECT_EQ(read_file(err), c.err) << c.command;
    }
}

}  // namespace
