// The viewer: eye and light, decimal to fixed point, perspective
// projection, and the line and polygon primitives that grow the dirty box.
#pragma once
#include "gfx/point.h"
#include "platform/types.h"

extern POINT eye;
extern POINT light;

POINT *MakePoint(float x, float y, float z, POINT *p);  // returns a record the next call overwrites
void MoveEye(POINT *p);
void MoveLight(POINT *p);
void Project(POINT *threeD, POINT_2D *twoD);           // centre-relative screen position
void Line(POINT *from, POINT *to, short color);
void Line_2d(POINT_2D *from, POINT_2D *to, short color);
void Polygon(POINT *vertices, short numvertices, short color);
void Polygon_2d(POINT_2D *vertices, short numvertices, short color);  // vertices become page coordinates
void Rectangle(POINT *p0, POINT *p1, POINT *p2, POINT *p3, short color);
