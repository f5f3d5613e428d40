// Signals in a headless recording run: the program ends at its next safe
// point through the normal exit path, with 128 + the signal's number, and
// every frame written is whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A PNG ends with its IEND chunk: empty, and its CRC.
bool ends_whole(const std::string &path) {
    static const std::string IEND("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    const std::string bytes = read_file(path);
    return bytes.size() > IEND.size() && bytes.compare(bytes.size() - IEND.size(), IEND.size(), IEND) == 0;
}

long files_in(const std::string &dir) {
    long n = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir))
        ++n;
    return n;
}

struct Signal {
    const char *name;
    int number;
};

void PrintTo(const Signal &value, std::ostream *out) { *out << value.name; }

class SignalTest : public testing::TestWithParam<Signal> {};

TEST_P(SignalTest, EndsWithItsStatusAndWholeFrames) {
    const std::string dir = make_temp_dir("signal");
    // The whole show: far longer than the test waits.
    const pid_t child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, "--record", dir});
    ASSERT_GT(child, 0);
    for (int i = 0; i < 600 && files_in(dir) < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, GetParam().number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().number);
    EXPECT_GE(files_in(dir), 50);
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_TRUE(ends_whole(entry.path().string())) << entry.path();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Values(Signal{"Interrupt", SIGINT}, Signal{"Terminate", SIGTERM},
                                         Signal{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<Signal> &info) { return info.param.name; });

// A scene read from a pipe whose writer sends nothing: the read waits, and a
// signal still ends the program.
TEST(Signal, EndsAReadThatWaitsOnAPipe) {
    const std::string dir = make_temp_dir("signal-pipe");
    const std::string pipe = dir + "/scene.def";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int writer = open(pipe.c_str(), O_RDWR);   // held open, never written
    ASSERT_GE(writer, 0);
    const pid_t child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, "--scene", pipe});
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(writer);
    fs::remove_all(dir);
    ASSERT_EQ(ended, child) << "still reading 5 s after the signal";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
