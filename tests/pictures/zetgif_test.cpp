// The GIF decoder against giflib's decoding and against the pictures our
// own writer encoded, and on files it must refuse without harm.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gfx/zetgif.h"
#include "gif_writer.h"
#include "giflib_io.h"
#include "test_support.h"

namespace {

// Feeds GIF files to zetGif and zetGifMemory and compares the size, pixels and palette they give
// with giflib's reading, with the pixels that were encoded, or with recorded fingerprints. Most
// inputs come from make_pixels and random_table, pass through giflib or the tests' own writer, and
// end in a Decoded. Output buffers start out filled with 0xEE, so bytes the decoder leaves alone
// can be told from bytes it wrote. Later tests feed cut, damaged, oversized and random streams and
// check the reported fault, its byte position and the bounds of the buffer. The constant is the
// room given to the decoder, 64000 pixels.
constexpr long PICTURE_BUFFER = 320 * 200;

// The starting values are marks, not results: -1 for the numbers and 0xEE for the bytes. No
// six-bit palette component can be 0xEE, so an entry the decoder skipped is certain to show.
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

// The engine's sequence is fixed by the C++ standard, so a seed names the same table on each
// platform; the cast keeps the low byte of each draw.
ColorTable random_table(unsigned seed) {
    std::mt19937 rng(seed);
    ColorTable table;
    for (auto &c : table)
        c = static_cast<byte>(rng());
    return table;
}

// Random data fills the code table quickly with short strings, while Flat makes ever longer
// strings and codes for the entry still being made. The other two lie between these.
enum class Pattern { Random, Flat, Stripes, Gradient };

// Each value stays below colors, which must be at least 1, so the pixels fit a code size or table
// chosen for that many. Stripes at x 7, y 12 gives 2 + 2 = 4; Gradient at width 320 with 200
// colours reaches 199 at x 319 in row 0 and wraps to 0 one row down. Taking the remainder of the
// raw draw avoids library distributions, whose results differ between implementations.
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

// GoogleTest builds a new fixture object for each test, so each one asks for its own directory.
// write returns the full path, which lets a call be passed straight on to the decoder.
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
// the file has brought to six bits, and the other entries left alone.
void expect_same_as_giflib(const std::string &file, const Decoded &d, const std::string &what) {
    // A failed ASSERT here leaves just this function; the calling test goes on to its next
    // statement.
    GiflibPicture ref = giflib_read(file);
    ASSERT_TRUE(ref.ok) << what;
    ASSERT_EQ(d.result, 1) << what;
    ASSERT_EQ(d.width, ref.width) << what;
    ASSERT_EQ(d.height, ref.height) << what;
    const size_t n = ref.pixels.size();
    EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(), d.pixels.begin())) << what;
    // With a table of 16 colours, bytes 0 to 47 must be giflib's values shifted right by two, and
    // bytes 48 to 767 must still be 0xEE.
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(d.pal[i], i < 3 * ref.colors ? ref.table[i] >> 2 : 0xEE) << what << " palette byte " << i;
    // A 320 x 200 picture fills the buffer exactly and has no byte after it to look at.
    if (n < static_cast<size_t>(PICTURE_BUFFER)) {
        EXPECT_EQ(d.pixels[n], 0xEE) << what << ": nothing written past the picture";
    }
}

struct Case {
    const char *name;
    int width, height;
    Pattern pattern;
    // Pixel values stay below this number; it does not set the size of the table, which has 256
    // entries in the test that uses these cases.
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
        // Table and pixels share one seed, which moves on after the second use, so a failing case
        // can be rebuilt from its place in the list.
        ColorTable table = random_table(seed);
        auto pixels = make_pixels(c.width, c.height, c.pattern, c.colors, seed++);
        std::string file = path("giflib.gif");
        ASSERT_TRUE(giflib_write(file, c.width, c.height, pixels, table));
        Decoded d = decode_file(file);
        expect_same_as_giflib(file, d, c.name);
        // Comparing with the source pixels as well catches a mistake that both decoders might
        // share.
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin())) << c.name;
    }
}

// The tests' own writer can pair a small code size with a full table of 256 entries. At size 2
// there are 4 colours, clear is 4, end is 5 and codes start 3 bits wide; at size 7 there are 128
// colours and they start 8 bits wide.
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
            expect_same_as_giflib(file, d, what);
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin())) << what;
        }
    }
}

// Size 9 puts clear at 512 and end at 513, so codes start at 10 bits although a pixel needs 8. The
// check is against the encoded pixels alone, not against giflib.
TEST_F(GifDecoder, CodeSizeNineGivesTheEncodedPixels) {
    auto pixels = make_pixels(200, 150, Pattern::Random, 256, 9);
    Decoded d = decode_bytes(encode_gif(200, 150, pixels, random_table(9), 9));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));
}

// The two low bits are dropped, not rounded: 252 and 255 both give 63, 3 gives 0 and 4 gives 1.
// Byte 767 is the last of the table and shows that the conversion reaches its end.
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
    GifReport report;
    const std::string bytes = encode_gif(16, 16, pixels, random_table(3), 8, lower);
    // The report is the one output asked for here; the buffer and the other pointers may be null.
    EXPECT_EQ(zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()), nullptr, 0,
                           nullptr, nullptr, nullptr, &report),
              0);
    EXPECT_EQ(report.fault, GifFault::NotGif);
}

// A null buffer of size 0 asks for the header values without decoding pixels, so a caller can
// learn the size before providing room. The last call leaves out the size and palette too and must
// still succeed.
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

// A file that cannot be found leaves the outputs as they were. The result 0 is the same as for a
// bad file, so it takes the report to tell the two apart.
TEST_F(GifDecoder, MissingFileIsRefused) {
    Decoded d = decode_file(path("absent.gif"));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.pal[0], 0xEE);
    GifReport report;
    EXPECT_EQ(zetGif(path("absent.gif").c_str(), nullptr, 0, nullptr, nullptr, nullptr, &report), 0);
    EXPECT_EQ(report.fault, GifFault::Missing);
}

// Codes written by hand at code size 2 (clear 4, end 5, first entry 6)
// for a picture one row of the given width.
std::string hand_coded(const Codes &codes, size_t width) {
    // A stream that yields no pixels still gets a picture one pixel wide, since a width of 0 would
    // test something else.
    return gif_file(static_cast<int>(std::max<size_t>(width, 1)), 1, ColorTable{}, 2, pack_codes(codes));
}

TEST_F(GifDecoder, HandWrittenCodeStreams) {
    // Each code is given with its width in bits, so a stream also fixes the moment at which the
    // decoder must start reading wider codes.
    struct Stream {
        const char *name;
        Codes codes;
        std::vector<byte> expected;
    };
    // In the longer string case, 2 and 3 make entry 6 as "2 3". Code 6 writes that and makes entry
    // 7, so the next free slot is 8 and codes widen to 4 bits. Code 8 is then the entry being
    // made: the last string plus its own first pixel, "2 3 2". In the last case entry 7 exists
    // once 3 has been read, so the following 0 already takes 4 bits.
    const Stream streams[] = {
        {"clear then a code not yet made writes pixel 0", {{4, 3}, {7, 3}, {1, 3}, {5, 3}}, {0, 1}},
        {"a code for the entry being made", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}},
        {"no clear code first", {{1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}},
        {"entry being made after a longer string", {{4, 3}, {2, 3}, {3, 3}, {6, 3}, {8, 4}, {5, 4}},
         {2, 3, 2, 3, 2, 3, 2}},
        {"repeated clears", {{4, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}}, {3}},
        {"clear then end", {{4, 3}, {5, 3}}, {}},
        {"width grows to 4 bits at slot 8", {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {6, 4}, {5, 4}}, {1, 2, 3, 0, 1, 2}},
    };
    for (const Stream &s : streams) {
        Decoded d = decode_bytes(hand_coded(s.codes, s.expected.size()));
        // An end code is accepted even before the picture is full: "clear then end" succeeds and
        // leaves its one pixel unwritten.
        ASSERT_EQ(d.result, 1) << s.name;
        EXPECT_EQ(std::vector<byte>(d.pixels.begin(), d.pixels.begin() + s.expected.size()), s.expected) << s.name;
        EXPECT_EQ(d.pixels[s.expected.size()], 0xEE) << s.name;
    }
}

// A 12-bit code can name 4096 entries. Once they are used up the decoder must go on reading 12-bit
// codes and add nothing until a clear code comes.
TEST_F(GifDecoder, FullTableStaysFrozenUntilAClear) {
    // 320 x 200 random pixels make thousands of entries: the table fills
    // many times over, at 12 bits.
    auto pixels = make_pixels(320, 200, Pattern::Random, 256, 42);
    Codes frozen = lzw_codes(pixels, 8, false);
    // The two assertions below guard the test itself: if the pixels did not fill the table, the
    // decode would pass without reaching the frozen state.
    int widest = 0;
    for (auto [code, width] : frozen)
        widest = std::max(widest, width);
    ASSERT_EQ(widest, 12);
    ASSERT_GT(frozen.size(), 8000u);   // far more codes than the table holds
    Decoded d = decode_bytes(gif_file(320, 200, random_table(1), 8, pack_codes(frozen)));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));

    // The same pixels again from the writer's default way, which clears the table when it is full,
    // so giflib can serve as the reference.
    std::string file = write("cleared.gif", encode_gif(320, 200, pixels, random_table(1), 8));
    expect_same_as_giflib(file, decode_file(file), "cleared when full");
}

// The buffer really has PICTURE_BUFFER bytes whatever buffer_size says, so a caller may claim less
// room but must not claim more.
GifReport report_of(const std::string &bytes, long buffer_size = PICTURE_BUFFER) {
    GifReport report;
    std::vector<byte> buffer(PICTURE_BUFFER, 0xEE);
    zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()), buffer.data(),
                 buffer_size, nullptr, nullptr, nullptr, &report);
    return report;
}

// Layouts that today's writers use, written by giflib, read as giflib reads
// them: the first image on its screen, with its own or the global colours.
TEST_F(GifDecoder, EveryLayoutMatchesGiflib) {
    // The pixels are drawn below colors, so it must not exceed the table the image uses, local if
    // there is one and global otherwise.
    struct Layout {
        const char *name;
        int width, height, colors;
        GiflibLayout layout;
    };
    // Starts from the default layout and applies the change, so each row names just the fields
    // that differ.
    auto with = [](auto change) {
        GiflibLayout l;
        change(l);
        return l;
    };
    // The inner lambda runs before with returns, so capturing the list by reference cannot outlive
    // it; the layout takes its own copy.
    auto gif89 = [&](std::vector<int> extensions) {
        return with([&](GiflibLayout &l) {
            l.gif89 = true;
            l.extensions = extensions;
        });
    };
    const Layout layouts[] = {
        {"89a graphic control", 40, 30, 256, gif89({GRAPHICS_EXT_FUNC_CODE})},
        {"89a comment", 40, 30, 256, gif89({COMMENT_EXT_FUNC_CODE})},
        {"89a application (loop)", 40, 30, 256, gif89({APPLICATION_EXT_FUNC_CODE})},
        {"89a plain text", 40, 30, 256, gif89({PLAINTEXT_EXT_FUNC_CODE})},
        {"89a all four kinds", 40, 30, 256,
         gif89({APPLICATION_EXT_FUNC_CODE, COMMENT_EXT_FUNC_CODE, PLAINTEXT_EXT_FUNC_CODE, GRAPHICS_EXT_FUNC_CODE})},
        {"global table of 2", 33, 17, 2, with([](GiflibLayout &l) { l.global_colors = 2; })},
        {"global table of 16", 33, 17, 16, with([](GiflibLayout &l) { l.global_colors = 16; })},
        {"global table of 128", 33, 17, 128, with([](GiflibLayout &l) { l.global_colors = 128; })},
        {"local table beside a global one", 50, 20, 64, with([](GiflibLayout &l) { l.local_colors = 64; })},
        {"local table, no global", 50, 20, 256, with([](GiflibLayout &l) {
             l.global_colors = 0;
             l.local_colors = 256;
         })},
        {"offset image on a larger screen", 30, 20, 256, with([](GiflibLayout &l) {
             // The image ends at column 61 + 30 = 91 and row 45 + 20 = 65, inside the 100 x 80
             // screen with a margin on all four sides.
             l.screen_width = 100;
             l.screen_height = 80;
             l.left = 61;
             l.top = 45;
             l.background = 7;
         })},
        {"animated: the first of three", 24, 24, 16, with([](GiflibLayout &l) {
             l.gif89 = true;
             l.extensions = {APPLICATION_EXT_FUNC_CODE, GRAPHICS_EXT_FUNC_CODE};
             l.global_colors = 16;
             l.frames = 3;
         })},
        {"interlaced", 320, 200, 256, with([](GiflibLayout &l) { l.interlace = true; })},
        {"interlaced, local table, offset", 41, 23, 32, with([](GiflibLayout &l) {
             l.interlace = true;
             l.local_colors = 32;
             // 19 + 41 = 60, so the image touches the right edge of the screen exactly.
             l.screen_width = 60;
             l.left = 19;
         })},
    };
    unsigned seed = 300;
    for (const Layout &l : layouts) {
        auto pixels = make_pixels(l.width, l.height, Pattern::Random, l.colors, seed);
        const std::string file = path("layout.gif");
        ASSERT_TRUE(giflib_write(file, l.width, l.height, pixels, random_table(seed++), l.layout)) << l.name;
        expect_same_as_giflib(file, decode_file(file), l.name);
    }
}

// giflib picks the code size from the table size: 2 entries and 4 give 2,
// 256 gives 8.
TEST_F(GifDecoder, EveryCodeSizeGiflibWrites) {
    // Runs the tables from 2 entries to 256, each with pixels that stay inside its table.
    for (int bits = 1; bits <= 8; bits++) {
        const int colors = 1 << bits;
        GiflibLayout layout;
        layout.global_colors = colors;
        const std::string file = path("size.gif");
        ASSERT_TRUE(giflib_write(file, 70, 50, make_pixels(70, 50, Pattern::Random, colors, bits), random_table(bits),
                                 layout));
        const std::string bytes = read_file(file);
        // After the 13 header bytes and the table come the separator and nine descriptor bytes, so
        // with 256 colours the code size is at 13 + 768 + 10 = 791. The check makes sure the sizes
        // meant to be tested really occur in the files.
        ASSERT_EQ(bytes[13 + 3 * colors + 10], std::max(2, bits)) << "the code size byte";
        expect_same_as_giflib(file, decode_file(file), "table of " + std::to_string(colors));
    }
}

// Interlaced rows are stored in four passes, starting at rows 0, 4, 2 and 1 with steps of 8, 8, 4
// and 2. Short pictures leave some passes empty: row 4 first exists at height 5, and at height 1
// just the first pass has a row. Height 17 gives that pass a third row, 16.
TEST_F(GifDecoder, InterlacedRowsComeOutInOrderAtEveryHeight) {
    for (int height = 1; height <= 17; height++) {
        auto pixels = make_pixels(5, height, Pattern::Random, 256, height);
        GiflibLayout layout;
        layout.interlace = true;
        const std::string file = path("interlaced.gif");
        ASSERT_TRUE(giflib_write(file, 5, height, pixels, random_table(height), layout));
        Decoded d = decode_file(file);
        const std::string what = std::to_string(height) + " rows";
        expect_same_as_giflib(file, d, what);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin())) << what;
    }
}

// What ImageMagick and giflib's gifbuild write when asked in the usual ways.
TEST_F(GifDecoder, FilesOfTheCommonToolsMatchGiflib) {
    // The first image is interlaced, offset, and has its own map of 8 colours; the second uses the
    // screen map and must not affect the result. The raw string leaves the backslash escapes of
    // the plain text block for gifbuild to interpret.
    const char *gifbuild_text = R"(screen width 48
screen height 40
screen background 2
screen map
	rgb 000 000 000 is a
	rgb 255 000 000 is b
	rgb 000 255 000 is c
	rgb 000 000 255 is d
end
netscape loop 0
comment
made with gifbuild
end
plaintext
\000\000\000\000\010\000\010\000\010\010\001\000
hello
end
image
image left 11
image top 7
image interlaced
image map
	rgb 010 020 030 is A
	rgb 040 050 060 is B
	rgb 070 080 090 is C
	rgb 100 110 120 is D
	rgb 130 140 150 is E
	rgb 160 170 180 is F
	rgb 190 200 210 is G
	rgb 220 230 240 is H
end
image bits 6 by 9
ABCDEF
BCDEFG
CDEFGH
DEFGHA
EFGHAB
FGHABC
GHABCD
HABCDE
AAAAAA
graphics control
	disposal mode 2
	delay 10
	transparent index 3
end
image
image bits 2 by 2
ab
cd
)";
    write("picture.txt", gifbuild_text);
    // Each command writes its file under the name beside it. Fixed seeds are given for the plasma
    // pictures so that runs are meant to repeat.
    const std::pair<const char *, std::string> tools[] = {
        {"tex.gif", "convert -size 64x64 -seed 1 plasma: -colors 200 tex.gif"},
        {"few.gif", "convert -size 48x40 -seed 2 plasma: -colors 12 few.gif"},
        {"interlaced.gif", "convert -size 48x40 -seed 3 plasma: -colors 40 -interlace GIF interlaced.gif"},
        {"transparent.gif", "convert -size 40x20 xc:white -fill red -draw 'rectangle 5,5 20,15' -fill blue "
                            "-draw 'circle 30,10 34,12' -transparent white transparent.gif"},
        {"gif87.gif", "convert -size 30x20 -seed 4 plasma: -colors 131 GIF87:gif87.gif"},
        {"comment.gif", "convert -size 20x20 -seed 5 plasma: -colors 100 -set comment 'by hand' comment.gif"},
        {"offset.gif", "convert -size 30x20 -seed 6 plasma: -colors 64 -repage 80x60+25+15 offset.gif"},
        {"animated.gif", "convert -size 24x16 -seed 7 plasma: gradient:red-blue -colors 32 -loop 0 animated.gif"},
        {"gifbuild.gif", "gifbuild picture.txt > gifbuild.gif"},
    };
    for (const auto &[name, command] : tools) {
        // The commands use bare file names, so the shell first changes to the test's directory. A
        // tool that is not installed gives a nonzero status and fails the test rather than
        // skipping it.
        ASSERT_EQ(std::system(("cd " + dir + " && " + command).c_str()), 0) << command;
        expect_same_as_giflib(path(name), decode_file(path(name)), command);
    }
}

TEST_F(GifDecoder, NoColourTableLeavesThePaletteAlone) {
    GifLayout none;
    // The top bit is clear, which means no global table follows, and the image brings no local
    // one. The pixels are plain indices and decode as usual.
    none.screen_flags = 0x70;
    auto pixels = make_pixels(20, 10, Pattern::Stripes, 16, 6);
    Decoded d = decode_bytes(encode_gif(20, 10, pixels, random_table(6), 4, none));
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));
    EXPECT_EQ(d.pal, std::vector<byte>(768, 0xEE));
}

// FNV-1a of the width, height, pixels and palette as the decoder gave them
// before it read more than one layout.
std::uint64_t fingerprint(const Decoded &d) {
    std::uint64_t f = 1469598103934665603ull;
    // The byte goes in before the multiplication, and the product wraps at 64 bits, which is
    // defined for unsigned numbers and part of the hash.
    auto add = [&](byte v) { f = (f ^ v) * 1099511628211ull; };
    // Each side is added low byte first by arithmetic, so the value does not depend on the byte
    // order of the machine.
    for (short side : {d.width, d.height}) {
        add(static_cast<byte>(side & 255));
        add(static_cast<byte>(side >> 8));
    }
    for (long i = 0; i < static_cast<long>(d.width) * d.height; i++)
        add(d.pixels[i]);
    for (byte v : d.pal)
        add(v);
    return f;
}

TEST(OldLayout, FilesThatDecodedBeforeDecodeTheSame) {
    const std::string src = KALVORA_SOURCE_DIR;
    // The two copies of sky.gif share one value because they decode alike. A changed value says
    // that the output differs but not where.
    const std::pair<const char *, std::uint64_t> files[] = {
        {"data/crate.gif", 0x59981a1fad23f917ull},
        {"data/sky.gif", 0x942c5170376e1c16ull},
        {"tests/fixtures/example/brick.gif", 0x6a6e15fdb5daa8a1ull},
        {"tests/fixtures/example/marble.gif", 0x5765b16848f67130ull},
        {"tests/fixtures/example/sky.gif", 0x942c5170376e1c16ull},
        {"tests/fuzz/corpus/gif/clear_then_unmade.gif", 0xeff1dc41cb933d26ull},
        {"tests/fuzz/corpus/gif/frozen.gif", 0x06e69c87849c3e01ull},
        {"tests/fuzz/corpus/gif/size2.gif", 0xa2134ed098452da7ull},
        {"tests/fuzz/corpus/gif/size9.gif", 0xa47414b0c6f63cd3ull},
    };
    for (const auto &[file, expected] : files) {
        Decoded d;
        // The fingerprint covers all 768 palette bytes, including those a short table leaves
        // alone, so the buffers must start at 0 here. With the usual 0xEE such files would give
        // other values than the recorded ones.
        d.pixels.assign(PICTURE_BUFFER, 0);
        d.pal.assign(768, 0);
        d.result = zetGif((src + "/" + file).c_str(), d.pixels.data(), PICTURE_BUFFER, d.pal.data(), &d.width,
                          &d.height);
        ASSERT_EQ(d.result, 1) << file;
        EXPECT_EQ(fingerprint(d), expected) << file;
    }
}

// Each way a file can fail, told apart, with the byte where it was found.
TEST_F(GifDecoder, FaultsAreToldApartWithTheirPlace) {
    auto pixels = make_pixels(8, 8, Pattern::Random, 256, 4);
    const ColorTable table = random_table(4);
    // Signature 0..5, screen 6..12, table 13..780, separator 781, image
    // descriptor 782..790, code size 791, data from 792.
    const std::string base = encode_gif(8, 8, pixels, table, 8);
    GifLayout comment, local;
    comment.extension = true;
    // The top bit announces a local table and the low bits, 7, give it 256 entries. It starts at
    // byte 791, so the cut at 891 falls 100 bytes into it.
    local.image_flags = 0x87;
    // Works on a copy, so each case differs from the good file in one byte.
    auto changed = [&](long at, char c) {
        std::string bytes = base;
        bytes[at] = c;
        return bytes;
    };
    // Codes for four pixels in a picture of 64, so the data runs out long before the picture is
    // full. Without the end code the decoder must meet the zero count, which it reports as damage.
    Codes early(lzw_codes({1, 2, 3, 4}, 8));
    early.pop_back();   // a zero count where the end code should be
    const std::string stops_early = pack_codes(early);
    // For a cut file, at is the number of bytes there are; for a damaged one it is the offset of
    // the byte that was wrong. What stays empty when the file is no GIF at all.
    struct Fault {
        const char *name;
        std::string bytes;
        GifFault fault;
        long at;
        const char *what;
    };
    // An empty file counts as not a GIF, while "GI" counts as cut short because its bytes agree
    // with the signature as far as they go. In the last case the packed data ends with the zero
    // count, so the fault lies at 792 plus its length minus 1.
    const Fault faults[] = {
        {"empty file", "", GifFault::NotGif, 0, ""},
        {"a PNG", "\x89PNG\r\n\x1a\n", GifFault::NotGif, 0, ""},
        {"cut in the signature", "GI", GifFault::CutShort, 2, "in the signature"},
        {"cut in the screen descriptor", base.substr(0, 10), GifFault::CutShort, 10, "in the logical screen descriptor"},
        {"cut in the global table", base.substr(0, 400), GifFault::CutShort, 400, "in the global colour table"},
        {"cut before the image", base.substr(0, 781), GifFault::CutShort, 781, "before its image"},
        {"cut in an extension", encode_gif(8, 8, pixels, table, 8, comment).substr(0, 785), GifFault::CutShort, 785,
         "in an extension block"},
        {"cut in the image descriptor", base.substr(0, 786), GifFault::CutShort, 786, "in the image descriptor"},
        {"cut in the local table", encode_gif(8, 8, pixels, table, 8, local).substr(0, 891), GifFault::CutShort, 891,
         "in the local colour table"},
        {"cut before the code size", base.substr(0, 791), GifFault::CutShort, 791, "in the image data"},
        {"cut in the image data", base.substr(0, 795), GifFault::CutShort, 795, "in the image data"},
        {"trailer before any image", base.substr(0, 781) + ";", GifFault::Damaged, 781,
         "the trailer comes before any image"},
        {"a block of unknown kind", changed(781, '\0'), GifFault::Damaged, 781, "a block of unknown kind"},
        {"code size 1", changed(791, 1), GifFault::Damaged, 791, "an LZW code size other than 2 to 9"},
        {"code size 12", changed(791, 12), GifFault::Damaged, 791, "an LZW code size other than 2 to 9"},
        {"image data stops early", gif_file(8, 8, table, 8, stops_early), GifFault::Damaged,
         792 + static_cast<long>(stops_early.size()) - 1, "the image data stops before the picture is complete"},
    };
    for (const Fault &f : faults) {
        const GifReport report = report_of(f.bytes);
        EXPECT_EQ(report.fault, f.fault) << f.name;
        EXPECT_EQ(report.at, f.at) << f.name;
        EXPECT_STREQ(report.what, f.what) << f.name;
    }
}

TEST_F(GifDecoder, PictureLargerThanTheBufferIsToldAndNotWritten) {
    auto pixels = make_pixels(64, 64, Pattern::Random, 256, 8);
    const std::string bytes = encode_gif(64, 64, pixels, random_table(8), 8);
    // One byte less than the 4096 pixels need. The buffer has 64 more bytes behind it, so a
    // decoder that wrote the picture anyway would be caught without leaving the vector.
    constexpr long SMALL = 64 * 64 - 1;
    std::vector<byte> buffer(SMALL + 64, 0xEE);
    short width = 0, height = 0;
    GifReport report;
    EXPECT_EQ(zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()),
                           buffer.data(), SMALL, nullptr, &width, &height, &report),
              0);
    EXPECT_EQ(report.fault, GifFault::TooLarge);
    // The size is reported even though the picture is refused, so a caller can tell how much room
    // it would take.
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(buffer, std::vector<byte>(SMALL + 64, 0xEE));
    // An image placed beyond what 16 bits can say of the picture's size.
    std::string beyond = bytes;
    // Bytes 782 and 783 hold the left edge, low byte first. With the width of 64 the right edge
    // would be at 65599.
    beyond[782] = beyond[783] = '\xFF';   // left 65535
    EXPECT_EQ(report_of(beyond).fault, GifFault::TooLarge);
}

TEST_F(GifDecoder, EveryCutIsToldWhereItIsUntilThePictureIsComplete) {
    auto pixels = make_pixels(13, 9, Pattern::Random, 32, 11);
    GiflibLayout layout;
    layout.gif89 = true;
    layout.extensions = {GRAPHICS_EXT_FUNC_CODE, COMMENT_EXT_FUNC_CODE};
    layout.global_colors = 16;
    layout.local_colors = 32;
    layout.interlace = true;
    ASSERT_TRUE(giflib_write(path("whole.gif"), 13, 9, pixels, random_table(11), layout));
    const std::string whole = read_file(path("whole.gif"));
    size_t complete = 0;   // the shortest prefix that holds the whole picture
    for (size_t n = 1; n < whole.size(); n++) {
        const std::string prefix = whole.substr(0, n);
        const Decoded d = decode_bytes(prefix);
        // Reading from a file and reading from memory must agree on each prefix.
        ASSERT_EQ(decode_file(write("cut.gif", prefix)).result, d.result) << "prefix " << n;
        if (complete) {
            ASSERT_EQ(d.result, 1) << "prefix " << n;
        } else if (d.result == 1) {
            complete = n;
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.pixels.begin()));
        } else {
            const GifReport report = report_of(prefix);
            ASSERT_EQ(report.fault, GifFault::CutShort) << "prefix " << n;
            // The position must equal the prefix length: the decoder used up what was there and
            // blamed the end, not an earlier byte.
            ASSERT_EQ(report.at, static_cast<long>(n)) << "prefix " << n;
        }
    }
    // The zero count and the trailer are not needed.
    EXPECT_GT(complete, 0u);
    // The last two bytes are the zero count and the trailer, so the picture must be complete
    // without them.
    EXPECT_LE(complete, whole.size() - 2);
}

TEST_F(GifDecoder, CorruptStreamsStayInBounds) {
    // Random code streams after a valid header: any result, but no fault
    // (the sanitizers watch) and nothing past the buffer.
    std::mt19937 rng(77);
    // The fixed seed above makes the 300 streams the same in each run, so a failing round can be
    // repeated.
    for (int round = 0; round < 300; round++) {
        // Gives 2 to 9, the sizes the decoder accepts, so the random codes are really decoded
        // rather than refused at the size byte.
        const int size = 2 + static_cast<int>(rng() % 8);
        std::string data;
        const int blocks = 1 + static_cast<int>(rng() % 4);
        for (int b = 0; b < blocks; b++) {
            const int count = 1 + static_cast<int>(rng() % 255);
            // Each block has a valid count of 1 to 255 before its bytes, and the zero after the
            // loop ends the data. The framing is sound and the codes inside are noise.
            data += static_cast<char>(count);
            for (int i = 0; i < count; i++)
                data += static_cast<char>(rng());
        }
        data += '\0';
        const std::string bytes = gif_file(16, 16, ColorTable{}, size, data);
        // The decoder is told of 256 bytes, exactly 16 x 16; the 16 behind them are a guard that
        // must keep its 0xEE. The result is ignored because random codes may or may not fill the
        // picture.
        std::vector<byte> buffer(256 + 16, 0xEE);
        zetGifMemory(reinterpret_cast<const byte *>(bytes.data()), static_cast<long>(bytes.size()), buffer.data(),
                     256, nullptr, nullptr, nullptr);
        for (int i = 256; i < 256 + 16; i++)
            ASSERT_EQ(buffer[i], 0xEE) << "round " << round;
    }
}

}  // namespace
