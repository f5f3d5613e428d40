// Background pictures on the pages, and the show's own pictures: their
// layout, their palettes and how they look on the screen.
#include <gtest/gtest.h>

#include <string>

#include "gfx/background.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/zetgif.h"
#include "giflib_io.h"
#include "picture_files.h"
#include "platform/kit.h"
#include "platform/platform.h"

namespace {

// Loads pictures on the headless platform and compares what arrives in video memory, in the
// palette and in the frames shown with a computed pattern or with giflib's reading of the same
// file. The fixture starts graphics afresh for each test and works in a scratch directory, so
// pictures are named without a path. Pages are filled with a telltale colour before a load, which
// makes untouched and copied areas visible. The last test needs no graphics: it decodes the show's
// files directly and checks the palette layout they must share.
byte pixel(word page_offset, int x, int y) {
    // Page offsets count in steps of four pixels, hence the factor: a page at offset 16000 begins
    // at byte 64000, just past one screen of 320 x 200.
    return platform_video_memory()[4 * page_offset + 320 * y + x];
}

std::vector<byte> dac() {
    std::vector<byte> rgb(768);
    platform_read_dac(rgb.data());
    return rgb;
}

class Backgrounds : public PictureDir {
protected:
    // The base class comes first: it enters the scratch directory where the tests write and load
    // their files.
    void SetUp() override {
        PictureDir::SetUp();
        start_headless();
        GraphicsInit();
    }
    // NonVisual_Offs is left out because the tests expect different things of it: it keeps its
    // content when there is no picture and receives the picture when there is one.
    static std::vector<word> pages() { return {Page0_Offs, Page1_Offs, Page2_Offs}; }
};

TEST_F(Backgrounds, NoPictureFillsThePagesWithBackcolor) {
    for (word p : pages())
        x_rect_fill(0, 0, 320, 200, p, 9);
    x_rect_fill(0, 0, 320, 200, NonVisual_Offs, 9);
    // Starts at 1 so that the 0 expected below has to be written during the test.
    background = 1;
    SetBackground(0);
    const std::vector<byte> before = dac();
    LoadBackground(nullptr, 0);
    EXPECT_EQ(background, 0);
    for (word p : pages())
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(pixel(p, x, y), 0) << x << "," << y;
    EXPECT_EQ(pixel(NonVisual_Offs, 5, 5), 9);
    EXPECT_EQ(dac(), before);
}

TEST_F(Backgrounds, SmallPictureCoversTheUpperLeftQuarter) {
    write_gif("quarter.gif", 160, 100);
    // Only this page gets 200, yet all four must show it outside the picture, so the pages have to
    // be copied from here whole. The pattern uses 1 to 131 and cannot be mistaken for it.
    x_rect_fill(0, 0, 320, 200, NonVisual_Offs, 200);
    LoadBackground("quarter.gif", 0);
    EXPECT_EQ(background, 1);
    const std::vector<byte> expected = pattern(160, 100);
    std::vector<word> all = pages();
    all.push_back(NonVisual_Offs);
    for (word p : all) {
        for (int y = 0; y < 200; y++) {
            for (int x = 0; x < 320; x++) {
                const byte want = (x < 160 && y < 100) ? expected[y * 160 + x] : 200;
                ASSERT_EQ(pixel(p, x, y), want) << "page " << p << " at " << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(same_palette(pattern_palette(), dac().data()));
    EXPECT_EQ(backcolor, 0);   // entry 0 {0, 0, 63} is the darkest of this palette
}

TEST_F(Backgrounds, FadeComesAfterThePicture) {
    write_gif("fade.gif", 320, 200);
    SetPalette(&defpal);
    const long before = platform_retrace();
    LoadBackground("fade.gif", 1);
    // The fade must last at least 120 retraces; the palette must then have arrived exactly at the
    // picture's.
    EXPECT_GE(platform_retrace() - before, 2 * 60);
    EXPECT_TRUE(same_palette(pattern_palette(), dac().data()));
    // The last pixel of the screen: (319 + 3 * 199) % 131 + 1 = 131.
    EXPECT_EQ(pixel(Page1_Offs, 319, 199), pattern(320, 200)[319 + 199 * 320]);
}

TEST_F(Backgrounds, UnreadableOrOversizedPicturesEndTheProgram) {
    write_gif("wide.gif", 321, 10);
    write_gif("tall.gif", 10, 201);
    // Just the six bytes of the signature, so reading fails at the first field after it. The two
    // files above are each one pixel too large in one direction.
    write_file("broken.gif", "GIF87a");
    const std::pair<const char *, const char *> cases[] = {
        {"missing.gif", "Can't find file missing.gif.\n"},
        {"broken.gif", "GIF file broken.gif is cut short: it ends at byte 6, in the logical screen descriptor.\n"},
        {"wide.gif", "Background picture wide.gif is larger than the screen.\n"},
        {"tall.gif", "Background picture tall.gif is larger than the screen.\n"},
    };
    for (const auto &[name, message] : cases) {
        const char *file = name;  // clang 14 lambdas cannot capture a structured binding
        // Needed in every round, because the case before ended with graphics mode off.
        start_headless();
        GraphicsInit();
        testing::internal::CaptureStdout();
        EXPECT_EQ(exit_status_of([&] { LoadBackground(file, 0); }), 1) << file;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
        EXPECT_FALSE(platform_graphics_mode()) << file;
    }
}

// Holds the latest frame and the number of frames. The buffers have their full size from the
// start, as keep_frame copies into them without growing them.
struct Shown {
    std::vector<byte> pixels = std::vector<byte>(320 * 200);
    std::vector<byte> dac = std::vector<byte>(768);
    int frames = 0;
};

// Each call overwrites the frame before, so the last one shown remains; context is the Shown given
// to platform_watch.
void keep_frame(long, const byte *pixels, const byte *dac, void *context) {
    auto *shown = static_cast<Shown *>(context);
    std::copy(pixels, pixels + 320 * 200, shown->pixels.begin());
    std::copy(dac, dac + 768, shown->dac.begin());
    shown->frames++;
}

TEST_F(Backgrounds, ShowsTheSkyPixelForPixel) {
    const std::string sky = std::string(KALVORA_DATA_DIR) + "/sky.gif";
    const GiflibPicture reference = giflib_read(sky);
    ASSERT_TRUE(reference.ok);
    Shown shown;
    // The platform now holds a pointer to a local variable. No ASSERT may stand between here and
    // platform_unwatch, since its early return would leave that pointer behind.
    platform_watch({keep_frame, &shown});
    LoadBackground(sky.c_str(), 0);
    PageFlip();
    PageFlip();
    platform_unwatch(keep_frame);
    // Without a single frame the buffers would still be all zero and the comparison would mean
    // nothing.
    ASSERT_GT(shown.frames, 0);
    EXPECT_EQ(shown.pixels, reference.pixels);
    // giflib gives eight bits per colour and the DAC takes six, so 255 becomes 63.
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(shown.dac[i], reference.table[i] >> 2) << "palette byte " << i;
}

// Every GIF of the show keeps entry 0 black and 132..255 equal to the shade
// ramps, and draws with 1..131 only, so that loading it spoils no shaded
// surface; the PXM textures are plain 64 x 64 files.
TEST(ShowPictures, LayoutSizesAndPalettes) {
    const std::string data = KALVORA_DATA_DIR;
    const std::string example = std::string(KALVORA_SOURCE_DIR) + "/tests/fixtures/example";
    struct Gif {
        std::string path;
        short width, height;
    };
    const Gif gifs[] = {
        {data + "/crate.gif", 64, 64},
        {data + "/sky.gif", 320, 200},
        {example + "/sky.gif", 320, 200},
        {example + "/brick.gif", 64, 64},
        {example + "/marble.gif", 64, 64},
    };
    for (const Gif &g : gifs) {
        std::vector<byte> pixels(320 * 200);
        byte pal[768];
        short width = 0, height = 0;
        ASSERT_EQ(zetGif(g.path.c_str(), pixels.data(), 320 * 200, pal, &width, &height), 1) << g.path;
        EXPECT_EQ(width, g.width) << g.path;
        EXPECT_EQ(height, g.height) << g.path;
        EXPECT_EQ(pal[0] | pal[1] | pal[2], 0) << g.path;
        // Four ramps of 31 entries, red, green, blue and grey, with levels 21 to 51. Entry 131 +
        // 31 * r + i runs from 132 (r 0, i 1) to 255 (r 3, i 31); entry 163 is {0, 21, 0}.
        for (int i = 1; i <= 31; i++) {
            const byte v = static_cast<byte>(20 + i);
            const byte ramps[4][3] = {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {v, v, v}};
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(pal[3 * (131 + 31 * r + i) + c], ramps[r][c]) << g.path << " entry " << 131 + 31 * r + i;
        }
        // Stops at the picture's own size: the rest of the buffer of a 64 x 64 picture is still 0,
        // which the check would refuse.
        for (int i = 0; i < width * height; i++)
            ASSERT_TRUE(pixels[i] >= 1 && pixels[i] <= 131) << g.path << " pixel " << i;
    }
    for (const std::string &pxm : {data + "/logo.pxm", example + "/tex/wood.pxm"}) {
        const std::string bytes = read_file(pxm);
        ASSERT_EQ(bytes.size(), 4u + 64 * 64) << pxm;
        // The length 4 is given because the literal holds zero bytes, and without it the string
        // would end after the first character.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x40\x00\x40\x00", 4)) << pxm;
    }
}

}  // namespace
