// Drives the window at the size asked (window_present SECONDS WxH) with a
// new picture at every retrace: three pages drawn once, shown in turn, so
// that the window's own work is all there is; then prints the process's
// CPU time a present, as window_floor prints its own. With "still" after
// the size, the first page stays on screen instead (for screenshots).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../cpu_time.h"

#include "screen/window.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/sysexit.h"

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    PlatformConfig config;
    config.window = &vid_window;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &config.window_width, &config.window_height) != 2)
        return 2;
    if (!platform_start(config)) {
        std::fputs("window_present: no display could be opened\n", stderr);
        sys_exit(1);
    }
    x_set_mode(0, 320);
    x_set_triplebuffer(200);
    const word pages[] = {Page0_Offs, Page1_Offs, Page2_Offs};
    for (int k = 0; k < 3; ++k) {
        // A picture of many colours, different on each page.
        for (int band = 0; band < 16; ++band) {
            const short y = static_cast<short>(band * 12 + 4 * k), x = static_cast<short>(20 * k);
            const POINT_2D shape[] = {{x, y}, {static_cast<short>(x + 280), static_cast<short>(y + 5)},
                                      {static_cast<short>(x + 250), static_cast<short>(y + 14)}, {x, static_cast<short>(y + 10)}};
            x_polygon(shape, 4, static_cast<byte>(16 * band + 5 * k + 1), pages[k]);
        }
        // And a corner where every pixel differs from its neighbours.
        unsigned noise = 12345u + static_cast<unsigned>(k);
        for (int y = 150; y < 200; ++y)
            for (int x = 0; x < 100; ++x)
                x_put_pix(x, y, pages[k], static_cast<int>((noise = noise * 1103515245u + 12345u) >> 24));
    }
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    const long presents_start = platform_presented_frames();
    double elapsed = 0;
    const bool still = argc > 3 && std::string(argv[3]) == "still";
    while (elapsed < seconds) {
        if (still)
            dos_delay(10);
        else
            x_page_flip(0, 0);
        if (dos_kbhit())
            dos_getch();
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    const long presents = platform_presented_frames() - presents_start;
    std::printf("window_present: %.1f us of CPU a present over %.1f s (%.2f s CPU, %ld pictures presented)\n",
                1e6 * cpu / static_cast<double>(presents), elapsed, cpu, presents);
    platform_stop();
    sys_exit(0);
}
