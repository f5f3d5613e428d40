// The picture's one pass to the window: as sharp as nearest-neighbour
// scaling to the smallest whole multiple at least as large as the output,
// then smoothed down to it, so that rows and columns come out even at any
// size (3.6 rows a pixel look like 3.6, not like 3, 4, 4, 3, 4).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

// Where each output column (or row) samples the source: the two source
// pixels and the second one's weight, 0..256.
struct SharpAxis {
    std::vector<int> first, second, weight;
};

struct SharpScaler {
    int out_width = 0, out_height = 0;
    SharpAxis columns, rows;
    std::vector<std::uint32_t> lines;  // each source row, scaled across
};

// Tables for a new output size; allocates only when the size changes.
void sharp_prepare(SharpScaler *scaler, int out_width, int out_height);
void sharp_axis(int source, int out, SharpAxis *axis);  // one axis' table
// pixels: 320 x 200 indices; palette: 256 colours 0xAARRGGBB; out: the
// prepared size, pitch in pixels.
void sharp_scale(SharpScaler *scaler, const byte *pixels, const std::uint32_t palette[256], std::uint32_t *out,
                 int pitch);
