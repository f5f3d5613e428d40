// The affine transforms.
#include "engine/fixed.h"

// Matrices act as three rows of four, with column 3 the translation; the fourth row is never read
// or written. Each result is stored while the inputs are still being read, so an output must not
// share storage with an input.
void XformPt(MATRIX m, POINT *src, POINT *dst) {
    dst->x = WrapAdd(WrapAdd(FixedMul(m[0][0], src->x), FixedMul(m[0][1], src->y)),
                     WrapAdd(FixedMul(m[0][2], src->z), m[0][3]));
    dst->y = WrapAdd(WrapAdd(FixedMul(m[1][0], src->x), FixedMul(m[1][1], src->y)),
                     WrapAdd(FixedMul(m[1][2], src->z), m[1][3]));
    dst->z = WrapAdd(WrapAdd(FixedMul(m[2][0], src->x), FixedMul(m[2][1], src->y)),
                     WrapAdd(FixedMul(m[2][2], src->z), m[2][3]));
}

// Column 3 is left out: a direction turns but does not move.
void XformVec(MATRIX m, VECTOR *src, VECTOR *dst) {
    dst->i = WrapAdd(WrapAdd(FixedMul(m[0][0], src->i), FixedMul(m[0][1], src->j)),
                     FixedMul(m[0][2], src->k));
    dst->j = WrapAdd(WrapAdd(FixedMul(m[1][0], src->i), FixedMul(m[1][1], src->j)),
                     FixedMul(m[1][2], src->k));
    dst->k = WrapAdd(WrapAdd(FixedMul(m[2][0], src->i), FixedMul(m[2][1], src->j)),
                     FixedMul(m[2][2], src->k));
}

// Transforming by out applies b first, then a.
void ConcatXforms(MATRIX a, MATRIX b, MATRIX out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            Fixedpoint v = WrapAdd(WrapAdd(FixedMul(a[r][0], b[0][c]), FixedMul(a[r][1], b[1][c])),
                                   FixedMul(a[r][2], b[2][c]));
            // With b's fourth row taken as 0 0 0 1, a's translation enters column 3 alone.
            out[r][c] = c == 3 ? WrapAdd(v, a[r][3]) : v;
        }
}
