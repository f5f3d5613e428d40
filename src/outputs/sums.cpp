#include "outputs/sums.h"

#include <array>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "outputs/crc32.h"
#include "platform/machine.h"
#include "platform/sysexit.h"

namespace {

// The frame summed last and its sum: a frame's sum is the last one's and
// the register of what changed, the rows from the first changed to the
// last and the colours if they changed, moved to the end of the frame. A
// frame drawn again in part (the show draws a page at a time, the scene in
// the middle) costs its changed rows, not the whole of it.
struct LastSummed {
    std::array<byte, SCREEN_PIXELS> pixels{};
    std::array<byte, 768> dac{};
    std::array<byte, SCREEN_PIXELS> difference{};
    std::uint32_t sum = 0;
    bool any = false;
};
LastSummed last;

constexpr std::size_t FRAME_BYTES = SCREEN_PIXELS + 768;

// Eight bytes at a time: the page's memcmp and a plain loop go a byte at a
// time, and would cost what the sums save.
std::uint64_t word_at(const byte *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

bool same_row(const byte *a, const byte *b) {
    static_assert(SCREEN_WIDTH % 8 == 0);
    std::uint64_t differ = 0;
    for (int x = 0; x < SCREEN_WIDTH; x += 8)
        differ |= word_at(a + x) ^ word_at(b + x);
    return differ == 0;
}

// The register of new ^ old over n bytes (a multiple of 8), run from 0 (the
// CRC's start is all ones, so continuing from all ones starts the register
// at 0); old becomes new.
std::uint32_t changed_register(const byte *now, byte *was, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t d = word_at(now + i) ^ word_at(was + i);
        std::memcpy(&last.difference[i], &d, sizeof d);
    }
    std::memcpy(was, now, n);
    return ~crc32_update(0xFFFFFFFFu, last.difference.data(), n);
}

std::uint32_t whole_sum(const byte *pixels, const byte *dac) {
    last.any = true;
    std::memcpy(last.pixels.data(), pixels, SCREEN_PIXELS);
    std::memcpy(last.dac.data(), dac, 768);
    return last.sum = crc32_update(crc32_update(0, pixels, SCREEN_PIXELS), dac, 768);
}

std::uint32_t frame_sum(const byte *pixels, const byte *dac) {
    if (!last.any)
        return whole_sum(pixels, dac);
    int top = 0, bottom = SCREEN_HEIGHT;
    const auto row_same = [&](int y) {
        return same_row(pixels + y * SCREEN_WIDTH, last.pixels.data() + y * SCREEN_WIDTH);
    };
    while (top < bottom && row_same(top))
        ++top;
    while (bottom > top && row_same(bottom - 1))
        --bottom;
    // Most of the frame changed: summed whole, what changed costs twice.
    if (2 * (bottom - top) > SCREEN_HEIGHT)
        return whole_sum(pixels, dac);
    if (top < bottom) {
        const std::size_t begin = static_cast<std::size_t>(top) * SCREEN_WIDTH,
                          end = static_cast<std::size_t>(bottom) * SCREEN_WIDTH;
        last.sum ^= crc32_zeros(changed_register(pixels + begin, last.pixels.data() + begin, end - begin),
                                FRAME_BYTES - end);
    }
    static_assert(768 % 8 == 0);
    if (std::memcmp(dac, last.dac.data(), 768) != 0)
        last.sum ^= changed_register(dac, last.dac.data(), 768);
    return last.sum;
}

}  // namespace

void sums_print(long retrace, const byte *pixels, const byte *dac, void *) {
    std::printf("%06ld %08X\n", retrace, static_cast<unsigned>(frame_sum(pixels, dac)));
    // Sums nobody reads any more (`| head`) end the run: sys_exit says why.
    if (std::ferror(stdout))
        sys_exit(1);
}
