// Object motion: angles advanced, vertices and normals rotated, once a frame.
#pragma once
#include "engine/object.h"

void UpdateWorld(WORLD *world);
void UpdateObject(OBJECT *object);
