// Placeholder until the module is written: every entry point aborts.
#include "gfx/project.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

POINT eye;
POINT light;

POINT * MakePoint(float x, float y, float z, POINT *p) { KALVORA_STUB(); }
void MoveEye(POINT *p) { KALVORA_STUB(); }
void MoveLight(POINT *p) { KALVORA_STUB(); }
void Project(POINT *threeD, POINT_2D *twoD) { KALVORA_STUB(); }
void Line(POINT *from, POINT *to, short color) { KALVORA_STUB(); }
void Line_2d(POINT_2D *from, POINT_2D *to, short color) { KALVORA_STUB(); }
void Polygon(POINT *vertices, short numvertices, short color) { KALVORA_STUB(); }
void Polygon_2d(POINT_2D *vertices, short numvertices, short color) { KALVORA_STUB(); }
void Rectangle(POINT *p0, POINT *p1, POINT *p2, POINT *p3, short color) { KALVORA_STUB(); }
