// Vectors, rotations and the byte-angle sine and cosine tables.
#pragma once
#include "engine/fixed.h"
#include "platform/types.h"

extern const Fixedpoint sin_table[256];   // 65536 sin(2 pi i / 256), truncated
extern const Fixedpoint cos_table[256];

Fixedpoint DotProduct(VECTOR *a, VECTOR *b);
void NormalizeVector(VECTOR *vector);     // a zero length is fatal
void RotationMatrix(byte xangle, byte yangle, byte zangle, MATRIX m);  // Rx . Ry . Rz
short sign(std::int32_t num);
