// The F9 ring's memory: the whole show played headless into it, and at
// every retrace the bytes the last 10 s take there. Printed: the worst
// 10 s beside its floor, the same stretch coded as the GIF the clip would
// be; and what the ring asks of memory at its first frame, whatever is shown.
#include <malloc.h>

#include <cstdio>
#include <vector>

#include "outputs/clip.h"
#include "outputs/gif.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "show/driver.h"

namespace {

// The GIF of the whole show, counted as it is written: bytes so far after
// each frame.
GifEncoder gif;
long gif_bytes = 0;
struct Written {
    long retrace, bytes;
};
std::vector<Written> written;
std::size_t worst = 0;
long worst_end = 0, worst_gif = 0;
std::size_t ring_asks = 0;

ssize_t count_bytes(void *, const char *, size_t size) {
    gif_bytes += static_cast<long>(size);
    return static_cast<ssize_t>(size);
}

void watch(long retrace, const byte *pixels, const byte *dac, void *) {
    if (retrace == 0) {
        const std::size_t before = mallinfo2().hblkhd + mallinfo2().uordblks;
        clip_keep(retrace, pixels, dac, nullptr);
        ring_asks = mallinfo2().hblkhd + mallinfo2().uordblks - before;
    } else {
        clip_keep(retrace, pixels, dac, nullptr);
    }
    if (gif_wants(gif, retrace)) {
        gif_frame(&gif, retrace, pixels, dac);
        written.push_back({retrace, gif_bytes});
    }
    const std::size_t bytes = clip_coded_bytes();
    if (bytes > worst) {
        worst = bytes;
        worst_end = retrace;
        // The GIF's bytes since the frame shown 10 s before.
        size_t from = written.size() - 1;
        while (from > 0 && gif_centiseconds(written[from].retrace) > gif_centiseconds(retrace + 1) - CLIP_CENTISECONDS)
            --from;
        worst_gif = written.back().bytes - written[from].bytes;
    }
}

void report() {
    const double mb = 1e6;
    std::printf("clip_ring: worst 10 s of the show (to retrace %ld): %.2f MB in the ring, floor (the same 10 s as "
                "its GIF) %.2f MB: %.2fx the floor\n",
                worst_end, static_cast<double>(worst) / mb, static_cast<double>(worst_gif) / mb,
                static_cast<double>(worst) / static_cast<double>(worst_gif));
    std::printf("clip_ring: the ring asks for %.2f MB at its first frame (aim: under 8; 651 whole frames: %.2f)\n",
                static_cast<double>(ring_asks) / mb, 651.0 * (SCREEN_PIXELS + 768) / mb);
}

}  // namespace

int main() {
    cookie_io_functions_t counting{nullptr, count_bytes, nullptr, nullptr};
    std::FILE *counted = fopencookie(nullptr, "w", counting);
    setvbuf(counted, nullptr, _IONBF, 0);
    gif_begin(&gif, counted, SCREEN_WIDTH, SCREEN_HEIGHT);
    written.reserve(20000);
    dos_set_folder(KALVORA_DATA_DIR);
    dos_set_data_folder(KALVORA_DATA_DIR);
    PlatformConfig config;
    config.headless = true;
    watchers_join(&config.watchers, Watcher{watch, nullptr, true});
    platform_start(config);
    dos_atexit(report);
    char name[] = "clip_ring";
    char *argv[] = {name, nullptr};
    show_main(1, argv);
}
