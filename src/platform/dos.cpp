// Placeholder until the module is written: every entry point aborts.
#include "platform/dos.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


long dos_time() { KALVORA_STUB(); }
double dos_difftime(long later, long earlier) { KALVORA_STUB(); }
void dos_delay(unsigned milliseconds) { KALVORA_STUB(); }
int dos_kbhit() { KALVORA_STUB(); }
int dos_getch() { KALVORA_STUB(); }
FILE * dos_fopen(const char *name, const char *mode) { KALVORA_STUB(); }
