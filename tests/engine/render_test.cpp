// Worlds built through the model, turned and drawn on the headless display:
// what lands on the hidden page for each style, the painter's order, the
// facing test, and the faces that are not drawn at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alloc_count.h"
#include "engine/math.h"
#include "engine/motion.h"
#include "engine/render.h"
#include "gfx/project.h"
#include "screen.h"

namespace {

constexpr Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }
constexpr byte PAPER = 77;

struct Corner { double x, y, z; };

// With the eye at the origin and the centre 256 deep, one unit is one pixel
// and the screen centre is page position (160, 100).
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_display(PAPER);
        eye = POINT{};
        light = POINT{};
        world = NewWorld();
    }
    void TearDown() override {
        DestroyWorld(world);
        eye = POINT{};
        light = POINT{};
    }

    OBJECT *object_at(double x, double y, double z) {
        OBJECT *o = NewObject(world);
        o->center = POINT{F(x), F(y), F(z)};
        return o;
    }

    static SURFACE *face(OBJECT *o, short style, short color, std::initializer_list<Corner> corners) {
        SURFACE *s = NewSurface(o);
        s->style = style;
        s->color = color;
        for (const Corner &c : corners) {
            const POINT p{F(c.x), F(c.y), F(c.z)};
            AddPoint(s, &p);
        }
        return s;
    }

    // A square of side 2 h around the centre, clockwise on the screen.
    static SURFACE *square(OBJECT *o, short style, short color, double h, double z = 0) {
        return face(o, style, color, {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}});
    }

    void draw() {
        UpdateWorld(world);
        DrawWorld(world);
    }

    WORLD *world = nullptr;
};

TEST_F(Render, FlatSquareWhereItBelongs) {
    OBJECT *o = object_at(0, 20, -256);   // a larger centre y is higher up
    square(o, STYLE_FLAT, 5, 10);
    draw();
    EXPECT_EQ(hidden_pixel(150, 70), 5);
    EXPECT_EQ(hidden_pixel(169, 89), 5);
    EXPECT_EQ(hidden_pixel(170, 89), PAPER);
    EXPECT_EQ(hidden_pixel(169, 90), PAPER);
    EXPECT_EQ(hidden_pixel(149, 70), PAPER);
    EXPECT_EQ(dirty[page].ul.x, 150);
    EXPECT_EQ(dirty[page].ul.y, 70);
    EXPECT_EQ(dirty[page].lr.x, 170);
    EXPECT_EQ(dirty[page].lr.y, 90);
}

TEST_F(Render, FacesTurnedAwayOrEdgeOnAreNotDrawn) {
    OBJECT *o = object_at(0, 0, -256);
    face(o, STYLE_FLAT, 5, {{-10, 10, 0}, {10, 10, 0}, {10, -10, 0}, {-10, -10, 0}});   // anticlockwise
    face(o, STYLE_FLAT, 6, {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}});   // edge-on
    // Outlines too, though an edge-on one would still show as a line.
    face(o, STYLE_WIRE, 7, {{-10, 10, 0}, {10, 10, 0}, {10, -10, 0}, {-10, -10, 0}});
    face(o, STYLE_WIRE, 8, {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}});
    face(o, STYLE_WIRE, 9, {{0, -10, -10}, {0, -10, 10}, {0, 10, 10}, {0, 10, -10}});   // edge-on, upright
    draw();
    for (int y = 85; y < 115; ++y)
        for (int x = 145; x < 175; ++x)
            ASSERT_EQ(hidden_pixel(x, y), PAPER) << x << "," << y;
}

TEST_F(Render, TexturedSquareTexelForTexel) {
    NumberedTexture texture;
    OBJECT *o = object_at(5, -5, -256);
    SURFACE *s = face(o, STYLE_TEXTURED, 0, {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
    s->bmap = &texture.bitmap;
    draw();
    s->bmap = nullptr;   // the texture is the test's own
    const int texel_row[10] = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const int want = x < 10 && y < 10 ? 10 * texel_row[y] + x : PAPER;
            ASSERT_EQ(hidden_pixel(160 + x, 100 + y), want) << x << "," << y;
        }
    // The page corners grow the box; the fill itself does not.
    EXPECT_EQ(dirty[page].ul.x, 160);
    EXPECT_EQ(dirty[page].ul.y, 100);
    EXPECT_EQ(dirty[page].lr.x, 170);
    EXPECT_EQ(dirty[page].lr.y, 110);
}

TEST_F(Render, TexturedFaceBeyondFourCornersShowsCornersZeroToThree) {
    NumberedTexture texture;
    OBJECT *o = object_at(0, 0, -256);
    SURFACE *s = face(o, STYLE_TEXTURED, 0, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {-20, 0, 0}});
    s->bmap = &texture.bitmap;
    SURFACE *bare = square(object_at(60, 0, -256), STYLE_TEXTURED, 0, 10);   // no bitmap
    BITMAP empty{0, 0, nullptr, nullptr, 1};
    SURFACE *pixelless = square(object_at(-60, 0, -256), STYLE_TEXTURED, 0, 10);
    pixelless->bmap = &empty;
    draw();
    s->bmap = pixelless->bmap = nullptr;
    EXPECT_EQ(hidden_pixel(150, 90), 0);
    EXPECT_EQ(hidden_pixel(169, 90), 9);
    EXPECT_EQ(hidden_pixel(145, 100), PAPER);   // the fifth corner's part is left out
    EXPECT_EQ(dirty[page].ul.x, 150);
    EXPECT_EQ(hidden_pixel(220, 100), PAPER);
    EXPECT_EQ(hidden_pixel(100, 100), PAPER);
    EXPECT_EQ(bare->bmap, nullptr);
}

TEST_F(Render, WireframeOutline) {
    OBJECT *o = object_at(0, 0, -256);
    face(o, STYLE_WIRE, 9, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
    draw();
    const struct { int x, y; byte want; } probes[] = {
        {150, 90, 9}, {160, 90, 9}, {170, 90, 9}, {170, 100, 9}, {170, 110, 9},
        {160, 110, 9}, {150, 110, 9}, {150, 100, 9}, {160, 100, PAPER}, {151, 91, PAPER}};
    for (const auto &p : probes)
        EXPECT_EQ(hidden_pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

// The light's x that makes the normalised direction's z the dot wanted,
// for a face whose normal is (0, 0, 1.0) and a light 1.0 in front of it.
Fixedpoint light_x_for_dot(Fixedpoint dot) {
    for (Fixedpoint x = F(31); x < F(33); ++x) {
        VECTOR v{x, 0, F(1)};
        NormalizeVector(&v);
        if (v.k == dot)
            return x;
    }
    return 0;
}

TEST_F(Render, ShadingLevels) {
    // The light as seen from the face's nearest corner, (-10, -10, 0).
    const struct { VECTOR to_light; short style; byte want; } cases[] = {
        {{0, 0, F(100)}, STYLE_SHADED_RED, 162},     // straight on: level 32, held at 31
        {{0, 0, F(100)}, STYLE_SHADED_GREY, 255},
        {{F(100), 0, F(100)}, STYLE_SHADED_GREEN, 163 + 22 - 1},   // 45 degrees: 46340 / 2048
        {{light_x_for_dot(2047), 0, F(1)}, STYLE_SHADED_RED, 0},
        {{light_x_for_dot(2048), 0, F(1)}, STYLE_SHADED_RED, 132},
        {{0, 0, F(-100)}, STYLE_SHADED_BLUE, 0},    // lit from behind, still drawn
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.to_light.i + c.to_light.k, 0);
        OBJECT *o = object_at(0, 0, -256);
        square(o, c.style, 0, 10);
        light = POINT{F(-10) + c.to_light.i, F(-10) + c.to_light.j, c.to_light.k};
        draw();
        EXPECT_EQ(hidden_pixel(160, 100), c.want) << c.style << " " << c.to_light.i;
        // The light is relative to the object: moving it changes nothing.
        o->center.x = F(40);
        o->center.y = F(-30);
        DrawWorld(world);
        EXPECT_EQ(hidden_pixel(200, 130), c.want) << c.style << " " << c.to_light.i;
        TearDown();
        SetUp();
    }
}

TEST_F(Render, ObjectsFarToNearInExchangeOrder) {
    eye = POINT{0, 0, F(300)};
    // A and B tie at 5.0: the exchange sort draws C, B, A, so A ends on top.
    OBJECT *a = object_at(0, 0, 5), *b = object_at(0, 0, 5), *c = object_at(0, 0, 1);
    square(a, STYLE_FLAT, 1, 10);
    square(b, STYLE_FLAT, 2, 10);
    square(c, STYLE_FLAT, 3, 30);
    // In one object the farther face goes first, whatever the list says,
    // and faces tied in depth follow the same exchange order: C, B, A.
    OBJECT *d = object_at(100, 0, 6);   // nearest of all: drawn last
    square(d, STYLE_FLAT, 4, 10, 10);
    square(d, STYLE_FLAT, 5, 10, 10);
    square(d, STYLE_FLAT, 6, 20, -10);
    draw();
    EXPECT_EQ(hidden_pixel(160, 100), 1);
    EXPECT_EQ(hidden_pixel(160 - 20, 100), 3);
    EXPECT_EQ(hidden_pixel(160 + 85, 100), 4);
    EXPECT_EQ(hidden_pixel(160 + 70, 100), 6);
}

// The painter's exchange sort as written out: for each place, swap in every
// later entry whose key is strictly smaller. The model the fast order must match.
std::vector<short> exchange_sorted(const std::vector<Fixedpoint> &keys) {
    std::vector<Fixedpoint> k = keys;
    std::vector<short> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<short>(i);
    for (size_t lowest = 0; lowest + 1 < k.size(); ++lowest)
        for (size_t index = lowest + 1; index < k.size(); ++index)
            if (k[index] < k[lowest]) {
                std::swap(k[index], k[lowest]);
                std::swap(order[index], order[lowest]);
            }
    return order;
}

std::vector<short> exchange_order(const std::vector<Fixedpoint> &keys) {
    std::vector<short> order(keys.size(), -1);
    ExchangeOrder(keys.data(), static_cast<short>(keys.size()), order.data());
    return order;
}

TEST(ExchangeOrder, MatchesTheExchangeSortTiesIncluded) {
    const std::vector<std::vector<Fixedpoint>> cases = {
        {},
        {7},
        {5, 5, 1},                      // ties reversed by the smaller key behind them
        {5, 1, 5},                      // and kept when it comes first
        {2, 2, 2, 2, 2, 2},
        {1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1},
        {2, 2, 1, 1, 2, 1},
        {3, 2, 2, 1, 3, 2, 1, 3},
        {-1, 0, -1, 0, -1, 0, -1},
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0},
    };
    for (const auto &keys : cases)
        EXPECT_EQ(exchange_order(keys), exchange_sorted(keys)) << testing::PrintToString(keys);
    // Full tables of few distinct depths, as a turning ring of faces gives.
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round) {
        const int distinct = 1 + static_cast<int>(random() % 8);
        std::vector<Fixedpoint> keys(random() % (MAX_SURFACES + 1));
        for (Fixedpoint &k : keys)
            k = static_cast<Fixedpoint>(random() % distinct) * 65536 - 3 * 65536;
        ASSERT_EQ(exchange_order(keys), exchange_sorted(keys)) << testing::PrintToString(keys);
    }
}

TEST_F(Render, FacesReachingTheEyePlaneAreNotDrawn) {
    eye = POINT{0, 0, F(10)};
    OBJECT *o = object_at(0, 0, 0);
    face(o, STYLE_FLAT, 5, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 10}, {-10, 10, 0}});   // a corner on it
    face(o, STYLE_FLAT, 6, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 20}, {-10, 10, 0}});   // one behind
    draw();
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(hidden_pixel(x, y), PAPER) << x << "," << y;
    EXPECT_GT(dirty[page].ul.x, dirty[page].lr.x);   // nothing touched
}

TEST_F(Render, UnknownStyleIsFatal) {
    for (short style : {7, -1}) {
        OBJECT *o = object_at(0, 0, -256);
        square(o, style, 0, 10);
        UpdateWorld(world);
        testing::internal::CaptureStdout();
        EXPECT_EQ(exit_status_of([&] { DrawWorld(world); }), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR: unknown surface style " + std::to_string(style) + ".\n");
        EXPECT_FALSE(platform_graphics_mode());
        TearDown();
        SetUp();
    }
}

TEST_F(Render, FramesAllocateNothing) {
    NumberedTexture texture;
    for (int i = 0; i < 4; ++i) {
        OBJECT *o = object_at(i * 30 - 45, 0, -200);
        o->xcdelta = 3;
        o->ycdelta = static_cast<byte>(5 + i);
        const short styles[] = {STYLE_FLAT, STYLE_TEXTURED, STYLE_SHADED_RED, STYLE_WIRE};
        for (int z : {-8, 8}) {
            SURFACE *s = face(o, styles[i], 3, {{-8, -8, double(z)}, {8, -8, double(z)}, {8, 8, double(z)}, {-8, 8, double(z)}});
            s->bmap = styles[i] == STYLE_TEXTURED ? &texture.bitmap : nullptr;
        }
    }
    light = POINT{F(50), F(-50), F(100)};
    draw();
    const long counted = allocations_so_far();
    DestroyWorld(NewWorld());
    ASSERT_GT(allocations_so_far(), counted);   // the counter does see allocations
    const long before = allocations_so_far();
    for (int frame = 0; frame < 50; ++frame)
        draw();
    EXPECT_EQ(allocations_so_far(), before);
    for (OBJECT *o = world->objects; o; o = o->next)
        for (SURFACE *s = o->surfaces; s; s = s->next)
            s->bmap = nullptr;
}

}  // namespace
