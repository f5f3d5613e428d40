// The ways of showing frames behind one small interface: the machine drives
// a driver and never knows which. The window and the page's canvas are
// screen's drivers (screen/window.h, screen/web.h); vid_null.cpp draws nowhere.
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
    // Runs work as a child process would (see platform_apart_runner);
    // null: the program forks.
    ApartRunner apart = nullptr;
    // Told after each reading of a previewed scene whether it plays and
    // what its check reported; null: the reports go to standard error alone.
    void (*scene_read)(bool plays, const char *reports) = nullptr;
    // Joins the watchers while the driver is up, for what it keeps of the
    // show's last seconds; no function: none.
    Watcher keeper{};
    // A note for the viewer (the window's title) for so many milliseconds;
    // null: nowhere to say it.
    void (*note)(const char *text, int milliseconds) = nullptr;
};

extern const VideoDriver vid_null;   // draws nowhere: headless runs
