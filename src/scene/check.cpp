// Placeholder until the module is written: every entry point aborts.
#include "scene/check.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


[[noreturn]] void CheckSceneFile(const char *filename) { KALVORA_STUB(); }
