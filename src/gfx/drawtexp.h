// Texture-mapped convex polygon fill, linear in screen space.
#pragma once
#include <cstdint>
#include "gfx/bitmap.h"
#include "platform/types.h"

struct EdgeScan {
    short Direction;        // -1 left side (vertex list backwards), +1 right side
    short RemainingScans;
    short CurrentEnd;
    std::int32_t SourceX;   // 16.16 texel column
    std::int32_t SourceY;   // 16.16 texel row
    std::int32_t SourceStepX;
    std::int32_t SourceStepY;
    short DestX;
    short DestXIntStep;
    short DestXDirection;
    short DestXErrTerm;
    short DestXAdjUp;
    short DestXAdjDown;
};

extern short TexMapWidth;
extern byte *TexMapBits;
extern short DestY;

void DrawTexturedPolygon(POINT_2D *polygon, short numvertices, POINT_2D *TexVerts, BITMAP *TexMap);
short SetUpEdge(EdgeScan *Edge, short StartVert);
short StepEdge(EdgeScan *Edge);
void ScanOutLine(EdgeScan *LeftEdge, EdgeScan *RightEdge);
