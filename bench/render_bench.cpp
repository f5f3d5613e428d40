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
#include "worlds.h"

namespace {

using namespace bench;

constexpr double RETRACE_SECONDS = 1.0 / RETRACE_HZ;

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
    WORLD *world = heavy_world();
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
