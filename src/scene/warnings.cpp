// Warnings about a scene just read, in real numbers: they judge what the
// author meant, not what the fixed-point model makes of it.
#include "scene/warnings.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "gfx/picture.h"
#include "gfx/project.h"
#include "scene/report.h"

bool scene_warnings_wanted = false;

namespace {

constexpr double UNIT = 65536.0;

int eye_line = 0;
std::string background_file;

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec real(const POINT &p) { return {p.x / UNIT, p.y / UNIT, p.z / UNIT}; }
Vec corner(const SURFACE *s, int i) { return real(s->partof->points[s->points[i]]); }

// The model's normal, (P1 - P2) x (P1 - P3), before it is made unit length.
Vec normal_of(Vec p1, Vec p2, Vec p3) { return cross(p1 - p2, p1 - p3); }

Vec centroid(const SURFACE *s) {
    Vec sum{0, 0, 0};
    for (int i = 0; i < s->num_points; ++i)
        sum = sum + corner(s, i);
    return sum * (1.0 / s->num_points);
}

// How a surface's edges run against those of the other surfaces of its
// object: a shared edge runs the other way in a neighbour whose corners turn
// the same way, and the same way in one listed in the wrong order.
struct EdgeCount {
    int same = 0, opposite = 0;
};

EdgeCount edges_against_neighbours(const SURFACE *s) {
    EdgeCount count;
    for (int i = 0; i < s->num_points; ++i) {
        const short a = s->points[i], b = s->points[(i + 1) % s->num_points];
        for (const SURFACE *other = s->partof->surfaces; other; other = other->next) {
            if (other == s)
                continue;
            for (int j = 0; j < other->num_points; ++j) {
                const short c = other->points[j], d = other->points[(j + 1) % other->num_points];
                count.same += a == c && b == d;
                count.opposite += a == d && b == c;
            }
        }
    }
    return count;
}

// Six times the volume the object's surfaces enclose, positive when they
// face outwards (the model's normal points out of the side drawn).
double signed_volume(const OBJECT *o) {
    double volume = 0;
    for (const SURFACE *s = o->surfaces; s; s = s->next)
        for (int i = 1; i + 1 < s->num_points; ++i)
            volume += dot(corner(s, 0), cross(corner(s, i), corner(s, i + 1)));
    return volume;
}

// A face turned into its object: against its neighbours when it shares
// edges with them (a ring's inner faces rightly look towards its centre),
// all of them when the whole closed object is inside out, and a face of its
// own when it looks towards the object's centre.
void warn_about_faces(const OBJECT *o) {
    bool closed = true, any_odd = false;
    for (const SURFACE *s = o->surfaces; s; s = s->next) {
        if (s->num_points < 3)
            continue;
        const EdgeCount edges = edges_against_neighbours(s);
        closed = closed && edges.same == 0 && edges.opposite == s->num_points;
        const bool odd = edges.same > edges.opposite ||
                         (edges.same + edges.opposite == 0 &&
                          dot(normal_of(corner(s, 0), corner(s, 1), corner(s, 2)), centroid(s)) < 0);
        if (odd) {
            any_odd = true;
            Warn(s->line, "this surface faces into its object: list its corners the other way round");
        }
    }
    if (closed && !any_odd && signed_volume(o) < 0)
        for (const SURFACE *s = o->surfaces; s; s = s->next)
            Warn(s->line, "this surface faces into its object: list its corners the other way round");
}

bool is_gif(const char *name) {
    const size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".gif") == 0;
}

void warn_about_palettes(const WORLD *world) {
    if (background_file.empty())
        return;
    Picture back;
    ReadPicture(background_file.c_str(), &back);
    std::array<bool, 256> used{};
    for (long i = 0; i < static_cast<long>(back.width) * back.height; ++i)
        used[back.pixels.get()[i]] = true;
    std::string warned;   // names already warned about, each followed by a NUL
    for (const OBJECT *o = world->objects; o; o = o->next) {
        for (const SURFACE *s = o->surfaces; s; s = s->next) {
            if (!s->bmap || !s->bmap->fname || !is_gif(s->bmap->fname))
                continue;
            const std::string key = std::string(s->bmap->fname) + '\0';
            if (warned.find(key) != std::string::npos)
                continue;
            warned += key;
            Picture texture;
            ReadPicture(s->bmap->fname, &texture);
            int replaced = 0;
            for (int c = 0; c < texture.colors; ++c)  // entries past its table keep what was there
                if (used[c] && std::memcmp(&texture.pal.color[c], &back.pal.color[c], sizeof(COLOR)) != 0)
                    ++replaced;
            if (replaced > 0)
                Warn(s->line, "the palette of texture %s replaces %d colours of background %s", s->bmap->fname,
                     replaced, background_file.c_str());
        }
    }
}

}  // namespace

void ResetSceneNotes() {
    scene_warnings.clear();
    eye_line = 0;
    background_file.clear();
}

void NoteEye(int line) { eye_line = line; }

void NoteBackground(const char *gif) { background_file = gif ? gif : ""; }

void NoteCorner(const SURFACE *surface, const POINT *point) {
    if (!scene_warnings_wanted || surface->num_points != 2)
        return;
    const Vec n = normal_of(corner(surface, 0), corner(surface, 1), real(*point));
    // The model cannot tell a normal shorter than its unit from none at all.
    if (std::fabs(n.x) < 1 / UNIT && std::fabs(n.y) < 1 / UNIT && std::fabs(n.z) < 1 / UNIT)
        Warn(surface->line, "the first three corners of this surface lie on a line");
}

void WarnAboutWorld(const WORLD *world) {
    for (const OBJECT *o = world->objects; o; o = o->next)
        warn_about_faces(o);
    if ((eye.z & 0xFFFF) != 0)
        Warn(eye_line, "the eye's z is not a whole number");
    else if (eye.z > 100 * 65536)
        Warn(eye_line, "the eye's z is above 100.0, where the fly-in starts");
    warn_about_palettes(world);
}
