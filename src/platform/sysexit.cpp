// Program end: the exit routines, then the process exit or the test hook.
#include "platform/sysexit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/kit.h"

namespace {

constexpr int MAX_EXIT_ROUTINES = 8;
void (*exit_routines[MAX_EXIT_ROUTINES])();
int num_exit_routines = 0;
ExitHook exit_hook = nullptr;
FatalHook fatal_hook = nullptr;

}  // namespace

void dos_atexit(void (*routine)()) {
    if (num_exit_routines < MAX_EXIT_ROUTINES)
        exit_routines[num_exit_routines++] = routine;
}

void sys_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void sys_set_fatal_hook(FatalHook hook) { fatal_hook = hook; }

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
    x_text_mode();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    sys_exit(1);
}
