// Texture-mapped convex polygon fill: both sides are walked down from the
// top vertex a row at a time, and each row interpolates the texture
// linearly between them.
//
// Rows and columns off the page are skipped but stepped exactly as if they
// were drawn, so every pixel that is drawn is the one the unclipped fill
// would draw. Texel reads are clamped into the bitmap.
#include "gfx/drawtexp.h"

#include <climits>
#include <cstdint>

#include "gfx/point.h"
#include "gfx/pages.h"
#include "platform/kit.h"

short TexMapWidth;
byte *TexMapBits;
short DestY;

namespace {


POINT_2D *VertexPtr;
POINT_2D *TexVertsPtr;
short NumVerts;
short MaxVert;
short TexMapHeight;   // kept so texel reads can be held inside the bitmap

// a / (b << 16) as FixedDiv gives it, without forming b << 16, which would
// not fit for the widest spans: the two are equal whenever that does fit.
std::int32_t step_per(std::int32_t a, int b) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) / b);
}

int texel_index(std::int32_t s, short size) {
    int i = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) + 0x8000u) >> 16;
    return i < 0 ? 0 : i >= size ? size - 1 : i;
}

// Whether all n samples s, s + step, ... round to texels 0..size-1 with no
// sum wrapping: the samples are then monotonic, so the two ends decide, and
// the row needs neither clamping nor wrapped additions.
bool row_inside(std::int32_t s, std::int32_t step, int n, short size) {
    const std::int64_t first = s, last = s + static_cast<std::int64_t>(step) * (n - 1);
    const std::int64_t low = -0x8000, high = (static_cast<std::int64_t>(size) << 16) - 0x8000;
    return first >= low && first < high && last >= low && last < high &&
           last + step >= INT32_MIN && last + step <= INT32_MAX;
}

}  // namespace

short SetUpEdge(EdgeScan *Edge, short StartVert) {
    for (;;) {
        if (StartVert == MaxVert)
            return 0;
        short NextVert = static_cast<short>(StartVert + Edge->Direction);
        if (NextVert >= NumVerts)
            NextVert = 0;
        else if (NextVert < 0)
            NextVert = static_cast<short>(NumVerts - 1);
        const int scans = VertexPtr[NextVert].y - VertexPtr[StartVert].y;
        // A side that turns upwards belongs to no convex clockwise polygon:
        // it ends that side, and with it the fill, instead of stepping
        // through a wrapped row count.
        if (scans < 0 || scans > 32767)
            return 0;
        if (scans == 0) {   // a horizontal edge
            StartVert = NextVert;
            continue;
        }
        Edge->RemainingScans = static_cast<short>(scans);
        Edge->CurrentEnd = NextVert;
        Edge->SourceX = static_cast<std::int32_t>(static_cast<std::uint32_t>(TexVertsPtr[StartVert].x) << 16);
        Edge->SourceY = static_cast<std::int32_t>(static_cast<std::uint32_t>(TexVertsPtr[StartVert].y) << 16);
        const std::int32_t endx = static_cast<std::int32_t>(static_cast<std::uint32_t>(TexVertsPtr[NextVert].x) << 16);
        const std::int32_t endy = static_cast<std::int32_t>(static_cast<std::uint32_t>(TexVertsPtr[NextVert].y) << 16);
        Edge->SourceStepX = step_per(WrapSub(endx, Edge->SourceX), scans);
        Edge->SourceStepY = step_per(WrapSub(endy, Edge->SourceY), scans);
        Edge->DestX = VertexPtr[StartVert].x;
        int width = VertexPtr[NextVert].x - VertexPtr[StartVert].x;
        if (width < 0) {
            Edge->DestXDirection = -1;
            width = -width;
            Edge->DestXErrTerm = static_cast<short>(1 - scans);
            Edge->DestXIntStep = static_cast<short>(-(width / scans));
        } else {
            Edge->DestXDirection = 1;
            Edge->DestXErrTerm = 0;
            Edge->DestXIntStep = static_cast<short>(width / scans);
        }
        Edge->DestXAdjUp = static_cast<short>(width % scans);
        Edge->DestXAdjDown = static_cast<short>(scans);
        return 1;
    }
}

short StepEdge(EdgeScan *Edge) {
    if (--Edge->RemainingScans == 0)
        return SetUpEdge(Edge, Edge->CurrentEnd);
    Edge->SourceX = WrapAdd(Edge->SourceX, Edge->SourceStepX);
    Edge->SourceY = WrapAdd(Edge->SourceY, Edge->SourceStepY);
    Edge->DestX = static_cast<short>(Edge->DestX + Edge->DestXIntStep);
    Edge->DestXErrTerm = static_cast<short>(Edge->DestXErrTerm + Edge->DestXAdjUp);
    if (Edge->DestXErrTerm > 0) {
        Edge->DestX = static_cast<short>(Edge->DestX + Edge->DestXDirection);
        Edge->DestXErrTerm = static_cast<short>(Edge->DestXErrTerm - Edge->DestXAdjDown);
    }
    return 1;
}

void ScanOutLine(EdgeScan *LeftEdge, EdgeScan *RightEdge) {
    int x = LeftEdge->DestX;
    const int xmax = RightEdge->DestX;
    if (xmax - x <= 0)
        return;
    if (DestY < 0 || DestY >= static_cast<int>(screenheight))
        return;
    std::int32_t sx = LeftEdge->SourceX, sy = LeftEdge->SourceY;
    const std::int32_t stepx = step_per(WrapSub(RightEdge->SourceX, sx), xmax - x);
    const std::int32_t stepy = step_per(WrapSub(RightEdge->SourceY, sy), xmax - x);
    sx = WrapAdd(sx, stepx >> 1);   // start half a step in
    sy = WrapAdd(sy, stepy >> 1);
    // Columns left of the page: the same sums the skipped steps would make
    // (additions wrap modulo 2^32, so one multiple equals them exactly).
    if (x < 0) {
        const std::uint32_t skipped = static_cast<std::uint32_t>(-x);
        sx = static_cast<std::int32_t>(static_cast<std::uint32_t>(sx) + skipped * static_cast<std::uint32_t>(stepx));
        sy = static_cast<std::int32_t>(static_cast<std::uint32_t>(sy) + skipped * static_cast<std::uint32_t>(stepy));
        x = 0;
    }
    const int end = xmax < SCREEN_WIDTH ? xmax : SCREEN_WIDTH;
    if (x >= end)
        return;
    // Locals, so the pixel calls do not force the module state to be reread.
    const short width = TexMapWidth, height = TexMapHeight;
    const byte *bits = TexMapBits;
    const int y = DestY;
    const word target = HiddenPageOffs;
    const bool inside = row_inside(sx, stepx, end - x, width) && row_inside(sy, stepy, end - x, height);
    // A row wholly in video memory is stored directly; one the end of
    // memory cuts goes pixel by pixel, which keeps to it.
    if (byte *line = x_row(y, end, target)) {
        if (inside) {
            for (; x < end; ++x) {
                line[x] = bits[((sy + 0x8000) >> 16) * width + ((sx + 0x8000) >> 16)];
                sx += stepx;
                sy += stepy;
            }
            return;
        }
        for (; x < end; ++x) {
            line[x] = bits[texel_index(sy, height) * width + texel_index(sx, width)];
            sx = WrapAdd(sx, stepx);
            sy = WrapAdd(sy, stepy);
        }
        return;
    }
    for (; x < end; ++x) {
        const int row = inside ? (sy + 0x8000) >> 16 : texel_index(sy, height);
        const int column = inside ? (sx + 0x8000) >> 16 : texel_index(sx, width);
        x_put_pix(x, y, target, bits[row * width + column]);
        sx = WrapAdd(sx, stepx);
        sy = WrapAdd(sy, stepy);
    }
}

void DrawTexturedPolygon(POINT_2D *polygon, short numvertices, POINT_2D *TexVerts, BITMAP *TexMap) {
    NumVerts = numvertices;
    VertexPtr = polygon;
    TexVertsPtr = TexVerts;
    if (!TexMap)
        return;
    TexMapWidth = TexMap->width;
    TexMapHeight = TexMap->height;
    TexMapBits = TexMap->data;
    if (numvertices < 3)
        return;
    // Nothing to read texels from.
    if (!TexMapBits || TexMapWidth <= 0 || TexMapHeight <= 0)
        return;

    short MinY = 32767, MaxY = -32767, top = 0;
    MaxVert = 0;
    for (short i = 0; i < numvertices; ++i) {
        if (polygon[i].y < MinY) {
            MinY = polygon[i].y;
            top = i;
        }
        if (polygon[i].y > MaxY) {
            MaxY = polygon[i].y;
            MaxVert = i;
        }
    }
    if (MinY >= MaxY)
        return;

    DestY = MinY;
    EdgeScan LeftEdge{}, RightEdge{};
    LeftEdge.Direction = -1;
    RightEdge.Direction = 1;
    if (!SetUpEdge(&LeftEdge, top) || !SetUpEdge(&RightEdge, top))
        return;
    for (;;) {
        ScanOutLine(&LeftEdge, &RightEdge);
        if (!StepEdge(&LeftEdge) || !StepEdge(&RightEdge))
            break;
        ++DestY;
    }
}
