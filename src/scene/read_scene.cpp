// Placeholder until the module is written: every entry point aborts.
#include "scene/read_scene.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

short first;

WORLD * ReadSceneFile(const char *filename) { KALVORA_STUB(); }
