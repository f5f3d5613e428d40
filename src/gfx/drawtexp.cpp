// Placeholder until the module is written: every entry point aborts.
#include "gfx/drawtexp.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

short TexMapWidth;
byte * TexMapBits;
short DestY;

void DrawTexturedPolygon(POINT_2D *polygon, short numvertices, POINT_2D *TexVerts, BITMAP *TexMap) { KALVORA_STUB(); }
short SetUpEdge(EdgeScan *Edge, short StartVert) { KALVORA_STUB(); }
short StepEdge(EdgeScan *Edge) { KALVORA_STUB(); }
void ScanOutLine(EdgeScan *LeftEdge, EdgeScan *RightEdge) { KALVORA_STUB(); }
