// Placeholder until the module is written: every entry point aborts.
#include "show/sequences.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Each body prints its own name to standard error and then aborts, so a call that reaches one ends
// the program there instead of returning without effect.
#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void opening() { KALVORA_STUB(); }
void objects(short starting) { KALVORA_STUB(); }
void closing() { KALVORA_STUB(); }
void PlayScene(const char *file, double seconds) { KALVORA_STUB(); }
[[noreturn]] void scene_main(const char *file, double seconds) { KALVORA_STUB(); }
