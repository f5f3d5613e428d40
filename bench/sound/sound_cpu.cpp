// The window's CPU for 15 s of a show that flips pages every retrace,
// silent, then the same with the soundtrack playing through SDL's card
// (the data's kalvora.xm, the module named, or a test module of a steady
// tone and a click): the difference is what playback costs, printed as a
// share of one core and as a ratio to its target, 2%.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../cpu_time.h"
#include "mod_file.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "screen/window.h"
#include "show/show_file.h"
#include "sound/feed.h"
#include "sound/music.h"
#include "sound/snd.h"

namespace {

constexpr double SECONDS = 15.0;
constexpr double TARGET = 0.02;

// One core's share the window took for SECONDS of flips.
double window_share(bool music) {
    PlatformConfig config;
    config.window = &vid_window;
    if (music) {
        feed_reset();
        watchers_join(&config.watchers, {.see = feed_retrace, .text_too = true});
    }
    if (!platform_start(config)) {
        std::fputs("sound_cpu: no display could be opened\n", stderr);
        sys_exit(1);
    }
    std::string why;
    if (music && !snd_sdl.start(&why)) {
        std::fprintf(stderr, "sound_cpu: no sound device: %s\n", why.c_str());
        sys_exit(1);
    }
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < SECONDS) {
        x_page_flip(0, 0);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    if (music)
        snd_sdl.stop();
    platform_stop();
    return cpu / elapsed;
}

}  // namespace

int main(int argc, char **argv) {
    std::string path = argc > 1 ? argv[1] : KALVORA_DATA_DIR "/kalvora.xm";
    std::string bytes, why;
    if (!ReadMusicBytes(path, &bytes, &why)) {
        path = "a test module";
        bytes = mod_bytes({.patterns = 40, .click_row = 5, .tone = true});
    }
    if (!music_open(bytes, &why)) {
        std::fprintf(stderr, "sound_cpu: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    const double silent = window_share(false);
    const double playing = window_share(true);
    const double cost = playing - silent;
    std::printf("sound_cpu: %s costs %.2f%% of one core in the window (%.2f%% silent, %.2f%% playing); "
                "%.2f of the %.0f%% target\n",
                path.c_str(), 100 * cost, 100 * silent, 100 * playing, cost / TARGET, 100 * TARGET);
    sys_exit(0);
}
