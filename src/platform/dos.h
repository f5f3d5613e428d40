// The DOS C library services the show uses.
#pragma once
#include <cstdio>

long dos_time();                             // whole seconds of the show clock, which never steps
double dos_difftime(long later, long earlier);  // seconds between two readings
void dos_delay(unsigned milliseconds);
int dos_kbhit();                             // non-zero when a key is waiting
int dos_getch();                             // the waiting key's code (Escape 27, Enter 13, ...)
void dos_atexit(void (*routine)());          // runs whenever the program ends (see sysexit.h)

// fopen, and where the name as written does not exist, its DOS reading:
// drive letter dropped, backslashes as separators, letter case ignored.
FILE *dos_fopen(const char *name, const char *mode);
