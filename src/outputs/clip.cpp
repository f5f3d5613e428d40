#include "outputs/clip.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "outputs/atomic_file.h"
#include "outputs/gif.h"
#include "outputs/dated_name.h"
#include "platform/machine.h"

namespace {

// A GIF frame lasts at least 2 hundredths: 10 s hold at most 501 of them;
// the rest is room for the show to go on while a clip is being written.
constexpr long CAPACITY = CLIP_CENTISECONDS / 2 + 1 + 150;

struct KeptFrame {
    long retrace = -1;
    std::array<byte, SCREEN_PIXELS> pixels;
    std::array<byte, 768> dac;
};

struct Ring {
    std::vector<KeptFrame> frames;   // frame n in frames[n % CAPACITY]
    long previous = -1;              // the retrace of the newest frame
    long first = 0;                  // the oldest frame still whole
    long count = 0;                  // frames kept so far; the newest is count - 1
    // The clip taken: frames from..to - 1 and the retrace it ends at. The
    // writer moves reading on as it goes; -1 when no clip is being written.
    std::atomic<long> reading{-1};
    long to = 0, end = 0;
    bool begun = false;              // the clip's header is written
    std::atomic<bool> stopping{false};  // clip_stop: give up at the next frame
    GifEncoder gif;
};

Ring ring;

}  // namespace

void clip_keep(long retrace, const byte *pixels, const byte *dac, void *) {
    if (ring.frames.empty())
        ring.frames.resize(CAPACITY);
    if (ring.previous >= 0 && !gif_starts_frame(ring.previous, retrace))
        return;
    ring.previous = retrace;
    const long n = ring.count;
    const long reading = ring.reading.load(std::memory_order_acquire);
    if (reading >= 0 && n - CAPACITY >= reading) {
        // A clip still needs what this would overwrite: the frame is lost,
        // and later clips begin after it.
        ring.first = n;
        return;
    }
    KeptFrame &f = ring.frames[static_cast<size_t>(n % CAPACITY)];
    f.retrace = retrace;
    std::memcpy(f.pixels.data(), pixels, SCREEN_PIXELS);
    std::memcpy(f.dac.data(), dac, 768);
    ring.count = n + 1;
    if (ring.count - ring.first > CAPACITY)
        ring.first = ring.count - CAPACITY;
}

bool clip_take(std::string *error) {
    if (ring.reading.load(std::memory_order_acquire) >= 0) {
        *error = "a clip is still being written";
        return false;
    }
    if (ring.count == ring.first) {
        *error = "nothing has been shown yet";
        return false;
    }
    const auto retrace_of = [](long n) { return ring.frames[static_cast<size_t>(n % CAPACITY)].retrace; };
    ring.to = ring.count;
    ring.end = retrace_of(ring.to - 1) + 1;
    long from = ring.first;
    // From the frame shown 10 s before the end.
    while (from + 1 < ring.to &&
           gif_centiseconds(retrace_of(from + 1)) <= gif_centiseconds(ring.end) - CLIP_CENTISECONDS)
        ++from;
    ring.begun = false;
    ring.stopping.store(false, std::memory_order_relaxed);
    ring.reading.store(from, std::memory_order_release);
    return true;
}

int clip_write_some(std::FILE *out, long frames, std::string *error) {
    long n = ring.reading.load(std::memory_order_acquire);
    if (n < 0) {
        *error = "no clip was taken";
        return -1;
    }
    if (!ring.begun) {
        gif_begin(&ring.gif, out, SCREEN_WIDTH, SCREEN_HEIGHT);
        ring.begun = true;
    }
    errno = 0;
    const auto stopped = [] { return ring.stopping.load(std::memory_order_relaxed); };
    for (const long stop = frames < ring.to - n ? n + frames : ring.to; n < stop && !ring.gif.failed && !stopped();
         ++n) {
        const KeptFrame &f = ring.frames[static_cast<size_t>(n % CAPACITY)];
        gif_frame(&ring.gif, f.retrace, f.pixels.data(), f.dac.data());
        ring.reading.store(n + 1, std::memory_order_release);
    }
    if (n < ring.to && !ring.gif.failed && !stopped())
        return 0;
    const bool ended = !ring.gif.failed && !stopped() && gif_end(&ring.gif, ring.end);
    ring.reading.store(-1, std::memory_order_release);
    if (!ended)
        *error = stopped() ? "the program ended before it was whole" : errno ? std::strerror(errno) : "write failed";
    return ended ? 1 : -1;
}


bool clip_save(const std::string &path, std::string *error) {
    // Written under a new name and renamed over the one claimed when whole.
    AtomicFile name;
    std::string why;
    std::FILE *file = atomic_file_open(path, &name, &why);
    bool saved = file != nullptr;
    if (saved)
        saved = clip_write_some(file, std::numeric_limits<long>::max(), &why) == 1;
    if (file && std::fclose(file) != 0 && saved) {
        why = std::strerror(errno);
        saved = false;
    }
    if (saved)
        saved = atomic_file_commit(&name, &why);
    if (!saved) {
        ring.reading.store(-1, std::memory_order_release);
        atomic_file_abandon(&name);
        unlink(path.c_str());
        *error = "cannot write the clip " + path + ": " + why;
    }
    return saved;
}

void clip_stop() { ring.stopping.store(true, std::memory_order_relaxed); }

bool clip_claim(const char *dir, std::time_t when, std::string *path, std::string *error) {
    const std::string base = dated_base(dir, when);
    for (int n = 1;; ++n) {
        *path = base + dated_suffix(n) + ".gif";
        const int made = dated_claim(*path);
        if (made == 1)
            return true;
        if (made < 0) {
            *error = "cannot write the clip " + *path + ": " + std::strerror(errno);
            return false;
        }
    }
}

bool clip_begin(const char *dir, std::time_t when, std::string *path, std::string *error) {
    if (!clip_claim(dir, when, path, error))
        return false;
    if (clip_take(error))
        return true;
    *error = "cannot save a clip: " + *error;
    unlink(path->c_str());
    return false;
}

void clip_release() {
    std::vector<KeptFrame>().swap(ring.frames);
    ring.count = ring.first = 0;
    ring.previous = -1;
    ring.reading.store(-1, std::memory_order_release);
}
