// What the window's player does without a window: the one-pass sharp scale
// against the two stages it stands for, and screenshot files, their names
// and what they hold.
#include <gtest/gtest.h>
#include <png.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "outputs/record.h"
#include "outputs/screenshot.h"
#include "screen/sharp_scale.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A picture with sharp edges everywhere: stripes, a checkerboard, a ramp.
std::vector<byte> test_picture() {
    std::vector<byte> p(SCREEN_PIXELS);
    // Three bands: above row 60 the value steps by one every 3 columns and every row; rows 60 to
    // 129 alternate 0 and 255 from pixel to pixel; below them the value is the column, which wraps
    // in a byte, so column 255 holds 255 and column 256 holds 0.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            p[y * SCREEN_WIDTH + x] = static_cast<byte>(y < 60 ? (x / 3 + y) : y < 130 ? ((x ^ y) & 1) * 255 : x);
    return p;
}

// Each channel runs differently over the 256 entries, so mixed-up channels show: red rises by 1,
// green by 37 modulo 256, blue falls from 255, and the top byte stays 0xFF. Entry 2 is 0xFF024AFD.
std::vector<std::uint32_t> test_palette() {
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i) << 16 |
                     static_cast<std::uint32_t>((i * 37) & 255) << 8 | static_cast<std::uint32_t>(255 - i);
    return palette;
}

// The model: nearest to the smallest whole multiple at least as large as
// the output, then bilinear at each output pixel's centre, in doubles.
double model_channel(const std::vector<byte> &p, const std::vector<std::uint32_t> &palette, int ow, int oh, int x,
                     int y, int shift) {
    // Division rounded up: 960 across gives 3, 720 down gives (720 + 199) / 200 = 4, and an output
    // smaller than the picture gives 1.
    const int mx = std::max(1, (ow + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    const int my = std::max(1, (oh + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
    const int uw = SCREEN_WIDTH * mx, uh = SCREEN_HEIGHT * my;
    // Reads the enlarged picture without building it. The clamp is for the i + 1 and j + 1
    // neighbours below, which pass the edge at the last column and row.
    auto up = [&](int ux, int uy) {
        ux = std::clamp(ux, 0, uw - 1);
        uy = std::clamp(uy, 0, uh - 1);
        return static_cast<double>(palette[p[uy / my * SCREEN_WIDTH + ux / mx]] >> shift & 255);
    };
    // Pixel centres lie at half coordinates, hence + 0.5 before scaling and - 0.5 after. With 720
    // rows from 800 enlarged ones, output row 3 falls at 3.39, between enlarged rows 3 and 4, so
    // it mixes source rows 0 and 1; row 4 falls at 4.5, between 4 and 5, both of source row 1, and
    // stays pure.
    double u = std::clamp((x + 0.5) * uw / ow - 0.5, 0.0, uw - 1.0);
    double v = std::clamp((y + 0.5) * uh / oh - 0.5, 0.0, uh - 1.0);
    int i = static_cast<int>(u), j = static_cast<int>(v);
    double fu = u - i, fv = v - j;
    return (up(i, j) * (1 - fu) + up(i + 1, j) * fu) * (1 - fv) + (up(i, j + 1) * (1 - fu) + up(i + 1, j + 1) * fu) * fv;
}

TEST(SharpScale, OnePassMatchesNearestToAWholeMultipleThenSmooth) {
    struct Case {
        const char *name;
        int w, h;
    } cases[] = {
        {"window 960x720, 3 across, 3.6 down", 960, 720},
        {"exact double", 640, 400},
        {"square pixels 1152x720", 1152, 720},
        {"smaller than the picture", 200, 150},
        {"odd size", 333, 251},
    };
    const std::vector<byte> picture = test_picture();
    const std::vector<std::uint32_t> palette = test_palette();
    SharpScaler scaler;
    for (const Case &c : cases) {
        // One scaler serves all the sizes, larger and smaller in turn, so preparing it must
        // replace whatever the size before left in it.
        sharp_prepare(&scaler, c.w, c.h);
        const int pitch = c.w + 7;  // a texture's rows may be longer than the picture
        std::vector<std::uint32_t> out(static_cast<size_t>(pitch) * c.h, 0xDEADBEEF);
        sharp_scale(&scaler, picture.data(), palette.data(), out.data(), pitch);
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int shift : {0, 8, 16, 24}) {
                    double expected = model_channel(picture, palette, c.w, c.h, x, y, shift);
                    int got = static_cast<int>(out[static_cast<size_t>(y) * pitch + x] >> shift & 255);
                    // The gap is rounded up before it is compared, so a difference of 1.2 counts
                    // as 2 and the limit below holds for the true distance of every channel, the
                    // top byte included.
                    worst = std::max(worst, static_cast<int>(std::ceil(std::abs(got - expected))));
                }
        EXPECT_LE(worst, 2) << c.name;
        // Index c.w is the first of the 7 spare words after the top row; it still holds the fill
        // value if that row stopped at its width.
        EXPECT_EQ(out[c.w], 0xDEADBEEFu) << c.name << ": wrote beyond a row";
    }
}

TEST(SharpScale, WholeMultiplesAreExactNearest) {
    SharpAxis axis;
    sharp_axis(320, 960, &axis);
    for (int x = 0; x < 960; ++x) {
        // Weight 0 means the output pixel takes its first source pixel alone: outputs 0, 1 and 2
        // all come from column 0.
        ASSERT_EQ(axis.weight[x], 0) << x;
        ASSERT_EQ(axis.first[x], x / 3) << x;
    }
    // 3.6 rows a pixel: most rows pure, the blends only where two meet.
    sharp_axis(200, 720, &axis);
    int blended = 0;
    for (int y = 0; y < 720; ++y)
        blended += axis.weight[y] != 0;
    EXPECT_GT(blended, 0);
    // 200 source rows have 199 borders. Output rows lie 800 / 720 = 1.11 enlarged rows apart, so
    // no more than one of them can fall in the one-row gap at each border.
    EXPECT_LE(blended, 200);
}

struct Rgb {
    png_uint_32 width = 0, height = 0;
    int color_type = -1;
    std::vector<byte> rows;
};

bool read_rgb(const std::string &path, Rgb *out) {
    png_image image{};
    // libpng's simplified reader refuses an image whose version is not set, and wants the other
    // fields zeroed before the header is read.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    out->width = image.width;
    out->height = image.height;
    // The file's own form has to be noted here, since the next line replaces it with the form
    // wanted for the pixels. Whatever has no colour map counts as RGB.
    out->color_type = (image.format & PNG_FORMAT_FLAG_COLORMAP) ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format just set, 3 bytes a pixel, so this cannot come before it.
    // The stride of 0 below means rows without padding.
    out->rows.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->rows.data(), 0, nullptr) != 0;
}

TEST(Screenshot, TheFrameAsRecordedAndAFourToThreeEnlargement) {
    const std::string dir = make_temp_dir("shot");
    const std::vector<byte> picture = test_picture();
    std::vector<byte> dac(768);
    // DAC levels are 6 bits, so the values stay within 0 to 63.
    for (int i = 0; i < 768; ++i)
        dac[i] = static_cast<byte>((i * 7) % 64);
    std::string saved, error;
    const std::time_t when = 1'700'000'000;
    ASSERT_TRUE(screenshot_save(dir.c_str(), picture.data(), dac.data(), when, record_write_png, record_write_rgb_png, &saved, &error)) << error;

    // The name holds local time, so the test formats the same moment in the machine's own time
    // zone instead of expecting a fixed string.
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "kalvora-%Y%m%d-%H%M%S", &local);
    const std::string base = stamp;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{base + "-4x3.png", base + ".png"}));
    EXPECT_EQ(saved, dir + "/" + base + ".png");

    // Made only after the listing above, which would otherwise count it as a third name.
    ASSERT_TRUE(record_write_png((dir + "/recorded").c_str(), picture.data(), dac.data()));
    EXPECT_EQ(read_file(saved), read_file(dir + "/recorded"));

    Rgb big;
    ASSERT_TRUE(read_rgb(dir + "/" + base + "-4x3.png", &big));
    EXPECT_EQ(big.color_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(std::make_pair(big.width, big.height), std::make_pair(1600u, 1200u));
    // Mismatches are counted and checked once, not asserted for each of 5,760,000 bytes. Each
    // source pixel covers 5 columns and 6 rows: output (7, 13) comes from column 1, row 2.
    int wrong = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            for (int k = 0; k < 3; ++k)
                wrong += big.rows[(static_cast<size_t>(y) * 1600 + x) * 3 + k] !=
                         widen_dac(dac[3 * picture[y / 6 * SCREEN_WIDTH + x / 5] + k]);
    EXPECT_EQ(wrong, 0);
    fs::remove_all(dir);
}

// Both files of a pair carry the same number, so one taken name of either kind moves both on to
// the next number.
TEST(Screenshot, TakenNamesGetANumberAndNothingIsOverwritten) {
    struct Case {
        const char *name;
        std::vector<std::string> present;   // before the screenshot, suffixes of the base
        std::vector<std::string> expected;  // the new pair
    } cases[] = {
        {"free", {}, {".png", "-4x3.png"}},
        {"indexed taken", {".png"}, {"-2.png", "-4x3-2.png"}},
        {"enlargement taken", {"-4x3.png"}, {"-2.png", "-4x3-2.png"}},
        {"two taken", {".png", "-4x3.png", "-2.png"}, {"-3.png", "-4x3-3.png"}},
    };
    const std::vector<byte> picture = test_picture();
    const std::vector<byte> dac(768, 21);
    const std::time_t when = 1'700'000'000;
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "kalvora-%Y%m%d-%H%M%S", &local);
    for (const Case &c : cases) {
        const std::string dir = make_temp_dir("taken");
        for (const std::string &suffix : c.present)
            write_file(dir + "/" + stamp + suffix, "keep");
        std::string saved, error;
        ASSERT_TRUE(screenshot_save(dir.c_str(), picture.data(), dac.data(), when, record_write_png, record_write_rgb_png, &saved, &error)) << c.name;
        EXPECT_EQ(saved, dir + "/" + stamp + c.expected[0]) << c.name;
        EXPECT_GT(read_file(dir + "/" + stamp + c.expected[1]).size(), 1000u) << c.name;
        for (const std::string &suffix : c.present)
            EXPECT_EQ(read_file(dir + "/" + stamp + suffix), "keep") << c.name << " " << suffix;
        // Exactly two more files than before: no temporary file may stay behind either.
        EXPECT_EQ(names_in(dir).size(), c.present.size() + 2) << c.name;
        fs::remove_all(dir);
    }
}

TEST(Screenshot, AnUnwritableDirectoryGivesOneLineAndLeavesNothing) {
    const std::string dir = make_temp_dir("noshot");
    write_file(dir + "/plain-file", "x");
    const std::vector<byte> picture(SCREEN_PIXELS), dac(768);
    for (const std::string &target : {dir + "/plain-file", dir + "/missing/below"}) {
        std::string saved, error;
        EXPECT_FALSE(screenshot_save(target.c_str(), picture.data(), dac.data(), 0, record_write_png, record_write_rgb_png, &saved, &error)) << target;
        EXPECT_NE(error.find(target), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // The picture that could not be written is the one named, and neither stays.
    {
        std::string saved, error;
        // The indexed picture gets a working writer and only the enlargement fails, so the listing
        // below shows that the first file is not kept without the second.
        const PictureWriter fails = [](const char *, const byte *, int, int) { return false; };
        EXPECT_FALSE(screenshot_save(dir.c_str(), picture.data(), dac.data(), 0, record_write_png, fails, &saved, &error));
        EXPECT_NE(error.find("-4x3.png: "), std::string::npos) << error;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"plain-file"});
    }
    // A disk that fills up (a file size limit, in a child) gives the one
    // line, and nothing of libpng's on standard error: the limit lets the
    // indexed picture through and stops the enlargement in libpng's writes.
    const std::vector<byte> sharp = test_picture();
    ASSERT_TRUE(record_write_png((dir + "/size").c_str(), sharp.data(), dac.data()));
    // The indexed picture fits with 4096 bytes to spare; the enlargement has to be larger than
    // that for the test to work.
    const rlim_t limit = fs::file_size(dir + "/size") + 4096;
    fs::remove(dir + "/size");
    // The size limit, the ignored signal and the redirected stderr last as long as the process, so
    // a child takes them and the test run keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        const std::string err = dir + "/err";
        if (!std::freopen(err.c_str(), "w", stderr))
            _exit(3);
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write fail with
        // EFBIG, which is the "File too large" looked for below.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string saved, error;
        const bool written = screenshot_save(dir.c_str(), sharp.data(), dac.data(), 0, record_write_png,
                                             record_write_rgb_png, &saved, &error);
        // _exit does not flush stdio, so text still buffered for stderr would be lost and the
        // check for an empty file would prove nothing.
        std::fflush(stderr);
        write_file(dir + "/reason", error);
        // _exit keeps the child from running the exit handlers it copied from the test program.
        // Status 3 means the save failed as wanted; a failed freopen gives 3 too, but then no
        // reason file is written and the check of its text fails.
        _exit(written ? 0 : 3);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(read_file(dir + "/err"), "");
    EXPECT_NE(read_file(dir + "/reason").find("-4x3.png: File too large"), std::string::npos)
        << read_file(dir + "/reason");
    fs::remove(dir + "/err");
    fs::remove(dir + "/reason");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"plain-file"});
    // A build without a picture writer says so.
    std::string saved, error;
    EXPECT_FALSE(screenshot_save(dir.c_str(), picture.data(), dac.data(), 0, nullptr, nullptr, &saved, &error));
    EXPECT_NE(error.find("this build writes no pictures"), std::string::npos) << error;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"plain-file"});
    fs::remove_all(dir);
}

}  // namespace
