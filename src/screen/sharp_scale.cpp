/*
 * Scales the indexed screen to a 32-bit picture in one separable pass. sharp_axis works out, per
 * output column or row, which two source pixels to blend and how much; sharp_prepare stores both
 * tables in the SharpScaler and must run before sharp_scale, which reads the size from there.
 * Columns are blended first into cached lines, then pairs of lines are blended into output rows.
 */
#include "screen/sharp_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/machine.h"

namespace {

// Two colours mixed per channel; weight of b in 0..256. Red and blue go
// through together, then alpha and green.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
    if (weight == 0)
        return a;
    const std::uint32_t w = static_cast<std::uint32_t>(weight), v = 256 - w;
    // Each channel has a 16-bit lane: at most 255 * 256 + 128 = 65408, so nothing carries into its
    // neighbour. The 0x80 in each lane rounds to nearest.
    std::uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8 & 0x00FF00FFu;
    // Shifted down before the multiply, alpha and green end up in their own bytes, so no shift
    // back is needed.
    std::uint32_t ag = ((a >> 8 & 0x00FF00FFu) * v + (b >> 8 & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

void sharp_axis(int source, int out, SharpAxis *axis) {
    axis->first.assign(static_cast<size_t>(out), 0);
    axis->second.assign(static_cast<size_t>(out), 0);
    axis->weight.assign(static_cast<size_t>(out), 0);
    // Rounded up, so source must be above 0; 320 to 480 gives 2, an upscaled width of 640.
    const int multiple = std::max(1, (out + source - 1) / source);
    const long upscaled = static_cast<long>(source) * multiple;
    for (int x = 0; x < out; ++x) {
        // The smooth stage samples the whole-multiple picture at the centre of
        // each output pixel, between the two nearest of its pixels.
        double u = (x + 0.5) * static_cast<double>(upscaled) / out - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(upscaled - 1));
        long i = static_cast<long>(std::floor(u));
        long j = std::min(i + 1, upscaled - 1);
        int a = static_cast<int>(i / multiple), b = static_cast<int>(j / multiple);
        // Only an output pixel straddling two source pixels is blended. For 320 to 480, x = 1
        // gives u = 1.5, between pixels 0 and 1 at weight 128, while x = 0 and x = 2 copy pixels 0
        // and 1.
        int w = a == b ? 0 : static_cast<int>(std::lround((u - static_cast<double>(i)) * 256.0));
        axis->first[x] = a;
        axis->second[x] = w == 0 ? a : b;
        axis->weight[x] = w;
    }
}

void sharp_prepare(SharpScaler *scaler, int out_width, int out_height) {
    if (scaler->out_width == out_width && scaler->out_height == out_height)
        return;
    scaler->out_width = out_width;
    scaler->out_height = out_height;
    sharp_axis(SCREEN_WIDTH, out_width, &scaler->columns);
    sharp_axis(SCREEN_HEIGHT, out_height, &scaler->rows);
    scaler->lines.assign(static_cast<size_t>(SCREEN_HEIGHT) * static_cast<size_t>(std::max(out_width, 0)), 0);
}

void sharp_scale(SharpScaler *scaler, const byte *pixels, const std::uint32_t palette[256], std::uint32_t *out,
                 int pitch) {
    const int w = scaler->out_width, h = scaler->out_height;
    if (w <= 0 || h <= 0)
        return;
    const int *first = scaler->columns.first.data(), *second = scaler->columns.second.data();
    const int *weight = scaler->columns.weight.data();
    // Only the source rows some output row uses are scaled across.
    std::array<bool, SCREEN_HEIGHT> made{};
    auto line = [&](int row) {
        std::uint32_t *l = scaler->lines.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
        if (!made[row]) {
            const byte *p = pixels + row * SCREEN_WIDTH;
            for (int x = 0; x < w; ++x)
                l[x] = weight[x] == 0 ? palette[p[first[x]]] : mix(palette[p[first[x]]], palette[p[second[x]]], weight[x]);
            made[row] = true;
        }
        return l;
    };
    for (int y = 0; y < h; ++y) {
        std::uint32_t *o = out + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        const int a = scaler->rows.first[y], b = scaler->rows.second[y], wy = scaler->rows.weight[y];
        const std::uint32_t *la = line(a);
        if (wy == 0) {
            // Copies w pixels, not pitch, so any padding after the row stays untouched.
            std::memcpy(o, la, static_cast<size_t>(w) * 4);
            continue;
        }
        const std::uint32_t *lb = line(b);
        for (int x = 0; x < w; ++x)
            o[x] = mix(la[x], lb[x], wy);
    }
}
