// World rendering: painter's order, facing test, the seven styles.
#pragma once
#include "engine/object.h"

void DrawWorld(WORLD *world);
void DrawObject(OBJECT *object);
void DrawSurface(SURFACE *surface);
