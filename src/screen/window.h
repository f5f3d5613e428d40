// The window: an SDL2 window on the desktop (vid_sdl.cpp, the only file that
// sees SDL), and the geometry it draws the picture with.
#pragma once
#include "platform/vid.h"

extern const VideoDriver vid_window;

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

// A window asked for that is larger than the room (the usable desktop, the
// renderer's largest picture; 0: no bound) shrinks to the largest 4:3 size
// within it and the size asked; false when it fits as asked.
bool vid_fit_size(int room_width, int room_height, int *width, int *height);

long vid_presents();      // pictures actually drawn in the window so far
