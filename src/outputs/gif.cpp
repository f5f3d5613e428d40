#include "outputs/gif.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fcntl.h>

namespace {

constexpr int TABLE_SIZE = 4096;
constexpr int HASH_BITS = 13;                  // 8192 slots for 4096 codes
constexpr std::uint32_t STAMP_SHIFT = 20;  // above the 12-bit prefix and the 8-bit index
constexpr std::uint32_t LAST_STAMP = (1u << (32 - STAMP_SHIFT)) - 1;
// With a full table, compression is judged over windows of this many
// indices against the first window after it filled.
constexpr std::size_t WINDOW = 4096;
constexpr long MAX_DELAY = 65535;              // the field's 16 bits

struct Bits {
    std::vector<byte> *out;
    std::uint64_t pending = 0;
    int count = 0;
    std::size_t written = 0;   // bits put so far

    void put(int code, int width) {
        pending |= static_cast<std::uint64_t>(code) << count;
        count += width;
        written += static_cast<std::size_t>(width);
        while (count >= 8) {
            out->push_back(static_cast<byte>(pending));
            pending >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0)
            out->push_back(static_cast<byte>(pending));
        pending = 0;
        count = 0;
    }
};

void new_stamp(GifCodeTable *t) {
    if (t->keys.empty()) {
        t->keys.assign(std::size_t{1} << HASH_BITS, 0);
        t->codes.assign(std::size_t{1} << HASH_BITS, 0);
        t->stamp = 0;
    }
    if (++t->stamp > LAST_STAMP) {
        std::fill(t->keys.begin(), t->keys.end(), 0);
        t->stamp = 1;
    }
}

std::uint32_t slot_of(std::uint32_t key) { return (key * 2654435761u) >> (32 - HASH_BITS); }

void put16(std::vector<byte> *out, long v) {
    out->push_back(static_cast<byte>(v & 0xFF));
    out->push_back(static_cast<byte>((v >> 8) & 0xFF));
}

// Indices of the rectangle (in screen pixels) through map, scaled up, into out.
void scale_rectangle(const byte *rows, int stride, int w, int h, int sx, int sy, const std::array<byte, 256> &map,
                     std::vector<byte> *out) {
    out->clear();
    for (int y = 0; y < h; ++y) {
        const byte *row = rows + static_cast<std::ptrdiff_t>(y) * stride;
        const std::size_t start = out->size();
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < sx; ++i)
                out->push_back(map[row[x]]);
        const std::size_t width = out->size() - start;
        for (int j = 1; j < sy; ++j)
            for (std::size_t i = 0; i < width; ++i)
                out->push_back((*out)[start + i]);
    }
}

void write_image(GifEncoder *gif, const GifImage &image) {
    if (gif->failed || image.bytes.empty())
        return;
    if (std::fwrite(image.bytes.data(), 1, image.bytes.size(), gif->out) != image.bytes.size())
        gif->failed = true;
}

// The delay sits at bytes 4 and 5 of the graphic control extension.
void set_delay(GifImage *image, long delay) {
    delay = std::clamp(delay, GIF_MIN_DELAY, MAX_DELAY);
    image->bytes[4] = static_cast<byte>(delay & 0xFF);
    image->bytes[5] = static_cast<byte>(delay >> 8);
}

void write_header(GifEncoder *gif) {
    const int width = SCREEN_WIDTH * gif->scale_x, height = SCREEN_HEIGHT * gif->scale_y;
    const byte screen[] = {'G', 'I', 'F', '8', '9', 'a', static_cast<byte>(width & 0xFF), static_cast<byte>(width >> 8),
                           static_cast<byte>(height & 0xFF), static_cast<byte>(height >> 8),
                           0xF7,   // a global table of 256 entries, eight bits a component
                           0, 0};  // background 0, no pixel aspect (viewers ignore it)
    // Loop forever.
    const byte loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
    if (std::fwrite(screen, 1, sizeof screen, gif->out) != sizeof screen ||
        std::fwrite(gif->global.data(), 1, gif->global.size(), gif->out) != gif->global.size() ||
        std::fwrite(loop, 1, sizeof loop, gif->out) != sizeof loop)
        gif->failed = true;
}

// The rectangle that changed since the canvas, in screen pixels; false when
// nothing did. used marks the indices of the changed pixels.
struct Rect {
    int x0, y0, x1, y1;  // x1, y1 one past
};
bool changed_rect(const GifEncoder &gif, const byte *pixels, const std::array<bool, 256> &recoloured, Rect *r,
                  std::array<bool, 256> *used) {
    *r = Rect{SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0};
    used->fill(false);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const byte *now = pixels + y * SCREEN_WIDTH, *was = gif.canvas.data() + y * SCREEN_WIDTH;
        if (std::memcmp(now, was, SCREEN_WIDTH) == 0) {
            bool any = false;
            for (int x = 0; x < SCREEN_WIDTH && !any; ++x)
                any = recoloured[now[x]];
            if (!any)
                continue;
        }
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (now[x] != was[x] || recoloured[now[x]]) {
                (*used)[now[x]] = true;
                r->x0 = std::min(r->x0, x);
                r->x1 = std::max(r->x1, x + 1);
                r->y0 = std::min(r->y0, y);
                r->y1 = y + 1;
            }
        }
    }
    return r->x1 > r->x0;
}

std::uint32_t packed(const std::array<byte, 768> &colours, int i) {
    return static_cast<std::uint32_t>(colours[3 * i] << 16 | colours[3 * i + 1] << 8 | colours[3 * i + 2]);
}

// The lowest index of the global table with this colour, or -1.
int global_index_of(const GifEncoder &gif, std::uint32_t colour) {
    const auto end = gif.global_sorted.begin() + gif.entries;
    const auto at = std::lower_bound(gif.global_sorted.begin(), end, colour << 8);
    return at != end && *at >> 8 == colour ? static_cast<int>(*at & 0xFF) : -1;
}

// A growing table's next entry given this colour.
void add_entry(GifEncoder *gif, std::uint32_t colour) {
    const int i = gif->entries++;
    gif->global[3 * i] = static_cast<byte>(colour >> 16);
    gif->global[3 * i + 1] = static_cast<byte>(colour >> 8);
    gif->global[3 * i + 2] = static_cast<byte>(colour);
    const auto end = gif->global_sorted.begin() + i;
    const std::uint32_t key = colour << 8 | static_cast<std::uint32_t>(i);
    const auto at = std::lower_bound(gif->global_sorted.begin(), end, key);
    std::copy_backward(at, end, end + 1);
    *at = key;
}

int bits_for(int highest) {
    int bits = 1;
    while ((1 << bits) <= highest)
        ++bits;
    return bits;
}

int code_size(int bits) { return std::max(2, bits); }

// One way to put an image's indices out: what each of the show's indices
// becomes, the transparent one (or -1), and the table it needs.
struct Coding {
    std::array<byte, 256> map{};
    int transparent = -1;
    int bits = 1;
    bool local = false;
    std::array<byte, 768> table{};   // the first 3 << bits bytes when local
    std::size_t size = SIZE_MAX;     // bytes of the local table and the coded indices
    // The colours it gives a growing global table, in the order of their entries.
    std::array<std::uint32_t, 256> added{};
    int num_added = 0;
};

// What an entry given to a growing table is counted as costing: the bytes
// a local table pays for it, for it keeps the later indices higher.
constexpr std::size_t ENTRY_COST = 3;

// The ways an image drawing the indices in drawn (and, when transparent is
// not -1, the show's index standing for the unchanged pixels) can go out:
// the show's own indices when the global table has their colours there;
// else remapped, to the global entries of those colours when it has them
// all, and to a table of the drawn colours alone. Each is coded from src
// and kept in gif->coded_best when it is the smallest yet.
void try_codings(GifEncoder *gif, const byte *src, int stride, int w, int h, const std::array<bool, 256> &drawn,
                 const std::array<byte, 256> &most_drawn_first, const std::array<bool, 256> &passing,
                 int transparent, const std::array<byte, 768> &colours, Coding *best) {
    auto attempt = [&](Coding &c) {
        scale_rectangle(src, stride, w, h, gif->scale_x, gif->scale_y, c.map, &gif->plain);
        gif_lzw(&gif->table, gif->plain.data(), gif->plain.size(), code_size(c.bits), &gif->coded_try);
        c.size = gif->coded_try.size() + (c.local ? std::size_t{3} << c.bits : 0) +
                 ENTRY_COST * static_cast<std::size_t>(c.num_added);
        if (c.size < best->size) {
            *best = c;
            std::swap(gif->coded_best, gif->coded_try);
        }
    };
    // A growing table takes the colours it lacks while it has room, but
    // not one its index has only just been given: a fade's steps pass, and
    // would keep every later index higher.
    bool same = !gif->growing, takes = gif->growing;
    std::array<std::uint32_t, 256> lacking;   // the colours drawn that the table lacks, once each
    int missing = 0;
    for (int i = 0; i < 256; ++i)
        if (drawn[i]) {
            same = same && std::memcmp(&colours[3 * i], &gif->global[3 * i], 3) == 0;
            if (global_index_of(*gif, packed(colours, i)) >= 0)
                continue;
            lacking[missing++] = packed(colours, i);
            takes = takes && !passing[i];
        }
    std::sort(lacking.begin(), lacking.begin() + missing);
    missing = static_cast<int>(std::unique(lacking.begin(), lacking.begin() + missing) - lacking.begin());
    const bool all_global = missing == 0 || (takes && gif->entries + missing <= 256);
    Coding c;
    if (same) {
        int highest = std::max(transparent, 0);
        for (int i = 0; i < 256; ++i) {
            c.map[i] = static_cast<byte>(i);
            if (drawn[i])
                highest = std::max(highest, i);
        }
        c.transparent = transparent;
        c.bits = bits_for(highest);
        attempt(c);
        return;
    }
    if (all_global) {
        std::array<bool, 256> taken{};
        int highest = 0;
        // New entries in the order of how much the image draws them: a
        // colour drawn little gets the higher index, which fewer images need.
        for (const int i : most_drawn_first)
            if (drawn[i]) {
                int g = global_index_of(*gif, packed(colours, i));
                for (int k = 0; g < 0 && k < c.num_added; ++k)
                    if (c.added[k] == packed(colours, i))
                        g = gif->entries + k;
                if (g < 0) {
                    g = gif->entries + c.num_added;
                    c.added[c.num_added++] = packed(colours, i);
                }
                c.map[i] = static_cast<byte>(g);
                taken[g] = true;
                highest = std::max(highest, g);
            }
        c.transparent = -1;
        if (transparent >= 0) {  // fewer drawn than 256, so one is free
            int t = 0;
            while (taken[t])
                ++t;
            c.transparent = t;
            c.map[transparent] = static_cast<byte>(t);
            highest = std::max(highest, t);
        }
        c.bits = bits_for(highest);
        attempt(c);
    }
    const int global_bits = all_global ? c.bits : 0;
    c = Coding{};
    c.local = true;
    int n = 0;
    for (int i = 0; i < 256; ++i)
        if (drawn[i]) {
            c.map[i] = static_cast<byte>(n);
            std::memcpy(&c.table[3 * n], &colours[3 * i], 3);
            ++n;
        }
    if (transparent >= 0) {  // its colour is never drawn
        c.transparent = n;
        c.map[transparent] = static_cast<byte>(n);
        ++n;
    }
    c.bits = bits_for(n - 1);
    // Indices renamed one for one code to as many bits when they start as
    // wide: a table of its own would only add its bytes.
    if (all_global && code_size(c.bits) >= code_size(global_bits))
        return;
    attempt(c);
}

// Encodes the frame's image into gif->newest (its delay filled in later).
void encode_image(GifEncoder *gif, const byte *pixels, const std::array<byte, 768> &colours,
                  const std::array<bool, 256> &recoloured, const Rect &r, const std::array<bool, 256> &changed_used,
                  bool first) {
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    std::array<int, 256> count{};
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            ++count[pixels[y * SCREEN_WIDTH + x]];
    std::array<bool, 256> used{};
    std::array<byte, 256> most_drawn_first;
    for (int i = 0; i < 256; ++i) {
        used[i] = count[i] > 0;
        most_drawn_first[i] = static_cast<byte>(i);
    }
    std::sort(most_drawn_first.begin(), most_drawn_first.end(),
              [&](byte a, byte b) { return count[a] != count[b] ? count[a] > count[b] : a < b; });
    std::array<bool, 256> passing{};
    if (!first)
        passing = recoloured;
    Coding best;
    try_codings(gif, pixels + r.y0 * SCREEN_WIDTH + r.x0, SCREEN_WIDTH, w, h, used, most_drawn_first, passing, -1,
                colours, &best);

    // Unchanged pixels as a transparent index no changed pixel uses.
    int transparent = -1;
    for (int i = 0; i < 256 && transparent < 0; ++i)
        if (!changed_used[i])
            transparent = i;
    if (transparent >= 0 && !first) {
        gif->see_through.clear();
        for (int y = r.y0; y < r.y1; ++y) {
            const byte *now = pixels + y * SCREEN_WIDTH, *was = gif->canvas.data() + y * SCREEN_WIDTH;
            for (int x = r.x0; x < r.x1; ++x) {
                const bool same = now[x] == was[x] && !recoloured[now[x]];
                gif->see_through.push_back(same ? static_cast<byte>(transparent) : now[x]);
            }
        }
        try_codings(gif, gif->see_through.data(), w, w, h, changed_used, most_drawn_first, passing, transparent,
                    colours, &best);
    }
    const std::vector<byte> &coded = gif->coded_best;
    for (int k = 0; k < best.num_added; ++k)
        add_entry(gif, best.added[k]);

    std::vector<byte> &b = gif->newest.bytes;
    // Graphic control: left in place (disposal 1), the delay, transparency.
    const bool see_through = best.transparent >= 0;
    const byte control[] = {0x21, 0xF9, 0x04, static_cast<byte>(0x04 | (see_through ? 1 : 0)), 0, 0,
                            static_cast<byte>(see_through ? best.transparent : 0), 0};
    b.assign(control, control + sizeof control);
    b.push_back(0x2C);
    put16(&b, r.x0 * gif->scale_x);
    put16(&b, r.y0 * gif->scale_y);
    put16(&b, w * gif->scale_x);
    put16(&b, h * gif->scale_y);
    b.push_back(best.local ? static_cast<byte>(0x80 | (best.bits - 1)) : 0x00);
    if (best.local)
        b.insert(b.end(), best.table.begin(), best.table.begin() + (std::ptrdiff_t{3} << best.bits));
    b.push_back(static_cast<byte>(code_size(best.bits)));
    for (std::size_t at = 0; at < coded.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, coded.size() - at);
        b.push_back(static_cast<byte>(n));
        b.insert(b.end(), coded.begin() + static_cast<std::ptrdiff_t>(at),
                 coded.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    b.push_back(0);
}

}  // namespace

void gif_lzw(GifCodeTable *t, const byte *in, std::size_t n, int min_bits, std::vector<byte> *out) {
    out->clear();
    Bits bits{out};
    const int CLEAR = 1 << min_bits, END = CLEAR + 1, FIRST_FREE = CLEAR + 2;
    int width = min_bits + 1, next = FIRST_FREE;
    new_stamp(t);
    bits.put(CLEAR, width);
    if (n == 0) {
        bits.put(END, width);
        bits.flush();
        return;
    }
    // Once the table is full: the window now being judged, and the bits per
    // index of the first.
    std::size_t window_start = 0, window_bits = 0;
    double baseline = -1;
    int prefix = in[0];
    for (std::size_t i = 1; i < n; ++i) {
        const int c = in[i];
        const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(c);
        const std::uint32_t stamped = t->stamp << STAMP_SHIFT | key;
        std::uint32_t s = slot_of(key);
        const std::uint32_t mask = (1u << HASH_BITS) - 1;
        bool found = false;
        while ((t->keys[s] >> STAMP_SHIFT) == t->stamp) {
            if (t->keys[s] == stamped) {
                found = true;
                break;
            }
            s = (s + 1) & mask;
        }
        if (found) {
            prefix = t->codes[s];
            continue;
        }
        bits.put(prefix, width);
        prefix = c;
        if (next < TABLE_SIZE) {
            // The decoder learns each code one step later, so it widens
            // when the code it will add next no longer fits.
            if (next >= (1 << width) && width < 12)
                ++width;
            t->keys[s] = stamped;
            t->codes[s] = static_cast<std::uint16_t>(next++);
            if (next == TABLE_SIZE) {
                window_start = i;
                window_bits = bits.written;
                baseline = -1;
            }
            continue;
        }
        if (i - window_start < WINDOW)
            continue;
        const double rate = static_cast<double>(bits.written - window_bits) / static_cast<double>(i - window_start);
        window_start = i;
        window_bits = bits.written;
        if (baseline < 0 || rate < baseline) {
            baseline = rate;
            continue;
        }
        if (rate > baseline * 1.05) {
            bits.put(CLEAR, width);
            width = min_bits + 1;
            next = FIRST_FREE;
            new_stamp(t);
        }
    }
    bits.put(prefix, width);
    if (next < TABLE_SIZE && next >= (1 << width) && width < 12)
        ++width;
    bits.put(END, width);
    bits.flush();
}

void gif_begin(GifEncoder *gif, std::FILE *out, int width, int height, bool grow) {
    gif->out = out;
    gif->scale_x = std::clamp(width / SCREEN_WIDTH, 1, GIF_MAX_SCALE_X);
    gif->scale_y = std::clamp(height / SCREEN_HEIGHT, 1, GIF_MAX_SCALE_Y);
    gif->failed = false;
    gif->frames = 0;
    // Written in place means seekable, and not opened to append (where
    // every write goes to the end whatever the position).
    const long at = std::ftell(out);
    const int fd = fileno(out), flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    gif->growing = grow && at >= 0 && std::fseek(out, at, SEEK_SET) == 0 && flags >= 0 && !(flags & O_APPEND);
    gif->have_held = gif->have_newest = false;
    // The whole picture at this scale, coded at worst at 12 bits an index
    // with a clear code now and then.
    const std::size_t most = std::size_t{SCREEN_PIXELS} * static_cast<std::size_t>(gif->scale_x * gif->scale_y);
    const std::size_t coded = most * 3 / 2 + 4096;
    gif->plain.reserve(most);
    gif->see_through.reserve(SCREEN_PIXELS);
    gif->coded_best.reserve(coded);
    gif->coded_try.reserve(coded);
    gif->held.bytes.reserve(coded + coded / 255 + 1024);
    gif->newest.bytes.reserve(coded + coded / 255 + 1024);
    if (gif->table.keys.empty())
        new_stamp(&gif->table);
}

bool gif_wants(const GifEncoder &gif, long retrace) {
    return gif.frames == 0 || gif_starts_frame(gif.previous, retrace);
}

void gif_frame(GifEncoder *gif, long retrace, const byte *pixels, const byte *dac) {
    const long now = gif_centiseconds(retrace);
    gif->previous = retrace;
    std::array<byte, 768> colours;
    for (int i = 0; i < 768; ++i)
        colours[i] = widen_dac(dac[i]);
    if (gif->frames == 0) {  // the header goes out with the first frame
        if (gif->growing) {
            gif->global.fill(0);
            gif->entries = 0;
            gif->table_at = std::ftell(gif->out) + 13;
        } else {
            gif->global = colours;
            for (int i = 0; i < 256; ++i)
                gif->global_sorted[i] = packed(colours, i) << 8 | static_cast<std::uint32_t>(i);
            std::sort(gif->global_sorted.begin(), gif->global_sorted.end());
            gif->entries = 256;
        }
        gif->colours = colours;
        write_header(gif);
    }
    std::array<bool, 256> recoloured{}, used;
    for (int i = 0; i < 256; ++i)
        recoloured[i] = gif->frames == 0 || std::memcmp(&colours[3 * i], &gif->colours[3 * i], 3) != 0;
    Rect r;
    const bool changed = changed_rect(*gif, pixels, recoloured, &r, &used);
    // The next frame, at most 3 later, must still find the delay in range.
    const bool too_long = gif->have_newest && now - gif->newest.start_cs + 3 > MAX_DELAY;
    const bool first = gif->frames++ == 0;
    if (!changed && !too_long)
        return;  // the image before only lasts longer
    if (!changed)
        r = Rect{0, 0, 1, 1};  // a pixel drawn again restarts the delay
    if (gif->have_newest) {
        set_delay(&gif->newest, now - gif->newest.start_cs);
        if (gif->have_held)
            write_image(gif, gif->held);
        std::swap(gif->held, gif->newest);
        gif->have_held = true;
    }
    encode_image(gif, pixels, colours, recoloured, r, used, first);
    gif->newest.start_cs = now;
    gif->have_newest = true;
    std::memcpy(gif->canvas.data(), pixels, SCREEN_PIXELS);
    gif->colours = colours;
}

bool gif_end(GifEncoder *gif, long end) {
    if (!gif->have_newest) {
        gif->failed = true;
        return false;
    }
    const long left = gif_centiseconds(end) - gif->newest.start_cs;
    if (left < GIF_MIN_DELAY && gif->have_held) {
        // Too short to show: its time goes to the image before.
        const long held_delay = gif->held.bytes[4] | gif->held.bytes[5] << 8;
        set_delay(&gif->held, held_delay + left);
        write_image(gif, gif->held);
    } else {
        set_delay(&gif->newest, left);
        if (gif->have_held)
            write_image(gif, gif->held);
        write_image(gif, gif->newest);
    }
    gif->have_held = gif->have_newest = false;
    const byte trailer = 0x3B;
    if (!gif->failed && std::fwrite(&trailer, 1, 1, gif->out) != 1)
        gif->failed = true;
    if (!gif->failed && gif->growing &&
        (std::fseek(gif->out, gif->table_at, SEEK_SET) != 0 ||
         std::fwrite(gif->global.data(), 1, gif->global.size(), gif->out) != gif->global.size() ||
         std::fseek(gif->out, 0, SEEK_END) != 0))
        gif->failed = true;
    if (!gif->failed && std::fflush(gif->out) != 0)
        gif->failed = true;
    return !gif->failed;
}
