// Writes torus.def and torus2.def: a shaded torus of 10 x 5 quads, the most
// the scene model holds in one object (50 surfaces, 50 of its 100 vertices).
//
// Every quad is listed so that (P1 - P2) x (P1 - P3) of its first three
// corners points away from the tube's centre line, that is out of the torus:
// the renderer draws a face only when those corners run clockwise on the
// screen. The orientation is worked out numerically, so it holds whatever
// way the axes point.
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int RING = 10;   // quads around the ring
constexpr int TUBE = 5;    // quads around the tube
constexpr double PI = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Torus {
    double ring_radius;   // centre of the tube from the axis
    double tube_radius;
};

// The ring lies in the x-y plane, facing the viewer, so the hole shows
// while the rotation has not yet tipped it.
Vec Vertex(const Torus &t, int u, int v) {
    const double a = 2.0 * PI * (u % RING) / RING;
    const double b = 2.0 * PI * (v % TUBE) / TUBE;
    const double r = t.ring_radius + t.tube_radius * std::cos(b);
    // Rounded as written to the file, so that shared corners are equal.
    auto round = [](double value) {
        const double r = std::round(value * 1000.0) / 1000.0;
        return r == 0.0 ? 0.0 : r;   // no "-0.000" in the file
    };
    return {round(r * std::cos(a)), round(r * std::sin(a)), round(t.tube_radius * std::sin(b))};
}

Vec TubeCentre(const Torus &t, double u) {
    const double a = 2.0 * PI * u / RING;
    return {t.ring_radius * std::cos(a), t.ring_radius * std::sin(a), 0.0};
}

struct Style {
    const char *even;   // style of the even segments of the ring
    const char *odd;
};

struct Scene {
    const char *file;
    const char *comment;
    const char *eye;
    const char *light;
    const char *background;
    const char *center;
    const char *rotate;
    Torus torus;
    Style style;
    bool capitalised;   // keywords in mixed case
};

void WriteScene(const std::string &dir, const Scene &s) {
    const std::string path = dir + "/" + s.file;
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return;
    }
    const char *surface_kw = s.capitalised ? "Surface" : "surface";
    const char *vertex_kw = s.capitalised ? "Vertex" : "vertex";
    std::fprintf(out, "# %s\n# Written by tools/maketorus; edit the generator, not this file.\n", s.comment);
    std::fprintf(out, "%s\n%s\n%s\n", s.eye, s.light, s.background);
    std::fprintf(out, "%s torus {\n  %s\n  %s\n", s.capitalised ? "Object" : "object", s.center, s.rotate);
    for (int u = 0; u < RING; ++u) {
        for (int v = 0; v < TUBE; ++v) {
            int corners[4][2] = {{u, v}, {u + 1, v}, {u + 1, v + 1}, {u, v + 1}};
            Vec p[4];
            for (int c = 0; c < 4; ++c)
                p[c] = Vertex(s.torus, corners[c][0], corners[c][1]);
            Vec centroid{0, 0, 0};
            for (const Vec &q : p)
                centroid = {centroid.x + q.x / 4, centroid.y + q.y / 4, centroid.z + q.z / 4};
            const Vec outward = Sub(centroid, TubeCentre(s.torus, u + 0.5));
            const Vec normal = Cross(Sub(p[0], p[1]), Sub(p[0], p[2]));
            const bool reverse = Dot(normal, outward) < 0;
            std::fprintf(out, "  %s q%d_%d { style %s\n", surface_kw, u, v,
                         u % 2 ? s.style.odd : s.style.even);
            for (int c = 0; c < 4; ++c) {
                const Vec &q = p[reverse ? (4 - c) % 4 : c];
                std::fprintf(out, "    %s { %.3f, %.3f, %.3f }\n", vertex_kw, q.x, q.y, q.z);
            }
            std::fprintf(out, "  }\n");
        }
    }
    std::fprintf(out, "}\n");
    std::fclose(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketorus DIR\n");
        return 2;
    }
    const Scene plain{
        "torus.def", "Complex objects: a striped torus, 50 shaded quads.",
        "eye { 0.0, 0.0, 50.0 }", "light { -20.0, -25.0, 90.0 }", "background none",
        "center { 0.0, 0.0, 0.0 }", "rotate { 2, 1, 0 }",
        {11.0, 5.0}, {"shaded red", "shaded white"}, false};
    const Scene starry{
        "torus2.def", "Complex objects: a torus tumbling through a starfield.",
        "EYE { 0.0, 0.0, 45.0 }", "Light { 25.0, -20.0, 90.0 }", "Background stars 120",
        "Center { 0.0, 0.0, 0.0 }", "Rotate { 1, 3, 1 }",
        {11.0, 4.5}, {"Shaded Green", "Shaded Blue"}, true};
    WriteScene(argv[1], plain);
    WriteScene(argv[1], starry);
    return 0;
}
