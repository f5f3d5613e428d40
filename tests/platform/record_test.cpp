// Recording: the PNG read back with libpng, the --frames range, a directory
// that cannot be written.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/ports.h"
#include "platform/record.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::vector<byte> pixels;
};

bool read_png(const std::string &path, Png *png) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    if (setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(read, file);
    png_read_info(read, info);
    png_get_IHDR(read, info, &png->width, &png->height, &png->bit_depth, &png->color_type, nullptr, nullptr,
                 nullptr);
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(read, info, &colors, &count);
    png->palette.assign(colors, colors + count);
    png->pixels.resize(png->width * png->height);
    for (png_uint_32 y = 0; y < png->height; ++y)
        png_read_row(read, png->pixels.data() + y * png->width, nullptr);
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(file);
    return true;
}

void show_a_picture() {
    x_set_mode(0, 320);
    x_rect_fill(0, 0, 320, 200, 0, 5);
    x_put_pix(319, 199, 0, 200);
    outp(0x3C8, 5);
    outp(0x3C9, 63);
    outp(0x3C9, 1);
    outp(0x3C9, 32);
}

TEST(Record, FramesAreIndexedPngsOfTheShownPictureAndTheWidenedDac) {
    std::string dir = make_temp_dir("record");
    PlatformConfig config;
    config.record_dir = dir.c_str();
    config.write_frame = record_write_png;
    start_headless(config);
    dos_delay(20);  // retrace 1 in text mode: not recorded
    show_a_picture();
    dos_delay(10);  // retrace 2
    platform_stop();
    EXPECT_FALSE(fs::exists(dir + "/000001.png"));
    Png png;
    ASSERT_TRUE(read_png(dir + "/000002.png", &png));
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[5].red, 255);   // 63
    EXPECT_EQ(png.palette[5].green, 4);   // 1
    EXPECT_EQ(png.palette[5].blue, 130);  // 32
    EXPECT_EQ(png.palette[1].blue, 170);  // the default's 42
    EXPECT_EQ(png.pixels[0], 5);
    EXPECT_EQ(png.pixels[320 * 200 - 1], 200);
    fs::remove_all(dir);
}

TEST(Record, OnlyTheRetracesOfTheRangeAreWritten) {
    std::string dir = make_temp_dir("frames");
    PlatformConfig config;
    config.record_dir = dir.c_str();
    config.write_frame = record_write_png;
    config.record_first = 3;
    config.record_last = 5;
    start_headless(config);
    show_a_picture();
    dos_delay(150);  // retraces 1 .. 10
    platform_stop();
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"000003.png", "000004.png", "000005.png"}));
    fs::remove_all(dir);
}

TEST(Record, ADirectoryThatCannotBeWrittenEndsWithStatus1) {
    std::string dir = make_temp_dir("blocked");
    std::string file = dir + "/plain-file";
    write_file(file, "x");
    for (const std::string &target : {file, file + "/below"}) {
        PlatformConfig config;
        config.record_dir = target.c_str();
        config.write_frame = record_write_png;
        testing::internal::CaptureStderr();
        int status = exit_status_of([&] { start_headless(config); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << target;
        EXPECT_NE(err.find(target), std::string::npos) << err;
    }
    fs::remove_all(dir);
}

// A file system that fills up mid-run, made by a file size limit between
// the credits' smallest frames and their largest: the write that fails ends
// the run with the message, and every file left is a whole picture.
TEST(Record, AFailedWriteLeavesNoPartialFile) {
    const std::string dir = make_temp_dir("full");
    // ulimit -f counts 512-byte blocks in dash, 1024 in bash: 1.5 or 3 KB.
    const std::string out = command_output("trap '' XFSZ; ulimit -f 3; '" KALVORA_BINARY
                                           "' --headless --data '" KALVORA_DATA_DIR "' --record '" + dir +
                                           "' 3 2>&1; echo status $?");
    EXPECT_NE(out.find("kalvora: cannot write the frame " + dir + "/"), std::string::npos) << out;
    EXPECT_NE(out.find("File too large"), std::string::npos) << out;
    EXPECT_NE(out.find("status 1\n"), std::string::npos) << out;
    int whole = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        Png png;
        EXPECT_TRUE(read_png(entry.path().string(), &png)) << entry.path();
        EXPECT_EQ(png.pixels.size(), 320u * 200u) << entry.path();
        ++whole;
    }
    EXPECT_GT(whole, 10);
    fs::remove_all(dir);
}

TEST(Record, RecordingWithoutAFrameWriterEndsWithStatus1) {
    std::string dir = make_temp_dir("nowriter");
    PlatformConfig config;
    config.record_dir = dir.c_str();
    testing::internal::CaptureStderr();
    int status = exit_status_of([&] { start_headless(config); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("writes no frames"), std::string::npos) << err;
    fs::remove_all(dir);
}

}  // namespace
