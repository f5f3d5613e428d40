// The ways of showing frames behind one small interface: a window
// (vid_sdl.cpp, the only file that sees SDL) or, in the browser build, the
// page's canvas in its place (vid_web.cpp, the only file that sees
// emscripten), and nothing at all (vid_null.cpp).
#pragma once
#include "platform/platform.h"
#include "platform/types.h"

struct VideoDriver {
    // false when no display could be opened; the window's size, aspect,
    // fullscreen, vsync and screenshots come from the configuration.
    bool (*start)(const PlatformConfig &config);
    void (*stop)();
    void (*pump)();       // events: keys into the queue, closing ends the program
    // The newest picture of the machine, given only when it changed; its bytes
    // stay as given until the next present. In text mode the window is black.
    void (*present)(const byte *pixels, const byte *dac, bool graphics);
    long (*presents)();   // pictures actually drawn so far
    void (*set_title)(const char *title);
    // Nothing to do for so long; null: the process sleeps. The browser's
    // backend gives the page its turn here.
    void (*sleep)(long long nanoseconds) = nullptr;
    // Milliseconds until the driver wants pump() again (a picture waiting
    // for the display); -1 when it has nothing to do. A driver that has it
    // sleeps polling loops until the next retrace; null: they poll each ms.
    int (*wake_ms)() = nullptr;
    // Waits up to so many milliseconds for the driver's next event (a key, a
    // change of the window), leaving it for pump(); null: the process sleeps
    // a retrace.
    void (*wait_event)(int milliseconds) = nullptr;
};

extern const VideoDriver vid_window;
extern const VideoDriver vid_web;
extern const VideoDriver vid_null;

// Where the picture goes in a window of the given size: as large as fits,
// centred, black bars on the other sides; 4:3, or 8:5 with square pixels.
struct VidRect {
    int x, y, w, h;
};
VidRect vid_letterbox(int window_width, int window_height, bool square_pixels = false);

// The window's size when none is asked: the largest whole multiple of
// 320 x 240 within 90% of the usable desktop (at least 320 x 240); 960 x 720
// when it is unknown (width or height 0).
void vid_default_size(int desktop_width, int desktop_height, int *width, int *height);

long vid_presents();      // pictures actually drawn in the window so far
