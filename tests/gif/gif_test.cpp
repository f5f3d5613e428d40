// The GIF writer against giflib: what a viewer shows of each image must be
// the retrace it stands for, colour for colour (and index for index while
// the palette is the file's table), and the delays must keep the show's time.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "gif_decode.h"
#include "outputs/clip.h"
#include "outputs/gif.h"
#include "platform/machine.h"
#include "test_support.h"

namespace {

struct Picture {
    std::vector<byte> pixels = std::vector<byte>(SCREEN_PIXELS, 0);
    std::array<byte, 768> dac{};
};
using Scene = std::function<void(long retrace, Picture *)>;

// Whether the viewer's picture is the retrace's, scaled sx x sy: every
// colour, and the indices too where asked.
::testing::AssertionResult shows(const ShownFrame &f, int width, const Picture &p, int sx, int sy, bool indices) {
    for (int y = 0; y < SCREEN_HEIGHT * sy; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const byte index = p.pixels[(y / sy) * SCREEN_WIDTH + x / sx];
            if (indices && f.indices[at] != index)
                return ::testing::AssertionFailure() << "index at " << x << "," << y << " is "
                                                     << int{f.indices[at]} << ", not " << int{index};
            for (int k = 0; k < 3; ++k)
                if (f.rgb[3 * at + k] != widen_dac(p.dac[3 * index + k]))
                    return ::testing::AssertionFailure() << "colour at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// How the file is written: as a clip is, with the show's indices; asked to
// grow its table, to a file; asked the same, through a pipe, which cannot
// be written again, or to a file opened to append, where every write goes
// to the end.
enum class Written { plain, growing, growing_through_a_pipe, growing_at_the_end_of_a_file };

// Feeds retraces first to last (as a run does), then checks every image of
// the file against the retrace it stands for and the delays against the time.
// The colours are always the retrace's; the indices too while the palette
// has been the first image's (the file's table) in every image so far,
// unless the table grew.
void check_written(const Scene &scene, long first, long last, int sx, int sy, ShownGif *out = nullptr,
                   Written way = Written::plain) {
    const std::string path = make_temp_dir("gif") + "/clip.gif";
    const bool piped = way == Written::growing_through_a_pipe;
    const bool appended = way == Written::growing_at_the_end_of_a_file;
    std::FILE *file = piped ? popen(("cat > '" + path + "'").c_str(), "w")
                            : std::fopen(path.c_str(), appended ? "ab" : "wb");
    ASSERT_NE(file, nullptr);
    GifEncoder gif;
    gif_begin(&gif, file, SCREEN_WIDTH * sx, SCREEN_HEIGHT * sy, way != Written::plain);
    Picture p;
    for (long k = first; k <= last; ++k)
        if (gif_wants(gif, k)) {
            scene(k, &p);
            gif_frame(&gif, k, p.pixels.data(), p.dac.data());
        }
    ASSERT_TRUE(gif_end(&gif, last + 1));
    ASSERT_EQ(piped ? pclose(file) : std::fclose(file), 0);

    ShownGif shown = show_gif(path);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_TRUE(shown.loops);
    ASSERT_EQ(shown.width, SCREEN_WIDTH * sx);
    ASSERT_EQ(shown.height, SCREEN_HEIGHT * sy);
    const std::string head = read_file(path).substr(0, 6);
    EXPECT_EQ(head, "GIF89a");
    long start = 0;  // hundredths since the first retrace's
    const long origin = gif_centiseconds(first);
    scene(first, &p);
    const std::array<byte, 768> file_palette = p.dac;
    bool steady = way != Written::growing;
    for (size_t i = 0; i < shown.frames.size(); ++i) {
        const ShownFrame &f = shown.frames[i];
        long k = first;
        while (gif_centiseconds(k) - origin < start)
            ++k;
        ASSERT_EQ(gif_centiseconds(k) - origin, start) << "image " << i << " starts between retraces";
        scene(k, &p);
        steady = steady && p.dac == file_palette;
        ASSERT_TRUE(shows(f, shown.width, p, sx, sy, steady)) << "image " << i << ", retrace " << k;
        EXPECT_GE(f.delay, 2) << "image " << i;
        // Any stretch from the first image's start keeps the show's time.
        EXPECT_NEAR(start * 10.0, (k - first) * 1000.0 / RETRACE_HZ, 10.0) << "image " << i;
        start += f.delay;
    }
    EXPECT_NEAR(start * 10.0, (last + 1 - first) * 1000.0 / RETRACE_HZ, 10.0);
    if (out)
        *out = std::move(shown);
}

void grey_ramp(Picture *p, int brightness) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            p->dac[3 * i + c] = static_cast<byte>((i / 4) * brightness / 63);
}

// Grey 7 with a square of indices 200 to 204 (200 to 203 one grey) at
// rows 50 to 79, `width` wide, 3 pixels further right each retrace.
void moving_square(long k, int width, Picture *p) {
    std::fill(p->pixels.begin(), p->pixels.end(), 7);
    for (int y = 50; y < 80; ++y)
        for (int x = 0; x < width; ++x)
            p->pixels[y * SCREEN_WIDTH + (x + 3 * k) % SCREEN_WIDTH] = static_cast<byte>(200 + x % 5);
}

TEST(GifWriter, FadeRepaintsEveryPixelWhoseColourChanged) {
    // The indices stand still while the palette brightens, then holds.
    const Scene fade = [](long k, Picture *p) {
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            p->pixels[i] = static_cast<byte>((i % SCREEN_WIDTH + i / SCREEN_WIDTH) & 0x3F);
        grey_ramp(p, static_cast<int>(std::min(63L, k)));
    };
    ShownGif shown;
    check_written(fade, 3, 200, 1, 1, &shown);
    ASSERT_FALSE(shown.frames.empty());
    EXPECT_TRUE(std::any_of(shown.frames.begin(), shown.frames.end(), [](const ShownFrame &f) { return f.local_table; }))
        << "the brighter colours are none of the file's table";
    EXPECT_GT(shown.frames.back().delay, 100) << "a still picture after the fade is not drawn again";
}

TEST(GifWriter, MovingSquareCodesOnlyWhatChanged) {
    const Scene square = [](long k, Picture *p) {
        moving_square(k, 20, p);
        grey_ramp(p, 63);
    };
    ShownGif shown;
    check_written(square, 0, 150, 1, 1, &shown);
    ASSERT_GT(shown.frames.size(), 10u);
    EXPECT_LE(shown.frames[5].height, 30);
    EXPECT_FALSE(shown.frames[5].local_table);
}

TEST(GifWriter, EveryIndexInUseAndScaledSides) {
    // No index is left for transparency; noise defeats the coder's table.
    const Scene noise = [](long k, Picture *p) {
        std::uint32_t seed = static_cast<std::uint32_t>(k / 3) * 2654435761u + 1;
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            seed = seed * 1103515245u + 12345u;
            p->pixels[i] = i < 256 ? static_cast<byte>(i) : static_cast<byte>(seed >> 24);
        }
        for (int i = 0; i < 768; ++i)
            p->dac[i] = static_cast<byte>((i * 7 + k / 9) & 63);
    };
    check_written(noise, 10, 40, 1, 1);
    check_written(noise, 10, 30, 2, 3);
    check_written(noise, 0, 12, 5, 5);
}

// An image whose colours the file's table has needs no table of its own,
// whatever indices the show gives them; any other image's table holds only
// the colours it draws, not as many as its highest index needs.
TEST(GifWriter, TheFilesColoursNeedNoTableAndOthersOnlyTheirOwn) {
    // Every colour stays in the palette, at another index each retrace.
    const Scene cycling = [](long k, Picture *p) {
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            p->pixels[i] = static_cast<byte>(i % SCREEN_WIDTH + i / SCREEN_WIDTH);
        for (int i = 0; i < 256; ++i) {
            const int j = static_cast<int>((i + k) & 0xFF);
            p->dac[3 * i] = static_cast<byte>(j & 63);
            p->dac[3 * i + 1] = static_cast<byte>((j >> 6) * 21);
            p->dac[3 * i + 2] = 0;
        }
    };
    ShownGif shown;
    check_written(cycling, 0, 60, 1, 1, &shown);
    ASSERT_GT(shown.frames.size(), 10u);
    for (size_t i = 0; i < shown.frames.size(); ++i)
        EXPECT_FALSE(shown.frames[i].local_table) << "image " << i;

    // The top 64 indices brighten from black.
    const Scene fade = [](long k, Picture *p) {
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            p->pixels[i] = static_cast<byte>(192 + ((i % SCREEN_WIDTH + i / SCREEN_WIDTH) & 63));
        p->dac.fill(0);
        for (int i = 192; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                p->dac[3 * i + c] = static_cast<byte>((i - 192) * std::min(63L, k) / 63);
    };
    check_written(fade, 0, 100, 1, 1, &shown);
    bool own = false;
    for (size_t i = 0; i < shown.frames.size(); ++i) {
        own = own || shown.frames[i].local_table;
        EXPECT_LE(shown.frames[i].table_colours, 64) << "image " << i;
    }
    EXPECT_TRUE(own);
}

// A file asked to grow its table takes the colours as they come: as few
// indices as the colours drawn, the colours the retrace's throughout, a
// fade's passing steps in tables of their own. Through a pipe the table is
// the first frame's and the show's indices stay.
TEST(GifWriter, AGrowingTableKeepsTheIndicesFewAndLow) {
    // High indices of three colours, moving; then index 1 fades in.
    const Scene square = [](long k, Picture *p) {
        moving_square(k, 40, p);
        grey_ramp(p, 63);
        if (k >= 40) {
            for (int x = 0; x < 30; ++x)
                p->pixels[150 * SCREEN_WIDTH + 100 + x] = 1;
            p->dac[5] = static_cast<byte>(std::min(63L, k - 40));
        }
    };
    ShownGif shown;
    check_written(square, 0, 120, 1, 1, &shown, Written::growing);
    ASSERT_GT(shown.frames.size(), 40u);
    bool faded_apart = false;
    for (size_t i = 0; i < shown.frames.size(); ++i) {
        const ShownFrame &f = shown.frames[i];
        if (f.local_table) {
            faded_apart = true;
            continue;
        }
        EXPECT_LE(*std::max_element(f.indices.begin(), f.indices.end()), 3) << "image " << i;
    }
    EXPECT_TRUE(faded_apart);
    EXPECT_FALSE(shown.frames.back().local_table);   // the square alone again, after the fade
    for (const Written way : {Written::growing_through_a_pipe, Written::growing_at_the_end_of_a_file}) {
        check_written(square, 0, 120, 1, 1, &shown, way);
        EXPECT_EQ(shown.frames[0].indices[50 * SCREEN_WIDTH], 200);
    }
}

TEST(GifWriter, LongStillsAndSingleRetraces) {
    // One retrace alone; a picture held for more than the delay field holds.
    const Scene still = [](long, Picture *p) { grey_ramp(p, 40); };
    check_written(still, 5, 5, 1, 1);
    check_written(still, 0, 1, 1, 1);
    check_written(still, 0, 50000, 1, 1);  // 713 s
}

// The last image is dropped only when it would last under 2 hundredths
// (its time then goes to the one before): one of exactly 2 is shown.
TEST(GifWriter, TheLastImageStaysWhenItLastsTwoHundredths) {
    const Scene moving = [](long k, Picture *p) {
        std::fill(p->pixels.begin(), p->pixels.end(), 1);
        p->pixels[static_cast<size_t>(k)] = 2;
        grey_ramp(p, 63);
    };
    bool two = false;
    for (long last = 20; last < 30; ++last) {
        long frames = 0, newest = -1;
        for (long k = 0; k <= last; ++k)
            if (frames == 0 || gif_starts_frame(newest, k)) {
                ++frames;
                newest = k;
            }
        const long left = gif_centiseconds(last + 1) - gif_centiseconds(newest);
        two = two || left == GIF_MIN_DELAY;
        ShownGif shown;
        check_written(moving, 0, last, 1, 1, &shown);
        EXPECT_EQ(static_cast<long>(shown.frames.size()), left < GIF_MIN_DELAY ? frames - 1 : frames)
            << "the run to retrace " << last << ", its last frame lasting " << left;
    }
    EXPECT_TRUE(two) << "no run ends on a frame of 2 hundredths";
}

// Frames are coded, and kept for clips, in buffers sized once.
TEST(GifWriter, NothingIsAllocatedPerFrame) {
    const Scene square = [](long k, Picture *p) {
        moving_square(k, 40, p);
        grey_ramp(p, static_cast<int>(k % 64));
    };
    std::FILE *file = std::fopen("/dev/null", "wb");
    ASSERT_NE(file, nullptr);
    GifEncoder gif;
    gif_begin(&gif, file, 640, 400);
    Picture p;
    long before = 0;
    for (long k = 0; k < 400; ++k) {
        if (k == 10)
            before = allocations_so_far();
        if (gif_wants(gif, k)) {
            square(k, &p);
            gif_frame(&gif, k, p.pixels.data(), p.dac.data());
        }
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    // On past a full ring, in frames that code as badly as any can: the
    // ring lets old frames go without taking more memory.
    std::uint32_t noise = 1;
    for (long k = 400; k < 1600; ++k) {
        for (byte &b : p.pixels)
            b = static_cast<byte>((noise = noise * 1664525u + 1013904223u) >> 24);
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    EXPECT_EQ(allocations_so_far() - before, 0);
    EXPECT_TRUE(gif_end(&gif, 400));
    std::fclose(file);
    clip_release();
}

// A clip is the last 10 s of what was kept, the same written whole or a
// few frames at a time, and its last image one of the newest retraces.
TEST(Clip, TheLastTenSecondsWholeOrAFewFramesAtATime) {
    const Scene square = [](long k, Picture *p) {
        std::fill(p->pixels.begin(), p->pixels.end(), 3);
        for (int y = 20; y < 60; ++y)
            p->pixels[y * SCREEN_WIDTH + (5 * k) % SCREEN_WIDTH] = static_cast<byte>(k % 200 + 10);
        grey_ramp(p, static_cast<int>(k % 64));
    };
    Picture p;
    const long last = 20 * 70;
    for (long k = 0; k <= last; ++k) {
        square(k, &p);
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    const std::string dir = make_temp_dir("clip");
    std::string error;
    ASSERT_TRUE(clip_take(&error)) << error;
    EXPECT_FALSE(clip_take(&error)) << "one at a time";
    ASSERT_TRUE(clip_save(dir + "/whole.gif", &error)) << error;
    ASSERT_TRUE(clip_take(&error)) << error;
    std::FILE *file = std::fopen((dir + "/steps.gif").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    int state = 0;
    for (int calls = 0; state == 0 && calls < 1000; ++calls)
        state = clip_write_some(file, 7, &error);
    std::fclose(file);
    EXPECT_EQ(state, 1) << error;
    EXPECT_EQ(read_file(dir + "/whole.gif"), read_file(dir + "/steps.gif"));

    const ShownGif shown = show_gif(dir + "/whole.gif");
    ASSERT_TRUE(shown.ok) << shown.error;
    long total = 0;
    for (const ShownFrame &f : shown.frames)
        total += f.delay;
    EXPECT_NEAR(total, 1000, 2);
    // The newest frame kept, or the one before when that would last under
    // 2 hundredths: one of the last retraces.
    bool newest = false;
    for (long k = last; k > last - 4 && !newest; --k) {
        square(k, &p);
        newest = shows(shown.frames.back(), SCREEN_WIDTH, p, 1, 1, false);
    }
    EXPECT_TRUE(newest);

    // A clip that cannot be written leaves nothing: not the name it claimed,
    // nor its temporary (a file size limit stands for a full disk).
    {
        Picture keep;
        square(last + 1, &keep);
        clip_keep(last + 1, keep.pixels.data(), keep.dac.data(), nullptr);
        std::string claimed;
        ASSERT_TRUE(clip_begin(dir.c_str(), 0, &claimed, &error)) << error;
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &before);
        rlimit limit{}, was{};
        getrlimit(RLIMIT_FSIZE, &was);
        limit = was;
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = clip_save(claimed, &error);
        setrlimit(RLIMIT_FSIZE, &was);
        sigaction(SIGXFSZ, &before, nullptr);
        EXPECT_FALSE(saved);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"steps.gif", "whole.gif"})) << error;
    }

    // A clip with no name to be had takes nothing: the next one is written.
    std::string path;
    EXPECT_FALSE(clip_begin((dir + "/gone").c_str(), 0, &path, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    ASSERT_TRUE(clip_begin(dir.c_str(), 0, &path, &error)) << error;
    EXPECT_TRUE(clip_save(path, &error)) << error;
    clip_release();
}

// A clip at the size asked when it was taken: 1600 x 1200 is the 4:3
// picture, each pixel a block of 5 x 6 in its exact colour; a size outside
// the GIF's rule is not taken, and the ring's end forgets the size.
TEST(Clip, AtTheSizeAskedWhenTaken) {
    const Scene stripes = [](long k, Picture *p) {
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            p->pixels[i] = static_cast<byte>((i % SCREEN_WIDTH + i / SCREEN_WIDTH + k) % 7 + 40);
        grey_ramp(p, static_cast<int>(k % 64));
    };
    Picture p;
    const long last = 3 * 70;
    for (long k = 0; k <= last; ++k) {
        stripes(k, &p);
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    const std::string dir = make_temp_dir("clip-size");
    std::string error;
    clip_set_size(1600, 1200);
    clip_set_size(1600, 1400);   // not a GIF's size: the one before stands
    ASSERT_TRUE(clip_take(&error)) << error;
    clip_set_size(640, 400);     // for the next clip, not this one
    ASSERT_TRUE(clip_save(dir + "/large.gif", &error)) << error;
    ShownGif shown = show_gif(dir + "/large.gif");
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_EQ(shown.width, 1600);
    ASSERT_EQ(shown.height, 1200);
    bool newest = false;
    for (long k = last; k > last - 4 && !newest; --k) {
        stripes(k, &p);
        newest = shows(shown.frames.back(), 1600, p, 5, 6, false);
    }
    EXPECT_TRUE(newest);
    ASSERT_TRUE(clip_take(&error)) << error;
    ASSERT_TRUE(clip_save(dir + "/next.gif", &error)) << error;
    shown = show_gif(dir + "/next.gif");
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 400);
    clip_release();
    clip_keep(0, p.pixels.data(), p.dac.data(), nullptr);
    ASSERT_TRUE(clip_take(&error)) << error;
    ASSERT_TRUE(clip_save(dir + "/after.gif", &error)) << error;
    shown = show_gif(dir + "/after.gif");
    EXPECT_EQ(shown.width, SCREEN_WIDTH);
    EXPECT_EQ(shown.height, SCREEN_HEIGHT);
    clip_release();
}

// The clip is the GIF of the very frames a plain ring of whole pictures
// would give for the same retraces: the newest frames of the last 10 s, or
// of as many of them as the ring's memory holds where they code badly.
TEST(Clip, TheSameFileAsWholeFramesWouldGive) {
    const Scene drawn = [](long k, Picture *p) {
        std::fill(p->pixels.begin(), p->pixels.end(), static_cast<byte>(k / 300));
        for (int y = 40; y < 120; ++y)
            for (int x = 0; x < 60; ++x)
                p->pixels[y * SCREEN_WIDTH + (x + 4 * k) % SCREEN_WIDTH] = static_cast<byte>(x / 3 + y % 7);
        for (int x = 0; x < SCREEN_WIDTH; x += 3)
            p->pixels[199 * SCREEN_WIDTH + x] = static_cast<byte>(k * 7 + x);
        grey_ramp(p, static_cast<int>(k % 128 < 64 ? k % 64 : 63));
    };
    const Scene noisy = [](long k, Picture *p) {
        std::uint32_t noise = static_cast<std::uint32_t>(k) * 2654435761u + 1;
        for (byte &b : p->pixels)
            b = static_cast<byte>((noise = noise * 1664525u + 1013904223u) >> 24);
        grey_ramp(p, 63);
    };
    struct Case {
        const char *name;
        const Scene *scene;
        long first, last;
    } cases[] = {
        {"shorter than 10 s", &drawn, 0, 300},
        {"much longer, wrapping the ring", &drawn, 0, 40 * 70},
        {"starting late", &drawn, 5000, 5000 + 12 * 70},
        {"more than the ring's memory holds", &noisy, 0, 12 * 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<std::pair<long, Picture>> kept;  // the newest frames a GIF starts, more than a clip's
        Picture p;
        for (long k = c.first; k <= c.last; ++k) {
            if (!kept.empty() && !gif_starts_frame(kept.back().first, k))
                continue;
            (*c.scene)(k, &p);
            kept.emplace_back(k, p);
            if (kept.size() > 1000)
                kept.pop_front();
            clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
        }
        const std::string dir = make_temp_dir("clip-same");
        std::string error;
        ASSERT_TRUE(clip_take(&error)) << error;
        ASSERT_TRUE(clip_save(dir + "/ring.gif", &error)) << error;
        clip_release();
        // It ends after the newest frame kept, from the frame shown 10 s
        // before, or as many as the ring held (each frame of noise is an
        // image of its own).
        const long end = kept.back().first + 1;
        size_t from = 0;
        while (from + 1 < kept.size() &&
               gif_centiseconds(kept[from + 1].first) <= gif_centiseconds(end) - CLIP_CENTISECONDS)
            ++from;
        if (c.scene == &noisy) {
            const ShownGif shown = show_gif(dir + "/ring.gif");
            ASSERT_TRUE(shown.ok) << shown.error;
            ASSERT_GT(shown.frames.size(), 50u);
            EXPECT_LT(shown.frames.size(), kept.size() - from) << "the ring held it all";
            while (from < kept.size() && !std::equal(kept[from].second.pixels.begin(), kept[from].second.pixels.end(),
                                                     shown.frames[0].indices.begin()))
                ++from;
            ASSERT_LT(from, kept.size()) << "the clip begins at no frame kept";
        }
        std::FILE *file = std::fopen((dir + "/whole.gif").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        GifEncoder gif;
        gif_begin(&gif, file, SCREEN_WIDTH, SCREEN_HEIGHT);
        for (size_t i = from; i < kept.size(); ++i)
            gif_frame(&gif, kept[i].first, kept[i].second.pixels.data(), kept[i].second.dac.data());
        ASSERT_TRUE(gif_end(&gif, end));
        std::fclose(file);
        const std::string ring = read_file(dir + "/ring.gif"), whole = read_file(dir + "/whole.gif");
        EXPECT_TRUE(ring == whole) << ring.size() << " bytes from the ring, " << whole.size() << " from whole frames";
    }
}

// While a clip is being written the show goes on: a frame kept then never
// takes the place of one the clip has still to read, however far the show
// runs ahead of the writer.
TEST(Clip, TheShowGoingOnNeverOverwritesWhatTheClipReadsNext) {
    // Each retrace's number is written in its first two pixels.
    const auto numbered = [](long k, Picture *p) {
        std::fill(p->pixels.begin(), p->pixels.end(), 0);
        p->pixels[0] = static_cast<byte>(k & 0xFF);
        p->pixels[1] = static_cast<byte>(k >> 8);
        grey_ramp(p, 63);
    };
    Picture p;
    const long taken = 15 * 70;
    for (long k = 0; k <= taken; ++k) {
        numbered(k, &p);
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    std::string error;
    ASSERT_TRUE(clip_take(&error)) << error;
    const std::string path = make_temp_dir("clip-ahead") + "/ahead.gif";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The writer reads one frame, then the show runs a whole ring ahead.
    ASSERT_EQ(clip_write_some(file, 1, &error), 0) << error;
    for (long k = taken + 1; k <= taken + 20 * 70; ++k) {
        numbered(k, &p);
        clip_keep(k, p.pixels.data(), p.dac.data(), nullptr);
    }
    int state = 0;
    for (int calls = 0; state == 0 && calls < 1000; ++calls)
        state = clip_write_some(file, 50, &error);
    std::fclose(file);
    ASSERT_EQ(state, 1) << error;
    const ShownGif shown = show_gif(path);
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_GT(shown.frames.size(), 400u);
    long before = -1;
    for (size_t i = 0; i < shown.frames.size(); ++i) {
        const long k = shown.frames[i].indices[0] | shown.frames[i].indices[1] << 8;
        EXPECT_LE(k, taken) << "image " << i << " is of a retrace after the clip was taken";
        EXPECT_GT(k, before) << "image " << i;
        before = k;
    }
    clip_release();
}

}  // namespace
