// The ways of sounding the soundtrack, behind one small interface as the
// pictures' (vid.h): the window starts a driver and never knows which. A
// driver's card takes its samples from the feed (feed.h) on a thread of its
// own; snd_null.cpp hears nothing.
#pragma once
#include <string>

struct SoundDriver {
    bool (*start)(std::string *why);  // the card takes the feed from now on; false (why) when there is none
    void (*stop)();                   // no callback runs once it returns
};

extern const SoundDriver snd_null;   // no card: headless runs, muted ones, a window without a device
extern const SoundDriver snd_sdl;    // SDL2's audio (snd_sdl.cpp, the only file of the sound that sees SDL)
