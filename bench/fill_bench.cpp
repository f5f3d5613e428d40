// The kit's fills on the show's own polygons, side by side with the
// straightforward fill that draws the same pixels: for flat polygons a span
// filler (from the top vertex down both sides, each edge stepped exactly,
// one memset a row), for textured ones a filler that walks the same edges and
// stores every texel straight into the page. The polygons are those the
// engine hands the kit while it draws the heavy world, torus.def and
// solid.def (flat), texture.def and solid2.def (textured), caught on their
// way in (the link wraps x_polygon and DrawTexturedPolygon). Both fillers
// must leave the same video memory, or the benchmark fails. ratio: the
// kit's CPU time over the straightforward one's (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/motion.h"
#include "engine/object.h"
#include "engine/render.h"
#include "gfx/drawtexp.h"
#include "gfx/pages.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "scene/read_scene.h"
#include "worlds.h"

// The kit's own entries, reached through the link's wrapping.
extern "C" {
void __real__Z9x_polygonPK8POINT_2Diit(const POINT_2D *points, int count, int color, word page);
void __real__Z19DrawTexturedPolygonP8POINT_2DsS0_P6BITMAP(POINT_2D *polygon, short count, POINT_2D *texture,
                                                          BITMAP *bitmap);
}

namespace {

using namespace bench;
using i64 = std::int64_t;

struct Flat {
    std::array<POINT_2D, MAX_POLYGON_POINTS> points;
    int count, color;
    word page;
};

struct Textured {
    std::array<POINT_2D, MAX_POLYGON_POINTS> points, texels;
    short count;
    BITMAP *bitmap;
    word page;
};

bool catching = false;
std::vector<Flat> caught_flat;
std::vector<Textured> caught_textured;

}  // namespace

extern "C" {
void __wrap__Z9x_polygonPK8POINT_2Diit(const POINT_2D *points, int count, int color, word page) {
    if (catching && count >= 3 && count <= MAX_POLYGON_POINTS) {
        Flat f{{}, count, color, page};
        std::copy(points, points + count, f.points.begin());
        caught_flat.push_back(f);
    }
    __real__Z9x_polygonPK8POINT_2Diit(points, count, color, page);
}

void __wrap__Z19DrawTexturedPolygonP8POINT_2DsS0_P6BITMAP(POINT_2D *polygon, short count, POINT_2D *texture,
                                                          BITMAP *bitmap) {
    if (catching && count >= 3 && count <= MAX_POLYGON_POINTS) {
        Textured t{{}, {}, count, bitmap, HiddenPageOffs};
        std::copy(polygon, polygon + count, t.points.begin());
        std::copy(texture, texture + count, t.texels.begin());
        caught_textured.push_back(t);
    }
    __real__Z19DrawTexturedPolygonP8POINT_2DsS0_P6BITMAP(polygon, count, texture, bitmap);
}
}

namespace {

constexpr int FRAMES = 280;   // four seconds of a scene

// The frames a scene file plays while it holds: its world turned and drawn.
// The worlds stay alive: the textured polygons keep pointing at their bitmaps.
void catch_frames(WORLD *world) {
    catching = true;
    for (int frame = 0; frame < FRAMES; ++frame) {
        UpdateWorld(world);
        DrawWorld(world);
    }
    catching = false;
}

struct Sets {
    std::vector<Flat> heavy, torus, solid;
    std::vector<Textured> texture, solid2;
};

const Sets &sets() {
    static Sets s = [] {
        Sets made;
        start_display();
        catch_frames(heavy_world());
        made.heavy.swap(caught_flat);
        if (chdir(KALVORA_DATA_DIR) != 0)
            return made;
        const auto scene = [](const char *name) { catch_frames(ReadSceneFile(name)); };
        scene("torus.def");
        made.torus.swap(caught_flat);
        scene("solid.def");
        made.solid.swap(caught_flat);
        scene("texture.def");
        made.texture.swap(caught_textured);
        caught_flat.clear();
        scene("solid2.def");
        made.solid2.swap(caught_textured);
        caught_flat.clear();
        return made;
    }();
    return s;
}

byte *video() { return const_cast<byte *>(platform_video_memory()); }

i64 floor_div(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One side of a convex polygon, walked down from the top vertex: x in 32.32
// fixed point, its step rounded down, rounded up to the first column at or
// right of the edge on each row, as the kit's rule has it.
struct Side {
    const POINT_2D *p;
    int n, step, at, next;
    i64 x, dx;

    // Moves to the edge that crosses row y; false past the bottom.
    bool reach(i64 y) {
        for (int guard = 0; p[next].y <= y; ++guard) {
            if (guard == n)
                return false;
            at = next;
            next += step;
            next = next >= n ? next - n : next < 0 ? next + n : next;
        }
        dx = floor_div((i64{p[next].x} - p[at].x) << 32, p[next].y - p[at].y);
        x = (i64{p[at].x} << 32) + (y - p[at].y) * dx;
        return true;
    }
    i64 column() const { return (x + (i64{1} << 32) - 1) >> 32; }
};

void span_fill_convex(const Flat &f) {
    const POINT_2D *p = f.points.data();
    int top = 0;
    i64 ymax = p[0].y, area = 0;
    for (int i = 0; i < f.count; ++i) {
        const POINT_2D &a = p[i], &b = p[i + 1 == f.count ? 0 : i + 1];
        area += static_cast<i64>(a.x) * b.y - static_cast<i64>(b.x) * a.y;
        top = a.y < p[top].y ? i : top;
        ymax = std::max<i64>(ymax, a.y);
    }
    if (area == 0)
        return;
    // Clockwise on the screen (y down), the vertex list goes down the right side.
    const int forward = area > 0 ? 1 : -1;
    Side right{p, f.count, forward, top, top, 0, 0};
    Side left{p, f.count, -forward, top, top, 0, 0};
    const i64 y0 = std::max<i64>(p[top].y, 0), y1 = std::min<i64>(ymax, machine.page_height);
    byte *row = video() + 4 * static_cast<i64>(f.page) + 320 * y0;
    for (i64 y = y0; y < y1; ++y, row += 320) {
        if ((y == y0 || y >= p[left.next].y) && !left.reach(y))
            return;
        if ((y == y0 || y >= p[right.next].y) && !right.reach(y))
            return;
        const i64 x0 = std::max<i64>(left.column(), 0), x1 = std::min<i64>(right.column(), 320);
        if (x0 < x1)
            std::memset(row + x0, f.color, static_cast<size_t>(x1 - x0));
        left.x += left.dx;
        right.x += right.dx;
    }
}

// The same edges as the kit's textured fill, every texel stored directly.
struct TexSide {
    const POINT_2D *p, *t;
    int n, step, at, next, rows;
    i64 x, error, whole, part, den;
    std::int32_t sx, sy, stepx, stepy;

    bool reach(int bottom) {
        while (at != bottom) {
            next = (at + step + n) % n;
            rows = p[next].y - p[at].y;
            if (rows < 0)
                return false;
            if (rows > 0) {
                sx = static_cast<std::int32_t>(static_cast<std::uint32_t>(t[at].x) << 16);
                sy = static_cast<std::int32_t>(static_cast<std::uint32_t>(t[at].y) << 16);
                stepx = static_cast<std::int32_t>(((static_cast<i64>(t[next].x) << 16) - sx) / rows);
                stepy = static_cast<std::int32_t>(((static_cast<i64>(t[next].y) << 16) - sy) / rows);
                const i64 width = p[next].x - p[at].x;
                x = p[at].x;
                den = rows;
                whole = width < 0 ? -(-width / rows) : width / rows;
                part = (width < 0 ? -width : width) % rows;
                error = width < 0 ? 1 - rows : 0;
                step_x = width < 0 ? -1 : 1;
                at = next;
                return true;
            }
            at = next;
        }
        return false;
    }
    bool advance(int bottom) {
        if (--rows == 0)
            return reach(bottom);
        sx += stepx;
        sy += stepy;
        x += whole;
        error += part;
        if (error > 0) {
            x += step_x;
            error -= den;
        }
        return true;
    }
    int step_x = 1;
};

void texel_fill(const Textured &f) {
    const POINT_2D *p = f.points.data();
    const BITMAP &b = *f.bitmap;
    int top = 0, bottom = 0;
    for (int i = 0; i < f.count; ++i) {
        top = p[i].y < p[top].y ? i : top;
        bottom = p[i].y > p[bottom].y ? i : bottom;
    }
    if (p[top].y >= p[bottom].y)
        return;
    TexSide left{p, f.texels.data(), f.count, f.count - 1, top, top, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    TexSide right{p, f.texels.data(), f.count, 1, top, top, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    if (!left.reach(bottom) || !right.reach(bottom))
        return;
    byte *page = video() + 4 * static_cast<i64>(f.page);
    for (int y = p[top].y;; ++y) {
        const int x0 = static_cast<int>(left.x), x1 = static_cast<int>(right.x);
        if (x1 > x0 && y >= 0 && y < screenheight) {
            const std::int32_t stepx = static_cast<std::int32_t>((static_cast<i64>(right.sx) - left.sx) / (x1 - x0));
            const std::int32_t stepy = static_cast<std::int32_t>((static_cast<i64>(right.sy) - left.sy) / (x1 - x0));
            std::int32_t sx = left.sx + (stepx >> 1), sy = left.sy + (stepy >> 1);
            const int from = std::max(x0, 0), to = std::min(x1, 320);
            sx += (from - x0) * stepx;
            sy += (from - x0) * stepy;
            byte *row = page + 320 * y;
            for (int x = from; x < to; ++x) {
                row[x] = b.data[((sy + 0x8000) >> 16) * b.width + ((sx + 0x8000) >> 16)];
                sx += stepx;
                sy += stepy;
            }
        }
        if (!left.advance(bottom) || !right.advance(bottom))
            break;
    }
}

// A polygon that does not turn one way throughout goes as the fan of
// triangles from its first corner, as the kit draws it.
void span_fill(const Flat &f) {
    int turns = 0;
    for (int i = 0, j = 1, k = 2; i < f.count; ++i, j = k, k = k + 1 == f.count ? 0 : k + 1) {
        const POINT_2D &a = f.points[i], &b = f.points[j], &c = f.points[k];
        const i64 turn = static_cast<i64>(b.x - a.x) * (c.y - b.y) - static_cast<i64>(b.y - a.y) * (c.x - b.x);
        turns |= turn > 0 ? 1 : turn < 0 ? 2 : 0;
    }
    if (turns != 3) {
        span_fill_convex(f);
        return;
    }
    for (int i = 1; i + 1 < f.count; ++i) {
        Flat t{{f.points[0], f.points[i], f.points[i + 1]}, 3, f.color, f.page};
        span_fill_convex(t);
    }
}

void kit_flat(const Flat &f) { __real__Z9x_polygonPK8POINT_2Diit(f.points.data(), f.count, f.color, f.page); }

// The fill reads its corners and draws on the hidden page.
void kit_textured(const Textured &f) {
    HiddenPageOffs = f.page;
    __real__Z19DrawTexturedPolygonP8POINT_2DsS0_P6BITMAP(const_cast<POINT_2D *>(f.points.data()), f.count,
                                                          const_cast<POINT_2D *>(f.texels.data()), f.bitmap);
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename Polygon>
void side_by_side(benchmark::State &state, const std::vector<Polygon> &polygons, void (*kit)(const Polygon &),
                  void (*plain)(const Polygon &)) {
    if (polygons.empty()) {
        state.SkipWithError("no polygons caught");
        return;
    }
    auto draw_all = [&](void (*fill)(const Polygon &)) {
        std::memset(video(), 0, VIDEO_MEMORY_SIZE);
        for (const Polygon &p : polygons)
            fill(p);
        return std::vector<byte>(video(), video() + VIDEO_MEMORY_SIZE);
    };
    if (draw_all(kit) != draw_all(plain)) {
        for (const Polygon &p : polygons) {
            std::memset(video(), 0, VIDEO_MEMORY_SIZE);
            kit(p);
            const std::vector<byte> one(video(), video() + VIDEO_MEMORY_SIZE);
            std::memset(video(), 0, VIDEO_MEMORY_SIZE);
            plain(p);
            if (one != std::vector<byte>(video(), video() + VIDEO_MEMORY_SIZE)) {
                std::string corners;
                for (int i = 0; i < p.count; ++i)
                    corners += " (" + std::to_string(p.points[i].x) + "," + std::to_string(p.points[i].y) + ")";
                std::fprintf(stderr, "differs:%s page %d\n", corners.c_str(), p.page);
                break;
            }
        }
        state.SkipWithError("the two fillers drew different pixels");
        return;
    }
    double kit_seconds = 0, plain_seconds = 0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        for (const Polygon &p : polygons)
            kit(p);
        const double t1 = thread_seconds();
        for (const Polygon &p : polygons)
            plain(p);
        const double t2 = thread_seconds();
        benchmark::ClobberMemory();
        kit_seconds += t1 - t0;
        plain_seconds += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(polygons.size());
    state.counters["polygons"] = static_cast<double>(polygons.size());
    state.counters["kit_ns"] = kit_seconds / n * 1e9;
    state.counters["plain_ns"] = plain_seconds / n * 1e9;
    state.counters["ratio"] = kit_seconds / plain_seconds;
}

void BM_FlatFill(benchmark::State &state, std::vector<Flat> Sets::*set) {
    side_by_side(state, sets().*set, kit_flat, span_fill);
}
void BM_TexturedFill(benchmark::State &state, std::vector<Textured> Sets::*set) {
    side_by_side(state, sets().*set, kit_textured, texel_fill);
}

BENCHMARK_CAPTURE(BM_FlatFill, heavy_world, &Sets::heavy)->UseManualTime();
BENCHMARK_CAPTURE(BM_FlatFill, torus_def, &Sets::torus)->UseManualTime();
BENCHMARK_CAPTURE(BM_FlatFill, solid_def, &Sets::solid)->UseManualTime();
BENCHMARK_CAPTURE(BM_TexturedFill, texture_def, &Sets::texture)->UseManualTime();
BENCHMARK_CAPTURE(BM_TexturedFill, solid2_def, &Sets::solid2)->UseManualTime();

}  // namespace
