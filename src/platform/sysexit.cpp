// Program end: the exit routines, then the process exit or the test hook.
#include "platform/sysexit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/dos.h"

namespace {

constexpr int MAX_EXIT_ROUTINES = 8;
void (*exit_routines[MAX_EXIT_ROUTINES])();
int num_exit_routines = 0;
ExitHook exit_hook = nullptr;
FatalHook fatal_hook = nullptr;
void (*restore)() = nullptr;
volatile std::sig_atomic_t caught_signal = 0;
int ending_status = -1;

extern "C" void note_signal(int number) {
    if (caught_signal) {
        // Asked twice: the user wants out now.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    caught_signal = number;
}

}  // namespace

void dos_atexit(void (*routine)()) {
    if (num_exit_routines < MAX_EXIT_ROUTINES)
        exit_routines[num_exit_routines++] = routine;
}

void sys_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void sys_set_fatal_hook(FatalHook hook) { fatal_hook = hook; }

void sys_set_restore(void (*routine)()) { restore = routine; }

int sys_exit_status() { return ending_status; }

void sys_exit(int status) {
    ending_status = status;
    // Like atexit: last registered runs first, and each runs once.
    while (num_exit_routines > 0)
        exit_routines[--num_exit_routines]();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "kalvora: cannot write the standard output: %s\n", std::strerror(error));
        std::clearerr(stdout);
        if (status == 0)
            status = 1;
    }
    std::fflush(stderr);
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void sys_fatal(const char *format, ...) {
    if (fatal_hook) {
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        std::vsnprintf(message.data(), message.size() + 1, format, again);
        va_end(again);
        fatal_hook(message.c_str());
    }
    if (restore)
        restore();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    sys_exit(1);
}

void sys_catch_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Sleeps and polls return early all the same; other calls go on, so
    // that a write in progress is not cut short.
    action.sa_flags = SA_RESTART;
    // A reader that leaves (`| head`) is a write that fails, reported as
    // any other, not a death without a word.
    std::signal(SIGPIPE, SIG_IGN);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored from the start was meant to be (nohup's hang-up).
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

void sys_check_signals() {
    static bool ending = false;  // the exit routines may come back here
    if (const int number = caught_signal; number && !ending) {
        ending = true;
        sys_exit(128 + number);
    }
}

int sys_caught_signal() { return caught_signal; }

void sys_guard_std_files() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}
