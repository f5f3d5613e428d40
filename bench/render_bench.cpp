// Frame cost of the engine: a heavy world and a world like the show's, and
// the fill speed of flat and textured polygons beside a plain memset.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/motion.h"
#include "engine/object.h"
#include "engine/render.h"
#include "gfx/drawtexp.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/kit.h"
#include "platform/platform.h"

namespace {

constexpr double RETRACE_SECONDS = 1.0 / RETRACE_HZ;

Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }

void start_display() {
    PlatformConfig config;
    config.headless = true;
    platform_start(config);
    GraphicsInit();
    ShadedPaletteInit();
}

struct Vec { double x, y, z; };

// Adds the quad in the order whose normal (P1 - P2) x (P1 - P3) points
// along outward, so the face is drawn when it looks at the eye.
void add_quad(OBJECT *o, short style, const Vec (&q)[4], Vec outward) {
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
void torus(OBJECT *o, double major, double minor) {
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

void cube(OBJECT *o, short style, double h) {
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

// Share of the page that one frame covers, and of the faces drawn.
double covered(WORLD *world) {
    x_rect_fill(0, 0, 320, screenheight, HiddenPageOffs, 0);
    UpdateWorld(world);
    DrawWorld(world);
    const byte *v = platform_video_memory() + 4 * HiddenPageOffs;
    return static_cast<double>(std::count_if(v, v + 320 * 200, [](byte p) { return p != 0; })) / (320 * 200);
}

void run_frames(benchmark::State &state, WORLD *world) {
    state.counters["screen_covered"] = covered(world);
    for (auto _ : state) {
        UpdateWorld(world);
        DrawWorld(world);
    }
    // Time per frame as a percentage of one retrace period.
    state.counters["pct_of_retrace"] = benchmark::Counter(
        RETRACE_SECONDS / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HeavyWorld(benchmark::State &state) {
    start_display();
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
    run_frames(state, world);
    DestroyWorld(world);
}
BENCHMARK(BM_HeavyWorld);

void BM_ShowWorld(benchmark::State &state) {
    start_display();
    eye = POINT{0, 0, F(60)};
    light = POINT{F(20), F(-30), F(60)};
    WORLD *world = NewWorld();
    const short styles[] = {STYLE_SHADED_RED, STYLE_FLAT, STYLE_SHADED_BLUE};
    for (int i = 0; i < 3; ++i) {
        OBJECT *o = NewObject(world);
        o->center = POINT{F(-24 + 24 * i), 0, 0};
        o->xcdelta = static_cast<byte>(2 + i);
        o->ycdelta = 3;
        cube(o, styles[i], 7);
    }
    run_frames(state, world);
    DestroyWorld(world);
}
BENCHMARK(BM_ShowWorld);

// The fill benchmarks cover the same 200 x 100 block of the page.
constexpr int X0 = 60, Y0 = 50, W = 200, H = 100;

// Seconds for one memset of the block, row by row in a page-sized buffer,
// averaged over many rounds as the benchmarks average their own.
double memset_seconds() {
    static std::vector<byte> page(320 * 200);
    constexpr int ROUNDS = 100000;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < ROUNDS; ++run) {
        for (int y = Y0; y < Y0 + H; ++y)
            std::memset(page.data() + 320 * y + X0, run & 255, W);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    return d.count() / ROUNDS;
}

void report_vs_memset(benchmark::State &state) {
    state.counters["vs_memset"] = benchmark::Counter(
        memset_seconds(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pixels"] = W * H;
}

void BM_Memset(benchmark::State &state) {
    std::vector<byte> page(320 * 200);
    int color = 0;
    for (auto _ : state) {
        for (int y = Y0; y < Y0 + H; ++y)
            std::memset(page.data() + 320 * y + X0, ++color & 255, W);
        benchmark::ClobberMemory();
    }
    report_vs_memset(state);
}
BENCHMARK(BM_Memset);

void BM_FlatFill(benchmark::State &state) {
    start_display();
    const POINT_2D block[] = {{X0, Y0}, {X0 + W, Y0}, {X0 + W, Y0 + H}, {X0, Y0 + H}};
    int color = 0;
    for (auto _ : state)
        x_polygon(block, 4, ++color & 255, HiddenPageOffs);
    report_vs_memset(state);
}
BENCHMARK(BM_FlatFill);

void BM_TexturedFill(benchmark::State &state) {
    start_display();
    static byte texels[64 * 64];
    for (int i = 0; i < 64 * 64; ++i)
        texels[i] = static_cast<byte>(i * 7);
    BITMAP bitmap{64, 64, texels, nullptr, 1};
    POINT_2D block[] = {{X0, Y0}, {X0 + W, Y0}, {X0 + W, Y0 + H}, {X0, Y0 + H}};
    POINT_2D corners[] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    for (auto _ : state)
        DrawTexturedPolygon(block, 4, corners, &bitmap);
    report_vs_memset(state);
}
BENCHMARK(BM_TexturedFill);

}  // namespace
