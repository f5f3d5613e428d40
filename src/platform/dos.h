// The DOS C library services the show uses.
#pragma once
#include <cstdio>
#include <memory>

constexpr int ESCAPE = 27;                   // the Escape key's code

long dos_time();                             // whole seconds of the show clock, which never steps
double dos_difftime(long later, long earlier);  // seconds between two readings
void dos_delay(unsigned milliseconds);
int dos_kbhit();                             // non-zero when a key is waiting
int dos_getch();                             // the waiting key's code (ESCAPE, Enter 13, ...)
void dos_atexit(void (*routine)());          // runs whenever the program ends (see sysexit.h)

// fopen, and where the name as written does not exist, its DOS reading:
// drive letter dropped, backslashes as separators, letter case ignored.
FILE *dos_fopen(const char *name, const char *mode);

// An open file that closes itself, however the reading ends.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
