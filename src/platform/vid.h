// The ways of showing frames behind one small interface: the machine drives
// a driver and never knows which. The window and the page's canvas are the
// screen's drivers (screen/window.h, screen/web.h); vid_null.cpp draws nowhere.
#pragma once
#include "platform/platform.h"
#include "platform/types.h"

struct HostServices;

struct VideoDriver {
    bool (*start)(const PlatformConfig &config);  // false when no display could be opened
    void (*stop)();
    void (*pump)();                               // events: keys into the queue, closing ends the program
    // The newest picture, given only when it changed; its bytes hold until the next. Text mode: black.
    void (*present)(const byte *pixels, const byte *dac, bool graphics);
    long (*presents)();                           // pictures actually drawn so far
    void (*set_title)(const char *title);
    void (*sleep)(long long nanoseconds) = nullptr;  // nothing to do so long (the page's turn); null: process sleeps
    // Milliseconds until the driver wants pump() again, -1: nothing to do. A driver that has it makes
    // polling loops sleep to the next retrace; null: they poll each ms.
    int (*wake_ms)() = nullptr;
    // Waits up to so long for the driver's next event, left for pump(); null: the process sleeps a retrace.
    void (*wait_event)(int milliseconds) = nullptr;
    const HostServices *host = nullptr;           // what else it does for the program (host.h); null: nothing
};

extern const VideoDriver vid_null;   // draws nowhere: headless runs
