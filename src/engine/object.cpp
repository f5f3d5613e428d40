// Placeholder until the module is written: every entry point aborts.
#include "engine/object.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


WORLD * NewWorld() { KALVORA_STUB(); }
OBJECT * NewObject(WORLD *world) { KALVORA_STUB(); }
SURFACE * NewSurface(OBJECT *object) { KALVORA_STUB(); }
void AddPoint(SURFACE *surface, const POINT *point) { KALVORA_STUB(); }
void DestroyWorld(WORLD *world) { KALVORA_STUB(); }
void DestroyObject(OBJECT *object) { KALVORA_STUB(); }
void DestroySurface(SURFACE *surface) { KALVORA_STUB(); }
void DropBitmap(SURFACE *surface) { KALVORA_STUB(); }
