// Program end: the exit routines, then the process exit or the test hook.
#include "platform/sysexit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/kit.h"

namespace {

constexpr int MAX_EXIT_ROUTINES = 8;
void (*exit_routines[MAX_EXIT_ROUTINES])();
int num_exit_routines = 0;
ExitHook exit_hook = nullptr;

}  // namespace

void dos_atexit(void (*routine)()) {
    if (num_exit_routines < MAX_EXIT_ROUTINES)
        exit_routines[num_exit_routines++] = routine;
}

void sys_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void sys_exit(int status) {
    // Like atexit: last registered runs first, and each runs once.
    while (num_exit_routines > 0)
        exit_routines[--num_exit_routines]();
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void sys_fatal(const char *format, ...) {
    x_text_mode();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    sys_exit(1);
}
