/*
 * Turns pixels into a GIF in three stages: LZW codes with their widths, those codes packed into
 * counted sub-blocks, and the header, colour tables and image descriptor put around them.
 * encode_gif runs the three in a row, while a test can enter later with codes or data of its own.
 * The file stage writes its header fields as given, so a wrong signature or flag reaches the
 * decoder unchanged.
 */
#include "gif_writer.h"

#include <map>

namespace {

void put_word(std::string &out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

Codes lzw_codes(const std::vector<byte> &pixels, int code_size, bool clear_when_full) {
    const int clear = 1 << code_size;
    const int ending = clear + 1;
    Codes codes;
    std::map<std::pair<int, int>, int> table;   // (prefix code, pixel) -> code
    int width = code_size + 1;
    int next_entry = clear + 2;
    // The clear code still goes out at the old width; only the codes after it start again at
    // code_size + 1 bits.
    auto reset = [&] {
        codes.emplace_back(clear, width);
        table.clear();
        width = code_size + 1;
        next_entry = clear + 2;
    };
    // Mirrors the decoder, which makes each entry one code later: the width
    // grows once the entries made before this code reach it.
    auto emit = [&](int code) {
        codes.emplace_back(code, width);
        // At code size 8 the entries start at 258. Once 511 is made, next_entry is 512: the next
        // code still has 9 bits and those after it 10. Codes stop growing at 12 bits.
        if (next_entry >= (1 << width) && width < 12)
            width++;
    };
    reset();
    if (pixels.empty()) {
        codes.emplace_back(ending, width);
        return codes;
    }
    int current = pixels[0];
    for (size_t i = 1; i < pixels.size(); i++) {
        const int pixel = pixels[i];
        auto found = table.find({current, pixel});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        if (next_entry < 4096) {
            table[{current, pixel}] = next_entry++;
        }
        // Clears once entry 4094 is made. Without clear_when_full the table fills up to 4095 and
        // then stays as it is.
        if (next_entry >= 4095 && clear_when_full) {
            reset();
        }
        // The pixel that did not fit begins the next run, also after a clear.
        current = pixel;
    }
    emit(current);
    codes.emplace_back(ending, width);
    return codes;
}

std::string pack_codes(const Codes &codes) {
    std::string bytes;
    unsigned long bits = 0;
    int nbits = 0;
    for (auto [code, width] : codes) {
        // At most 7 bits are left over from the code before, so a 12-bit code always fits.
        bits |= static_cast<unsigned long>(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            nbits -= 8;
        }
    }
    if (nbits > 0)
        bytes += static_cast<char>(bits & 0xFF);
    std::string blocks;
    // 600 bytes become blocks of 255, 255 and 90.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t count = std::min<size_t>(255, bytes.size() - at);
        blocks += static_cast<char>(count);
        blocks += bytes.substr(at, count);
    }
    blocks += '\0';
    return blocks;
}

std::string gif_file(int width, int height, const ColorTable &table, int code_size, const std::string &data,
                     const GifLayout &layout) {
    std::string out = layout.signature;
    put_word(out, width);
    put_word(out, height);
    out += static_cast<char>(layout.screen_flags);
    out += '\0';   // background colour
    out += '\0';   // aspect ratio
    // The low three bits give the table size: 0xF7 ends in 7, so 2 << 7 = 256 entries or 768
    // bytes.
    if (layout.screen_flags & 0x80)
        out.append(reinterpret_cast<const char *>(table.data()), 3 * (2 << (layout.screen_flags & 7)));
    if (layout.extension) {
        out += "\x21\xFE";
        out += '\x05';
        out += "hello";
        out += '\0';
    }
    out += static_cast<char>(layout.separator);
    put_word(out, 0);
    put_word(out, 0);
    put_word(out, width);
    put_word(out, height);
    out += static_cast<char>(layout.image_flags);
    if (layout.image_flags & 0x80)
        out.append(reinterpret_cast<const char *>(table.data()), 3 * (2 << (layout.image_flags & 7)));
    out += static_cast<char>(code_size);
    out += data;
    out += ';';
    return out;
}

std::string encode_gif(int width, int height, const std::vector<byte> &pixels, const ColorTable &table,
                       int code_size, const GifLayout &layout) {
    return gif_file(width, height, table, code_size, pack_codes(lzw_codes(pixels, code_size)), layout);
}
