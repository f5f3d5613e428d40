#include "sound/feed.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

// A power of two, so that the positions may run on and wrap.
constexpr unsigned RING_FRAMES = 16384;
static_assert((RING_FRAMES & (RING_FRAMES - 1)) == 0 && RING_FRAMES >= FEED_BEHIND_FRAMES + MUSIC_RETRACE_FRAMES);

struct Feed {
    std::array<std::int16_t, RING_FRAMES * 2> ring{};
    std::atomic<unsigned> written{0};   // frames the show has brought: the show's alone to move
    std::atomic<unsigned> read{0};      // frames the card has taken: the card's alone to move
    bool ready = false;                 // the card's: playing, not waiting for FEED_READY_FRAMES
    long next = 0;                      // the show's: the next retrace whose music goes in
};
Feed feed;

}  // namespace

void feed_reset() {
    feed.next = 0;
    feed.written = 0;
    feed.read = 0;
    feed.ready = false;
}

void feed_push(const std::int16_t *frames, int count) {
    const unsigned written = feed.written.load(std::memory_order_relaxed);
    const unsigned waiting = written - feed.read.load(std::memory_order_acquire);
    if (waiting + static_cast<unsigned>(count) > FEED_BEHIND_FRAMES)
        return;
    for (int i = 0; i < count; ++i) {
        const unsigned at = (written + static_cast<unsigned>(i)) % RING_FRAMES;
        feed.ring[2 * at] = frames[2 * i];
        feed.ring[2 * at + 1] = frames[2 * i + 1];
    }
    feed.written.store(written + static_cast<unsigned>(count), std::memory_order_release);
}

void feed_retrace(long retrace, const byte *, const byte *, void *) {
    if (retrace < feed.next - FEED_LEAD_RETRACES - 1 || retrace > feed.next)
        feed.next = retrace;
    for (; feed.next <= retrace + FEED_LEAD_RETRACES; ++feed.next) {
        const std::int16_t *frames;
        const int count = music_retrace(feed.next, &frames);
        feed_push(frames, count);
    }
}

int feed_pull(std::int16_t *out, int count) {
    unsigned read = feed.read.load(std::memory_order_relaxed);
    unsigned waiting = feed.written.load(std::memory_order_acquire) - read;
    if (waiting > FEED_SKIP_FRAMES) {
        read += waiting - FEED_LEAD_FRAMES;
        waiting = FEED_LEAD_FRAMES;
    }
    if (waiting >= FEED_READY_FRAMES)
        feed.ready = true;
    const int taken = feed.ready ? static_cast<int>(std::min<unsigned>(waiting, static_cast<unsigned>(count))) : 0;
    const bool muted = platform_muted();
    for (int i = 0; i < taken; ++i) {
        const unsigned at = (read + static_cast<unsigned>(i)) % RING_FRAMES;
        out[2 * i] = muted ? 0 : feed.ring[2 * at];
        out[2 * i + 1] = muted ? 0 : feed.ring[2 * at + 1];
    }
    std::memset(out + 2 * taken, 0, sizeof(std::int16_t) * 2 * static_cast<size_t>(count - taken));
    if (taken < count)
        feed.ready = false;   // ran dry: gather a margin again before playing on
    feed.read.store(read + static_cast<unsigned>(taken), std::memory_order_release);
    return taken;
}
