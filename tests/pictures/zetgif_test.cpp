// The GIF decoder against giflib's decoding and against the pictures our
// own writer encoded, and on files it must refuse without harm.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gfx/zetgif.h"
#include "gif_writer.h"
#include "giflib_io.h"
#include "test_support.h"

namespace {

constexpr long PICTURE_BUFFER = 320 * 200;

struct Decoded {
    short result = -1;
    short width = -1, height = -1;
    std::vector<byte> pixels = std::vector<byte>(PICTURE_BUFFER, 0xEE);
    std::vector<byte> pal = std::vector<byte>(768, 0xEE);
};

Decoded decode_file(const std::string &path) {
    Decoded d;
    d.result = zetGif(path.c_str(), d.pixels.data(), PICTURE_BUFFER, d.pal.data(), &d.width, &d.height);
    return d;
}

Decoded decode_bytes(const std::string &bytes) {
    Decoded d;
    d.result = zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()),
                            d.pixels.data(), PICTURE_BUFFER, d.pal.data(), &d.width, &d.height);
    return d;
}

ColorTable random_table(unsigned seed) {
    std::mt19937 rng(seed);
    ColorTable table;
    for (auto &c : table)
        c = static_cast<byte>(rng());
    return table;
}

enum class Pattern { Random, Flat, Stripes, Gradient };

std::vector<byte> make_pixels(int width, int height, Pattern pattern, int colors, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<byte> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int v = 0;
            switch (pattern) {
            case Pattern::Random: v = static_cast<int>(rng() % colors); break;
            case Pattern::Flat: v = colors - 1; break;
            case Pattern::Stripes: v = (x / 3 + y / 5) % colors; break;
            case Pattern::Gradient: v = (x * colors / width + y) % colors; break;
            }
            pixels[static_cast<size_t>(y) * width + x] = static_cast<byte>(v);
        }
    }
    return pixels;
}

class GifDecoder : public ::testing::Test {
protected:
    std::string dir = make_temp_dir("gif");
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string write(const std::string &name, const std::string &bytes) const {
        write_file(path(name), bytes);
        return path(name);
    }
};

// The decoder's result equals giflib's: every pixel, every palette entry
// brought to six bits.
void expect_same_as_giflib(const std::string &file, const Decoded &d, const char *what) {
    GiflibPicture ref = giflib_read(file);
    ASSERT_TRUE(ref.ok) << what;
    ASSERT_EQ(d.result, 1) << what;
    ASSERT_EQ(d.width, ref.width) << what;
    ASSERT_EQ(d.height, ref.height) << what;
    const size_t n = ref.pixels.size();
    EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(), d.pixels.begin())) << what;
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(d.pal[i], ref.table[i] >> 2) << what << " palette byte " << i;
    if (n < static_cast<size_t>(PICTURE_BUFFER)) {
        EXPECT_EQ(d.pixels[n], 0xEE) << what << ": nothing written past the picture";
    }
}

struct Case {
    const char *name;
    int width, height;
    Pattern pattern;
    int colors;
};

constexpr Case GIFLIB_CASES[] = {
    {"random 320x200", 320, 200, Pattern::Random, 256},
    {"flat 64x64", 64, 64, Pattern::Flat, 256},
    {"stripes 100x37", 100, 37, Pattern::Stripes, 256},
    {"gradient 320x200", 320, 200, Pattern::Gradient, 200},
    {"one pixel", 1, 1, Pattern::Random, 256},
    {"tall thin 1x150", 1, 150, Pattern::Random, 7},
};

TEST_F(GifDecoder, MatchesGiflibOnWhatGiflibEncoded) {
    unsigned seed = 1;
    for (const Case &c : GIFLIB_CASES) {
        ColorTable table = random_table(seed);
        auto pixels = make_pixels(c.width, c.height, c.pattern, c.colors, seed++);
        std::string file = path("giflib.gif");
        ASSERT_TRUE(giflib_write(file, c.width, c.height, pixels, table));
        Decoded d = decode_file(file);
        expect_same_as_giflib(file, d, c.name);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin())) << c.name;
    }
}

TEST_F(GifDecoder, MatchesGiflibAtEverySmallerCodeSize) {
    for (int size = 2; size <= 7; size++) {
        for (Pattern pattern : {Pattern::Random, Pattern::Stripes, Pattern::Flat}) {
            const int colors = 1 << size;
            ColorTable table = random_table(100 + size);
            auto pixels = make_pixels(320, 200, pattern, colors, 7 * size);
            std::string file = write("own.gif", encode_gif(320, 200, pixels, table, size));
            Decoded d = decode_file(file);
            std::string what = "code size " + std::to_string(size) + " pattern " +
                               std::to_string(static_cast<int>(pattern));
            expect_same_as_giflib(file, d, what.c_str());
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin())) << what;
        }
    }
}

TEST_F(GifDecoder, CodeSizeNineGivesTheEncodedPixels) {
    auto pixels = make_pixels(200, 150, Pattern::Random, 256, 9);
    Decoded d = decode_bytes(encode_gif(200, 150, pixels, random_table(9), 9));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));
}

TEST_F(GifDecoder, PaletteComponentsBecomeSixBits) {
    ColorTable table{};
    table[0] = 252;
    table[1] = 3;
    table[2] = 255;
    table[767] = 4;
    Decoded d = decode_bytes(encode_gif(2, 2, {0, 1, 2, 3}, table, 8));
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pal[0], 63);
    EXPECT_EQ(d.pal[1], 0);
    EXPECT_EQ(d.pal[2], 63);
    EXPECT_EQ(d.pal[767], 1);
}

TEST_F(GifDecoder, VersionIsNotLookedAtButTheSignatureIs) {
    auto pixels = make_pixels(16, 16, Pattern::Stripes, 256, 3);
    GifLayout gif89;
    gif89.signature = "GIF89a";
    Decoded d = decode_bytes(encode_gif(16, 16, pixels, random_table(3), 8, gif89));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));

    GifLayout lower;
    lower.signature = "gif87a";
    EXPECT_EQ(decode_bytes(encode_gif(16, 16, pixels, random_table(3), 8, lower)).result, 0);
}

TEST_F(GifDecoder, HeaderOnlyCallGivesSizeAndPalette) {
    ColorTable table = random_table(5);
    std::string file = write("h.gif", encode_gif(40, 30, make_pixels(40, 30, Pattern::Random, 256, 5), table, 8));
    std::vector<byte> pal(768);
    short width = 0, height = 0;
    ASSERT_EQ(zetGif(file.c_str(), nullptr, 0, pal.data(), &width, &height), 1);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(pal[100], table[100] >> 2);
    EXPECT_EQ(zetGif(file.c_str(), nullptr, 0, nullptr, nullptr, nullptr), 1);
}

TEST_F(GifDecoder, MissingFileIsRefused) {
    Decoded d = decode_file(path("absent.gif"));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.pal[0], 0xEE);
}

// Codes written by hand at code size 2: clear 4, end 5, first entry 6.
std::string hand_coded(const Codes &codes) {
    return gif_file(static_cast<int>(codes.size()), 1, ColorTable{}, 2, pack_codes(codes));
}

TEST_F(GifDecoder, HandWrittenCodeStreams) {
    struct Stream {
        const char *name;
        Codes codes;
        std::vector<byte> expected;
    };
    const Stream streams[] = {
        {"clear then a code not yet made writes pixel 0", {{4, 3}, {7, 3}, {1, 3}, {5, 3}}, {0, 1}},
        {"a code for the entry being made", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}},
        {"entry being made after a longer string", {{4, 3}, {2, 3}, {3, 3}, {6, 3}, {8, 4}, {5, 4}},
         {2, 3, 2, 3, 2, 3, 2}},
        {"repeated clears", {{4, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}}, {3}},
        {"clear then end", {{4, 3}, {5, 3}}, {}},
        {"width grows to 4 bits at slot 8", {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {6, 4}, {5, 4}}, {1, 2, 3, 0, 1, 2}},
    };
    for (const Stream &s : streams) {
        Decoded d = decode_bytes(hand_coded(s.codes));
        ASSERT_EQ(d.result, 1) << s.name;
        EXPECT_EQ(std::vector<byte>(d.pixels.begin(), d.pixels.begin() + s.expected.size()), s.expected) << s.name;
        EXPECT_EQ(d.pixels[s.expected.size()], 0xEE) << s.name;
    }
}

TEST_F(GifDecoder, FullTableStaysFrozenUntilAClear) {
    // 320 x 200 random pixels make thousands of entries: the table fills
    // many times over, at 12 bits.
    auto pixels = make_pixels(320, 200, Pattern::Random, 256, 42);
    Codes frozen = lzw_codes(pixels, 8, false);
    int widest = 0;
    for (auto [code, width] : frozen)
        widest = std::max(widest, width);
    ASSERT_EQ(widest, 12);
    ASSERT_GT(frozen.size(), 8000u);   // far more codes than the table holds
    Decoded d = decode_bytes(gif_file(320, 200, random_table(1), 8, pack_codes(frozen)));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));

    std::string file = write("cleared.gif", encode_gif(320, 200, pixels, random_table(1), 8));
    expect_same_as_giflib(file, decode_file(file), "cleared when full");
}

TEST_F(GifDecoder, EveryTruncationIsRefusedUntilTheEndCode) {
    auto pixels = make_pixels(24, 20, Pattern::Random, 256, 11);
    const std::string whole = encode_gif(24, 20, pixels, random_table(11), 8);
    // The last data byte holds the end code; the zero count and the
    // trailer after it are not needed.
    const size_t last_data = whole.size() - 3;
    for (size_t n = 0; n < whole.size(); n++) {
        const std::string prefix = whole.substr(0, n);
        const short expected = n > last_data ? 1 : 0;
        ASSERT_EQ(decode_bytes(prefix).result, expected) << "memory prefix " << n;
        ASSERT_EQ(decode_file(write("cut.gif", prefix)).result, expected) << "file prefix " << n;
    }
}

TEST_F(GifDecoder, StreamEndingInAZeroCountIsRefused) {
    auto pixels = make_pixels(30, 10, Pattern::Stripes, 256, 2);
    Codes codes = lzw_codes(pixels, 8);
    codes.pop_back();   // no end code: the zero count comes first
    EXPECT_EQ(decode_bytes(gif_file(30, 10, random_table(2), 8, pack_codes(codes))).result, 0);
}

TEST_F(GifDecoder, UnsupportedLayoutsAreRefused) {
    auto pixels = make_pixels(8, 8, Pattern::Random, 256, 4);
    const std::string data = pack_codes(lzw_codes(pixels, 8));
    struct Layout {
        const char *name;
        GifLayout layout;
        int code_size;
    };
    auto with = [](auto change) {
        GifLayout l;
        change(l);
        return l;
    };
    const Layout layouts[] = {
        {"no global table", with([](GifLayout &l) { l.screen_flags = 0x77; }), 8},
        {"global table of 128 entries", with([](GifLayout &l) { l.screen_flags = 0xF6; }), 8},
        {"extension block before the image", with([](GifLayout &l) { l.extension = true; }), 8},
        {"separator other than a comma", with([](GifLayout &l) { l.separator = '!'; }), 8},
        {"local colour table", with([](GifLayout &l) { l.image_flags = 0x87; }), 8},
        {"interlaced", with([](GifLayout &l) { l.image_flags = 0x40; }), 8},
        {"code size 1", GifLayout{}, 1},
        {"code size 10", GifLayout{}, 10},
        {"code size 0", GifLayout{}, 0},
    };
    for (const Layout &l : layouts) {
        Decoded d = decode_bytes(gif_file(8, 8, random_table(4), l.code_size, data, l.layout));
        EXPECT_EQ(d.result, 0) << l.name;
        EXPECT_EQ(d.pixels[0], 0xEE) << l.name;
    }
    // The refused code size is found only once pixels are asked for.
    const std::string size1 = gif_file(8, 8, random_table(4), 1, data);
    EXPECT_EQ(zetGifMemory(reinterpret_cast<const byte *>(size1.data()), static_cast<long>(size1.size()), nullptr,
                           0, nullptr, nullptr, nullptr),
              1);
    const std::string interlaced = gif_file(8, 8, random_table(4), 8, data, layouts[5].layout);
    EXPECT_EQ(zetGifMemory(reinterpret_cast<const byte *>(interlaced.data()),
                           static_cast<long>(interlaced.size()), nullptr, 0, nullptr, nullptr, nullptr),
              0);
}

TEST_F(GifDecoder, NeverWritesPastASmallBuffer) {
    auto pixels = make_pixels(64, 64, Pattern::Random, 256, 8);
    const std::string bytes = encode_gif(64, 64, pixels, random_table(8), 8);
    constexpr long SMALL = 1000;
    std::vector<byte> buffer(SMALL + 64, 0xEE);
    short width = 0, height = 0;
    EXPECT_EQ(zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()),
                           buffer.data(), SMALL, nullptr, &width, &height),
              1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + SMALL, buffer.begin()));
    for (long i = SMALL; i < SMALL + 64; i++)
        ASSERT_EQ(buffer[i], 0xEE) << i;
}

TEST_F(GifDecoder, CorruptStreamsStayInBounds) {
    // Random code streams after a valid header: any result, but no fault
    // (the sanitizers watch) and nothing past the buffer.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; round++) {
        const int size = 2 + static_cast<int>(rng() % 8);
        std::string data;
        const int blocks = 1 + static_cast<int>(rng() % 4);
        for (int b = 0; b < blocks; b++) {
            const int count = 1 + static_cast<int>(rng() % 255);
            data += static_cast<char>(count);
            for (int i = 0; i < count; i++)
                data += static_cast<char>(rng());
        }
        data += '\0';
        const std::string bytes = gif_file(16, 16, ColorTable{}, size, data);
        std::vector<byte> buffer(256 + 16, 0xEE);
        zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()), buffer.data(),
                     256, nullptr, nullptr, nullptr);
        for (int i = 256; i < 256 + 16; i++)
            ASSERT_EQ(buffer[i], 0xEE) << "round " << round;
    }
}

}  // namespace
