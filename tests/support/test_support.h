// Shared helpers of the tests: observing program ends, a fresh headless
// machine, running the real program.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown by the exit hook that ExitCatcher installs.
struct ProgramExit {
    int status;
};

// While alive, sys_exit throws ProgramExit instead of ending the process.
struct ExitCatcher {
    ExitCatcher();
    ~ExitCatcher();
};

// Runs code and returns the exit status it ended with; -1 if it returned.
template <typename F>
int exit_status_of(F &&code) {
    ExitCatcher catcher;
    try {
        code();
    } catch (const ProgramExit &e) {
        return e.status;
    }
    return -1;
}

// Starts a fresh headless machine (clock 0, text mode, default DAC).
void start_headless(const PlatformConfig &config = PlatformConfig{});

// Wherever a test starts the real program, it reads no settings file unless
// the test gives one (--config, or XDG_CONFIG_HOME in the environment): the
// test program's own XDG_CONFIG_HOME names a directory that is not there.

// Output and status of the real program, run with the shell's word splitting
// from the directory given (empty: the current one), with the environment's
// NAME=VALUE words, if any, added to its own. Safe to call from several
// threads at once.
struct RunResult {
    int status;
    std::string out;   // standard output
    std::string err;   // standard error
};
RunResult run_kalvora(const std::string &arguments, const std::string &directory = "",
                      const std::string &environment = "");

// Starts the real program without waiting for it, in the directory given
// (empty: the current one), with the leak suppressions of the window's
// system libraries. The caller waits for or kills the process. Standard
// error and standard output go to the files named, if any.
int spawn_kalvora(const std::vector<std::string> &arguments, const std::string &directory = "",
                  const std::string &stderr_path = "", const std::string &stdout_path = "");

// Whether there is an X display to open: DISPLAY set and not empty.
bool display_given();

// Polls until the condition holds; false if it never did within the seconds
// given (a hang, not a slow machine).
bool wait_until(const std::function<bool()> &condition, double seconds = 120);

// The last retrace of a window's --sums written to the file so far; -1
// before its first line. A window prints them as it passes its retraces,
// which tells a test how far the show has come.
long sums_reached(const std::string &path);

// The status a child process ends with (its exit status, or 1000 + the
// signal that ended it); -1, the child killed, when it takes longer than the
// seconds given (a hang, not a slow machine).
int wait_status(int child, double seconds);

// Whether the state comes within the seconds given (a hang bound, not a
// speed), looked at every 10 ms.
bool comes_within(double seconds, const std::function<bool()> &state);

// A new empty directory below the system's temporary directory ($TMPDIR or
// /tmp), removed with what is in it when the test program ends.
std::string make_temp_dir(const std::string &tag);

// The names of the files in a directory, sorted.
std::vector<std::string> names_in(const std::string &dir);

// The whole contents of a file; empty if it cannot be read.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &contents);

// What a shell command prints on standard output.
std::string command_output(const std::string &command);

// Waits until the process has a handler for the signal (its SigCgt in /proc):
// a signal sent before then meets the default action, not the program.
// false when the process ended first or the seconds passed.
bool wait_signal_caught(int pid, int number, double seconds);

// Waits until the process sleeps in the system call of that number (its
// /proc/PID/syscall); false when it ended first, cannot be looked at, or the
// seconds passed.
bool wait_blocked_in(int pid, long syscall_number, double seconds);
