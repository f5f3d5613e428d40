// The affine transforms of 16.16 points and vectors.
#pragma once
#include "gfx/point.h"

void XformPt(MATRIX m, POINT *src, POINT *dst);       // src and dst must differ
void XformVec(MATRIX m, VECTOR *src, VECTOR *dst);
void ConcatXforms(MATRIX a, MATRIX b, MATRIX out);     // out = a . b
