// Signals in a headless recording run: the program ends at its next safe
// point through the normal exit path, with 128 + the signal's number, and
// every frame written is whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "platform/sysexit.h"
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

// Ignored when the program starts (nohup's hang-up, a shell's interrupt for
// a job in the background), a signal stays ignored: the run goes on, and
// another signal still ends it.
TEST_P(SignalTest, IgnoredAtTheStartStaysIgnored) {
    const std::string dir = make_temp_dir("signal-ignored");
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(GetParam().number, &ignore, &before);
    const pid_t child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, "--record", dir});
    sigaction(GetParam().number, &before, nullptr);
    ASSERT_GT(child, 0);
    for (int i = 0; i < 600 && files_in(dir) < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, GetParam().number);
    const long after_signal = files_in(dir);
    for (int i = 0; i < 600 && files_in(dir) < after_signal + 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "ended by an ignored signal";
    EXPECT_GE(files_in(dir), after_signal + 20) << "stopped recording";
    const int other = GetParam().number == SIGTERM ? SIGINT : SIGTERM;
    kill(child, other);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + other);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Values(Signal{"Interrupt", SIGINT}, Signal{"Terminate", SIGTERM},
                                         Signal{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<Signal> &info) { return info.param.name; });

#ifdef SYS_poll
constexpr long POLL_CALL = SYS_poll;
#else
constexpr long POLL_CALL = SYS_ppoll;
#endif

// A scene from a named pipe: its open waits for a writer, or its read for
// the writer's first byte. The first signal still ends the program.
TEST(Signal, EndsARunThatWaitsOnANamedPipe) {
    for (const bool writer_opened : {false, true}) {
        SCOPED_TRACE(writer_opened ? "a writer that sends nothing" : "no writer");
        const std::string dir = make_temp_dir("signal-pipe");
        const std::string pipe = dir + "/scene.def";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int writer = writer_opened ? open(pipe.c_str(), O_RDWR) : -1;  // held open, never written
        ASSERT_EQ(writer >= 0, writer_opened);
        const pid_t child = spawn_kalvora({"--headless", "--data", KALVORA_DATA_DIR, "--scene", pipe});
        ASSERT_GT(child, 0);
        // The signal is sent where the program waits: polling the pipe for
        // its writer, or for the writer's first byte.
        ASSERT_TRUE(wait_signal_caught(child, SIGTERM, 60)) << "no handler installed";
        const bool waits = wait_blocked_in(child, POLL_CALL, 60);
        kill(child, SIGTERM);
        const int status = wait_status(child, 30);
        if (writer >= 0)
            close(writer);
        fs::remove_all(dir);
        EXPECT_TRUE(waits) << "never seen waiting on the pipe";
        ASSERT_NE(status, -1) << "still waiting 30 s after the signal";
        EXPECT_EQ(status, 128 + SIGTERM);
    }
}

// Where no safe point comes, a second signal ends the process at once, by
// the signal itself; the first only waits for the safe point.
TEST(Signal, ASecondSignalEndsAtOnce) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sys_catch_signals();
        raise(SIGTERM);
        raise(SIGTERM);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
