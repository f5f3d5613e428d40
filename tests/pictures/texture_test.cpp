// Texture bitmaps: sharing within an object, the palette a GIF brings, the
// PXM layout, and the loads that must end the program.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/object.h"
#include "engine/texture.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "picture_files.h"
#include "platform/platform.h"

namespace {

// Writes small GIF and PXM files, loads them into surfaces of a fresh world on the headless
// platform, and checks what comes of it: the surface's bitmap and its user count, the colours in
// the DAC, and the message and exit status of loads that end the program. A typical test writes a
// file, makes a surface on an object, loads by name and then reads the surface's bmap. Setup runs
// the base fixture first, then the platform, graphics and world; teardown destroys the world
// before the base fixture goes.
class Textures : public PictureDir {
protected:
    WORLD *world = nullptr;

    void SetUp() override {
        PictureDir::SetUp();
        start_headless();
        GraphicsInit();
        world = NewWorld();
    }
    void TearDown() override {
        DestroyWorld(world);
        PictureDir::TearDown();
    }
    // Reads the colours back from the platform, 256 entries of three bytes, so the tests compare
    // what was really set rather than a palette the loader holds.
    static std::vector<byte> dac() {
        std::vector<byte> rgb(768);
        platform_read_dac(rgb.data());
        return rgb;
    }
};

TEST_F(Textures, SixFacesShareOneDecode) {
    write_gif("crate.gif", 8, 4);
    OBJECT *cube = NewObject(world);
    SURFACE *faces[6];
    for (SURFACE *&face : faces)
        face = NewSurface(cube);
    LoadGifBitmap(faces[0], "crate.gif", 0);
    const PALETTE pal = pattern_palette();
    EXPECT_TRUE(same_palette(pal, dac().data()));
    // The others neither read the file nor touch the palette.
    std::remove("crate.gif");
    // Moves the DAC away from the picture's colours; otherwise a second palette load would write
    // the same bytes again and go unnoticed.
    SetPalette(&defpal);
    for (int i = 1; i < 6; i++)
        LoadGifBitmap(faces[i], "crate.gif", 0);
    EXPECT_TRUE(same_palette(defpal, dac().data()));
    BITMAP *shared = faces[0]->bmap;
    ASSERT_NE(shared, nullptr);
    for (SURFACE *face : faces)
        EXPECT_EQ(face->bmap, shared);
    EXPECT_EQ(shared->users, 6);
    EXPECT_STREQ(shared->fname, "crate.gif");
    EXPECT_EQ(shared->width, 8);
    EXPECT_EQ(shared->height, 4);
    EXPECT_EQ(std::vector<byte>(shared->data, shared->data + 32), pattern(8, 4));
    // Destroying the world releases it once (the sanitizers see a second free).
}

// Sharing needs both the same object and the same spelling of the name. Here b differs from a in
// its object and c in its letters, so each gets its own decode and a user count of 1.
TEST_F(Textures, OtherObjectsAndOtherSpellingsReadAgain) {
    write_gif("crate.gif", 4, 4);
    OBJECT *first = NewObject(world);
    OBJECT *second = NewObject(world);
    SURFACE *a = NewSurface(first);
    SURFACE *b = NewSurface(second);
    SURFACE *c = NewSurface(first);
    LoadGifBitmap(a, "crate.gif", 0);
    LoadGifBitmap(b, "crate.gif", 0);
    LoadGifBitmap(c, "CRATE.GIF", 0);   // opens the same file, but another name
    EXPECT_NE(a->bmap, b->bmap);
    EXPECT_NE(a->bmap, c->bmap);
    for (SURFACE *s : {a, b, c}) {
        ASSERT_NE(s->bmap, nullptr);
        EXPECT_EQ(s->bmap->users, 1);
        EXPECT_EQ(std::vector<byte>(s->bmap->data, s->bmap->data + 16), pattern(4, 4));
    }
    EXPECT_STREQ(c->bmap->fname, "CRATE.GIF");
}

// Loading into a surface that already has a bitmap takes one user off the old one: the count falls
// from 2 to 1 while b moves on to the 3 by 3 picture.
TEST_F(Textures, ReloadingASurfaceGivesUpItsOldBitmap) {
    write_gif("one.gif", 2, 2);
    write_gif("two.gif", 3, 3);
    OBJECT *object = NewObject(world);
    SURFACE *a = NewSurface(object);
    SURFACE *b = NewSurface(object);
    LoadGifBitmap(a, "one.gif", 0);
    LoadGifBitmap(b, "one.gif", 0);
    ASSERT_EQ(a->bmap->users, 2);
    LoadGifBitmap(b, "two.gif", 0);
    EXPECT_EQ(a->bmap->users, 1);
    EXPECT_EQ(b->bmap->width, 3);
}

TEST_F(Textures, FadeStepsThePaletteAndNoFadeLoadsItAtOnce) {
    write_gif("fade.gif", 2, 2);
    OBJECT *object = NewObject(world);
    SetPalette(&defpal);
    long before = platform_retrace();
    LoadGifBitmap(NewSurface(object), "fade.gif", 0);
    EXPECT_LE(platform_retrace() - before, 3);   // one load: two retraces
    EXPECT_TRUE(same_palette(pattern_palette(), dac().data()));

    SetPalette(&defpal);
    before = platform_retrace();
    // Needs a new object: a second surface of the first one would share the bitmap already loaded,
    // and a shared load leaves the palette alone, so nothing would fade.
    LoadGifBitmap(NewSurface(NewObject(world)), "fade.gif", 1);
    // At two retraces a pass, 63 passes take 126; the bound of 120 leaves a little slack.
    EXPECT_GE(platform_retrace() - before, 2 * 60);   // components 63 apart: 63 passes
    EXPECT_TRUE(same_palette(pattern_palette(), dac().data()));
}

TEST_F(Textures, PxmLayout) {
    // Width 2, then the height, then six pixel bytes.
    struct Case {
        byte height;
        std::vector<byte> expected;
    };
    // The second case declares 2 x 4 = 8 pixels while the file holds 6, so the last two must come
    // out as 255.
    const Case cases[] = {
        {3, {10, 20, 30, 40, 50, 60}},
        {4, {10, 20, 30, 40, 50, 60, 255, 255}},
    };
    for (const Case &c : cases) {
        // A list of bytes keeps the zeros of the header, at which a string built from a plain
        // literal would end.
        write_file("tex.pxm", std::string{2, 0, static_cast<char>(c.height), 0, 10, 20, 30, 40, 50, 60});
        SURFACE *s = NewSurface(NewObject(world));
        SetPalette(&defpal);
        LoadPxmBitmap(s, "tex.pxm");
        ASSERT_NE(s->bmap, nullptr);
        EXPECT_EQ(s->bmap->width, 2);
        EXPECT_EQ(s->bmap->height, c.height);
        EXPECT_EQ(std::vector<byte>(s->bmap->data, s->bmap->data + c.expected.size()), c.expected);
        EXPECT_TRUE(same_palette(defpal, dac().data()));
    }
}

// The DOS name must lead to tex/wood.pxm below the current directory, with the drive dropped, the
// backslashes turned and the case ignored, while fname keeps the name as the caller gave it.
TEST_F(Textures, PxmFoundByItsDosName) {
    ASSERT_EQ(system("mkdir -p tex"), 0);
    write_file("tex/wood.pxm", std::string{1, 0, 1, 0, 7});
    SURFACE *s = NewSurface(NewObject(world));
    LoadPxmBitmap(s, "C:\\TEX\\WOOD.PXM");
    ASSERT_NE(s->bmap, nullptr);
    EXPECT_EQ(s->bmap->data[0], 7);
    EXPECT_STREQ(s->bmap->fname, "C:\\TEX\\WOOD.PXM");
}

// Only the pixel count limits a texture, not its sides: 400 is wider and 256 taller than a 320 x
// 200 screen, yet 40000 and 16384 pixels both fit.
TEST_F(Textures, LargestPicturesThatFitAreTaken) {
    write_gif("wide.gif", 400, 100);
    write_gif("tall.gif", 64, 256);
    // Each header word has its low byte first, so 1, 1 is a height of 1 + 256 = 257. No pixels
    // follow, and the check on pixel 65534 relies on the loader filling the gap with 255.
    std::string pxm = {static_cast<char>(255), 0, 1, 1};   // 255 x 257 = 65535 pixels
    write_file("big.pxm", pxm);
    OBJECT *object = NewObject(world);
    SURFACE *wide = NewSurface(object), *tall = NewSurface(object), *big = NewSurface(object);
    LoadGifBitmap(wide, "wide.gif", 0);
    LoadGifBitmap(tall, "tall.gif", 0);
    LoadPxmBitmap(big, "big.pxm");
    EXPECT_EQ(std::vector<byte>(wide->bmap->data, wide->bmap->data + 40000), pattern(400, 100));
    EXPECT_EQ(tall->bmap->height, 256);
    EXPECT_EQ(big->bmap->data[65534], 255);
}

TEST_F(Textures, EveryCutNamesTheFileAndWhereItEnds) {
    GifLayout layout;
    layout.signature = "GIF89a";
    layout.extension = true;
    layout.image_flags = 0xC3;   // interlaced, a local table of 16 entries
    ColorTable table{};
    const std::string whole = encode_gif(7, 5, pattern(7, 5), table, 8, layout);
    SURFACE *s = NewSurface(NewObject(world));
    // Set at the first prefix that loads. From then on a failure is an error, because a longer
    // prefix still holds the whole picture.
    bool complete = false;
    for (size_t n = 1; n < whole.size(); n++) {
        write_file("cut.gif", whole.substr(0, n));
        testing::internal::CaptureStdout();
        // A status of -1 means that the load returned without ending the program.
        const int status = exit_status_of([&] { LoadGifBitmap(s, "cut.gif", 0); });
        const std::string out = testing::internal::GetCapturedStdout();
        if (status == -1) {
            complete = true;
            continue;
        }
        ASSERT_FALSE(complete) << n << ": " << out;
        ASSERT_EQ(status, 1) << n;
        const std::string start = "GIF file cut.gif is cut short: it ends at byte " + std::to_string(n) + ", ";
        ASSERT_EQ(out.substr(0, start.size()), start) << out;
    }
    EXPECT_TRUE(complete);
}

// A colour table of fewer than 256 entries sets those alone: the shade
// ramps stay lit.
TEST_F(Textures, ShortColourTableKeepsTheOtherEntries) {
    // Each component is 4i + 3, which becomes i when cut to six bits, so entry 5 comes out as 15,
    // 16, 17, the values built for expected below.
    ColorTable table{};
    for (int i = 0; i < 48; i++)
        table[i] = static_cast<byte>(4 * i + 3);
    GifLayout sixteen;
    // The top bit announces a global table and the low three bits, 3, give it 2 << 3 = 16 entries.
    sixteen.screen_flags = 0xF3;
    write_file("sixteen.gif", encode_gif(4, 4, std::vector<byte>(16, 15), table, 4, sixteen));
    for (short fade : {0, 1}) {
        SetPalette(&defpal);
        ShadedPaletteInit();
        PALETTE expected;
        // Taken after the shade ramps are set, so entries 16 to 255 of the expectation are the
        // ones the load must keep.
        GetPalette(&expected);
        for (int i = 0; i < 16; i++)
            expected.color[i] = {static_cast<byte>(3 * i), static_cast<byte>(3 * i + 1), static_cast<byte>(3 * i + 2)};
        LoadGifBitmap(NewSurface(NewObject(world)), "sixteen.gif", fade);
        EXPECT_TRUE(same_palette(expected, dac().data())) << "fade " << fade;
    }
}

TEST_F(Textures, UnusableFilesEndTheProgram) {
    write_gif("huge.gif", 321, 200);
    write_gif("flat.gif", 0, 5);
    write_file("text.gif", "not a picture at all");
    write_gif("whole.gif", 8, 8);
    const std::string whole = read_file("whole.gif");
    // The image data begins at byte 792, so 800 bytes end inside it.
    write_file("cut.gif", whole.substr(0, 800));
    std::string damaged = whole;
    // Byte 781 is the first after the 13 header bytes and the 768 of the colour table, where a
    // block must begin.
    damaged[781] = '!' + 1;   // neither an extension nor an image
    write_file("damaged.gif", damaged);
    write_file("empty.pxm", std::string{0, 0, 5, 0});
    // 65536 pixels, one more than the largest PXM picture accepted above.
    write_file("huge.pxm", std::string{0, 1, 0, 1});   // 256 x 256
    write_file("short.pxm", std::string{4, 0});
    struct Case {
        bool gif;
        const char *file;
        const char *message;
    };
    const Case cases[] = {
        {true, "missing.gif", "Can't find file missing.gif.\n"},
        {true, "text.gif", "File text.gif is not a GIF picture.\n"},
        {true, "cut.gif", "GIF file cut.gif is cut short: it ends at byte 800, in the image data.\n"},
        {true, "damaged.gif", "GIF file damaged.gif is damaged at byte 781: a block of unknown kind.\n"},
        {true, "huge.gif", "Texture huge.gif is too large.\n"},
        {true, "flat.gif", "Texture flat.gif is empty.\n"},
        {false, "missing.pxm", "Can't find file missing.pxm.\n"},
        {false, "empty.pxm", "Texture empty.pxm is empty.\n"},
        {false, "huge.pxm", "Texture huge.pxm is too large.\n"},
        {false, "short.pxm", "Texture short.pxm has no width and height.\n"},
    };
    for (const Case &c : cases) {
        // The case before ended with graphics mode off, as checked below, so each round has to
        // start the platform again.
        start_headless();
        GraphicsInit();
        SURFACE *s = NewSurface(NewObject(world));
        testing::internal::CaptureStdout();
        const int status = exit_status_of([&] {
            if (c.gif)
                LoadGifBitmap(s, c.file, 0);
            else
                LoadPxmBitmap(s, c.file);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.file;
        EXPECT_EQ(status, 1) << c.file;
        EXPECT_FALSE(platform_graphics_mode()) << c.file;
        EXPECT_EQ(s->bmap, nullptr) << c.file;
    }
}

}  // namespace
