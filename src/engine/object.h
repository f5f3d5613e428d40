// The scene model: a world of objects, each with a vertex table and a list
// of polygon surfaces; textured surfaces of one object share bitmaps.
#pragma once
#include "gfx/bitmap.h"
#include "gfx/point.h"
#include "platform/types.h"

constexpr int MAX_OBJECTS = 20;
constexpr int MAX_SURFACES = 50;
constexpr int MAX_OBJECT_POINTS = 100;
constexpr int MAX_SURFACE_POINTS = MAX_POLYGON_POINTS;   // a surface is drawn as one polygon

// Surface styles.
enum : short {
    STYLE_FLAT = 0,
    STYLE_TEXTURED = 1,
    STYLE_SHADED_RED = 2,
    STYLE_SHADED_GREEN = 3,
    STYLE_SHADED_BLUE = 4,
    STYLE_SHADED_GREY = 5,
    STYLE_WIRE = 6,
};

struct OBJ_NODE;

struct SURF_NODE {
    short num_points;
    short points[MAX_SURFACE_POINTS];   // indices into the object's vertex tables
    short style;
    short color;
    BITMAP *bmap;
    OBJ_NODE *partof;
    VECTOR normal;
    VECTOR cur_normal;
    short line;                         // where its block began in the scene file, for warnings
    SURF_NODE *next;
};
using SURFACE = SURF_NODE;

struct OBJ_NODE {
    POINT center;
    short num_surfaces;
    SURFACE *surfaces;
    short num_points;
    POINT points[MAX_OBJECT_POINTS];
    POINT cur_points[MAX_OBJECT_POINTS];
    byte xcangle, ycangle, zcangle;
    byte xcdelta, ycdelta, zcdelta;
    OBJ_NODE *next;
};
using OBJECT = OBJ_NODE;

struct WORLD {
    short num_objects;
    OBJECT *objects;
};

WORLD *NewWorld();
OBJECT *NewObject(WORLD *world);
SURFACE *NewSurface(OBJECT *object);
void AddPoint(SURFACE *surface, const POINT *point);
void DestroyWorld(WORLD *world);
void DestroyObject(OBJECT *object);
void DestroySurface(SURFACE *surface);

// The surface lets go of its bitmap; the bitmap goes with its last user.
void DropBitmap(SURFACE *surface);

// The unit normal (P1 - P2) x (P1 - P3) of the surface's first three corners
// taken from the vertex table given (points or cur_points of its object).
void SurfaceNormal(const SURFACE *surface, const POINT *table, VECTOR *normal);
