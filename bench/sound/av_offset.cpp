// Where a video's sound stands against its frames: a module with one click
// on row 70 (403,200 samples, 8.4 s from the show's start), written by the
// program into each kind of video for retraces 300 to 1000, and decoded as
// a player would. The offset is when the click is heard less when the
// show's clock puts it, counted from the first frame; printed in
// milliseconds beside the target, 1 ms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "decode.h"
#include "mod_file.h"
#include "sound/music.h"

namespace {

constexpr double TARGET_MS = 1.0;
constexpr long FIRST = 300, LAST = 1000;
constexpr int CLICK_ROW = 70;

// The first sample at half the click's height, in seconds of the sound's timeline.
double click_seconds(const Sound &sound) {
    const float peak = *std::max_element(sound.left.begin(), sound.left.end());
    const auto loud = std::find_if(sound.left.begin(), sound.left.end(), [&](float s) { return s > peak / 2; });
    return sound.first_seconds + static_cast<double>(loud - sound.left.begin()) / sound.rate;
}

}  // namespace

int main() {
    const std::string dir = (std::filesystem::temp_directory_path() / "kalvora-av-offset").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/click.mod", std::ios::binary) << mod_bytes({.patterns = 2, .click_row = CLICK_ROW});
    const double due = static_cast<double>(CLICK_ROW * MOD_ROW_SAMPLES - music_first_sample(FIRST)) / MUSIC_RATE;
    int worst = 0;
    for (const char *kind : {"mkv", "mp4", "webm"}) {
        const std::string video = dir + "/v." + kind;
        const std::string command = std::string("cd ") + dir + " && " KALVORA_BINARY " --headless --data '" +
                                    KALVORA_DATA_DIR "' --music click.mod --video-size 320x200 --frames " +
                                    std::to_string(FIRST) + "-" + std::to_string(LAST) + " --video " + video +
                                    " 3 2>/dev/null";
        Stream picture;
        Sound sound;
        if (std::system(command.c_str()) != 0 || !decode(video, &picture) || !decode_audio(video, &sound)) {
            std::printf("av_offset: %s: not written or not decoded\n", kind);
            worst = 1;
            continue;
        }
        const double first_frame = picture.last_seconds - static_cast<double>(picture.frames - 1) / 70.086;
        const double offset_ms = 1000 * (click_seconds(sound) - first_frame - due);
        std::printf("av_offset: %-4s %-7s sound %+.3f ms from its frames; %.2f of the %.0f ms target\n", kind,
                    sound.codec.c_str(), offset_ms, std::fabs(offset_ms) / TARGET_MS, TARGET_MS);
    }
    std::filesystem::remove_all(dir);
    return worst;
}
