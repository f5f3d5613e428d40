// The window: SDL2, the one file that includes it. A picture is drawn only
// when it differs from the one on screen (or the window needs repainting),
// so an unchanging show costs next to nothing.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "platform/vid.h"
#include "platform/vid_x11.h"

namespace {

constexpr int DEFAULT_WIDTH = 960, DEFAULT_HEIGHT = 720;

struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *picture = nullptr;   // 320 x 200, as shown
    SDL_Texture *upscaled = nullptr;  // integer multiple of it, nearest
    int upscaled_w = 0, upscaled_h = 0;
    bool needs_repaint = true;
    bool shown_graphics = false;      // what is on screen now
    bool anything_shown = false;
};

Window win;
std::array<byte, SCREEN_PIXELS> shown_pixels;
std::array<byte, 768> shown_dac;
std::array<Uint32, SCREEN_PIXELS> argb;
long presents = 0;

bool visible() {
    Uint32 flags = SDL_GetWindowFlags(win.window);
    return !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

// The nearest-neighbour stage: the smallest whole multiple of 320 x 200 at
// least as large as the output in both directions, so that the smooth scale
// after it only ever shrinks and the pixels stay sharp.
bool prepare_upscaled(const VidRect &out) {
    int w = SCREEN_WIDTH * std::max(1, (out.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    int h = SCREEN_HEIGHT * std::max(1, (out.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
    if (win.upscaled && w == win.upscaled_w && h == win.upscaled_h)
        return true;
    if (win.upscaled)
        SDL_DestroyTexture(win.upscaled);
    win.upscaled = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!win.upscaled)
        return false;
    SDL_SetTextureScaleMode(win.upscaled, SDL_ScaleModeLinear);
    win.upscaled_w = w;
    win.upscaled_h = h;
    return true;
}

void draw() {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(win.renderer, &ww, &wh);
    VidRect out = vid_letterbox(ww, wh);
    if (win.shown_graphics) {
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const byte *c = &shown_dac[3 * shown_pixels[i]];
            argb[i] = 0xFF000000u | Uint32{widen_dac(c[0])} << 16 | Uint32{widen_dac(c[1])} << 8 | widen_dac(c[2]);
        }
    } else {
        argb.fill(0xFF000000u);
    }
    SDL_UpdateTexture(win.picture, nullptr, argb.data(), SCREEN_WIDTH * 4);
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    if (out.w > 0 && out.h > 0 && prepare_upscaled(out)) {
        SDL_SetRenderTarget(win.renderer, win.upscaled);
        SDL_RenderCopy(win.renderer, win.picture, nullptr, nullptr);
        SDL_SetRenderTarget(win.renderer, nullptr);
        SDL_RenderClear(win.renderer);
        SDL_Rect dest{out.x, out.y, out.w, out.h};
        SDL_RenderCopy(win.renderer, win.upscaled, nullptr, &dest);
    } else {
        SDL_RenderClear(win.renderer);
    }
    SDL_RenderPresent(win.renderer);
    win.needs_repaint = false;
    ++presents;
}

int key_code(const SDL_KeyboardEvent &key) {
    switch (key.keysym.sym) {
    case SDLK_ESCAPE: return ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return -1;  // printable keys arrive as text
    }
}

// A window another client destroyed ends the program as a close does.
void check_window_gone() {
    if (x11_window_gone() && !x11_display_lost())
        sys_exit(0);
}

// The scene preview's keys go to the preview alone (see platform.h).
bool preview_key(const SDL_KeyboardEvent &key) {
    static constexpr struct {
        SDL_Keycode sym;
        PreviewKey key;
    } KEYS[] = {{SDLK_LEFT, PreviewKey::left},       {SDLK_RIGHT, PreviewKey::right},
                {SDLK_UP, PreviewKey::up},           {SDLK_DOWN, PreviewKey::down},
                {SDLK_PAGEUP, PreviewKey::nearer},   {SDLK_PAGEDOWN, PreviewKey::farther},
                {SDLK_HOME, PreviewKey::home}};
    for (const auto &k : KEYS) {
        if (key.keysym.sym == k.sym) {
            platform_push_preview_key(k.key, (key.keysym.mod & KMOD_SHIFT) != 0);
            return true;
        }
    }
    return false;
}

void window_set_title(const char *title) {
    if (win.window)
        SDL_SetWindowTitle(win.window, title);
}

void window_pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            sys_exit(0);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                sys_exit(0);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN)
                win.needs_repaint = true;
            break;
        case SDL_KEYDOWN:
            if (preview_key(event.key))
                break;
            if (int code = key_code(event.key); code >= 0)
                platform_push_key(code);
            break;
        case SDL_TEXTINPUT:
            for (const char *c = event.text.text; *c; ++c)
                if (*c >= 32 && *c < 127)
                    platform_push_key(*c);
            break;
        default:
            break;
        }
    }
    check_window_gone();
    if (win.needs_repaint && win.anything_shown && visible())
        draw();
    check_window_gone();
}

void window_present(const byte *pixels, const byte *dac, bool graphics) {
    if (!visible())
        return;
    bool same = win.anything_shown && graphics == win.shown_graphics &&
                (!graphics || (std::memcmp(pixels, shown_pixels.data(), SCREEN_PIXELS) == 0 &&
                               std::memcmp(dac, shown_dac.data(), 768) == 0));
    if (same && !win.needs_repaint)
        return;
    std::memcpy(shown_pixels.data(), pixels, SCREEN_PIXELS);
    std::memcpy(shown_dac.data(), dac, 768);
    win.shown_graphics = graphics;
    win.anything_shown = true;
    draw();
    check_window_gone();
}

void window_stop() {
    if (!win.window || x11_display_lost())
        return;  // nothing more can be said to a display that went away
    if (win.upscaled)
        SDL_DestroyTexture(win.upscaled);
    if (win.picture)
        SDL_DestroyTexture(win.picture);
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    SDL_DestroyWindow(win.window);
    // SDL itself stays up for the next start: shutting it down unloads the
    // display's libraries, and what they keep could no longer be told apart.
    win = Window{};
}

// SDL falls back to drivers that show nothing ("offscreen", "dummy"): a
// window there is no display. Without any display named, do not even try,
// which spares the user the libraries' own complaints.
bool display_named() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

bool shows_nothing(const char *driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool sdl_video_up = false;

bool window_start() {
    if (!sdl_video_up) {
        if (!display_named() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        if (shows_nothing(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        sdl_video_up = true;
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            x11_watch();
    }
    win.window = SDL_CreateWindow("KALVORA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DEFAULT_WIDTH,
                                  DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (win.window)
        // Pacing comes from the emulated retrace, never from the display's vsync.
        win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (win.renderer)
        win.picture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!win.picture) {
        if (win.renderer)
            SDL_DestroyRenderer(win.renderer);
        if (win.window)
            SDL_DestroyWindow(win.window);
        win = Window{};
        return false;
    }
    SDL_SetTextureScaleMode(win.picture, SDL_ScaleModeNearest);
    // Text mode at power-on: a black window.
    win.anything_shown = true;
    win.shown_graphics = false;
    window_pump();
    if (visible())
        draw();
    return true;
}

}  // namespace

const VideoDriver vid_window = {window_start, window_stop, window_pump, window_present, vid_presents,
                                 window_set_title};

VidRect vid_letterbox(int window_width, int window_height) {
    // The picture is 4:3: 320 x 200 pixels, each 1.2 times as tall as wide.
    int w = window_width, h = window_width * 3 / 4;
    if (h > window_height) {
        h = window_height;
        w = window_height * 4 / 3;
    }
    return VidRect{(window_width - w) / 2, (window_height - h) / 2, w, h};
}

long vid_presents() { return presents; }
