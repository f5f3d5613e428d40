// Placeholder until the module is written: every entry point aborts.
#include "show/driver.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

byte * bold;
byte * serif;
Sequences sequences;

void loadfont(byte **font, const char *filename) { KALVORA_STUB(); }
void remove_vsync() { KALVORA_STUB(); }
void show_startup() { KALVORA_STUB(); }
[[noreturn]] void show_main(int argc, char **argv) { KALVORA_STUB(); }
