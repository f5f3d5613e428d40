// The page's canvas in the browser build (vid_web.cpp, the only file that
// sees emscripten), in the window's place.
#pragma once
#include "platform/vid.h"

extern const VideoDriver vid_web;
