// Worlds the benchmarks draw: built in code, the quads of a torus and a
// cube facing outwards, and the heaviest world the engine must draw in time.
#pragma once
#include <cmath>

#include "engine/object.h"
#include "engine/render.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/platform.h"

namespace bench {

inline Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }

inline void start_display() {
    PlatformConfig config;
    config.headless = true;
    platform_start(config);
    GraphicsInit();
    ShadedPaletteInit();
}

struct Vec {
    double x, y, z;
};

// Adds the quad in the order whose normal (P1 - P2) x (P1 - P3) points
// along outward, so the face is drawn when it looks at the eye.
inline void add_quad(OBJECT *o, short style, const Vec (&q)[4], Vec outward) {
    const Vec a{q[0].x - q[1].x, q[0].y - q[1].y, q[0].z - q[1].z};
    const Vec b{q[0].x - q[2].x, q[0].y - q[2].y, q[0].z - q[2].z};
    const Vec n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const bool forward = n.x * outward.x + n.y * outward.y + n.z * outward.z > 0;
    SURFACE *s = NewSurface(o);
    s->style = style;
    s->color = 40;
    for (int i = 0; i < 4; ++i) {
        const Vec &v = q[forward ? i : 3 - i];
        const POINT p{F(v.x), F(v.y), F(v.z)};
        AddPoint(s, &p);
    }
}

// A closed ring of 10 x 5 = 50 four-corner faces on 50 shared vertices.
inline void torus(OBJECT *o, double major, double minor) {
    constexpr int AROUND = 10, TUBE = 5;
    auto at = [&](int i, int j) {
        const double u = 2 * M_PI * i / AROUND, v = 2 * M_PI * j / TUBE;
        return Vec{(major + minor * std::cos(v)) * std::cos(u), (major + minor * std::cos(v)) * std::sin(u),
                   minor * std::sin(v)};
    };
    for (int i = 0; i < AROUND; ++i)
        for (int j = 0; j < TUBE; ++j) {
            const Vec q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            const double u = 2 * M_PI * (i + 0.5) / AROUND, v = 2 * M_PI * (j + 0.5) / TUBE;
            add_quad(o, static_cast<short>(STYLE_SHADED_RED + (i + j) % 4), q,
                     Vec{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)});
        }
}

inline void cube(OBJECT *o, short style, double h) {
    const Vec f[6][4] = {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
                         {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}},
                         {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
                         {{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}},
                         {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
                         {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}}};
    const Vec out[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int i = 0; i < 6; ++i)
        add_quad(o, style, f[i], out[i]);
}

// Twenty tori of 50 shaded quads in four rows of five, each turning its own way.
inline WORLD *heavy_world() {
    eye = POINT{0, 0, F(256)};
    light = POINT{F(100), F(-100), F(300)};
    WORLD *world = NewWorld();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col) {
            OBJECT *o = NewObject(world);
            o->center = POINT{F(-128 + 64 * col), F(-75 + 50 * row), 0};
            o->xcdelta = static_cast<byte>(1 + col);
            o->ycdelta = static_cast<byte>(2 + row);
            o->zcdelta = 1;
            torus(o, 13, 7);
        }
    return world;
}

}  // namespace bench
