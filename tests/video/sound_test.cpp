// A video's soundtrack: FLAC, AAC or Opus by its kind, as long as its
// picture within one frame, for a whole run and for a range of retraces,
// and a click heard with the frame the show's clock puts it on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "decode.h"
#include "mod_file.h"
#include "platform/platform.h"
#include "sound/music.h"
#include "test_support.h"

namespace {

const std::string RUN = std::string("--headless --data '") + KALVORA_DATA_DIR + "' --video-size 320x200 --music m.mod ";
constexpr int CLICK_ROW = 70;   // at sample 403,200: 8.4 s, in retrace 588

TEST(VideoSound, TheSoundLastsAsLongAsThePictureAndEachRowIsOnItsFrame) {
    const std::string dir = make_temp_dir("videosound");
    write_file(dir + "/m.mod", mod_bytes({.patterns = 2, .click_row = CLICK_ROW, .tone = false}));
    const struct {
        const char *file, *codec, *range;
        long first;
    } cases[] = {
        {"v.mkv", "flac", "3", 0},   // the credits from the start to their end
        {"v.mkv", "flac", "--frames 300-1000 3", 300},
        {"v.mp4", "aac", "--frames 300-1000 3", 300},
        {"v.webm", "opus", "--frames 300-1000 3", 300},
    };
    const double frame_seconds = 1 / RETRACE_HZ;
    for (const auto &c : cases) {
        const std::string what = std::string(c.file) + " " + c.range;
        const RunResult r = run_kalvora(RUN + "--video " + c.file + " " + c.range, dir);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        Stream picture;
        Sound sound;
        ASSERT_TRUE(decode(dir + "/" + c.file, &picture)) << what;
        ASSERT_TRUE(decode_audio(dir + "/" + c.file, &sound)) << what;
        EXPECT_EQ(sound.codec, c.codec) << what;
        EXPECT_EQ(sound.rate, MUSIC_RATE) << what;
        EXPECT_EQ(sound.channels, 2) << what;
        const double picture_seconds = static_cast<double>(picture.frames) * frame_seconds;
        const double sound_seconds = static_cast<double>(sound.left.size()) / MUSIC_RATE;
        EXPECT_NEAR(sound_seconds, picture_seconds, frame_seconds) << what << ": " << picture.frames << " frames";
        EXPECT_NEAR(sound.first_seconds, 0, frame_seconds) << what;
        // Heard where it is loud: a lossy coder's echo ahead of it is faint.
        const float peak = *std::max_element(sound.left.begin(), sound.left.end());
        const auto loud = std::find_if(sound.left.begin(), sound.left.end(), [&](float s) { return s > peak / 2; });
        ASSERT_NE(loud, sound.left.end()) << what;
        const double heard = sound.first_seconds + static_cast<double>(loud - sound.left.begin()) / MUSIC_RATE;
        const double due =
            static_cast<double>(CLICK_ROW * MOD_ROW_SAMPLES - music_first_sample(c.first)) / MUSIC_RATE;
        EXPECT_NEAR(heard, due, frame_seconds) << what;
        std::filesystem::remove(dir + "/" + c.file);
    }
    std::filesystem::remove(dir + "/m.mod");
}

}  // namespace
