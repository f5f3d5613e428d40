// The ways of showing frames behind one small interface: a window
// (vid_sdl.cpp, the only file that sees SDL) or, in the browser build, the
// page's canvas in its place (vid_web.cpp, the only file that sees
// emscripten), and nothing at all (vid_null.cpp).
#pragma once
#include "platform/types.h"

struct VideoDriver {
    bool (*start)();      // false when no display could be opened
    void (*stop)();
    void (*pump)();       // events: keys into the queue, closing ends the program
    // The frame of the latest retrace; drawn only when it differs from the
    // one on screen. In text mode the window is black.
    void (*present)(const byte *pixels, const byte *dac, bool graphics);
    long (*presents)();   // pictures actually drawn so far
    void (*set_title)(const char *title);
    // Nothing to do for so long; null: the process sleeps. The browser's
    // backend gives the page its turn here.
    void (*sleep)(long long nanoseconds) = nullptr;
};

extern const VideoDriver vid_window;
extern const VideoDriver vid_web;
extern const VideoDriver vid_null;

// Where the 4:3 picture goes in a window of the given size: as large as
// fits, centred, black bars on the other sides.
struct VidRect {
    int x, y, w, h;
};
VidRect vid_letterbox(int window_width, int window_height);

long vid_presents();      // pictures actually drawn in the window so far
