// The one way the program ends: the exit routines run, output is flushed,
// and the process exits, unless a test has installed a hook to observe it.
#pragma once

[[noreturn]] void sys_exit(int status);

// The fatal path: text mode, the message on standard output, exit status 1.
[[noreturn]] void sys_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A hook called with the status instead of ending the process. It must not
// return (tests throw from it); if it does, the process exits after all.
using ExitHook = void (*)(int status);
void sys_set_exit_hook(ExitHook hook);
