// Presents one static 320 x 200 picture, scaled to 4:3 in the window, at
// 70.086 Hz, sleeping between presents; then prints the process's CPU time
// as a share of one core. What any window showing the show must at least cost.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../cpu_time.h"

// The texture is filled once before the clocks start, so the measured span holds event polling,
// scaling, presenting and sleeping. The first argument gives the length in seconds, 20 by default,
// and the second a window size such as 960x720. A malformed size returns 2, a failed SDL setup
// returns 1, and closing the window ends the run without a result.
int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    int width = 960, height = 720;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)
        return 2;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window *window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Each creation runs only if the one before it succeeded, so the single null test on the
    // texture covers window and renderer too.
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture *texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STATIC, 320, 200)
                                    : nullptr;
    if (!texture)
        return 1;
    std::vector<Uint32> picture(320 * 200);
    // Opaque ARGB with x ^ y in green and y in blue: x = 5, y = 3 gives 0xFF000603. The mask keeps
    // x ^ y, which can pass 255, out of the red byte.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            picture[y * 320 + x] = 0xFF000000u | static_cast<Uint32>((x ^ y) & 0xFF) << 8 | static_cast<Uint32>(y);
    SDL_UpdateTexture(texture, nullptr, picture.data(), 320 * 4);

    const auto period = std::chrono::nanoseconds(14'268'185);  // 1 / 70.086 Hz
    const double cpu_start = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    long frames = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                return 0;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        // Full width first, then full height if that is too tall: 1000 x 600 wants 750 rows, so it
        // becomes 800 x 600 at x = 100.
        SDL_Rect dest{0, 0, w, w * 3 / 4};
        if (dest.h > h) {
            dest.h = h;
            dest.w = h * 4 / 3;
        }
        dest.x = (w - dest.w) / 2;
        dest.y = (h - dest.h) / 2;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
        SDL_RenderPresent(renderer);
        ++frames;
        // Stepping from the last deadline rather than from now keeps lateness from adding up;
        // after a stall the sleeps return at once until the schedule is caught up.
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = process_cpu_seconds() - cpu_start;
    std::printf("window_floor: %.2f%% of one core over %.1f s (%.2f s CPU, %ld pictures presented)\n",
                100.0 * cpu / elapsed, elapsed, cpu, frames);
    SDL_Quit();
    return 0;
}
