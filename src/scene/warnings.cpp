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
constexpr double EPSILON = 1e-9;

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

// Does the ray from `from` along `direction` pass through the surface?
bool ray_hits(const SURFACE *s, Vec from, Vec direction) {
    const Vec n = normal_of(corner(s, 0), corner(s, 1), corner(s, 2));
    const double towards = dot(n, direction);
    if (std::fabs(towards) < EPSILON)
        return false;
    const double t = dot(n, corner(s, 0) - from) / towards;
    if (t <= 1e-6)
        return false;
    const Vec hit = from + direction * t;
    int sign = 0;
    for (int i = 0; i < s->num_points; ++i) {
        const Vec a = corner(s, i), b = corner(s, (i + 1) % s->num_points);
        const double side = dot(n, cross(b - a, hit - a));
        if (std::fabs(side) < EPSILON)
            continue;
        const int this_sign = side > 0 ? 1 : -1;
        if (sign != 0 && this_sign != sign)
            return false;
        sign = this_sign;
    }
    return true;
}

// A face turned into its object: its normal points towards the object's
// centre, and a ray along it leaves the object through an odd number of its
// other faces, so it starts inside. (The inner faces of a ring point
// towards its centre too, but their ray crosses the ring twice.)
bool turned_inwards(const SURFACE *s) {
    const Vec n = normal_of(corner(s, 0), corner(s, 1), corner(s, 2));
    const Vec c = centroid(s);
    // The model's normal points out of the side the face is drawn on when
    // its corners run clockwise as seen from there.
    if (dot(n, c) >= 0)
        return false;
    int crossings = 0;
    for (const SURFACE *other = s->partof->surfaces; other; other = other->next)
        if (other != s && other->num_points >= 3 && ray_hits(other, c, n))
            ++crossings;
    return crossings % 2 == 1;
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
            for (int c = 0; c < 256; ++c)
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
        for (const SURFACE *s = o->surfaces; s; s = s->next)
            if (s->num_points >= 3 && turned_inwards(s))
                Warn(s->line, "this surface faces into its object: list its corners the other way round");
    if ((eye.z & 0xFFFF) != 0)
        Warn(eye_line, "the eye's z is not a whole number: the fly-in cannot step onto it");
    else if (eye.z > 100 * 65536)
        Warn(eye_line, "the eye's z is above 100.0, where every fly-in starts");
    warn_about_palettes(world);
}
