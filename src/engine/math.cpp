// Placeholder until the module is written: every entry point aborts.
#include "engine/math.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

const Fixedpoint sin_table[256] = {};
const Fixedpoint cos_table[256] = {};

Fixedpoint DotProduct(VECTOR *a, VECTOR *b) { KALVORA_STUB(); }
void NormalizeVector(VECTOR *vector) { KALVORA_STUB(); }
void RotationMatrix(byte xangle, byte yangle, byte zangle, MATRIX m) { KALVORA_STUB(); }
short sign(std::int32_t num) { KALVORA_STUB(); }
