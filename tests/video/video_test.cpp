// Videos of the real program, decoded with FFmpeg's libraries and held
// against the PNG files --record writes for the same retraces.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "decode.h"
#include "png_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string DATA = KALVORA_DATA_DIR;
constexpr double HZ = 70.086;

// The recorded frame of a retrace as RGB rows of the video's width, one per
// source row; black for a retrace in text mode (no PNG).
struct Expected {
    int sx, sy;
    std::vector<byte> rows;  // 200 rows of 320 * sx * 3 bytes
};
Expected expected_frame(const std::string &record_dir, long retrace, int sx, int sy) {
    Expected e{sx, sy, std::vector<byte>(static_cast<size_t>(200) * 320 * sx * 3, 0)};
    char name[32];
    std::snprintf(name, sizeof name, "/%06ld.png", retrace);
    Png png;
    if (!read_png(record_dir + name, &png))
        return e;
    byte *out = e.rows.data();
    for (byte index : png.pixels) {
        const png_color &c = png.palette[index];
        for (int i = 0; i < sx; ++i, out += 3) {
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
    }
    return e;
}

bool equal(const std::vector<byte> &rgb, const Expected &e) {
    const size_t row = static_cast<size_t>(320) * e.sx * 3;
    if (rgb.size() != row * 200 * e.sy)
        return false;
    for (int y = 0; y < 200 * e.sy; ++y)
        if (std::memcmp(&rgb[y * row], &e.rows[(y / e.sy) * row], row) != 0)
            return false;
    return true;
}

// Mean squared error over the three components.
double mse(const std::vector<byte> &rgb, const Expected &e) {
    const size_t row = static_cast<size_t>(320) * e.sx * 3;
    double sum = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        const int d = rgb[i] - e.rows[(i / row / e.sy) * row + i % row];
        sum += d * d;
    }
    return sum / static_cast<double>(rgb.size());
}

double psnr(double mse) { return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse); }

// The size of the largest file in a directory.
uintmax_t largest_file_in(const std::string &dir) {
    uintmax_t largest = 0;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            largest = std::max(largest, entry.file_size());
    return largest;
}

// A scene whose texture is missing: read through a pipe, it fails in the
// show itself, once the video has begun.
const std::string FAILING_SCENE = "eye { 0.0, 0.0, 40.0 }\n"
                                  "object { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 1 }\n"
                                  "  surface { style textured gone.gif\n"
                                  "    vertex { -9.0, -9.0, 0.0 } vertex { 9.0, -9.0, 0.0 } vertex { 9.0, 9.0, 0.0 } }\n"
                                  "}\n";

// Retraces 0 to 700 of the opening recorded as PNG files, then written by
// another run as each kind of video and held against them. One kind a test,
// so that the kinds are written and decoded side by side.
struct VideoKind {
    const char *name, *size;
    int sx, sy;
    bool lossless, exact_rate;  // mp4 keeps the rate as a fraction; mkv and WebM count milliseconds
    AVRational aspect;
};

void PrintTo(const VideoKind &k, std::ostream *os) { *os << k.name << " " << k.size; }

class VideoKindTest : public testing::TestWithParam<VideoKind> {};

TEST_P(VideoKindTest, HoldsTheOpeningsRetracesAtTheExactRate) {
    const VideoKind &c = GetParam();
    const std::string dir = make_temp_dir("video"), frames = dir + "/frames";
    const std::string run = "--headless --data '" + DATA + "' --frames 0-700 ";
    const RunResult recording = run_kalvora(run + "--record '" + frames + "'");
    ASSERT_EQ(recording.status, 0) << recording.err;
    const std::string path = dir + "/" + c.name;
    const RunResult r = run_kalvora(run + c.size + " --video '" + path + "'");
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.err, "") << c.name;  // no progress when standard error is no terminal
    long black = 0, mismatched = 0, compared = 0;
    double worst = 0, total = 0;
    Stream s;
    auto compare = [&](long i, const std::vector<byte> &rgb) {
        const Expected want = expected_frame(frames, i, c.sx, c.sy);
        black += std::all_of(want.rows.begin(), want.rows.end(), [](byte b) { return b == 0; });
        if (c.lossless) {
            mismatched += !equal(rgb, want);
            return;
        }
        const double error = mse(rgb, want);
        worst = std::max(worst, error);
        total += error;
        ++compared;
    };
    ASSERT_TRUE(decode(path, &s, compare, c.lossless ? 1 : 7)) << c.name;  // every frame, or every 7th
    EXPECT_EQ(s.frames, 701) << c.name;
    EXPECT_EQ(s.width, 320 * c.sx) << c.name;
    EXPECT_EQ(s.height, 200 * c.sy) << c.name;
    EXPECT_EQ(av_cmp_q(s.aspect, c.aspect), 0) << c.name << " " << s.aspect.num << ":" << s.aspect.den;
    EXPECT_EQ(mismatched, 0) << c.name;
    if (!c.lossless) {
        // Over the frames compared, and no frame far off (4:2:0 blurs colour edges).
        EXPECT_GT(psnr(total / static_cast<double>(compared)), 40.0) << c.name;
        EXPECT_GT(psnr(worst), 38.0) << c.name;
        std::printf("%s: %.1f dB, worst frame %.1f dB\n", c.name, psnr(total / static_cast<double>(compared)),
                    psnr(worst));
    }
    EXPECT_GT(black, c.lossless ? 100 : 15) << c.name;  // the start in text mode keeps frame i at retrace i
    if (c.exact_rate) {
        EXPECT_EQ(av_cmp_q(s.rate, AVRational{70086, 1000}), 0) << c.name << " " << s.rate.num << "/" << s.rate.den;
    }
    EXPECT_NEAR(av_q2d(s.rate), HZ, 1e-5) << c.name;
    EXPECT_NEAR(s.last_seconds, 700 / HZ, 0.0006) << c.name;  // at 70 Hz it would be 10.000
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Every, VideoKindTest,
                         testing::Values(VideoKind{"show.mkv", "", 5, 6, true, false, {1, 1}},
                                         VideoKind{"show.mp4", "", 5, 6, false, true, {1, 1}},
                                         VideoKind{"show.webm", "", 5, 6, false, false, {1, 1}},
                                         // Shown 320 * 5/6 wide by 200 tall: 4:3.
                                         VideoKind{"small.mkv", "--video-size 320x200", 1, 1, true, false, {5, 6}}),
                         [](const testing::TestParamInfo<VideoKind> &info) {
                             std::string name = info.param.name;
                             name[name.find('.')] = '_';
                             return name;
                         });

// The video ends where the run ends, with every retrace up to the last one
// shown, which the recording of the same run names.
TEST(Video, HoldsEveryRetraceUpToTheEndOfTheRun) {
    struct Case {
        const char *name;
        std::string options;
        long at_least;
    } cases[] = {
        {"Escape during the opening", "--keys esc@6", static_cast<long>(6 * HZ)},
        {"one scene", "--scene '" + DATA + "/solid.def' --hold 1", 100},
    };
    for (const Case &c : cases) {
        const std::string dir = make_temp_dir("end");
        const RunResult r = run_kalvora("--headless --data '" + DATA + "' " + c.options + " --record '" + dir +
                                        "/frames' --video '" + dir + "/v.mp4'");
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        long last = -1;
        for (const auto &entry : fs::directory_iterator(dir + "/frames"))
            last = std::max(last, std::stol(entry.path().stem().string()));
        Stream s;
        ASSERT_TRUE(decode(dir + "/v.mp4", &s)) << c.name;
        EXPECT_GT(last, c.at_least) << c.name;
        EXPECT_EQ(s.frames, last + 1) << c.name;  // retraces 0 to the last one shown
        fs::remove_all(dir);
    }
}

// A signal ends the run at its next safe point through the exit routines,
// so the video is finished: it plays, and holds the retraces up to then.
TEST(Video, ASignalLeavesAVideoThatPlays) {
    const std::string dir = make_temp_dir("signal");
    const std::string video = dir + "/v.mp4";
    const pid_t child = spawn_kalvora({"--headless", "--data", DATA, "--video", video, "--video-size", "320x200"});
    ASSERT_GT(child, 0);
    // Until the encoder has written a good part of the opening (under a
    // new name, until it is whole).
    for (int i = 0; i < 1200 && largest_file_in(dir) < 200'000; ++i)
        usleep(50'000);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    Stream s;
    ASSERT_TRUE(decode(video, &s));
    EXPECT_GT(s.frames, 0);
    EXPECT_NEAR(s.last_seconds, (s.frames - 1) / HZ, 0.001);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"v.mp4"});
    fs::remove_all(dir);
}

// A video is written under a new name and takes its own only when whole: a
// run that does not finish leaves the file of that name as it was, and
// nothing else behind.
TEST(Video, ARunThatDoesNotFinishLeavesTheFileOfThatNameAsItWas) {
    const std::string dir = make_temp_dir("kept");
    const std::string video = dir + "/v.mkv";
    struct Case {
        const char *name;
        std::string shell_prefix, options, message;
        int status;
    } cases[] = {
        {"a write that fails midway", "trap '' XFSZ; ulimit -f 2000; ", "",
         "kalvora: cannot write the video " + video + ": File too large\n", 1},
        {"a show that ends with an error", "cat '" + dir + "/bad.def' | ", "--scene /dev/stdin",
         "Can't find file /dev/gone.gif.\nkalvora: the show ended with an error; the video " + video +
             " was not kept\n",
         1},
    };
    write_file(dir + "/bad.def", FAILING_SCENE);
    for (const Case &c : cases) {
        write_file(video, "an older video");
        const std::string command = c.shell_prefix + "exec '" + KALVORA_BINARY + "' --headless --data '" + DATA +
                                    "' --video '" + video + "' " + c.options + " 2>'" + dir + "/err' >'" + dir +
                                    "/out'";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
        EXPECT_EQ(read_file(dir + "/out") + read_file(dir + "/err"), c.message) << c.name;
        EXPECT_EQ(read_file(video), "an older video") << c.name;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"bad.def", "err", "out", "v.mkv"})) << c.name;
    }
    fs::remove_all(dir);
}

// Two runs writing one name at once leave one whole video, either's.
TEST(Video, TwoRunsWritingOneVideoLeaveAWholeOne) {
    const std::string dir = make_temp_dir("two");
    const std::string video = dir + "/v.mkv";
    const pid_t small = spawn_kalvora({"--headless", "--data", DATA, "--frames", "0-300", "--video-size", "320x200",
                                       "--video", video}),
                large = spawn_kalvora({"--headless", "--data", DATA, "--frames", "0-200", "--video-size", "640x400",
                                       "--video", video});
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    for (const pid_t child : {small, large}) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Stream s;
    ASSERT_TRUE(decode(video, &s));
    EXPECT_TRUE((s.width == 320 && s.frames == 301) || (s.width == 640 && s.frames == 201))
        << s.width << " wide, " << s.frames << " frames";
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"v.mkv"});
    fs::remove_all(dir);
}

TEST(Video, FailuresLeaveNoFileBehind) {
    const std::string dir = make_temp_dir("failure");
    struct Case {
        const char *name;
        std::string shell_prefix, video, message;
        bool played;
    } cases[] = {
        {"a directory that does not exist", "", dir + "/none/v.mkv",
         "kalvora: cannot create the video " + dir + "/none/v.mkv: No such file or directory\n", false},
        // Writes past the size limit fail with EFBIG: a disk that fills up midway.
        {"a write that fails midway", "trap '' XFSZ; ulimit -f 2000; ", dir + "/v.mkv",
         "kalvora: cannot write the video " + dir + "/v.mkv: File too large\n", true},
    };
    for (const Case &c : cases) {
        const std::string frames = dir + "/frames";
        const std::string command = c.shell_prefix + "exec '" + KALVORA_BINARY + "' --headless --data '" + DATA +
                                    "' --record '" + frames + "' --video '" + c.video + "' 2>'" + dir +
                                    "/err' >/dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << c.name;
        EXPECT_EQ(read_file(dir + "/err"), c.message) << c.name;
        EXPECT_FALSE(fs::exists(c.video)) << c.name;
        EXPECT_EQ(fs::exists(frames) && !fs::is_empty(frames), c.played) << c.name;
        fs::remove_all(frames);
    }
    fs::remove_all(dir);
}

TEST(Video, ARangeWithNoGraphicsIsReported) {
    const std::string dir = make_temp_dir("empty");
    struct Case {
        const char *name, *options, *message;
        int status;
    } cases[] = {
        {"recording of the text-mode start", "--frames 0-100 --record frames",
         "kalvora: no frame was recorded: the show was not in graphics mode at any retrace asked for\n", 0},
        {"video past the end of the show", "--frames 99999-99999 --video v.mkv",
         "kalvora: no retrace of the range was shown; the video ", 0},
    };
    for (const Case &c : cases) {
        const RunResult r = run_kalvora("--headless --data '" + DATA + "' " + c.options + " 3", dir);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/v.mkv"));
    fs::remove_all(dir);
}

// A pipe named like a video is the user's, not a file of ours: a video that
// is not kept leaves it where it was.
TEST(Video, AVideoNotKeptLeavesAPipeOfThatName) {
    const std::string dir = make_temp_dir("pipe");
    const std::string pipe = dir + "/v.mkv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string command = "cat '" + pipe + "' >/dev/null & exec '" + std::string(KALVORA_BINARY) +
                                "' --headless --data '" + DATA + "' --frames 99999-99999 --video '" + pipe +
                                "' 3 2>/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove_all(dir);
}

// Every kind is shown exactly 4:3 at every size, also where the stored
// width would be a fraction of a pixel.
TEST(Video, EveryKindIsShownExactly4By3) {
    const std::string dir = make_temp_dir("shape");
    struct Case {
        const char *name, *size;
        AVRational aspect;
    } cases[] = {
        {"a.mkv", "320x200", {5, 6}}, {"a.mp4", "320x200", {5, 6}}, {"a.webm", "320x200", {5, 6}},
        {"b.webm", "640x400", {5, 6}}, {"c.webm", "960x600", {5, 6}}, {"d.webm", "1280x1000", {25, 24}},
    };
    for (const Case &c : cases) {
        const RunResult r = run_kalvora("--headless --data '" + DATA + "' --frames 0-20 --video-size " + c.size +
                                            " --video " + c.name, dir);
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        Stream s;
        ASSERT_TRUE(decode(dir + "/" + c.name, &s)) << c.name;
        EXPECT_EQ(av_cmp_q(s.aspect, c.aspect), 0) << c.name << " " << c.size << ": " << s.aspect.num << ":"
                                                    << s.aspect.den;
    }
    fs::remove_all(dir);
}

// The extension chooses the kind in any letter case.
TEST(Video, TheExtensionChoosesInAnyLetterCase) {
    const std::string dir = make_temp_dir("case");
    struct Case {
        const char *name, *doctype;  // what a Matroska file's header names it
    } cases[] = {{"A.MKV", "matroska"}, {"b.WebM", "webm"}};
    for (const Case &c : cases) {
        const RunResult r = run_kalvora("--headless --data '" + DATA + "' --frames 0-20 --video-size 320x200 --video " +
                                            c.name, dir);
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_NE(read_file(dir + "/" + c.name).substr(0, 64).find(c.doctype), std::string::npos) << c.name;
        Stream s;
        EXPECT_TRUE(decode(dir + "/" + c.name, &s)) << c.name;
        EXPECT_EQ(s.frames, 21) << c.name;
    }
    fs::remove_all(dir);
}

// The top-level boxes of an mp4, in order.
std::vector<std::string> mp4_boxes(const std::string &bytes) {
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const auto b = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])); };
        uint64_t size = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i)
                size = size << 8 | b(i);
        }
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

// The index before the frames: a page plays the file while it downloads.
TEST(Video, AnMp4HasItsIndexBeforeItsFrames) {
    const std::string dir = make_temp_dir("faststart");
    const RunResult r = run_kalvora("--headless --data '" + DATA + "' --frames 0-300 --video-size 320x200 --video v.mp4", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> boxes = mp4_boxes(read_file(dir + "/v.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    fs::remove_all(dir);
}

// What FFmpeg would print of itself stays unsaid: the program says what is
// wrong in its own words.
TEST(Video, FFmpegsOwnLinesNeverReachTheUser) {
    const std::string dir = make_temp_dir("quiet");
    const std::string pipe = dir + "/v.mp4";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A reader, which a program that never opens the pipe leaves waiting:
    // it is let go at the end, or in 20 s.
    const std::string command = "timeout 20 cat '" + pipe + "' >/dev/null & exec '" + std::string(KALVORA_BINARY) +
                                "' --headless --data '" + DATA + "' --frames 0-10 --video '" + pipe + "' 2>'" + dir +
                                "/err'";
    const int raw = std::system(command.c_str());
    if (const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        close(writer);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_EQ(read_file(dir + "/err"), "kalvora: cannot create the video " + pipe +
                                           ": an .mp4 is finished by going back into it, so it cannot go into a "
                                           "pipe (.mkv and .webm can)\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove_all(dir);
}

TEST(Video, AWrongNameIsACommandLineError) {
    const RunResult r = run_kalvora("--headless --video show.avi");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(".mkv"), std::string::npos);
    EXPECT_NE(r.err.find(".mp4"), std::string::npos);
    EXPECT_NE(r.err.find(".webm"), std::string::npos);
}

}  // namespace
