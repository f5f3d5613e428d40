// The scene model: creation with its limits, vertex sharing, normals and
// release of the records.
#include "engine/object.h"

#include <cstdlib>

#include "engine/math.h"
#include "platform/sysexit.h"

namespace {

// One zeroed record from the C heap; the show cannot go on without it.
template <typename T>
T *allocate(const char *what) {
    T *record = static_cast<T *>(std::calloc(1, sizeof(T)));
    if (!record)
        sys_fatal("Not enough memory for a new %s.\n", what);
    return record;
}

bool same_point(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The index of the vertex in the object's table, adding it when it is new.
short DefinePoint(OBJECT *object, const POINT *point) {
    for (short v = 0; v < object->num_points; ++v)
        if (same_point(object->points[v], *point))
            return v;
    if (object->num_points >= MAX_OBJECT_POINTS)
        sys_fatal("Too many points defined for object.\n");
    object->points[object->num_points] = *point;
    return object->num_points++;
}

}  // namespace

void SurfaceNormal(const SURFACE *surface, const POINT *table, VECTOR *normal) {
    const POINT &p1 = table[surface->points[0]];
    const POINT &p2 = table[surface->points[1]];
    const POINT &p3 = table[surface->points[2]];
    const Fixedpoint x1x2 = WrapSub(p1.x, p2.x), x1x3 = WrapSub(p1.x, p3.x);
    const Fixedpoint y1y2 = WrapSub(p1.y, p2.y), y1y3 = WrapSub(p1.y, p3.y);
    const Fixedpoint z1z2 = WrapSub(p1.z, p2.z), z1z3 = WrapSub(p1.z, p3.z);
    normal->i = WrapSub(FixedMul(y1y2, z1z3), FixedMul(z1z2, y1y3));
    normal->j = WrapSub(FixedMul(z1z2, x1x3), FixedMul(x1x2, z1z3));
    normal->k = WrapSub(FixedMul(x1x2, y1y3), FixedMul(y1y2, x1x3));
    NormalizeVector(normal);
}

namespace {

// The normal in object coordinates, fixed once the third corner is known.
void ComputeSurfaceNormal(SURFACE *surface) {
    SurfaceNormal(surface, surface->partof->points, &surface->normal);
}

}  // namespace

WORLD *NewWorld() {
    return allocate<WORLD>("world");
}

OBJECT *NewObject(WORLD *world) {
    if (world->num_objects >= MAX_OBJECTS)
        sys_fatal("Too many objects defined in world.\n");
    OBJECT *object = allocate<OBJECT>("object");
    OBJECT **link = &world->objects;
    while (*link)
        link = &(*link)->next;
    *link = object;
    ++world->num_objects;
    return object;
}

SURFACE *NewSurface(OBJECT *object) {
    if (object->num_surfaces >= MAX_SURFACES)
        sys_fatal("Too many surfaces defined on object.\n");
    SURFACE *surface = allocate<SURFACE>("surface");
    surface->style = STYLE_FLAT;
    surface->partof = object;
    SURFACE **link = &object->surfaces;
    while (*link)
        link = &(*link)->next;
    *link = surface;
    ++object->num_surfaces;
    return surface;
}

void AddPoint(SURFACE *surface, const POINT *point) {
    // Checked first: a 21st corner is refused even when it repeats a vertex.
    if (surface->num_points >= MAX_SURFACE_POINTS)
        sys_fatal("Too many points defined for surface.\n");
    OBJECT *object = surface->partof;
    surface->points[surface->num_points++] = DefinePoint(object, point);
    if (surface->num_points == 3)
        ComputeSurfaceNormal(surface);
}

void DropBitmap(SURFACE *surface) {
    BITMAP *bitmap = surface->bmap;
    if (!bitmap)
        return;
    surface->bmap = nullptr;
    if (--bitmap->users > 0)
        return;
    std::free(bitmap->data);
    std::free(bitmap->fname);
    std::free(bitmap);
}

void DestroySurface(SURFACE *surface) {
    DropBitmap(surface);
    std::free(surface);
}

void DestroyObject(OBJECT *object) {
    for (SURFACE *surface = object->surfaces; surface;) {
        SURFACE *next = surface->next;
        DestroySurface(surface);
        surface = next;
    }
    std::free(object);
}

void DestroyWorld(WORLD *world) {
    for (OBJECT *object = world->objects; object;) {
        OBJECT *next = object->next;
        DestroyObject(object);
        object = next;
    }
    std::free(world);
}
