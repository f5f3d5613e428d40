// Warnings about a scene just read, in real numbers: they judge what the
// author meant, not what the fixed-point model makes of it.
#include "scene/warnings.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/pages.h"
#include "gfx/palette.h"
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

// A load of the palette as the file made it: a picture's colour table, or
// the shade ramps (no picture).
struct PaletteLoad {
    std::string picture;
    bool background = false;
    int line = 0;
};
std::vector<PaletteLoad> palette_loads;

// The entries one load sets, and to what.
struct LoadedEntries {
    std::array<bool, 256> sets{};
    PALETTE pal{};
};

LoadedEntries entries_of(const PaletteLoad &load) {
    LoadedEntries e;
    if (load.picture.empty()) {
        // DAC components are six bits: an entry the ramps leave keeps 0xFF.
        std::memset(&e.pal, 0xFF, sizeof e.pal);
        ShadeRamps(&e.pal);
        for (int c = 0; c < 256; ++c)
            e.sets[c] = e.pal.color[c].red != 0xFF;
        return e;
    }
    Picture picture;
    ReadPicture(load.picture.c_str(), &picture);
    e.pal = picture.pal;
    for (int c = 0; c < picture.colors; ++c)   // entries past its table keep what was there
        e.sets[c] = true;
    return e;
}

// What draws with which entries: a picture (its pixels), or surfaces of
// one colour or ramp (their lines).
struct ColourUser {
    std::string picture;   // empty: surfaces
    bool background = false;
    std::vector<int> lines;
    std::array<bool, 256> uses{};
};

void mark_pixels(const byte *pixels, long count, std::array<bool, 256> *uses) {
    for (long i = 0; i < count; ++i)
        (*uses)[pixels[i]] = true;
}

// Each picture of the scene once, and each surface drawn in palette entries.
std::vector<ColourUser> colour_users(const WORLD *world) {
    std::vector<ColourUser> users;
    if (!background_file.empty()) {
        ColourUser back{background_file, true, {}, {}};
        Picture picture;
        ReadPicture(background_file.c_str(), &picture);
        mark_pixels(picture.pixels.get(), picture.width * picture.height, &back.uses);
        users.push_back(back);
    }
    for (const OBJECT *o = world->objects; o; o = o->next)
        for (const SURFACE *s = o->surfaces; s; s = s->next) {
            ColourUser user;
            if (s->style == STYLE_TEXTURED) {
                const BITMAP *b = s->bmap;
                if (!b || !b->fname || !b->data)
                    continue;
                bool seen = false;
                for (const ColourUser &u : users)
                    seen = seen || (!u.background && u.picture == b->fname);
                if (seen)
                    continue;
                user.picture = b->fname;
                mark_pixels(b->data, static_cast<long>(b->width) * b->height, &user.uses);
            } else if (s->style == STYLE_FLAT || s->style == STYLE_WIRE) {
                user.uses[s->color & 0xFF] = true;
                user.lines.push_back(s->line);
            } else {
                const short base = SHADE_BASE[s->style - STYLE_SHADED_RED];
                user.uses[0] = true;
                for (int level = 0; level < SHADE_LEVELS; ++level)
                    user.uses[base + level] = true;
                user.lines.push_back(s->line);
            }
            users.push_back(user);
        }
    return users;
}

std::string and_list(const std::vector<std::string> &items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// "1", "4 and 9", "3, 7-12 and 20": runs of three or more as a range.
std::string colour_list(const std::array<bool, 256> &colours) {
    std::vector<std::string> items;
    for (int c = 0; c < 256; ++c) {
        if (!colours[c])
            continue;
        int last = c;
        while (last + 1 < 256 && colours[last + 1])
            ++last;
        if (last - c >= 2) {
            items.push_back(std::to_string(c) + "-" + std::to_string(last));
            c = last;
        } else {
            items.push_back(std::to_string(c));
        }
    }
    return and_list(items);
}

// The colours a scene is drawn in are the palette's once the file is read:
// each entry as the last load that set it left it. Where that load is a
// picture's, the picture changes the colour of whatever else draws with the
// entry and means another: a surface means the palette the file would
// load without its pictures (the default's, the shade ramps), and another
// picture its own table. Where the shade ramps have the last word no picture
// does, and a star background takes entry 2 after the file.
void warn_about_palettes(const WORLD *world) {
    bool any_picture = false;
    for (const PaletteLoad &load : palette_loads)
        any_picture = any_picture || !load.picture.empty();
    if (!any_picture)
        return;
    const int count = static_cast<int>(palette_loads.size());
    std::vector<LoadedEntries> loaded;
    PALETTE shown = defpal, plain = defpal;
    std::array<int, 256> from;   // the picture's load each entry is shown from; -1: none
    from.fill(-1);
    for (int q = 0; q < count; ++q) {
        const PaletteLoad &load = palette_loads[static_cast<size_t>(q)];
        loaded.push_back(entries_of(load));
        for (int c = 0; c < 256; ++c) {
            if (!loaded[q].sets[c])
                continue;
            shown.color[c] = loaded[q].pal.color[c];
            from[c] = load.picture.empty() ? -1 : q;
            if (load.picture.empty())
                plain.color[c] = loaded[q].pal.color[c];
        }
    }
    if (background == 2)
        from[2] = -1;
    // The colour a user of an entry means there; null: it means none.
    const auto meant = [&](const ColourUser &u, int c) -> const COLOR * {
        if (u.picture.empty() || !is_gif(u.picture.c_str()))
            return &plain.color[c];
        for (int q = 0; q < count; ++q)
            if (palette_loads[static_cast<size_t>(q)].picture == u.picture &&
                palette_loads[static_cast<size_t>(q)].background == u.background)
                return loaded[q].sets[c] ? &loaded[q].pal.color[c] : nullptr;
        return nullptr;
    };
    const std::vector<ColourUser> users = colour_users(world);
    for (int p = 0; p < count; ++p) {
        const PaletteLoad &load = palette_loads[static_cast<size_t>(p)];
        if (load.picture.empty())
            continue;
        std::array<bool, 256> hit{};
        std::vector<std::string> pictures;
        std::vector<int> lines;
        for (const ColourUser &u : users) {
            if (u.picture == load.picture)
                continue;   // the same picture, the same colours
            bool changed = false;
            for (int c = 0; c < 256; ++c) {
                const COLOR *colour = u.uses[c] && from[c] == p ? meant(u, c) : nullptr;
                if (colour && std::memcmp(colour, &shown.color[c], sizeof(COLOR)) != 0)
                    changed = hit[c] = true;
            }
            if (!changed)
                continue;
            if (u.picture.empty())
                lines.insert(lines.end(), u.lines.begin(), u.lines.end());
            else
                pictures.push_back((u.background ? "background " : "texture ") + u.picture);
        }
        if (pictures.empty() && lines.empty())
            continue;
        std::vector<std::string> who = pictures;
        if (!lines.empty()) {
            std::vector<std::string> numbers;
            constexpr size_t SHOWN = 6;
            for (size_t i = 0; i < lines.size() && i < SHOWN; ++i)
                numbers.push_back(std::to_string(lines[i]));
            if (lines.size() > SHOWN)
                numbers.push_back(std::to_string(lines.size() - SHOWN) + " more");
            who.push_back(std::string(lines.size() == 1 ? "the surface on line " : "the surfaces on lines ") +
                          and_list(numbers));
        }
        const bool one = who.size() == 1 && lines.size() <= 1;
        int colours = 0;
        for (bool h : hit)
            colours += h;
        Warn(load.line, "the palette of %s %s changes %s %s, which %s %s",
             load.background ? "background" : "texture", load.picture.c_str(), colours == 1 ? "colour" : "colours",
             colour_list(hit).c_str(), and_list(who).c_str(), one ? "uses" : "use");
    }
}

}  // namespace

void ResetSceneNotes() {
    scene_warnings.clear();
    eye_line = 0;
    background_file.clear();
    palette_loads.clear();
}

void NoteEye(int line) { eye_line = line; }

void NoteBackground(const char *gif, int line) {
    background_file = gif ? gif : "";
    if (scene_warnings_wanted && gif)
        palette_loads.push_back(PaletteLoad{gif, true, line});
}

void NoteShadeRamps() {
    if (scene_warnings_wanted)
        palette_loads.push_back(PaletteLoad{});
}

void NoteTexture(const SURFACE *surface, int line) {
    const BITMAP *bitmap = surface->bmap;
    // A bitmap shared within its object was loaded, with its palette, by
    // the first surface of it.
    if (scene_warnings_wanted && bitmap && bitmap->users == 1 && bitmap->fname && is_gif(bitmap->fname))
        palette_loads.push_back(PaletteLoad{bitmap->fname, false, line});
}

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
