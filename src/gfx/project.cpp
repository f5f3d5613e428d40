// The viewer and the primitives that draw projected points on the hidden
// page, growing its dirty box as they go.
#include "gfx/project.h"

#include <cmath>
#include <limits>

#include "gfx/pages.h"
#include "platform/kit.h"

POINT eye;
POINT light;

namespace {

POINT point;   // MakePoint's result, shared by all callers

// value * 65536 truncated towards zero, in extended precision. Values past
// the fixed-point range saturate and NaN gives 0, so an extreme number in a
// scene file cannot make the conversion undefined.
Fixedpoint to_fixed(float value) {
    long double v = static_cast<long double>(value) * 65536.0L;
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0L)
        return std::numeric_limits<Fixedpoint>::max();
    if (v <= -2147483648.0L)
        return std::numeric_limits<Fixedpoint>::min();
    return static_cast<Fixedpoint>(v);
}

// Centre-relative to page coordinates, wrapping like the 16-bit original.
POINT_2D to_page(POINT_2D p) {
    return POINT_2D{static_cast<short>(p.x + 160), static_cast<short>(p.y + screenheight / 2)};
}

void fill(POINT_2D *vertices, short count, short color) {
    for (short v = 0; v < count; ++v) {
        vertices[v] = to_page(vertices[v]);
        ExtendRectangle(&vertices[v]);
    }
    x_polygon(vertices, count, color, HiddenPageOffs);
}

}  // namespace

POINT *MakePoint(float x, float y, float z, POINT *p) {
    point = POINT{to_fixed(x), to_fixed(y), to_fixed(z)};
    if (p)
        *p = POINT{to_fixed(x), to_fixed(y), to_fixed(z)};
    return &point;
}

void MoveEye(POINT *p) { eye = *p; }

void MoveLight(POINT *p) { light = *p; }

void Project(POINT *threeD, POINT_2D *twoD) {
    const Fixedpoint depth = WrapSub(eye.z, threeD->z);
    const Fixedpoint qx = FixedDiv(WrapSub(threeD->x, eye.x), depth);
    const Fixedpoint qy = FixedDiv(WrapSub(threeD->y, eye.y), depth);
    // 256 pixels of viewing distance: the quotient's 16.16 shifted down by 8.
    twoD->x = static_cast<short>(qx >> 8);
    twoD->y = static_cast<short>(qy >> 8);
}

void Line(POINT *from, POINT *to, short color) {
    POINT_2D a, b;
    Project(from, &a);
    Project(to, &b);
    Line_2d(&a, &b, color);
}

void Line_2d(POINT_2D *from, POINT_2D *to, short color) {
    POINT_2D a = to_page(*from), b = to_page(*to);
    x_line(a.x, a.y, b.x, b.y, color, HiddenPageOffs);
    ExtendRectangle(&a);
    ExtendRectangle(&b);
}

void Polygon(POINT *vertices, short numvertices, short color) {
    // The local table holds a surface's worth of corners; more draws nothing.
    if (numvertices > MAX_POLYGON_POINTS)
        return;
    POINT_2D projected[MAX_POLYGON_POINTS];
    for (short v = 0; v < numvertices; ++v)
        Project(&vertices[v], &projected[v]);
    fill(projected, numvertices, color);
}

void Polygon_2d(POINT_2D *vertices, short numvertices, short color) {
    fill(vertices, numvertices, color);
}

void Rectangle(POINT *p0, POINT *p1, POINT *p2, POINT *p3, short color) {
    POINT_2D corners[4];
    Project(p0, &corners[0]);
    Project(p1, &corners[1]);
    Project(p2, &corners[2]);
    Project(p3, &corners[3]);
    fill(corners, 4, color);
}
