// A small GIF writer of our own for the decoder's tests: any minimum code
// size from 2 to 9 (giflib only writes 8 for a 256-entry table), raw code
// streams for the corner cases, and header fields that can be broken.
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

using ColorTable = std::array<byte, 768>;   // 8-bit red, green, blue

struct GifLayout {
    std::string signature = "GIF87a";
    byte screen_flags = 0xF7;   // a global table of 256 entries (of table's first entries)
    bool extension = false;     // a comment block before the image
    byte separator = ',';
    byte image_flags = 0;       // no local table (else of table's first entries), not interlaced
};

// A code and the number of bits it is written with.
using Codes = std::vector<std::pair<int, int>>;

// LZW codes for the pixels, with the widths a decoder expects: a clear code
// first, the end code last. When the table fills, either a clear code starts
// it afresh or it stays frozen and 12-bit codes go on.
Codes lzw_codes(const std::vector<byte> &pixels, int code_size, bool clear_when_full = true);

// The codes packed least significant bit first into data sub-blocks
// (count bytes 1..255), ended by a zero count.
std::string pack_codes(const Codes &codes);

// A whole file: header, table, image descriptor, code size, data, trailer.
std::string gif_file(int width, int height, const ColorTable &table, int code_size, const std::string &data,
                     const GifLayout &layout = GifLayout{});

// The usual case: pixels LZW-encoded at the code size.
std::string encode_gif(int width, int height, const std::vector<byte> &pixels, const ColorTable &table,
                       int code_size, const GifLayout &layout = GifLayout{});
