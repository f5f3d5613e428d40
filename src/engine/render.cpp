// Placeholder until the module is written: every entry point aborts.
#include "engine/render.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void DrawWorld(WORLD *world) { KALVORA_STUB(); }
void DrawObject(OBJECT *object) { KALVORA_STUB(); }
void DrawSurface(SURFACE *surface) { KALVORA_STUB(); }
