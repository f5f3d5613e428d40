// World rendering by the painter's method: objects far to near by centre
// depth, each object's surfaces far to near by their farthest corner.
#include "engine/render.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/math.h"
#include "gfx/drawtexp.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/sysexit.h"

static_assert(MAX_OBJECTS <= MAX_SURFACES, "the objects are ordered in the surfaces' tables");

namespace {

// World z of the surface's farthest corner; the first of equal depths is kept.
Fixedpoint FarthestZOnSurface(const SURFACE *surface) {
    const OBJECT *object = surface->partof;
    Fixedpoint z = object->cur_points[surface->points[0]].z;
    for (short c = 1; c < surface->num_points; ++c)
        if (object->cur_points[surface->points[c]].z < z)
            z = object->cur_points[surface->points[c]].z;
    return WrapAdd(z, object->center.z);
}

// Position within the surface of its nearest corner (object coordinates).
short ClosestPointOnSurface(const SURFACE *surface) {
    const OBJECT *object = surface->partof;
    short closest = 0;
    for (short c = 1; c < surface->num_points; ++c)
        if (object->cur_points[surface->points[c]].z > object->cur_points[surface->points[closest]].z)
            closest = c;
    return closest;
}

void ComputeVector(const POINT *from, const POINT *to, VECTOR *vector) {
    vector->i = WrapSub(to->x, from->x);
    vector->j = WrapSub(to->y, from->y);
    vector->k = WrapSub(to->z, from->z);
}

// Corners 0, 1, 2 turn clockwise on the screen (y grows downwards).
bool faces_viewer(const POINT_2D *p) {
    const std::int32_t dx1 = static_cast<short>(p[1].x - p[0].x);
    const std::int32_t dy1 = static_cast<short>(p[1].y - p[0].y);
    const std::int32_t dx2 = static_cast<short>(p[2].x - p[0].x);
    const std::int32_t dy2 = static_cast<short>(p[2].y - p[0].y);
    return dx1 * dy2 - dx2 * dy1 > 0;
}

bool has_pixels(const BITMAP *bitmap) {
    return bitmap && bitmap->data && bitmap->width > 0 && bitmap->height > 0;
}

// Only four texture corners exist, so a textured surface of more than four
// corners is drawn as the quadrilateral of its corners 0..3 with the bitmap
// on it; the rest of its outline is left out.
void draw_textured(const SURFACE *surface, const POINT_2D *projected) {
    const BITMAP *bitmap = surface->bmap;
    const short w = bitmap->width, h = bitmap->height;
    POINT_2D texture[4] = {{0, 0},
                           {static_cast<short>(w - 1), 0},
                           {static_cast<short>(w - 1), static_cast<short>(h - 1)},
                           {0, static_cast<short>(h - 1)}};
    const short corners = surface->num_points < 4 ? surface->num_points : 4;
    POINT_2D on_page[4];
    for (short c = 0; c < corners; ++c) {
        on_page[c] = POINT_2D{static_cast<short>(projected[c].x + 160),
                              static_cast<short>(projected[c].y + screenheight / 2)};
        ExtendRectangle(&on_page[c]);
    }
    DrawTexturedPolygon(on_page, corners, texture, surface->bmap);
}

// What an object's vertices come to this frame, each worked out when the
// first surface needs it: a vertex is a corner of several faces (four on a
// ring of quads), and both results depend on the vertex alone.
struct VertexCache {
    enum : byte { UNSEEN, BEHIND_EYE, PROJECTED };
    byte state[MAX_OBJECT_POINTS];
    POINT_2D screen[MAX_OBJECT_POINTS];
    bool lit[MAX_OBJECT_POINTS];
    VECTOR to_light[MAX_OBJECT_POINTS];   // unit vector from the vertex (centre left out)
};

void clear(VertexCache &cache) {
    std::fill(std::begin(cache.state), std::end(cache.state), VertexCache::UNSEEN);
    std::fill(std::begin(cache.lit), std::end(cache.lit), false);
}

// The vertex's screen position; false when it lies at or behind the eye
// plane, where nothing has a projection.
bool project_vertex(const OBJECT *object, short v, VertexCache &cache, POINT_2D *screen) {
    if (cache.state[v] == VertexCache::UNSEEN) {
        const POINT &p = object->cur_points[v];
        // A larger centre y lies higher on the screen, a larger vertex y lower.
        POINT world{WrapAdd(p.x, object->center.x), WrapSub(p.y, object->center.y),
                    WrapAdd(p.z, object->center.z)};
        if (WrapSub(eye.z, world.z) <= 0) {
            cache.state[v] = VertexCache::BEHIND_EYE;
        } else {
            Project(&world, &cache.screen[v]);
            cache.state[v] = VertexCache::PROJECTED;
        }
    }
    if (cache.state[v] != VertexCache::PROJECTED)
        return false;
    *screen = cache.screen[v];
    return true;
}

// The brightness level of the face from the light, 0..31.
short shade_level(SURFACE *surface, VertexCache &cache) {
    const OBJECT *object = surface->partof;
    const short v = surface->points[ClosestPointOnSurface(surface)];
    if (!cache.lit[v]) {
        // The centre is not added: the light sits relative to each object.
        ComputeVector(&object->cur_points[v], &light, &cache.to_light[v]);
        NormalizeVector(&cache.to_light[v]);
        cache.lit[v] = true;
    }
    const Fixedpoint dot = DotProduct(&cache.to_light[v], &surface->cur_normal);
    const std::int32_t level = static_cast<std::int32_t>((static_cast<std::int64_t>(dot) * 32) >> 16);
    return static_cast<short>(level > 31 ? 31 : level);
}

void draw_surface(SURFACE *surface, VertexCache &cache) {
    if (surface->num_points < 3)
        return;
    POINT_2D projected[MAX_SURFACE_POINTS];
    const short corners = surface->num_points;
    for (short c = 0; c < corners; ++c)
        if (!project_vertex(surface->partof, surface->points[c], cache, &projected[c]))
            return;   // a face reaching the eye plane is not drawn
    if (!faces_viewer(projected))
        return;

    switch (surface->style) {
    case STYLE_FLAT:
        Polygon_2d(projected, corners, surface->color);
        break;
    case STYLE_TEXTURED:
        if (has_pixels(surface->bmap))
            draw_textured(surface, projected);
        break;
    case STYLE_SHADED_RED:
    case STYLE_SHADED_GREEN:
    case STYLE_SHADED_BLUE:
    case STYLE_SHADED_GREY: {
        const short level = shade_level(surface, cache);
        const short base = SHADE_BASE[surface->style - STYLE_SHADED_RED];
        Polygon_2d(projected, corners, level <= 0 ? 0 : static_cast<short>(base + level - 1));
        break;
    }
    case STYLE_WIRE:
        for (short c = 0; c + 1 < corners; ++c)
            Line_2d(&projected[c], &projected[c + 1], surface->color);
        Line_2d(&projected[corners - 1], &projected[0], surface->color);
        break;
    default:
        GraphicsDone();
        sys_fatal("ERROR: unknown surface style %d.\n", surface->style);
    }
}

}  // namespace

// Why this is the exchange sort's order. Take the keys at most v: the larger
// ones never change how those move among themselves, so their order is the
// exchange sort's of that subsequence alone, where v is the largest key. There
// an entry of key v moves only when it holds the place being filled: it goes
// to the first smaller entry after the run of v's it leads, and that run moves
// up one. Followed in list order, the run is a queue: an entry of key v joins
// its back, and each smaller entry met once the run has begun sends its front
// to the back. The queue as it ends is the order of the v's, which come last
// of the keys at most v; so it is their order in the whole sort.
void ExchangeOrder(const Fixedpoint *keys, short count, short *order) {
    // A stable sort by counting, the same work whatever the order, and
    // plain comparisons the compiler does several at a time: x goes after
    // the entries before it in the list with a key at most its own and those
    // after it with a smaller key. The first of the two counts is kept: the
    // pass over the runs needs it.
    short at_most_before[MAX_SURFACES];
    for (short x = 0; x < count; ++x) {
        const Fixedpoint key = keys[x];
        int before = 0, after = 0;
        for (int y = 0; y < x; ++y)
            before += keys[y] <= key;
        for (int y = x + 1; y < count; ++y)
            after += keys[y] < key;
        order[before + after] = x;
        at_most_before[x] = static_cast<short>(before);
    }
    for (short first = 0, end; first < count; first = end) {
        for (end = static_cast<short>(first + 1); end < count && keys[order[end]] == keys[order[first]]; ++end) {
        }
        // The stable sort left the run in list order; it becomes the queue
        // in place. Its first entry alone can only stay, and entries from j
        // on are not yet touched, so they are still in list order.
        short *queue = order + first;
        const short size = static_cast<short>(end - first);
        for (short j = 1; j < size; ++j) {
            // Smaller entries between this one and the next of the run, or,
            // after the last, up to the list's end (first of them in all).
            const int smaller = j + 1 < size ? at_most_before[queue[j + 1]] - at_most_before[queue[j]] - 1
                                             : first - (at_most_before[queue[j]] - j);
            const int turn = smaller % (j + 1);
            if (turn > 0)
                std::rotate(queue, queue + turn, queue + j + 1);
        }
    }
}

namespace {

// The list's entries (the first N) in the painter's order of their keys,
// returning how many there are.
template <int N, typename T, typename Key>
short far_to_near(T *first, Key key, T *(&drawn)[N]) {
    T *listed[N];
    Fixedpoint keys[N] = {};   // only the first count are read
    short count = 0;
    for (T *entry = first; entry && count < N; entry = entry->next) {
        listed[count] = entry;
        keys[count] = key(entry);
        ++count;
    }
    short order[N];
    ExchangeOrder(keys, count, order);
    for (short i = 0; i < count; ++i)
        drawn[i] = listed[order[i]];
    return count;
}

}  // namespace

void DrawWorld(WORLD *world) {
    OBJECT *drawn[MAX_OBJECTS];
    const short count = far_to_near(world->objects, [](const OBJECT *o) { return o->center.z; }, drawn);
    for (short i = 0; i < count; ++i)
        DrawObject(drawn[i]);
}

void DrawObject(OBJECT *object) {
    // The key is a pure function of the surface, so it is taken once per
    // surface: the order is the same as with keys recomputed in every
    // comparison.
    SURFACE *drawn[MAX_SURFACES];
    const short count = far_to_near(
        object->surfaces, [](const SURFACE *s) { return s->num_points > 0 ? FarthestZOnSurface(s) : 0; }, drawn);
    VertexCache cache;
    clear(cache);
    for (short i = 0; i < count; ++i)
        draw_surface(drawn[i], cache);
}

void DrawSurface(SURFACE *surface) {
    VertexCache cache;
    clear(cache);
    draw_surface(surface, cache);
}
