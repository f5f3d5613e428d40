// GIF decoding: the header, any blocks before the first image, its colour
// table, then the LZW code stream. Every byte read is checked, so no file can
// make the decoder read past its end or write past the caller's buffer; the
// first thing out of place ends the decode and is reported with its place.
#include "gfx/zetgif.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/busy.h"
#include "platform/dos.h"

namespace {

constexpr int TABLE_SIZE = 4097;
constexpr int MAX_CODE_BITS = 12;

// code_mask[n] keeps the low n bits of a code.
constexpr std::array<std::uint32_t, MAX_CODE_BITS + 1> code_mask = [] {
    std::array<std::uint32_t, MAX_CODE_BITS + 1> masks{};
    for (int n = 0; n <= MAX_CODE_BITS; n++)
        masks[n] = (1u << n) - 1;
    return masks;
}();

// Packed fields of the screen and image descriptors.
constexpr byte TABLE_FLAG = 0x80;        // a colour table follows
constexpr byte TABLE_SIZE_BITS = 0x07;   // of 2^(n + 1) entries
constexpr byte INTERLACE_FLAG = 0x40;

constexpr int EXTENSION_INTRODUCER = '!';
constexpr int IMAGE_SEPARATOR = ',';
constexpr int TRAILER = ';';
constexpr long MAX_SIDE = 65535;   // what the 16-bit width and height can say

// Interlaced rows come in four passes: every 8th row from row 0, every 8th
// from row 4, every 4th from row 2, every 2nd from row 1.
constexpr int PASS_START[4] = {0, 4, 2, 1};
constexpr int PASS_STEP[4] = {8, 8, 4, 2};


// Bytes of an open file or of a block of memory; -1 once they run out.
// pos counts the bytes taken, so it is the offset of the next one.
struct Source {
    std::FILE *fp = nullptr;
    const byte *mem = nullptr;
    long size = 0;
    long pos = 0;
    bool over = false;   // a file read up to GIF_FILE_LIMIT, and more was asked for

    int get() {
        int c = -1;
        if (fp && pos >= GIF_FILE_LIMIT) {
            over = true;
        } else if (fp) {
            c = std::getc(fp);
            if (c == EOF)
                c = -1;
        } else if (pos < size) {
            c = mem[pos];
        }
        if (c >= 0)
            pos++;
        return c;
    }

    bool read(byte *out, int count) {
        sys_busy();  // a block at a time, the window is answered while a picture decodes
        for (int i = 0; i < count; i++) {
            int c = get();
            if (c < 0)
                return false;
            out[i] = static_cast<byte>(c);
        }
        return true;
    }
};

// The first fault found; the decode returns 0 right after.
short fail(GifReport &report, GifFault fault, long at, const char *what) {
    report.fault = fault;
    report.at = at;
    report.what = what;
    return 0;
}

// What get_next_code gives instead of a code when the stream is over.
constexpr int STREAM_STOPS = -1;   // a zero count: the image data ends
constexpr int FILE_ENDS = -2;      // the file ends inside the image data

// The code stream: data sub-blocks read one at a time, codes taken least
// significant bit first.
struct BitReader {
    Source &src;
    std::array<byte, 257> byte_buff{};
    int pbytes = 0;          // next unread byte of byte_buff
    int navail_bytes = 0;    // bytes of the block not yet taken
    int nbits_left = 0;      // bits of b1 not yet used
    byte b1 = 0;

    explicit BitReader(Source &s) : src(s) {}

    // 0 with the next byte in b1, or why there is none.
    int next_byte() {
        if (navail_bytes <= 0) {
            int count = src.get();
            if (count < 0)
                return FILE_ENDS;
            if (count == 0)
                return STREAM_STOPS;
            if (!src.read(byte_buff.data(), count))
                return FILE_ENDS;
            pbytes = 0;
            navail_bytes = count;
        }
        b1 = byte_buff[pbytes++];
        navail_bytes--;
        return 0;
    }

    // The next code of curr_size bits, or STREAM_STOPS or FILE_ENDS.
    int get_next_code(int curr_size) {
        if (nbits_left == 0) {
            if (int stop = next_byte())
                return stop;
            nbits_left = 8;
        }
        std::uint32_t ret = b1 >> (8 - nbits_left);
        while (nbits_left < curr_size) {
            if (int stop = next_byte())
                return stop;
            ret |= static_cast<std::uint32_t>(b1) << nbits_left;
            nbits_left += 8;
        }
        nbits_left -= curr_size;
        return static_cast<int>(ret & code_mask[curr_size]);
    }
};

struct Tables {
    std::array<word, TABLE_SIZE> prefix;   // the code an entry extends
    std::array<byte, TABLE_SIZE> suffix;   // the last pixel of an entry
    std::array<byte, TABLE_SIZE> stack;    // the pixels of one code, last first
};

// The image's pixels in stream order, each put at its row and column of
// the picture; the picture is pitch x rows bytes of buffer.
struct Output {
    byte *buffer;
    long pitch, rows;
    long left, top, width, height;
    bool interlaced;
    long remaining = width * height;
    long x = 0, y = 0;   // where in the image the next pixel goes
    int pass = 0;

    bool full() const { return remaining == 0; }

    void put(int pixel) {
        const long row = top + y, column = left + x;
        if (row < rows && column < pitch)   // always so: the picture holds the image
            buffer[row * pitch + column] = static_cast<byte>(pixel);
        remaining--;
        if (++x < width)
            return;
        x = 0;
        if (!interlaced) {
            y++;
            return;
        }
        y += PASS_STEP[pass];
        while (y >= height && pass < 3)
            y = PASS_START[++pass];
    }
};

// The LZW image data after the code size. The image complete or the end
// code ends the decode with 1; a stream cut short, a table that cannot be
// had, or a string longer than any table could make ends it with 0.
short decode_image(Source &src, int size, Output &out, GifReport &report) {
    if (out.full())
        return 1;
    std::unique_ptr<Tables> tables;
    try {
        tables = std::make_unique<Tables>();   // zeroed: stray codes find pixel 0
    } catch (const std::bad_alloc &) {
        return fail(report, GifFault::NoMemory, src.pos, "");
    }
    auto &prefix = tables->prefix;
    auto &suffix = tables->suffix;
    auto &stack = tables->stack;

    int curr_size = size + 1;
    int top_slot = 1 << curr_size;
    const int clear = 1 << size;
    const int ending = clear + 1;
    const int newcodes = clear + 2;
    int slot = newcodes;
    int oc = 0, fc = 0;
    BitReader reader(src);
    auto stream_over = [&](int stop) {
        if (stop == FILE_ENDS)
            return fail(report, GifFault::CutShort, src.pos, "in the image data");
        return fail(report, GifFault::Damaged, src.pos - 1, "the image data stops before the picture is complete");
    };

    // The first code of the stream, as after a clear, stands alone: an
    // encoder need not begin with a clear code.
    bool fresh = true;
    int c = reader.get_next_code(curr_size);
    while (c != ending) {
        if (c < 0)
            return stream_over(c);
        if (c == clear) {
            curr_size = size + 1;
            slot = newcodes;
            top_slot = 1 << curr_size;
            fresh = true;
            c = reader.get_next_code(curr_size);
            continue;
        }
        if (fresh) {
            fresh = false;
            if (c >= slot)
                c = 0;
            oc = fc = c;
            out.put(c);
            if (out.full())
                return 1;
        } else {
            int sp = 0;
            int code = c;
            if (code >= slot) {
                // The entry being made: the previous string and its first pixel.
                code = oc;
                stack[sp++] = static_cast<byte>(fc);
            }
            while (code >= newcodes) {
                // Only a corrupt stream links entries into a loop.
                if (sp >= TABLE_SIZE - 1)
                    return fail(report, GifFault::Damaged, src.pos - 1, "an LZW code that refers to itself");
                stack[sp++] = suffix[code];
                code = prefix[code];
            }
            stack[sp++] = static_cast<byte>(code);
            if (slot < top_slot) {
                fc = code;
                suffix[slot] = static_cast<byte>(fc);
                prefix[slot] = static_cast<word>(oc);
                slot++;
                oc = c;
            }
            if (slot >= top_slot && curr_size < MAX_CODE_BITS) {
                top_slot <<= 1;
                curr_size++;
            }
            while (sp > 0) {
                out.put(stack[--sp]);
                if (out.full())
                    return 1;
            }
        }
        c = reader.get_next_code(curr_size);
    }
    return 1;
}

long word_at(const byte *p) { return p[0] | p[1] << 8; }

// The colour table that a descriptor's packed fields announce: its entries
// (0 when there is none), or -1 when the file ends inside it.
int read_table(Source &src, byte packed, byte *table) {
    if (!(packed & TABLE_FLAG))
        return 0;
    const int entries = 2 << (packed & TABLE_SIZE_BITS);
    return src.read(table, 3 * entries) ? entries : -1;
}

short read_gif(Source &src, byte *buffer, long buffer_size, byte *pal, short *width, short *height,
               GifReport &report) {
    auto cut = [&](const char *where) { return fail(report, GifFault::CutShort, src.pos, where); };
    for (int i = 0; i < 3; i++) {
        const int c = src.get();
        if (c < 0 && i > 0)
            return cut("in the signature");
        if (c != "GIF"[i])
            return fail(report, GifFault::NotGif, 0, "");
    }
    byte version[3];
    if (!src.read(version, 3))
        return cut("in the signature");
    byte screen[7];   // width, height, packed fields, background, aspect
    if (!src.read(screen, 7))
        return cut("in the logical screen descriptor");
    byte global[768];
    const int global_colors = read_table(src, screen[4], global);
    if (global_colors < 0)
        return cut("in the global colour table");

    // Extensions (graphic control, comment, application, plain text) mean
    // nothing here; the first image is the picture.
    for (;;) {
        const long at = src.pos;
        const int c = src.get();
        if (c == IMAGE_SEPARATOR)
            break;
        if (c < 0)
            return cut("before its image");
        if (c == TRAILER)
            return fail(report, GifFault::Damaged, at, "the trailer comes before any image");
        if (c != EXTENSION_INTRODUCER)
            return fail(report, GifFault::Damaged, at, "a block of unknown kind");
        if (src.get() < 0)   // the extension's label
            return cut("in an extension block");
        for (;;) {
            const int count = src.get();
            if (count < 0)
                return cut("in an extension block");
            if (count == 0)
                break;
            for (int i = 0; i < count; i++)
                if (src.get() < 0)
                    return cut("in an extension block");
        }
    }

    byte desc[9];   // left, top, width, height, packed fields
    if (!src.read(desc, 9))
        return cut("in the image descriptor");
    byte local[768];
    const int local_colors = read_table(src, desc[8], local);
    if (local_colors < 0)
        return cut("in the local colour table");
    const byte *table = local_colors ? local : global;
    report.colors = local_colors ? local_colors : global_colors;
    if (pal) {
        for (int i = 0; i < 3 * report.colors; i++)
            pal[i] = table[i] >> 2;
    }

    // The picture is the logical screen, grown where the image lies outside it.
    const long left = word_at(desc), top = word_at(desc + 2);
    const long image_width = word_at(desc + 4), image_height = word_at(desc + 6);
    const long picture_width = std::max(word_at(screen), left + image_width);
    const long picture_height = std::max(word_at(screen + 2), top + image_height);
    if (picture_width > MAX_SIDE || picture_height > MAX_SIDE)
        return fail(report, GifFault::TooLarge, src.pos, "");
    if (width)
        *width = static_cast<short>(picture_width);
    if (height)
        *height = static_cast<short>(picture_height);
    if (!buffer)
        return 1;
    if (picture_width * picture_height > buffer_size)
        return fail(report, GifFault::TooLarge, src.pos, "");

    const long size_at = src.pos;
    const int size = src.get();
    if (size < 0)
        return cut("in the image data");
    if (size < 2 || size > 9)
        return fail(report, GifFault::Damaged, size_at, "an LZW code size other than 2 to 9");
    if (image_width < picture_width || image_height < picture_height) {
        // Where the image does not reach, the screen's background colour.
        const byte back = global_colors ? screen[5] : 0;
        std::memset(buffer, back, static_cast<size_t>(picture_width * picture_height));
    }
    Output out{buffer, picture_width, picture_height, left, top, image_width, image_height,
               (desc[8] & INTERLACE_FLAG) != 0};
    return decode_image(src, size, out, report);
}

// The report starts afresh for every call; no source is a missing file.
short decode(Source *src, byte *buffer, long buffer_size, byte *pal, short *width, short *height,
             GifReport *report) {
    GifReport local;
    GifReport &r = report ? *report : local;
    r = GifReport{};
    if (!src)
        return fail(r, GifFault::Missing, 0, "");
    return read_gif(*src, buffer, buffer_size, pal, width, height, r);
}

}  // namespace

short zetGif(const char *file, byte *buffer, long buffer_size, byte *pal, short *width, short *height,
             GifReport *report) {
    GifReport local;
    GifReport &r = report ? *report : local;
    File fp(file ? dos_fopen(file, "rb") : nullptr);
    switch (fp ? dos_file_bound(fp.get(), GIF_FILE_LIMIT) : FileBound::within) {
    case FileBound::device: r = GifReport{}; return fail(r, GifFault::Device, 0, "");
    case FileBound::larger: r = GifReport{}; return fail(r, GifFault::TooLong, 0, "");
    case FileBound::within: break;
    }
    Source src;
    src.fp = fp.get();
    const short decoded = decode(fp ? &src : nullptr, buffer, buffer_size, pal, width, height, &r);
    return src.over ? fail(r, GifFault::TooLong, src.pos, "") : decoded;
}

short zetGifMemory(const byte *data, long size, byte *buffer, long buffer_size, byte *pal, short *width,
                   short *height, GifReport *report) {
    Source src;
    src.mem = data;
    src.size = size;
    return decode(data || size <= 0 ? &src : nullptr, buffer, buffer_size, pal, width, height, report);
}
