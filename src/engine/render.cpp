// World rendering by the painter's method: objects far to near by centre
// depth, each object's surfaces far to near by their farthest corner.
#include "engine/render.h"

#include <cstdint>
#include <utility>

#include "engine/math.h"
#include "gfx/drawtexp.h"
#include "gfx/pages.h"
#include "gfx/project.h"
#include "platform/sysexit.h"

namespace {

constexpr short SHADE_BASE[] = {132, 163, 194, 225};   // red, green, blue, grey ramps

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

// The brightness level of the face from the light, 0..31.
short shade_level(SURFACE *surface) {
    const OBJECT *object = surface->partof;
    const POINT *vertex = &object->cur_points[surface->points[ClosestPointOnSurface(surface)]];
    // The centre is not added: the light sits relative to each object.
    VECTOR to_light;
    ComputeVector(vertex, &light, &to_light);
    NormalizeVector(&to_light);
    const Fixedpoint dot = DotProduct(&to_light, &surface->cur_normal);
    const std::int32_t level = static_cast<std::int32_t>((static_cast<std::int64_t>(dot) * 32) >> 16);
    return static_cast<short>(level > 31 ? 31 : level);
}

}  // namespace

void DrawWorld(WORLD *world) {
    OBJECT *order[MAX_OBJECTS];
    short count = 0;
    for (OBJECT *object = world->objects; object && count < MAX_OBJECTS; object = object->next)
        order[count++] = object;
    for (short lowest = 0; lowest < count - 1; ++lowest)
        for (short index = lowest + 1; index < count; ++index)
            if (order[index]->center.z < order[lowest]->center.z)
                std::swap(order[index], order[lowest]);
    for (short i = 0; i < count; ++i)
        DrawObject(order[i]);
}

void DrawObject(OBJECT *object) {
    // The key is a pure function of the surface, so it is taken once per
    // surface; the exchange sort then makes the same moves as with keys
    // recomputed in every comparison.
    SURFACE *order[MAX_SURFACES];
    Fixedpoint key[MAX_SURFACES];
    short count = 0;
    for (SURFACE *surface = object->surfaces; surface && count < MAX_SURFACES; surface = surface->next) {
        order[count] = surface;
        key[count] = surface->num_points > 0 ? FarthestZOnSurface(surface) : 0;
        ++count;
    }
    // The entry at lowest is held in locals; a swap puts it where the smaller
    // one was, exactly as swapping in the arrays would, without the branches.
    for (short lowest = 0; lowest < count - 1; ++lowest) {
        Fixedpoint low_key = key[lowest];
        SURFACE *low = order[lowest];
        for (short index = lowest + 1; index < count; ++index) {
            const Fixedpoint k = key[index];
            SURFACE *s = order[index];
            const bool smaller = k < low_key;
            key[index] = smaller ? low_key : k;
            order[index] = smaller ? low : s;
            low_key = smaller ? k : low_key;
            low = smaller ? s : low;
        }
        key[lowest] = low_key;
        order[lowest] = low;
    }
    for (short i = 0; i < count; ++i)
        DrawSurface(order[i]);
}

void DrawSurface(SURFACE *surface) {
    if (surface->num_points < 3)
        return;
    const OBJECT *object = surface->partof;
    POINT_2D projected[MAX_SURFACE_POINTS];
    const short corners = surface->num_points;
    for (short c = 0; c < corners; ++c) {
        const POINT &v = object->cur_points[surface->points[c]];
        // A larger centre y lies higher on the screen, a larger vertex y lower.
        POINT world{WrapAdd(v.x, object->center.x), WrapSub(v.y, object->center.y),
                    WrapAdd(v.z, object->center.z)};
        // Nothing at or behind the eye plane has a projection: such a face is
        // not drawn.
        if (WrapSub(eye.z, world.z) <= 0)
            return;
        Project(&world, &projected[c]);
    }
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
        const short level = shade_level(surface);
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
