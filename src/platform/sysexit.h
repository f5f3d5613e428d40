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

// A hook handed the fatal message, as it would be printed, instead of the
// fatal path: for readers of scene files that go on after one (--check of
// several files, a watched scene). It must not return (it throws).
using FatalHook = void (*)(const char *message);
void sys_set_fatal_hook(FatalHook hook);
