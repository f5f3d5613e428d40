// Drives the window for 20 seconds the way the show does between changes:
// whole-palette loads in two halves at retraces, delays, and flips of pages
// that do not change; then prints the process's CPU time as a share of one core.

#include <chrono>
#include <cstdio>

#include "../cpu_time.h"

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/ports.h"
#include "platform/sysexit.h"
#include "screen/window.h"

namespace {

constexpr double SECONDS = 20.0;

void wait_retrace() {
    while (inp(0x3DA) & 8) {
    }
    while (!(inp(0x3DA) & 8)) {
    }
}

void load_palette(const byte *rgb) {
    disable_interrupts();
    outp(0x3C8, 0);
    wait_retrace();
    for (int i = 0; i < 384; ++i)
        outp(0x3C9, rgb[i]);
    wait_retrace();
    for (int i = 384; i < 768; ++i)
        outp(0x3C9, rgb[i]);
    enable_interrupts();
}

}  // namespace

int main() {
    PlatformConfig config;
    config.window = &vid_window;
    if (!platform_start(config)) {
        std::fputs("window_idle: no display could be opened\n", stderr);
        sys_exit(1);
    }
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    const POINT_2D shape[] = {{40, 30}, {280, 50}, {220, 180}, {60, 160}};
    for (word page : {Page0_Offs, Page1_Offs, Page2_Offs})
        x_polygon(shape, 4, 12, page);
    byte palette[768];
    platform_read_dac(palette);

    double cpu_start = process_cpu_seconds();
    auto wall_start = std::chrono::steady_clock::now();
    long presents_start = platform_presented_frames();
    double elapsed = 0;
    while (elapsed < SECONDS) {
        load_palette(palette);
        dos_delay(35);
        for (int i = 0; i < 6; ++i)
            x_page_flip(0, 0);
        if (dos_kbhit())
            dos_getch();
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }
    double cpu = process_cpu_seconds() - cpu_start;
    std::printf("window_idle: %.2f%% of one core over %.1f s (%.2f s CPU, %ld pictures presented)\n",
                100.0 * cpu / elapsed, elapsed, cpu, platform_presented_frames() - presents_start);
    platform_stop();
    sys_exit(0);
}
