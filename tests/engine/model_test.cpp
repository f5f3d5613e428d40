// The scene model: list order, vertex sharing, normals, the limits and
// release of shared bitmaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/motion.h"
#include "engine/object.h"
#include "test_support.h"

namespace {

constexpr Fixedpoint F(double v) { return static_cast<Fixedpoint>(v * 65536); }

// A fresh machine for the fatal paths, and the world freed at the end.
class Model : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless();
        world = NewWorld();
    }
    void TearDown() override { DestroyWorld(world); }

    // Runs code that must end the program and returns what it printed.
    template <typename F>
    std::string fatal_output(F &&code) {
        testing::internal::CaptureStdout();
        const int status = exit_status_of(code);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1) << out;
        return out;
    }

    WORLD *world = nullptr;
};

void add(SURFACE *s, double x, double y, double z) {
    const POINT p{F(x), F(y), F(z)};
    AddPoint(s, &p);
}

TEST_F(Model, ListsKeepTheOrderOfCreation) {
    OBJECT *a = NewObject(world), *b = NewObject(world), *c = NewObject(world);
    EXPECT_EQ(world->num_objects, 3);
    EXPECT_EQ(world->objects, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, nullptr);
    SURFACE *s1 = NewSurface(b), *s2 = NewSurface(b);
    EXPECT_EQ(b->num_surfaces, 2);
    EXPECT_EQ(b->surfaces, s1);
    EXPECT_EQ(s1->next, s2);
    EXPECT_EQ(s2->partof, b);
    EXPECT_EQ(s2->style, STYLE_FLAT);
    EXPECT_EQ(s2->bmap, nullptr);
    EXPECT_EQ(a->num_points, 0);
    EXPECT_EQ(a->xcdelta + a->ycangle, 0);
}

TEST_F(Model, EqualVerticesAreShared) {
    OBJECT *o = NewObject(world);
    SURFACE *s1 = NewSurface(o), *s2 = NewSurface(o);
    add(s1, 0, 0, 0);
    add(s1, 1, 0, 0);
    add(s1, 0, 1, 0);
    add(s2, 1, 0, 0);                 // shared
    add(s2, 0, 0, 0);                 // shared
    add(s2, 0, 1, 1.0 / 65536);       // one unit off (0, 1, 0): a new vertex
    add(s2, 1, 0, 0);                 // listed twice: same index again
    EXPECT_EQ(o->num_points, 4);
    const short want1[] = {0, 1, 2}, want2[] = {1, 0, 3, 1};
    ASSERT_EQ(s1->num_points, 3);
    ASSERT_EQ(s2->num_points, 4);
    EXPECT_EQ(0, std::memcmp(s1->points, want1, sizeof want1));
    EXPECT_EQ(0, std::memcmp(s2->points, want2, sizeof want2));
    EXPECT_EQ(o->points[3].z, 1);
}

TEST_F(Model, NormalAtTheThirdCorner) {
    struct Case { double p[4][3]; VECTOR normal; };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 0, F(1)}},
        {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 5, 5}}, {0, 0, F(-1)}},
        // A 16 x 16 face: its cross product is 256 long.
        {{{0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 16, 0}}, {0, 0, F(1)}},
        {{{0, 0, 0}, {0, 0, 2}, {0, 3, 0}, {0, 3, 2}}, {F(-1), 0, 0}},
    };
    for (const Case &c : cases) {
        SURFACE *s = NewSurface(NewObject(world));
        for (int i = 0; i < 3; ++i)
            add(s, c.p[i][0], c.p[i][1], c.p[i][2]);
        const VECTOR after_three = s->normal;
        add(s, c.p[3][0], c.p[3][1], c.p[3][2]);   // a fourth corner changes nothing
        EXPECT_EQ(after_three.i, c.normal.i);
        EXPECT_EQ(after_three.j, c.normal.j);
        EXPECT_EQ(after_three.k, c.normal.k);
        EXPECT_EQ(s->normal.k, c.normal.k);
        DestroyWorld(world);
        world = NewWorld();
    }
}

TEST_F(Model, DegenerateCornersAreFatal) {
    const double lines[][3][3] = {
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},          // on one line
        {{0, 0, 0}, {0.05, 0, 0}, {0, 0.05, 0}},   // too small to have a length
    };
    for (const auto &l : lines) {
        SURFACE *s = NewSurface(NewObject(world));
        add(s, l[0][0], l[0][1], l[0][2]);
        add(s, l[1][0], l[1][1], l[1][2]);
        EXPECT_EQ(fatal_output([&] { add(s, l[2][0], l[2][1], l[2][2]); }),
                  "NormalizeVector() -- vector length is zero!\n0 0\n");
    }
}

TEST_F(Model, LimitsAreFatalWithTheirMessages) {
    for (int i = 0; i < MAX_OBJECTS; ++i)
        NewObject(world);
    EXPECT_EQ(fatal_output([&] { NewObject(world); }), "Too many objects defined in world.\n");
    EXPECT_EQ(world->num_objects, MAX_OBJECTS);

    OBJECT *o = world->objects;
    for (int i = 0; i < MAX_SURFACES; ++i)
        NewSurface(o);
    EXPECT_EQ(fatal_output([&] { NewSurface(o); }), "Too many surfaces defined on object.\n");
    EXPECT_EQ(o->num_surfaces, MAX_SURFACES);

    // The corner limit comes first, even for a vertex the object has.
    SURFACE *s = o->surfaces;
    for (int i = 0; i < MAX_SURFACE_POINTS; ++i)
        add(s, i, i * i, 0);
    EXPECT_EQ(fatal_output([&] { add(s, 0, 0, 0); }), "Too many points defined for surface.\n");
    EXPECT_EQ(s->num_points, MAX_SURFACE_POINTS);

    // 100 distinct vertices fit an object (on a parabola: never three on a
    // line); the 101st does not.
    OBJECT *many = o->next;
    SURFACE *t = nullptr;
    for (int k = 0; k < MAX_OBJECT_POINTS; ++k) {
        if (k % MAX_SURFACE_POINTS == 0)
            t = NewSurface(many);
        add(t, k, k * k, 0);
    }
    t = NewSurface(many);
    add(t, 7, 49, 0);   // an existing vertex is still found
    EXPECT_EQ(fatal_output([&] { add(t, -1, -1, -1); }), "Too many points defined for object.\n");
    EXPECT_EQ(many->num_points, MAX_OBJECT_POINTS);
}

BITMAP *new_bitmap(const char *name) {
    auto *b = static_cast<BITMAP *>(std::calloc(1, sizeof(BITMAP)));
    b->width = b->height = 2;
    b->data = static_cast<byte *>(std::calloc(4, 1));
    b->fname = strdup(name);
    return b;
}

void attach(SURFACE *s, BITMAP *b) {
    s->style = STYLE_TEXTURED;
    s->bmap = b;
    ++b->users;
}

// Under the address sanitizer a second release of the shared bitmap, or
// one missed, fails this test.
TEST_F(Model, SharedBitmapIsReleasedOnceWithItsLastUser) {
    OBJECT *o = NewObject(world);
    BITMAP *shared = new_bitmap("wood.pxm");
    SURFACE *a = NewSurface(o), *b = NewSurface(o), *c = NewSurface(o);
    attach(a, shared);
    attach(b, shared);
    attach(c, shared);
    attach(NewSurface(NewObject(world)), new_bitmap("other.gif"));

    DropBitmap(b);
    EXPECT_EQ(b->bmap, nullptr);
    EXPECT_EQ(shared->users, 2);
    DropBitmap(b);   // letting go twice is harmless
    EXPECT_EQ(shared->users, 2);
    EXPECT_STREQ(a->bmap->fname, "wood.pxm");
    // The world releases the rest: the shared bitmap once, with c.
}

TEST_F(Model, MotionTurnsVerticesAndNormals) {
    OBJECT *o = NewObject(world);
    SURFACE *s = NewSurface(o);
    add(s, 1, 0, 0);
    add(s, 0, 1, 0);
    add(s, 0, 0, 1);
    NewObject(world);   // nothing to turn: only angles move

    UpdateWorld(world);   // still deltas: exactly the model
    EXPECT_EQ(std::memcmp(o->cur_points, o->points, 3 * sizeof(POINT)), 0);
    EXPECT_EQ(std::memcmp(&s->cur_normal, &s->normal, sizeof(VECTOR)), 0);

    o->zcdelta = 64;
    o->xcdelta = 255;
    UpdateWorld(world);
    EXPECT_EQ(o->zcangle, 64);
    EXPECT_EQ(o->xcangle, 255);
    o->xcdelta = 0;
    o->xcangle = 0;
    UpdateObject(o);   // a half turn about z now
    EXPECT_EQ(o->zcangle, 128);
    EXPECT_EQ(o->cur_points[0].x, F(-1));
    EXPECT_EQ(o->cur_points[0].y, 0);
    EXPECT_EQ(o->cur_points[1].x, 0);
    EXPECT_EQ(o->cur_points[1].y, F(-1));
    EXPECT_EQ(o->cur_points[2].z, F(1));
    // The normal follows the turned corners: (1,1,1)/sqrt 3 becomes (-1,-1,1)/sqrt 3.
    EXPECT_EQ(s->cur_normal.i, -s->normal.i);
    EXPECT_EQ(s->cur_normal.j, -s->normal.j);
    EXPECT_EQ(s->cur_normal.k, s->normal.k);
    UpdateObject(o);
    UpdateObject(o);
    EXPECT_EQ(o->zcangle, 0);
    EXPECT_EQ(std::memcmp(o->cur_points, o->points, 3 * sizeof(POINT)), 0);
}

}  // namespace
