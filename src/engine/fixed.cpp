// Placeholder until the module is written: every entry point aborts.
#include "engine/fixed.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


Fixedpoint FixedDiv(Fixedpoint a, Fixedpoint b) { KALVORA_STUB(); }
void XformPt(MATRIX m, POINT *src, POINT *dst) { KALVORA_STUB(); }
void XformVec(MATRIX m, VECTOR *src, VECTOR *dst) { KALVORA_STUB(); }
void ConcatXforms(MATRIX a, MATRIX b, MATRIX out) { KALVORA_STUB(); }
