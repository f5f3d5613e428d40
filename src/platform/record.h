// Frames as files: one 8-bit indexed PNG of 320 x 200 per retrace.
#pragma once
#include "platform/types.h"

// pixels: 320 x 200 palette indices; dac: 768 six-bit components, widened
// to eight bits as (v << 2) | (v >> 4). false when the file cannot be written.
bool record_write_png(const char *path, const byte *pixels, const byte *dac);
