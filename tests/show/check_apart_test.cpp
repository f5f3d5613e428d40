// The check apart, when its child never ends (a reading that waits for
// ever): the parent still answers Escape and the first signal, and its
// child goes with it, however the parent ends (killed too).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "show/watch_files.h"
#include "test_support.h"

namespace {

struct ParentEnd {
    const char *name;
    int status;   // as wait_status gives it
};

void PrintTo(const ParentEnd &value, std::ostream *out) { *out << value.name; }

const ParentEnd ENDS[] = {
    {"Escape", 0},
    {"Terminate", 128 + SIGTERM},
    {"Kill", 1000 + SIGKILL},
};

class CheckApartEnds : public testing::TestWithParam<ParentEnd> {};

bool gone(pid_t pid) {
    if (kill(pid, 0) != 0)
        return true;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close, 4, ") Z ") == 0;   // a zombie: ended
}

TEST_P(CheckApartEnds, AChildThatNeverEndsGoesWithItsParent) {
    const std::string dir = make_temp_dir("apart");
    const std::string pid_file = dir + "/child";
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        sys_set_exit_hook([](int status) { _exit(status); });
        sys_catch_signals();
        start_headless();
        if (GetParam().status == 0)
            platform_push_key(ESCAPE);
        std::string reports;
        std::vector<std::string> read;
        CheckApart(
            [&] {
                write_file(pid_file + ".tmp", std::to_string(getpid()));
                std::filesystem::rename(pid_file + ".tmp", pid_file);
                for (;;)
                    pause();
                return 0;
            },
            &reports, &read);
        _exit(99);   // the check ended: it cannot
    }
    // Escape was waiting from the start: the child may be gone before it wrote.
    const bool written = comes_within(60, [&] { return !read_file(pid_file).empty(); });
    if (GetParam().status != 0) {
        ASSERT_TRUE(written);
        kill(parent, GetParam().status == 1000 + SIGKILL ? SIGKILL : SIGTERM);
    }
    EXPECT_EQ(wait_status(parent, 60), GetParam().status);
    if (written) {
        const pid_t child = std::stoi(read_file(pid_file));
        EXPECT_TRUE(comes_within(60, [&] { return gone(child); })) << "the child outlived its parent";
        if (!gone(child))
            kill(child, SIGKILL);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Ends, CheckApartEnds, testing::ValuesIn(ENDS),
                         [](const testing::TestParamInfo<ParentEnd> &info) { return info.param.name; });

}  // namespace
