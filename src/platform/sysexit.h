// The one way the program ends: the exit routines run, output is flushed,
// and the process exits, unless a test has installed a hook to observe it.
#pragma once

// Standard output that could not be written turns a status 0 into 1, with
// a message on standard error.
[[noreturn]] void sys_exit(int status);
// The status sys_exit was called with, while the exit routines run; -1
// before.
int sys_exit_status();
// A status that says the run failed: 1 to 128. 0 is success, and above 128
// a signal, which the user sent: what was made up to then is kept.
inline bool sys_exit_is_error(int status) { return status > 0 && status <= 128; }

// The fatal path: the screen restored, the message on standard output,
// exit status 1.
[[noreturn]] void sys_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
// What gives the screen back for the fatal message (text mode), set by
// whoever took it: the exit path stays below everything that draws.
void sys_set_restore(void (*routine)());

// A hook called with the status instead of ending the process. It must not
// return (tests throw from it); if it does, the process exits after all.
using ExitHook = void (*)(int status);
void sys_set_exit_hook(ExitHook hook);

// SIGINT, SIGTERM and SIGHUP only set a flag; the program ends at its next
// safe point (a wait, an event pump, long work) through sys_exit with the
// status 128 + the signal's number, so that every output is finished. A
// second signal before then ends the process at once. A signal ignored when
// the program started (nohup's SIGHUP) stays ignored. SIGPIPE is ignored:
// a write to a pipe nobody reads fails with EPIPE, and says so.
void sys_catch_signals();
void sys_check_signals();   // the safe point: ends the program if a signal came
int sys_caught_signal();    // the signal that came, 0 if none: for an exit routine that waits

// Descriptors 0 to 2 that are closed get /dev/null, so that no file opened
// later takes their place; standard output's cannot be written, so that
// output to it is still seen to fail.
void sys_guard_std_files();

// A hook handed the fatal message, as it would be printed, instead of the
// fatal path: for readers of scene files that go on after one (--check of
// several files, a watched scene). It must not return (it throws).
using FatalHook = void (*)(const char *message);
void sys_set_fatal_hook(FatalHook hook);
