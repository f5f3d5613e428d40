// The window: SDL2, the one file that includes it. A picture is drawn only
// when it changed (or the window needs repainting), so an unchanging show
// costs next to nothing. The window's own keys (fullscreen, aspect, pause,
// step, screenshot) are handled here and never reach the show.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "outputs/clip.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/seek.h"
#include "outputs/screenshot.h"
#include "screen/sharp_scale.h"
#include "platform/sysexit.h"
#include "screen/window.h"
#include "screen/vid_x11.h"

namespace {

constexpr int DEFAULT_WIDTH = 960, DEFAULT_HEIGHT = 720;
constexpr Uint32 CURSOR_IDLE_MS = 2000;
constexpr Uint64 HIDDEN_PUMP_MS = 20;      // events asked for this seldom while minimised
constexpr Uint32 MESSAGE_MS = 2000;
constexpr Uint32 FAILURE_MS = 3000;        // what went wrong stays longer than what went right
constexpr Uint32 READOUT_MS = 2000;        // where a seek went, over the picture

// Where F12 saves its pictures, and how.
struct Screenshots {
    std::string dir = ".";
    FrameWriter write_indexed = nullptr;
    PictureWriter write_enlarged = nullptr;
};
Screenshots screenshots;

struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *picture = nullptr;   // the picture as given (or, with no texture to draw into, as shown)
    int picture_w = 0, picture_h = 0;
    SDL_Texture *enlarged = nullptr;  // the picture at a whole multiple of its size, drawn by the renderer
    int enlarged_w = 0, enlarged_h = 0;
    bool renderer_scales = false;     // the renderer does both steps of the scaling (renderer_scales())
    int max_texture_w = 0, max_texture_h = 0;  // the renderer's largest picture; 0: no bound
    bool needs_repaint = true;
    bool pending = false;             // a newer picture than the one on screen
    bool vsync = false;               // presents wait for the display
    double display_period_ms = 0;
    std::chrono::steady_clock::time_point last_present{};
    bool fullscreen = false;
    SDL_Rect windowed{};              // where the window was before fullscreen
    bool square_pixels = false;
    Uint32 last_motion = 0;
    bool cursor_hidden = false;
    std::string message;              // a note after the title ("screenshot saved") ...
    Uint32 message_until = 0;         // ... until then
    std::string base_title = "KALVORA";  // the program's name and what the platform adds to it
    std::string title;                   // as shown, with the window's own notes
    // Where the show is, over the picture and in the title, after a seek
    // until then, and while paused.
    std::string readout;
    Uint32 readout_until = 0;
    SDL_Texture *readout_texture = nullptr;
    std::string readout_drawn;        // what the texture holds
    // The machine's newest picture as present() gave it; none: text mode.
    const byte *newest_pixels = nullptr, *newest_dac = nullptr;
    bool newest_graphics = false;
};

Window win;
MachinePicture on_screen;             // what the window shows
SharpScaler scaler;
std::array<std::uint32_t, 256> palette;
long presents = 0;

bool visible() {
    Uint32 flags = SDL_GetWindowFlags(win.window);
    return !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

double ms_since(std::chrono::steady_clock::time_point then) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - then).count();
}

// A texture of w x h, kept while its size and kind stay; false when the
// renderer has none to give.
bool prepare_texture(SDL_Texture **texture, int *tw, int *th, int w, int h, int access, SDL_ScaleMode mode) {
    if (*texture && w == *tw && h == *th)
        return true;
    if (*texture)
        SDL_DestroyTexture(*texture);
    *texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    *tw = *texture ? w : 0;
    *th = *texture ? h : 0;
    if (!*texture)
        return false;
    SDL_SetTextureScaleMode(*texture, mode);
    return true;
}

bool prepare_picture(int w, int h) {
    return prepare_texture(&win.picture, &win.picture_w, &win.picture_h, w, h, SDL_TEXTUREACCESS_STREAMING,
                           SDL_ScaleModeNearest);
}

int within_texture(int size, int largest) { return largest > 0 ? std::min(size, largest) : size; }

// The smallest whole multiple of source at least out, within the
// renderer's largest texture.
int whole_multiple(int out, int source, int largest) {
    const int multiple = (out + source - 1) / source;
    return largest > 0 ? std::max(1, std::min(multiple, largest / source)) : multiple;
}

// Whether the renderer should scale the picture itself: it draws into
// textures, on a graphics processor. SDL's software renderer smooths with
// other weights than ours (up to 6 levels apart), and a rasteriser on the
// processor (Mesa's llvmpipe, a display with no graphics processor) takes
// three times the floor's time for the two steps at 1920 x 1080, where the
// processor's own one pass costs less.
bool renderer_scales(const SDL_RendererInfo &info) {
    if ((info.flags & SDL_RENDERER_SOFTWARE) || !SDL_RenderTargetSupported(win.renderer))
        return false;
    if (!SDL_GL_GetCurrentContext())
        return true;
    using GetString = const unsigned char *(*)(unsigned);
    const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char *name = get ? get(0x1F01) : nullptr;  // GL_RENDERER
    if (!name)
        return false;
    const std::string renderer = reinterpret_cast<const char *>(name);
    for (const char *on_processor : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (renderer.find(on_processor) != std::string::npos)
            return false;
    return true;
}

// The renderer scales the picture as given, 320 x 200: nearest to the
// whole multiple at least as large as the screen's picture (in a texture it
// draws into), then smoothly down to it; a screen that is that multiple
// already needs only the first step. Elsewhere the picture is scaled on the
// processor to the size it is shown at (sharp_scale.h).
void draw_picture(const VidRect &out) {
    const SDL_Rect dest{out.x, out.y, out.w, out.h};
    if (win.renderer_scales) {
        if (!prepare_picture(SCREEN_WIDTH, SCREEN_HEIGHT))
            return;
        void *texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(win.picture, nullptr, &texels, &pitch) != 0)
            return;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            std::uint32_t *row = reinterpret_cast<std::uint32_t *>(static_cast<byte *>(texels) + y * pitch);
            const byte *p = on_screen.pixels.data() + y * SCREEN_WIDTH;
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                row[x] = palette[p[x]];
        }
        SDL_UnlockTexture(win.picture);
        const int ew = SCREEN_WIDTH * whole_multiple(out.w, SCREEN_WIDTH, win.max_texture_w);
        const int eh = SCREEN_HEIGHT * whole_multiple(out.h, SCREEN_HEIGHT, win.max_texture_h);
        if (ew == out.w && eh == out.h) {
            SDL_RenderCopy(win.renderer, win.picture, nullptr, &dest);
        } else if (prepare_texture(&win.enlarged, &win.enlarged_w, &win.enlarged_h, ew, eh,
                                   SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear) &&
                   SDL_SetRenderTarget(win.renderer, win.enlarged) == 0) {
            SDL_RenderCopy(win.renderer, win.picture, nullptr, nullptr);
            SDL_SetRenderTarget(win.renderer, nullptr);
            SDL_RenderCopy(win.renderer, win.enlarged, nullptr, &dest);
        }
        return;
    }
    // Along an axis where the screen is a whole multiple of the picture,
    // nearest scaling is already exact, and the renderer does it for less.
    const int tw = out.w % SCREEN_WIDTH == 0 ? SCREEN_WIDTH : within_texture(out.w, win.max_texture_w);
    const int th = out.h % SCREEN_HEIGHT == 0 ? SCREEN_HEIGHT : within_texture(out.h, win.max_texture_h);
    if (!prepare_picture(tw, th))
        return;
    void *texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win.picture, nullptr, &texels, &pitch) == 0) {
        sharp_prepare(&scaler, tw, th);
        sharp_scale(&scaler, on_screen.pixels.data(), palette.data(), static_cast<std::uint32_t *>(texels), pitch / 4);
        SDL_UnlockTexture(win.picture);
        SDL_RenderCopy(win.renderer, win.picture, nullptr, &dest);
    }
}

bool readout_shown() {
    return !win.readout.empty() && (machine_paused() || (win.readout_until && !SDL_TICKS_PASSED(SDL_GetTicks(), win.readout_until)));
}

// The readout in the show's font, at the picture's own scale in its lower
// left corner, on a dark band: a texture of its own over the picture, so
// that nothing of it reaches the machine's frames.
void draw_readout(const SDL_Rect &dest) {
    if (win.readout_drawn != win.readout || !win.readout_texture) {
        static std::array<byte, SCREEN_PIXELS> mask;
        mask.fill(0);
        int height = 0;
        const int x = 4;
        int width = x_text_mask(win.readout.c_str(), mask.data(), SCREEN_WIDTH, SCREEN_HEIGHT, x, 0, &height);
        if (!win.readout_texture) {
            win.readout_texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                    SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
            if (!win.readout_texture)
                return;
            SDL_SetTextureBlendMode(win.readout_texture, SDL_BLENDMODE_BLEND);
        }
        void *texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(win.readout_texture, nullptr, &texels, &pitch) != 0)
            return;
        // The text's rows go to the foot of the picture, on a band a little wider.
        const int top = SCREEN_HEIGHT - height - 4;
        width = std::min(width + 2 * x, SCREEN_WIDTH);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            auto *row = reinterpret_cast<std::uint32_t *>(static_cast<byte *>(texels) + y * pitch);
            const int text_row = y - top;
            const bool band = height > 0 && text_row >= -2 && text_row < height + 2;
            for (int px = 0; px < SCREEN_WIDTH; ++px) {
                const bool ink = text_row >= 0 && text_row < height && mask[text_row * SCREEN_WIDTH + px];
                row[px] = ink ? 0xFFFFFFFFu : band && px < width ? 0xA0000000u : 0;
            }
        }
        SDL_UnlockTexture(win.readout_texture);
        win.readout_drawn = win.readout;
    }
    SDL_RenderCopy(win.renderer, win.readout_texture, nullptr, &dest);
}

void draw() {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(win.renderer, &ww, &wh);
    VidRect out = vid_letterbox(ww, wh, win.square_pixels);
    win.last_present = std::chrono::steady_clock::now();
    on_screen.graphics = win.newest_graphics && win.newest_pixels;
    if (on_screen.graphics) {
        std::memcpy(on_screen.pixels.data(), win.newest_pixels, SCREEN_PIXELS);
        std::memcpy(on_screen.dac.data(), win.newest_dac, 768);
    }
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    if (on_screen.graphics && out.w > 0 && out.h > 0) {
        for (int i = 0; i < 256; ++i) {
            const byte *c = &on_screen.dac[3 * i];
            palette[i] = 0xFF000000u | std::uint32_t{widen_dac(c[0])} << 16 | std::uint32_t{widen_dac(c[1])} << 8 |
                         widen_dac(c[2]);
        }
        draw_picture(out);
        if (readout_shown())
            draw_readout(SDL_Rect{out.x, out.y, out.w, out.h});
    }
    SDL_RenderPresent(win.renderer);
    win.needs_repaint = false;
    win.pending = false;
    ++presents;
}

// With vsync, the display takes a picture once a period: one presented
// sooner would only wait for it, holding up the machine.
double ms_until_due() {
    if (!win.vsync)
        return 0;
    return std::max(0.0, win.display_period_ms - 1.0 - ms_since(win.last_present));
}

void update_title() {
    std::string title = win.base_title;
    if (readout_shown())
        title += " - " + win.readout;
    if (machine_paused())
        title += " - Paused.";
    if (win.message_until && !SDL_TICKS_PASSED(SDL_GetTicks(), win.message_until))
        title += " - " + win.message;
    else
        win.message_until = 0;
    if (title != win.title) {
        SDL_SetWindowTitle(win.window, title.c_str());
        win.title = title;
    }
}

void update_cursor() {
    bool hide = win.fullscreen || SDL_TICKS_PASSED(SDL_GetTicks(), win.last_motion + CURSOR_IDLE_MS);
    if (hide != win.cursor_hidden) {
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
        win.cursor_hidden = hide;
    }
}

// The window's keys.

void toggle_fullscreen() {
    if (!win.fullscreen) {
        SDL_GetWindowPosition(win.window, &win.windowed.x, &win.windowed.y);
        SDL_GetWindowSize(win.window, &win.windowed.w, &win.windowed.h);
        if (SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return;
    } else {
        if (SDL_SetWindowFullscreen(win.window, 0) != 0)
            return;
        SDL_SetWindowSize(win.window, win.windowed.w, win.windowed.h);
        SDL_SetWindowPosition(win.window, win.windowed.x, win.windowed.y);
    }
    win.fullscreen = !win.fullscreen;
    win.needs_repaint = true;
    update_cursor();
}

void toggle_aspect() {
    win.square_pixels = !win.square_pixels;
    win.needs_repaint = true;
}

void toggle_pause() {
    machine_set_paused(!machine_paused());
    win.readout = seek_readout();
    win.needs_repaint = true;
    update_title();
}

// Seeking, where the show can: the arrows, Page Up and Page Down and Home
// are the eye's while the preview takes its keys; N and P seek always.
bool seek_key_pressed(const SDL_KeyboardEvent &key) {
    static constexpr struct {
        SDL_Keycode sym;
        SeekKey key;
        bool eyes_too;
    } KEYS[] = {{SDLK_RIGHT, SeekKey::forward, true},   {SDLK_LEFT, SeekKey::back, true},
                {SDLK_PAGEDOWN, SeekKey::next, true},   {SDLK_PAGEUP, SeekKey::previous, true},
                {SDLK_HOME, SeekKey::start, true},      {SDLK_n, SeekKey::next, false},
                {SDLK_p, SeekKey::previous, false}};
    if (!seek_seekable())
        return false;
    for (const auto &k : KEYS) {
        if (key.keysym.sym == k.sym && !(k.eyes_too && platform_taking_preview_keys())) {
            seek_key(k.key);
            return true;
        }
    }
    return false;
}

// A seek has come to its target.
void window_seeked() {
    win.readout = seek_readout();
    win.readout_until = SDL_GetTicks() + READOUT_MS;
    if (win.readout_until == 0)
        win.readout_until = 1;
    win.needs_repaint = true;
    update_title();
}

void step() { machine_step(); }

void window_note(const char *text, int milliseconds) {
    win.message = text;
    win.message_until = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
    if (win.message_until == 0)
        win.message_until = 1;
    update_title();
}

// A clip is written on a thread of its own while the show goes on; the
// window hears of its end at its next events.
struct ClipWriting {
    std::thread thread;
    std::atomic<bool> done{false};
    bool saved = false;
    std::string path, error;
};
ClipWriting clip_writing;

// At the window's end it waits for the clip, and the title is no more.
void finish_clip(bool at_end) {
    if (!clip_writing.thread.joinable() || (!at_end && !clip_writing.done))
        return;
    clip_writing.thread.join();
    if (!clip_writing.saved)
        std::fprintf(stderr, "kalvora: %s\n", clip_writing.error.c_str());
    if (at_end)
        return;
    if (clip_writing.saved)
        window_note("clip saved", MESSAGE_MS);
    else
        window_note("clip not saved", FAILURE_MS);
}

// The program ends (a close, Escape, a signal) with a clip half written:
// its thread must be done before the ring and the thread itself go with
// the program. A show that ended on its own waits for the clip, out of
// sight; a signal, then or meanwhile, stops it, and the clip goes.
void end_clip_with_program() {
    if (!clip_writing.thread.joinable())
        return;
    if (win.window && !sys_caught_signal() && !x11_window_gone() && !x11_display_lost())
        SDL_HideWindow(win.window);
    while (!clip_writing.done) {
        if (sys_caught_signal())
            clip_stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish_clip(true);
}

void clip() {
    if (clip_writing.thread.joinable()) {
        window_note("a clip is still being written", MESSAGE_MS);  // one at a time
        return;
    }
    std::string error;
    if (!clip_begin(screenshots.dir.c_str(), std::time(nullptr), &clip_writing.path, &error)) {
        std::fprintf(stderr, "kalvora: %s\n", error.c_str());
        window_note("clip not saved", FAILURE_MS);
        return;
    }
    static bool ends_with_program = false;
    if (!ends_with_program) {
        dos_atexit(end_clip_with_program);
        ends_with_program = true;
    }
    clip_writing.done = false;
    clip_writing.thread = std::thread([] {
        clip_writing.saved = clip_save(clip_writing.path, &clip_writing.error);
        clip_writing.done = true;
    });
}

void screenshot() {
    static const std::array<byte, SCREEN_PIXELS> black{};  // a screen of colour 0, and a DAC of black
    const byte *pixels = on_screen.graphics ? on_screen.pixels.data() : black.data();  // text mode: black
    const byte *dac = on_screen.graphics ? on_screen.dac.data() : black.data();
    std::string saved, error;
    if (!screenshot_save(screenshots.dir.c_str(), pixels, dac, std::time(nullptr), screenshots.write_indexed,
                         screenshots.write_enlarged, &saved, &error)) {
        std::fprintf(stderr, "kalvora: %s\n", error.c_str());
        window_note("screenshot not saved", FAILURE_MS);
        return;
    }
    window_note("screenshot saved", MESSAGE_MS);
}

void toggle_mute() {
    platform_toggle_mute();
    window_note(platform_muted() ? "sound off" : "sound on", MESSAGE_MS);
}

struct WindowKey {
    SDL_Keycode key;
    bool alt;          // only with Alt held
    bool repeats;      // acts again while held down
    void (*act)();
};

constexpr WindowKey WINDOW_KEYS[] = {
    {SDLK_RETURN, true, false, toggle_fullscreen}, {SDLK_KP_ENTER, true, false, toggle_fullscreen},
    {SDLK_F11, false, false, toggle_fullscreen},   {SDLK_F8, false, false, toggle_aspect},
    {SDLK_PAUSE, false, false, toggle_pause},      {SDLK_F10, false, true, step},
    {SDLK_F12, false, false, screenshot},          {SDLK_PRINTSCREEN, false, false, screenshot},
    {SDLK_F9, false, false, clip},
    {SDLK_m, false, false, toggle_mute},
};

// true when the key was the window's.
bool window_key(const SDL_KeyboardEvent &key) {
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    for (const WindowKey &k : WINDOW_KEYS) {
        if (k.key != key.keysym.sym || (k.alt && !alt))
            continue;
        if (!key.repeat || k.repeats)
            k.act();
        return true;
    }
    return false;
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
    win.base_title = title;
    update_title();
}

void pump_events();

void window_pump() {
    // Called at every port access and kit operation: a palette load alone
    // would ask the display for events hundreds of times within a millisecond.
    // A window out of sight has only its keys and its closing to answer.
    static Uint64 last_pump = 0;
    const Uint64 now = SDL_GetTicks64();
    if (now - last_pump >= (visible() ? 1u : HIDDEN_PUMP_MS)) {
        pump_events();
        last_pump = now;
    }
    if ((win.needs_repaint || (win.pending && ms_until_due() <= 0)) && visible()) {
        draw();
        check_window_gone();
    }
}

void pump_events() {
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
        case SDL_MOUSEMOTION:
            win.last_motion = SDL_GetTicks();
            break;
        case SDL_KEYDOWN:
            if (window_key(event.key) || seek_key_pressed(event.key) || preview_key(event.key))
                break;
            if (int code = key_code(event.key); code >= 0) {
                // The show can only see its key with its clock running.
                if (code == ESCAPE && machine_paused())
                    toggle_pause();
                platform_push_key(code);
            }
            break;
        case SDL_TEXTINPUT:
            // M is the window's (its key went to toggle_mute), not the show's.
            for (const char *c = event.text.text; *c; ++c)
                if (*c >= 32 && *c < 127 && !is_mute_key(*c) &&
                    !(seek_seekable() && std::strchr("nNpP", *c)))
                    platform_push_key(*c);
            break;
        default:
            break;
        }
    }
    update_cursor();
    finish_clip(false);
    if (win.message_until && SDL_TICKS_PASSED(SDL_GetTicks(), win.message_until))
        update_title();  // the note has had its time
    if (win.readout_until && SDL_TICKS_PASSED(SDL_GetTicks(), win.readout_until)) {
        win.readout_until = 0;   // so has the readout
        win.needs_repaint = true;
        update_title();
    }
    check_window_gone();
}

void window_present(const byte *pixels, const byte *dac, bool graphics) {
    win.newest_pixels = pixels;
    win.newest_dac = dac;
    win.newest_graphics = graphics;
    win.pending = true;
    if (visible() && ms_until_due() <= 0) {
        draw();
        check_window_gone();
    }
}

// The event stays queued: SDL_WaitEventTimeout with no event only looks.
void window_wait_event(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

int window_wake_ms() {
    if (!win.pending || !visible())
        return -1;
    return static_cast<int>(ms_until_due() + 0.999);
}

void window_stop() {
    finish_clip(true);
    clip_release();
    if (!win.window || x11_display_lost())
        return;  // nothing more can be said to a display that went away
    if (win.picture)
        SDL_DestroyTexture(win.picture);
    if (win.enlarged)
        SDL_DestroyTexture(win.enlarged);
    if (win.readout_texture)
        SDL_DestroyTexture(win.readout_texture);
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    SDL_DestroyWindow(win.window);
    // SDL itself stays up for the next start: shutting it down unloads the
    // display's libraries, and what they keep could no longer be told apart.
    win = Window{};
    scaler = SharpScaler{};
}

// SDL falls back to drivers that show nothing ("offscreen", "dummy"): a
// window there is no display. Without any display named (an empty name
// names none), do not even try, which spares the user the libraries' own
// complaints.
bool display_named() {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char *value = std::getenv(name); value && *value)
            return true;
    return false;
}

bool shows_nothing(const char *driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool sdl_video_up = false;

bool is_software(SDL_Renderer *renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// The window and its renderer. The software renderer has no display to
// wait for: asked for vsync, it sleeps a display period at each present
// instead, and the machine, held up that long, loses retraces. Its window
// keeps that even for a renderer made again, so the window is made again
// too, and the software renderer is told no vsync (it may take it unasked).
// The window is shown once it is the one that stays: a window that came and
// went would take the desktop's focus, and keys typed at it, with it.
bool create_window(int width, int height, bool vsync) {
    for (bool ask_vsync = vsync;; ask_vsync = false) {
        win.window = SDL_CreateWindow("KALVORA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!win.window)
            return false;
        win.renderer = SDL_CreateRenderer(win.window, -1, ask_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        if (!win.renderer && ask_vsync)
            win.renderer = SDL_CreateRenderer(win.window, -1, 0);
        if (!win.renderer) {
            SDL_DestroyWindow(win.window);
            return false;
        }
        if (!is_software(win.renderer) || !ask_vsync) {
            if (is_software(win.renderer))
                SDL_RenderSetVSync(win.renderer, 0);
            SDL_ShowWindow(win.window);
            return true;
        }
        SDL_DestroyRenderer(win.renderer);
        SDL_DestroyWindow(win.window);
    }
}

bool window_start(const PlatformConfig &config) {
    screenshots.dir = config.screenshot_dir ? config.screenshot_dir : ".";
    screenshots.write_indexed = config.write_frame;
    screenshots.write_enlarged = config.write_picture;
    clip_set_size(config.clip_width, config.clip_height);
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
    int width = config.window_width, height = config.window_height;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = SDL_Rect{};
    if (width <= 0 || height <= 0)
        vid_default_size(usable.w, usable.h, &width, &height);
    else if (vid_fit_size(usable.w, usable.h, &width, &height))
        std::fprintf(stderr, "kalvora: a window of %dx%d is larger than the desktop's %dx%d: %dx%d instead\n",
                     config.window_width, config.window_height, usable.w, usable.h, width, height);
    if (!create_window(width, height, config.vsync)) {
        win = Window{};
        return false;
    }
    // The emulated clock never follows the display: where the renderer waits
    // for the display, only the newest picture goes out at the display's rate.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(win.renderer, &info);
    win.max_texture_w = info.max_texture_width;
    win.max_texture_h = info.max_texture_height;
    win.renderer_scales = renderer_scales(info);
    const int asked_w = width, asked_h = height;
    if (vid_fit_size(win.max_texture_w, win.max_texture_h, &width, &height)) {
        std::fprintf(stderr,
                     "kalvora: a window of %dx%d is larger than the renderer's largest picture, %dx%d: %dx%d instead\n",
                     asked_w, asked_h, win.max_texture_w, win.max_texture_h, width, height);
        SDL_SetWindowSize(win.window, width, height);
    }
    win.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
    SDL_DisplayMode mode{};
    int rate = SDL_GetWindowDisplayMode(win.window, &mode) == 0 ? mode.refresh_rate : 0;
    win.display_period_ms = 1000.0 / (rate > 0 ? rate : 60);
    win.square_pixels = config.square_pixels;
    win.title = "KALVORA";
    win.last_motion = SDL_GetTicks();
    if (config.fullscreen)
        toggle_fullscreen();
    update_cursor();
    // Text mode at power-on: a black window (no picture given yet).
    // Only the window's state is brought up to date here: the keys already
    // pressed stay queued for the first pump after the machine runs on this
    // window, where a Pause can stop its clock.
    SDL_PumpEvents();
    if (visible())
        draw();
    return true;
}

const HostServices window_host = {.keeper = {.see = clip_keep, .text_too = true, .run_numbers = true},  // every retrace kept for F9
                                  .note = window_note,
                                  .seeked = window_seeked};

}  // namespace

const VideoDriver vid_window = {.start = window_start,
                                .stop = window_stop,
                                .pump = window_pump,
                                .present = window_present,
                                .presents = vid_presents,
                                .set_title = window_set_title,
                                .wake_ms = window_wake_ms,
                                .wait_event = window_wait_event,
                                .host = &window_host};

VidRect vid_letterbox(int window_width, int window_height, bool square_pixels) {
    // 4:3: 320 x 200 pixels, each 1.2 times as tall as wide; square: 8:5.
    const int aw = square_pixels ? 8 : 4, ah = square_pixels ? 5 : 3;
    int w = window_width, h = window_width * ah / aw;
    if (h > window_height) {
        h = window_height;
        w = window_height * aw / ah;
    }
    return VidRect{(window_width - w) / 2, (window_height - h) / 2, w, h};
}

void vid_default_size(int desktop_width, int desktop_height, int *width, int *height) {
    if (desktop_width <= 0 || desktop_height <= 0) {
        *width = DEFAULT_WIDTH;
        *height = DEFAULT_HEIGHT;
        return;
    }
    // The unit is the screen at 4:3: 320 x 240.
    constexpr int UNIT_W = SCREEN_WIDTH, UNIT_H = SCREEN_WIDTH * 3 / 4;
    int multiple = std::max(1, std::min(desktop_width * 9 / 10 / UNIT_W, desktop_height * 9 / 10 / UNIT_H));
    *width = UNIT_W * multiple;
    *height = UNIT_H * multiple;
}

bool vid_fit_size(int room_width, int room_height, int *width, int *height) {
    const bool too_wide = room_width > 0 && *width > room_width, too_tall = room_height > 0 && *height > room_height;
    if (!too_wide && !too_tall)
        return false;
    const long w = room_width > 0 ? std::min(*width, room_width) : *width;
    const long h = room_height > 0 ? std::min(*height, room_height) : *height;
    const long fit_w = std::max(4L, std::min(w, h * 4 / 3) / 4 * 4);
    *width = static_cast<int>(fit_w);
    *height = static_cast<int>(fit_w * 3 / 4);
    return true;
}

long vid_presents() { return presents; }
