// GIF decoding: the header of the one supported layout, then the LZW code
// stream. Every byte read is checked, so no file can make the decoder read
// past its end or write past the caller's buffer.
#include "gfx/zetgif.h"

#include <array>
#include <cstdint>
#include <cstdio>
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

// Fields of the screen and image descriptors that tell the layout.
constexpr byte GLOBAL_TABLE_FLAG = 0x80;
constexpr byte GLOBAL_TABLE_SIZE = 0x07;   // 2^(n + 1) entries: 7 for 256
constexpr byte LOCAL_TABLE_FLAG = 0x80;
constexpr byte INTERLACE_FLAG = 0x40;
constexpr int IMAGE_SEPARATOR = ',';

struct FileCloser {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Bytes of an open file or of a block of memory; -1 once they run out.
struct Source {
    std::FILE *fp = nullptr;
    const byte *mem = nullptr;
    long size = 0;
    long pos = 0;

    int get() {
        if (fp) {
            int c = std::getc(fp);
            return c == EOF ? -1 : c;
        }
        return pos < size ? mem[pos++] : -1;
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

    // A zero count or the end of the file before the end code: no more bytes.
    bool next_byte() {
        if (navail_bytes <= 0) {
            int count = src.get();
            if (count <= 0)
                return false;
            if (!src.read(byte_buff.data(), count))
                return false;
            pbytes = 0;
            navail_bytes = count;
        }
        b1 = byte_buff[pbytes++];
        navail_bytes--;
        return true;
    }

    // The next code of curr_size bits, or -1 when the stream is over.
    int get_next_code(int curr_size) {
        if (nbits_left == 0) {
            if (!next_byte())
                return -1;
            nbits_left = 8;
        }
        std::uint32_t ret = b1 >> (8 - nbits_left);
        while (nbits_left < curr_size) {
            if (!next_byte())
                return -1;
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

// Output bounded by the caller's buffer.
struct Output {
    byte *buffer;
    long size;
    long count = 0;

    bool put(int pixel) {
        if (count >= size)
            return false;
        buffer[count++] = static_cast<byte>(pixel);
        return true;
    }
};

// The LZW image data after the header. A full buffer ends the decode
// successfully; a stream cut short, a table that cannot be had, or a string
// longer than any table could make ends it with 0.
short decode_image(Source &src, int size, Output &out) {
    std::unique_ptr<Tables> tables;
    try {
        tables = std::make_unique<Tables>();   // zeroed: stray codes find pixel 0
    } catch (const std::bad_alloc &) {
        return 0;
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

    int c = reader.get_next_code(curr_size);
    while (c != ending) {
        if (c < 0)
            return 0;
        if (c == clear) {
            curr_size = size + 1;
            slot = newcodes;
            top_slot = 1 << curr_size;
            do {
                c = reader.get_next_code(curr_size);
            } while (c == clear);
            if (c < 0)
                return 0;
            if (c == ending)
                break;
            if (c >= slot)
                c = 0;
            oc = fc = c;
            if (!out.put(c))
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
                    return 0;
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
                if (!out.put(stack[--sp]))
                    return 1;
            }
        }
        c = reader.get_next_code(curr_size);
    }
    return 1;
}

short read_gif(Source &src, byte *buffer, long buffer_size, byte *pal, short *width, short *height) {
    byte signature[6];
    if (!src.read(signature, 6) || signature[0] != 'G' || signature[1] != 'I' || signature[2] != 'F')
        return 0;
    byte screen[7];   // width, height, packed fields, background, aspect
    if (!src.read(screen, 7))
        return 0;
    if (!(screen[4] & GLOBAL_TABLE_FLAG) || (screen[4] & GLOBAL_TABLE_SIZE) != 7)
        return 0;
    byte table[768];
    if (!src.read(table, 768))
        return 0;
    if (pal) {
        for (int i = 0; i < 768; i++)
            pal[i] = table[i] >> 2;
    }
    // An extension block (or anything else) where the image should start.
    if (src.get() != IMAGE_SEPARATOR)
        return 0;
    byte desc[9];   // left, top, width, height, packed fields
    if (!src.read(desc, 9))
        return 0;
    if (width)
        *width = static_cast<short>(desc[4] | desc[5] << 8);
    if (height)
        *height = static_cast<short>(desc[6] | desc[7] << 8);
    if (desc[8] & (LOCAL_TABLE_FLAG | INTERLACE_FLAG))
        return 0;
    if (!buffer)
        return 1;
    int size = src.get();
    if (size < 2 || size > 9)
        return 0;
    Output out{buffer, buffer_size};
    return decode_image(src, size, out);
}

}  // namespace

short zetGif(const char *file, byte *buffer, long buffer_size, byte *pal, short *width, short *height) {
    if (!file)
        return 0;
    File fp(dos_fopen(file, "rb"));
    if (!fp)
        return 0;
    Source src;
    src.fp = fp.get();
    return read_gif(src, buffer, buffer_size, pal, width, height);
}

short zetGifMemory(const byte *data, long size, byte *buffer, long buffer_size, byte *pal, short *width,
                   short *height) {
    if (!data && size > 0)
        return 0;
    Source src;
    src.mem = data;
    src.size = size;
    return read_gif(src, buffer, buffer_size, pal, width, height);
}
