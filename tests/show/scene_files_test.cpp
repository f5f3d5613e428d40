// The show's seven scene files: each reads without a report, and every
// face is sound: corners well apart and in one plane, facing out of its
// object, lit from outside it, textures kept on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/object.h"
#include "gfx/pages.h"
#include "gfx/project.h"
#include "platform/kit.h"
#include "show/driver.h"
#include "scene/read_scene.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

struct V {
    double x, y, z;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V a) { return std::sqrt(Dot(a, a)); }
V Real(const POINT &p) { return {p.x / 65536.0, p.y / 65536.0, p.z / 65536.0}; }

V Corner(const SURFACE *s, int c) { return Real(s->partof->points[s->points[c]]); }

// The model's normal: (P1 - P2) x (P1 - P3) of the first three corners.
V Normal(const SURFACE *s) {
    const V p1 = Corner(s, 0);
    return Cross(p1 - Corner(s, 1), p1 - Corner(s, 2));
}

V Centroid(const SURFACE *s) {
    V sum{0, 0, 0};
    for (int c = 0; c < s->num_points; ++c)
        sum = sum + Corner(s, c);
    return (1.0 / s->num_points) * sum;
}

// Crossings of the ray from `from` along `dir` with the object's faces,
// each face taken as a fan of triangles.
int Crossings(const OBJECT *object, V from, V dir) {
    int count = 0;
    for (const SURFACE *s = object->surfaces; s; s = s->next) {
        for (int c = 1; c + 1 < s->num_points; ++c) {
            const V a = Corner(s, 0), e1 = Corner(s, c) - a, e2 = Corner(s, c + 1) - a;
            const V p = Cross(dir, e2);
            const double det = Dot(e1, p);
            if (std::fabs(det) < 1e-12)
                continue;
            const V t = from - a;
            const double u = Dot(t, p) / det;
            const V q = Cross(t, e1);
            const double v = Dot(dir, q) / det;
            if (u < 0 || v < 0 || u + v > 1)
                continue;
            if (Dot(e2, q) / det > 1e-9)
                ++count;
        }
    }
    return count;
}

// Largest distance from the centre on the screen, in pixels, of a vertex
// at radius r turned any way, seen from the eye.
double ScreenReach(const OBJECT *object, double r) {
    const V c = Real(object->center);
    const double depth = eye.z / 65536.0 - c.z;
    const double off = std::hypot(c.x, c.y);
    double reach = 0;
    for (int i = 0; i <= 200; ++i) {
        const double z = -r + 2 * r * i / 200.0;
        reach = std::max(reach, 256.0 * (off + std::sqrt(std::max(0.0, r * r - z * z))) / (depth - z));
    }
    return reach;
}

struct SceneFile {
    const char *name;
    int objects;
    int background;   // 0 plain, 1 picture, 2 stars
};

void PrintTo(const SceneFile &f, std::ostream *os) {
    *os << f.name << ": " << f.objects << " objects, background " << f.background;
}

class SceneFileTest : public testing::TestWithParam<SceneFile> {};

TEST_P(SceneFileTest, FacesAreSoundAndFaceOutwards) {
    InDirectory in(KALVORA_DATA_DIR);
    StartShowMachine();
    WORLD *scene = nullptr;
    testing::internal::CaptureStdout();
    const int status = exit_status_of([&] { scene = ReadSceneFile(GetParam().name); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, -1) << out;
    ASSERT_EQ(out, "");

    const double eye_z = eye.z / 65536.0;
    EXPECT_EQ(eye_z, std::floor(eye_z));
    EXPECT_LE(eye_z, 100.0);
    EXPECT_EQ(scene->num_objects, GetParam().objects);
    EXPECT_EQ(background, GetParam().background);

    const V ray = (1.0 / std::sqrt(0.5)) * V{0.3, 0.5, 0.4};   // no face is parallel to it
    int index = 0;
    for (const OBJECT *object = scene->objects; object; object = object->next, ++index) {
        double radius = 0;
        for (int p = 0; p < object->num_points; ++p)
            radius = std::max(radius, Length(Real(object->points[p])));
        bool textured = false;
        int face = 0;
        for (const SURFACE *s = object->surfaces; s; s = s->next, ++face) {
            SCOPED_TRACE("object " + std::to_string(index) + " face " + std::to_string(face));
            ASSERT_GE(s->num_points, 3);
            const V n = Normal(s);
            EXPECT_GT(Length(n), 1.0) << "corners too close or on one line";
            const V unit = (1.0 / Length(n)) * n;
            const V a = Corner(s, 0);
            for (int c = 3; c < s->num_points; ++c)
                EXPECT_NEAR(Dot(Corner(s, c) - a, unit), 0.0, 0.01) << "corner " << c << " off the plane";
            // Just outside the face the point is outside the object, just
            // inside it inside: an odd number of crossings means inside.
            const V m = Centroid(s);
            EXPECT_EQ(Crossings(object, m + 0.01 * unit, ray) % 2, 0) << "face points inwards";
            EXPECT_EQ(Crossings(object, m - 0.01 * unit, ray) % 2, 1) << "object not closed here";
            if (s->style == STYLE_TEXTURED) {
                textured = true;
                EXPECT_EQ(s->num_points, 4);
                EXPECT_NE(s->bmap, nullptr);
            }
            if (s->style >= STYLE_SHADED_RED && s->style <= STYLE_SHADED_GREY) {
                EXPECT_GT(Length(Real(light)), radius + 1.0) << "light inside the object's reach";
            }
        }
        // The texture fill does not clip: keep textured objects on the screen.
        if (textured) {
            EXPECT_LT(ScreenReach(object, radius), 99.0);
        }
    }
    DestroyWorld(scene);
}

INSTANTIATE_TEST_SUITE_P(Data, SceneFileTest,
                         testing::Values(SceneFile{"solid.def", 3, 0}, SceneFile{"solid2.def", 2, 0},
                                         SceneFile{"shaded.def", 4, 0}, SceneFile{"shaded2.def", 1, 1},
                                         SceneFile{"texture.def", 1, 0}, SceneFile{"torus.def", 1, 0},
                                         SceneFile{"torus2.def", 1, 2}),
                         [](const testing::TestParamInfo<SceneFile> &info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Every text the show prints fits the screen in its font.
TEST(Texts, EveryLineFitsTheScreenInItsFont) {
    StartShowMachine();
    int lines = 0;
    for (const OpeningLine *line = opening_text; line->text; ++line, ++lines)
        EXPECT_GE(CentredColumn(line->text), 0) << line->text;
    EXPECT_EQ(lines, 9);
    int scenes = 0;
    for (const SceneEntry *entry = obj_defs; entry->title; ++entry, ++scenes)
        EXPECT_GE(CentredColumn(entry->title), 0) << entry->title;
    EXPECT_EQ(scenes, 7);
    x_register_userfont(serif);
    lines = 0;
    for (const char *const *line = closing_text; *line; ++line, ++lines)
        EXPECT_GE(CentredColumn(*line), 0) << *line;
    EXPECT_EQ(lines, 41);
}

}  // namespace
