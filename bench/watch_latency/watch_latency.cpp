// Watches a scene in a window and saves it forty times, each time through a
// temporary file and a rename as editors do, in another colour; prints the
// real time from each save to the first retrace that shows the new colour.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "screen/window.h"
#include "scene/check.h"
#include "show/sequences.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SAVES = 40;

Clock::time_point saved_at;
int awaited = -1, saves = 0, colour = 4;
long next_save = 150;   // after the fly-in
std::vector<double> latencies;

void save(int c) {
    {
        std::ofstream("scene.tmp") << "eye { 0.0, 0.0, 40.0 }\nobject { center { 0.0, 0.0, 0.0 } rotate { 0, 0, 1 }\n"
                                      "  surface { style color "
                                   << c
                                   << "\n    vertex { -9.0, -9.0, 0.0 } vertex { 9.0, -9.0, 0.0 } "
                                      "vertex { 9.0, 9.0, 0.0 } }\n}\n";
    }
    std::rename("scene.tmp", "scene.def");
}

void on_retrace(long retrace, const byte *pixels, const byte *, void *) {
    if (awaited >= 0) {
        if (std::find(pixels, pixels + 320 * 200, awaited) != pixels + 320 * 200) {
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - saved_at).count());
            awaited = -1;
            next_save = retrace + 20 + retrace % 13;   // saves at no fixed phase of the looks
        }
        return;
    }
    if (retrace < next_save)
        return;
    if (saves++ == SAVES) {
        platform_push_key(ESCAPE);
        return;
    }
    colour = colour == 4 ? 9 : 4;
    save(colour);
    saved_at = Clock::now();
    awaited = colour;
}

void report() {
    if (latencies.empty())
        return;
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double l : sorted)
        sum += l;
    std::printf("save to new picture, %zu saves: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n",
                sorted.size(), sum / static_cast<double>(sorted.size()), sorted[sorted.size() / 2], sorted.front(),
                sorted.back());
}

}  // namespace

int main() {
    char dir[] = "/tmp/kalvora-latency-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 1;
    save(15);
    PlatformConfig config;
    config.window = &vid_window;
    if (!platform_start(config)) {
        std::fputs("watch_latency: no display (run it under xvfb-run -a)\n", stderr);
        return 1;
    }
    GraphicsInit();
    platform_watch({on_retrace, nullptr});
    dos_atexit([] {
        report();
        std::remove("scene.def");
        char here[4096];
        if (getcwd(here, sizeof here))
            rmdir(here);
    });
    WatchScene("scene.def", CheckForm{});
}
