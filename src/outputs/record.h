// Frames as files: one 8-bit indexed PNG of 320 x 200 per retrace.
#pragma once
#include "platform/types.h"

// pixels: 320 x 200 palette indices; dac: 768 six-bit components, widened
// by widen_dac. false, with errno saying why, when
// the file cannot be written whole; what was written of it is then removed.
// Every output follows this rule (write under the final name, remove it on
// any failure), so that a file left behind is always complete.
bool record_write_png(const char *path, const byte *pixels, const byte *dac);
// rgb: width x height pixels of three bytes. false when it cannot be written.
bool record_write_rgb_png(const char *path, const byte *rgb, int width, int height);
