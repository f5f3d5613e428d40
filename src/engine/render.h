// World rendering: painter's order, facing test, the seven styles.
#pragma once
#include "engine/object.h"

void DrawWorld(WORLD *world);
void DrawObject(OBJECT *object);
void DrawSurface(SURFACE *surface);

// Indices 0..count - 1 of keys (count at most MAX_SURFACES) in the order the
// painter's exchange sort leaves them, equal keys included: for each place
// from the first, swap in every later entry whose key is strictly smaller.
// That order is reached here without the sort's chain of dependent swaps:
// a stable counting sort, then a short pass over each run of equal keys.
void ExchangeOrder(const Fixedpoint *keys, short count, short *order);
