#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sysexit.h"

namespace {

[[noreturn]] void throw_exit(int status) { throw ProgramExit{status}; }

}  // namespace

ExitCatcher::ExitCatcher() { sys_set_exit_hook(throw_exit); }
ExitCatcher::~ExitCatcher() { sys_set_exit_hook(nullptr); }

void start_headless(const PlatformConfig &config) {
    PlatformConfig headless = config;
    headless.headless = true;
    if (!platform_start(headless))
        throw std::runtime_error("headless platform did not start");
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
    return buffer.data();
}

RunResult run_kalvora(const std::string &arguments, const std::string &directory) {
    std::string dir = make_temp_dir("run");
    std::string out_path = dir + "/out", err_path = dir + "/err";
    std::string command;
    if (!directory.empty())
        command = "cd '" + directory + "' && ";
    command += std::string("'") + KALVORA_BINARY + "' " + arguments + " </dev/null >'" + out_path +
               "' 2>'" + err_path + "'";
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
                  const std::string &stderr_path) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (!stderr_path.empty() && !std::freopen(stderr_path.c_str(), "w", stderr))
        _exit(127);
    setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" KALVORA_SOURCE_DIR "/tests/lsan.supp", 1);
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
