#include "test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/sysexit.h"

namespace {

[[noreturn]] void throw_exit(int status) { throw ProgramExit{status}; }

std::vector<std::string> &temp_dirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

// Each run of the test program has a temporary directory of its own, which
// the programs it starts share through TMPDIR; their settings file would be
// in it (XDG_CONFIG_HOME), where there is none unless a test writes one, so
// that no run reads the settings of the user running the tests. Whatever a test leaves in the
// directories make_temp_dir made goes when the run ends (at the end of each
// test would be too early for the directories a fixture shares between its
// tests); anything else left there fails the run.
struct OwnTempDir : testing::Environment {
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvora-tests-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        saved = base ? base : "";
        had = base != nullptr;
        dir = pattern;
        setenv("TMPDIR", dir.c_str(), 1);
        const char *config = std::getenv("XDG_CONFIG_HOME");
        saved_config = config ? config : "";
        had_config = config != nullptr;
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    }
    void TearDown() override {
        for (const std::string &made : temp_dirs()) {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        }
        temp_dirs().clear();
        std::string left;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
            left.push_back(' ');
            left += entry.path().filename().string();
        }
        EXPECT_EQ(left, "") << "left in the temporary directory " << dir;
        std::filesystem::remove_all(dir, error);
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
        if (had_config)
            setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string dir, saved, saved_config;
    bool had = false, had_config = false;
};

[[maybe_unused]] testing::Environment *const own_temp_dir =
    testing::AddGlobalTestEnvironment(std::make_unique<OwnTempDir>().release());

// A window the tests open, and the programs they start, take SDL's dummy
// card, which takes the music at a card's pace and sounds nowhere: the same
// on a desk with speakers as on a machine with no sound at all. A test that
// wants another card names it.
struct DummyCard : testing::Environment {
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
};
[[maybe_unused]] testing::Environment *const dummy_card =
    testing::AddGlobalTestEnvironment(std::make_unique<DummyCard>().release());

// Every test program carries this test: the parameter sets of its
// parametrised tests have names and print as values, so the names CTest
// runs them by stay the same from one run to the next and a failure says
// which case failed. Without a printer GoogleTest prints the raw bytes.
TEST(TestParameters, HaveNamesAndPrintAsValues) {
    const testing::UnitTest &all = *testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo &test = *suite.GetTestInfo(j);
            if (!test.value_param())
                continue;
            const std::string name = test.name(), value = test.value_param();
            EXPECT_EQ(value.find("-byte object <"), std::string::npos) << suite.name() << "." << name << ": " << value;
            const std::string last = name.substr(name.rfind('/') + 1);
            EXPECT_NE(last.find_first_not_of("0123456789"), std::string::npos)
                << suite.name() << "." << name << ": numbered, not named";
        }
    }
}

}  // namespace

ExitCatcher::ExitCatcher() { sys_set_exit_hook(throw_exit); }
ExitCatcher::~ExitCatcher() { sys_set_exit_hook(nullptr); }

void start_headless(const PlatformConfig &config) {
    PlatformConfig headless = config;
    headless.headless = true;
    if (!platform_start(headless))
        throw std::runtime_error("headless platform did not start");
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string make_temp_dir(const std::string &tag) {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvora-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    static std::mutex lock;  // tests may run the program from several threads
    const std::lock_guard<std::mutex> hold(lock);
    temp_dirs().push_back(buffer.data());
    return buffer.data();
}

namespace {

// What the window's system libraries keep for the life of the process is
// no leak of the program's: a run that opens the window would end failed.
constexpr const char *WINDOW_LSAN_OPTIONS = "print_suppressions=0:suppressions=" KALVORA_SOURCE_DIR "/tests/lsan.supp";

}  // namespace

RunResult run_kalvora(const std::string &arguments, const std::string &directory, const std::string &environment) {
    std::string dir = make_temp_dir("run");
    std::string out_path = dir + "/out", err_path = dir + "/err";
    std::string command;
    if (!directory.empty())
        command = "cd '" + directory + "' && ";
    command += std::string("LSAN_OPTIONS='") + WINDOW_LSAN_OPTIONS + "' " + environment + " '" + KALVORA_BINARY +
               "' " + arguments + " </dev/null >'" + out_path + "' 2>'" + err_path + "'";
    int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    rmdir(dir.c_str());
    return result;
}

int wait_status(int child, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool comes_within(double seconds, const std::function<bool()> &state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!state()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string command_output(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

int spawn_kalvora(const std::vector<std::string> &arguments, const std::string &directory,
                  const std::string &stderr_path, const std::string &stdout_path) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (!stderr_path.empty() && !std::freopen(stderr_path.c_str(), "w", stderr))
        _exit(127);
    if (!stdout_path.empty() && !std::freopen(stdout_path.c_str(), "w", stdout))
        _exit(127);
    setenv("LSAN_OPTIONS", WINDOW_LSAN_OPTIONS, 1);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        _exit(127);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(KALVORA_BINARY));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(KALVORA_BINARY, argv.data());
    _exit(127);
}

bool display_given() {
    const char *display = std::getenv("DISPLAY");
    return display && *display;
}

bool wait_until(const std::function<bool()> &condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

long sums_reached(const std::string &path) {
    const std::string sums = read_file(path);
    // Only a whole line: the last may still be being written.
    const std::size_t end = sums.rfind('\n');
    if (end == std::string::npos)
        return -1;
    const std::size_t start = sums.rfind('\n', end - 1);
    return std::atol(sums.c_str() + (start == std::string::npos ? 0 : start + 1));
}

namespace {

// A line of /proc/PID/status, after its "Name:"; empty when the process or
// the line is gone.
std::string status_field(int pid, const std::string &name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return line.substr(name.size() + 1);
    return {};
}

}  // namespace

bool wait_signal_caught(int pid, int number, double seconds) {
    bool gone = false;
    const bool caught = wait_until([&] {
        const std::string mask = status_field(pid, "SigCgt");
        gone = mask.empty();
        return gone || ((std::stoull(mask, nullptr, 16) >> (number - 1)) & 1);
    }, seconds);
    return caught && !gone;
}

bool wait_blocked_in(int pid, long syscall_number, double seconds) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    bool gone = false;
    const bool blocked = wait_until([&] {
        std::ifstream in(path);
        std::string first;  // the call's number, or "running"
        gone = !in || !(in >> first);  // ended, or not ours to look at
        return gone || (first != "running" && std::stol(first) == syscall_number);
    }, seconds);
    return blocked && !gone;
}
