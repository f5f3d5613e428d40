// Recording: the PNG read back with libpng, the --frames range, a directory
// that cannot be written; frame sums checked against the recorded frames
// with zlib's own CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/crc32.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/ports.h"
#include "png_file.h"
#include "outputs/record.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Fills the page at offset 0 with colour 5, puts colour 200 in the last corner and changes DAC
// entry 5, so that a recorded frame can be checked at both ends of its pixels and in its palette.
// It also leaves text mode, without which no frame is recorded.
void show_a_picture() {
    x_set_mode(0, 320);
    x_rect_fill(0, 0, 320, 200, 0, 5);
    x_put_pix(319, 199, 0, 200);
    // Port 0x3C8 selects the entry and three writes to 0x3C9 then give red, green and blue in that
    // order; the index has to come first.
    outp(0x3C8, 5);
    outp(0x3C9, 63);
    outp(0x3C9, 1);
    outp(0x3C9, 32);
}

TEST(Record, FramesAreIndexedPngsOfTheShownPictureAndTheWidenedDac) {
    std::string dir = make_temp_dir("record");
    PlatformConfig config;
    config.record_dir = dir.c_str();
    // The writer is handed in through the configuration; recording with a folder but no writer
    // ends the run, as a later test shows.
    config.write_frame = record_write_png;
    start_headless(config);
    // Retraces come 70 times a second, about 14.3 ms apart: 20 ms covers the first, and the 10 ms
    // after the picture reach 30 ms, just past the second at 28.6.
    dos_delay(20);  // retrace 1 in text mode: not recorded
    show_a_picture();
    dos_delay(10);  // retrace 2
    platform_stop();
    // Files are named by retrace, not counted from the first one written, so the unrecorded first
    // leaves a gap.
    EXPECT_FALSE(fs::exists(dir + "/000001.png"));
    Png png;
    ASSERT_TRUE(read_png(dir + "/000002.png", &png));
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    // Six bits widen to eight by repeating the top bits below, v << 2 | v >> 4: 32 becomes 128 + 2
    // = 130 and 63 becomes 255, where a plain shift would stop at 252.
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
    // Both ends belong to the range, so 3 to 5 gives three files.
    config.record_first = 3;
    config.record_last = 5;
    start_headless(config);
    // Graphics mode is on before the first retrace, so the frames missing from the listing are
    // left out by the range and not by text mode.
    show_a_picture();
    dos_delay(150);  // retraces 1 .. 10
    platform_stop();
    const std::vector<std::string> names = names_in(dir);
    EXPECT_EQ(names, (std::vector<std::string>{"000003.png", "000004.png", "000005.png"}));
    fs::remove_all(dir);
}

TEST(Record, ADirectoryThatCannotBeWrittenEndsWithStatus1) {
    std::string dir = make_temp_dir("blocked");
    std::string file = dir + "/plain-file";
    write_file(file, "x");
    // Two ways to fail: the target itself is a regular file, and the target would have to be
    // created below one.
    for (const std::string &target : {file, file + "/below"}) {
        PlatformConfig config;
        config.record_dir = target.c_str();
        config.write_frame = record_write_png;
        // Capturing starts before the call and is collected within the same round, since gtest
        // allows one capture of stderr at a time.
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
    // More than ten whole frames show that the limit struck in the middle of the run, not at the
    // first write.
    EXPECT_GT(whole, 10);
    fs::remove_all(dir);
}

// The one reason a recording failed, on one line, and no word about frames
// after it.
TEST(Record, AFailedRecordingGivesItsOneReason) {
    const std::string dir = make_temp_dir("reason");
    write_file(dir + "/plain-file", "x");
    std::string deep = dir;  // a folder name longer than a path can be, of names a folder takes
    // Each round adds 201 characters, a slash and a name of 200, which is within the usual 255 for
    // one name; the loop ends past Linux's 4096 for a whole path.
    while (deep.size() < 4100)
        deep += "/" + std::string(200, 'd');
    // What is printed must begin with starts and finish with ends. An empty ends matches anything;
    // the disk case needs both because the number of the failing frame lies between them.
    struct Case {
        const char *name;
        std::string shell_prefix, target, starts, ends;
    } cases[] = {
        {"a folder below a file", "", dir + "/plain-file/below",
         "kalvora: cannot record into " + dir + "/plain-file/below: Not a directory\n", ""},
        {"a folder name too long", "", deep, "kalvora: cannot record into " + deep + ": File name too long\n", ""},
        {"a disk that fills up", "trap '' XFSZ; ulimit -f 3; ", dir + "/full",
         "kalvora: cannot write the frame " + dir + "/full/", ".png: File too large\n"},
    };
    for (const Case &c : cases) {
        // The order of the redirections matters: standard error goes to the pipe first and only
        // then is standard output dropped, so the text holds the messages and the status line
        // alone.
        const std::string out = command_output(c.shell_prefix + "'" KALVORA_BINARY "' --headless --data '" KALVORA_DATA_DIR
                                               "' --record '" + c.target + "' 3 2>&1 >/dev/null; echo status $?");
        const std::string status = "status 1\n";
        // Stops here on shorter output, as the subtraction in the next check would wrap around
        // below zero.
        ASSERT_GE(out.size(), status.size()) << c.name;
        EXPECT_EQ(out.substr(out.size() - status.size()), status) << c.name;
        const std::string said = out.substr(0, out.size() - status.size());
        EXPECT_EQ(said.rfind(c.starts, 0), 0u) << c.name << ": " << said;
        EXPECT_GE(said.size(), c.ends.size()) << c.name;
        // Taking the smaller size keeps the start position from wrapping when less was said than
        // ends holds.
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), c.ends.size())), c.ends) << c.name << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
    }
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

TEST(Sums, Crc32IsZlibsInOnePieceOrMany) {
    const byte check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32_update(0, check, sizeof check), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
    std::vector<byte> data(70000);
    std::mt19937 random(7);
    for (byte &b : data)
        b = static_cast<byte>(random());
    const auto zlib = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(crc32_update(0, data.data(), data.size()), zlib);
    EXPECT_EQ(crc32_update(crc32_update(0, data.data(), 64000), data.data() + 64000, 6000), zlib);
    // Two messages of one length that differ in bytes 3000 to 4999 alone:
    // their CRCs differ by the register of the difference, run from 0 over
    // those bytes, moved over the bytes after them.
    std::vector<byte> other = data, difference(2000);
    for (int i = 0; i < 2000; ++i)
        difference[i] = static_cast<byte>(random() | 1);
    for (int i = 0; i < 2000; ++i)
        other[3000 + i] ^= difference[i];
    const std::uint32_t changed = ~crc32_update(0xFFFFFFFFu, difference.data(), difference.size());
    EXPECT_EQ(crc32_update(0, other.data(), other.size()), zlib ^ crc32_zeros(changed, 70000 - 5000));
    EXPECT_EQ(crc32_zeros(changed, 0), changed);
}

// The opening's first frames (text mode before them prints nothing): one
// line a recorded frame, the CRC of its pixels and of the DAC narrowed back.
TEST(Sums, OneLineForEachFrameShownAsTheRecordedFrameHasIt) {
    std::string dir = make_temp_dir("sums");
    // One run both prints the sums and writes the frames, so the two describe the same retraces.
    const RunResult run = run_kalvora("--headless --sums --record " + dir + " --frames 0-400", KALVORA_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = names_in(dir);
    // Keeps the comparison from passing on next to nothing, such as no frames and no lines.
    ASSERT_GT(names.size(), 100u);
    std::ostringstream expected;
    for (const std::string &name : names) {
        Png png;
        ASSERT_TRUE(read_png(dir + "/" + name, &png)) << name;
        std::vector<byte> bytes = png.pixels;
        // The palette follows the pixels, 64,000 + 768 bytes in all, and the order counts for the
        // CRC. Dropping two bits undoes the widening: 130 >> 2 is 32 again.
        for (const png_color &c : png.palette)
            for (byte v : {c.red, c.green, c.blue})
                bytes.push_back(static_cast<byte>(v >> 2));
        char line[32];
        // The first six characters of the file name are the retrace with its leading zeros, so
        // "000123.png" gives a line starting with 000123. Those zeros also make the order of names
        // the order of retraces, which the comparison of the whole output needs.
        std::snprintf(line, sizeof line, "%s %08lX\n", name.substr(0, 6).c_str(),
                      ::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        expected << line;
    }
    EXPECT_EQ(run.out, expected.str());
    fs::remove_all(dir);
}

}  // namespace
