#include "outputs/clip.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "outputs/atomic_file.h"
#include "outputs/gif.h"
#include "outputs/dated_name.h"
#include "outputs/gif_file.h"
#include "platform/machine.h"

namespace {

// A GIF frame lasts at least 2 hundredths: 10 s hold at most 501 of them;
// the rest is room for the show to go on while a clip is being written.
constexpr long CAPACITY = CLIP_CENTISECONDS / 2 + 1 + 150;
// The frames are kept coded against the one before (most of a frame is the
// one before it, and most of the rest runs of one colour or the row above):
// the whole show's worst 10 s take 5.4 MB (bench/clip), where 651 whole
// frames took 42 MB; the rest is room for the show to go on while a clip is
// written. A stretch that codes worse only makes the clip shorter.
constexpr std::size_t BUDGET = std::size_t{7} << 20;
constexpr std::size_t DAC_BYTES = 768;
// The most a frame codes to: a byte taken as it is costs at most one more,
// in a literal between two runs of four (see code()), plus a few headers.
constexpr std::size_t MOST_CODED = 2 * (SCREEN_PIXELS + DAC_BYTES) + 16;
static_assert(MOST_CODED <= BUDGET);

struct Picture {
    std::array<byte, SCREEN_PIXELS> pixels;
    std::array<byte, DAC_BYTES> dac;
};

struct KeptFrame {
    long retrace = -1;
    std::size_t at = 0, size = 0;  // where its code lies in Ring::bytes
};

struct Ring {
    std::vector<KeptFrame> frames;   // frame n in frames[n % CAPACITY]
    // The frames' codes one after another, wrapping to the start where the
    // next does not fit before the end; allocated untouched, so only what
    // the show fills is memory in use.
    std::unique_ptr<byte[]> bytes;
    std::size_t head = 0;            // where the next frame's code goes
    std::vector<byte> coding;        // one frame's code, before it finds room
    Picture newest, oldest_picture;  // of frames count - 1 and oldest
    Picture read;                    // the clip's writer's own: the frame it is at
    long previous = -1;              // the retrace of the newest frame
    long oldest = 0;                 // the oldest frame still coded
    long first = 0;                  // the oldest frame a clip may begin at
    long count = 0;                  // frames kept so far; the newest is count - 1
    // The clip taken: frames from..to - 1 and the retrace it ends at. The
    // writer moves reading on as it goes; -1 when no clip is being written.
    std::atomic<long> reading{-1};
    long from = 0, to = 0, end = 0;
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;   // the clip's, as asked when it was taken
    int asked_width = SCREEN_WIDTH, asked_height = SCREEN_HEIGHT;
    bool begun = false;              // the clip's header is written
    std::atomic<bool> stopping{false};  // clip_stop: give up at the next frame
    GifEncoder gif;
};

Ring ring;

KeptFrame &frame(long n) { return ring.frames[static_cast<std::size_t>(n % CAPACITY)]; }

// A code is a list of steps over the bytes, each a number (LEB128) holding
// its length << 2 | its kind, the kinds: bytes as
// the frame before's, one byte again (it follows), as they are (they
// follow), the row above's (a texel seen larger spans rows).
enum Step : unsigned { SAME = 0, RUN = 1, AS_IS = 2, ABOVE = 3 };

byte *put_step(byte *out, std::size_t length, Step kind) {
    std::size_t v = length << 2 | kind;
    for (; v >= 0x80; v >>= 7)
        *out++ = static_cast<byte>(v | 0x80);
    *out++ = static_cast<byte>(v);
    return out;
}

// The first index from i on where a and b differ, or n.
std::size_t same_until(const byte *a, const byte *b, std::size_t i, std::size_t n) {
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// now[0..n) against before, rows of width bytes (0: no rows); stretches
// of four or more bytes as before, as above, or one byte again and again
// are one step, the longest; the rest goes as it is.
byte *code(const byte *now, const byte *before, std::size_t n, std::size_t width, byte *out) {
    std::size_t i = 0, as_is = 0;  // as_is: where the bytes taken as they are begin
    const auto flush = [&] {
        if (as_is < i) {
            out = put_step(out, i - as_is, AS_IS);
            std::memcpy(out, now + as_is, i - as_is);
            out += i - as_is;
        }
    };
    while (i < n) {
        const std::size_t same = same_until(now, before, i, n) - i;
        const std::size_t above = width && i >= width ? same_until(now, now - width, i, n) - i : 0;
        std::size_t run = 1;
        while (i + run < n && now[i + run] == now[i])
            ++run;
        const std::size_t longest = std::max({same, above, run});
        if (longest < 4 && !(i + same == n && same > 0)) {
            ++i;
            continue;
        }
        flush();
        if (same == longest || i + same == n) {
            out = put_step(out, same, SAME);
            i += same;
        } else if (above == longest) {
            out = put_step(out, above, ABOVE);
            i += above;
        } else {
            out = put_step(out, run, RUN);
            *out++ = now[i];
            i += run;
        }
        as_is = i;
    }
    flush();
    return out;
}

// The steps of a code over bytes[0..n) that hold the frame before it.
const byte *decode(const byte *in, byte *bytes, std::size_t n, std::size_t width) {
    for (std::size_t i = 0; i < n;) {
        std::size_t v = 0;
        for (int shift = 0;; shift += 7) {
            const byte b = *in++;
            v |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        const std::size_t length = v >> 2;
        switch (v & 3) {
        case RUN:
            std::memset(bytes + i, *in++, length);
            break;
        case AS_IS:
            std::memcpy(bytes + i, in, length);
            in += length;
            break;
        case ABOVE:
            // A row at a time: what is copied may be what the next row copies.
            for (std::size_t done = 0; done < length;) {
                const std::size_t part = std::min(length - done, width);
                std::memcpy(bytes + i + done, bytes + i + done - width, part);
                done += part;
            }
            break;
        default:
            break;
        }
        i += length;
    }
    return in;
}

void decode_frame(long n, Picture *p) {
    const byte *in = ring.bytes.get() + frame(n).at;
    in = decode(in, p->pixels.data(), SCREEN_PIXELS, SCREEN_WIDTH);
    decode(in, p->dac.data(), DAC_BYTES, 0);
}

// Where a code of size bytes can go without touching the frames kept, or
// BUDGET when nowhere.
std::size_t room_for(std::size_t size) {
    if (ring.oldest == ring.count)
        return 0;
    const std::size_t tail = frame(ring.oldest).at;
    if (tail < ring.head)
        return ring.head + size <= BUDGET ? ring.head : size <= tail ? 0 : BUDGET;
    return ring.head + size <= tail ? ring.head : BUDGET;
}

// The oldest frame is let go unless the clip being written still needs it.
bool drop_oldest() {
    const long reading = ring.reading.load(std::memory_order_acquire);
    if (reading >= 0 && ring.oldest >= reading)
        return false;
    if (ring.oldest + 1 < ring.count)
        decode_frame(ring.oldest + 1, &ring.oldest_picture);
    ++ring.oldest;
    ring.first = std::max(ring.first, ring.oldest);
    return true;
}

// Where a clip taken now begins: at the frame shown 10 s before its end.
long clip_start() {
    const long end = frame(ring.count - 1).retrace + 1;
    long from = ring.first;
    while (from + 1 < ring.count &&
           gif_centiseconds(frame(from + 1).retrace) <= gif_centiseconds(end) - CLIP_CENTISECONDS)
        ++from;
    return from;
}

}  // namespace

void clip_keep(long retrace, const byte *pixels, const byte *dac, void *) {
    if (!ring.bytes) {
        ring.frames.resize(CAPACITY);
        ring.bytes.reset(new byte[BUDGET]);  // left untouched: no memory in use until filled
        ring.coding.resize(MOST_CODED);
    }
    if (ring.previous >= 0 && !gif_starts_frame(ring.previous, retrace))
        return;
    ring.previous = retrace;
    byte *const coded = ring.coding.data();
    byte *coded_end = code(pixels, ring.newest.pixels.data(), SCREEN_PIXELS, SCREEN_WIDTH, coded);
    coded_end = code(dac, ring.newest.dac.data(), DAC_BYTES, 0, coded_end);
    const std::size_t size = static_cast<std::size_t>(coded_end - coded);
    std::size_t at = room_for(size);
    while (ring.count - ring.oldest >= CAPACITY || at == BUDGET) {
        if (!drop_oldest()) {
            // A clip still needs what this would overwrite: the frame is
            // lost, and later clips begin after it.
            ring.first = ring.count;
            return;
        }
        at = room_for(size);
    }
    std::memcpy(ring.bytes.get() + at, coded, size);
    ring.head = at + size;
    KeptFrame &f = frame(ring.count);
    f.retrace = retrace;
    f.at = at;
    f.size = size;
    std::memcpy(ring.newest.pixels.data(), pixels, SCREEN_PIXELS);
    std::memcpy(ring.newest.dac.data(), dac, DAC_BYTES);
    if (ring.oldest == ring.count)
        ring.oldest_picture = ring.newest;
    ++ring.count;
}

void clip_set_size(int width, int height) {
    if (!gif_size_allowed(width, height))
        return;
    ring.asked_width = width;
    ring.asked_height = height;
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
    ring.to = ring.count;
    ring.end = frame(ring.to - 1).retrace + 1;
    const long from = clip_start();
    // The writer starts from the clip's first picture, made here from the
    // oldest one kept; it reads only the codes after it.
    ring.read = ring.oldest_picture;
    for (long n = ring.oldest + 1; n <= from; ++n)
        decode_frame(n, &ring.read);
    ring.from = from;
    ring.width = ring.asked_width;
    ring.height = ring.asked_height;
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
        gif_begin(&ring.gif, out, ring.width, ring.height);
        ring.begun = true;
    }
    errno = 0;
    const auto stopped = [] { return ring.stopping.load(std::memory_order_relaxed); };
    for (const long stop = frames < ring.to - n ? n + frames : ring.to; n < stop && !ring.gif.failed && !stopped();
         ++n) {
        if (n > ring.from)
            decode_frame(n, &ring.read);
        gif_frame(&ring.gif, frame(n).retrace, ring.read.pixels.data(), ring.read.dac.data());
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

std::size_t clip_coded_bytes() {
    std::size_t bytes = 0;
    if (ring.count > ring.first)
        for (long n = clip_start(); n < ring.count; ++n)
            bytes += frame(n).size;
    return bytes;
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
    ring.bytes.reset();
    std::vector<byte>().swap(ring.coding);
    ring.count = ring.first = ring.oldest = 0;
    ring.head = 0;
    ring.previous = -1;
    ring.asked_width = SCREEN_WIDTH;
    ring.asked_height = SCREEN_HEIGHT;
    ring.reading.store(-1, std::memory_order_release);
}
