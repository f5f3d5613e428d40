// Pictures of the screen on demand: the frame as recorded, and a sharp
// 4:3 enlargement of it.
#pragma once
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/types.h"

constexpr int SHOT_WIDTH = 1600, SHOT_HEIGHT = 1200;  // each pixel 5 x 6: exactly 4:3

// Saves pixels (320 x 200 indices) and dac (768 six-bit components) in dir
// as kalvora-YYYYMMDD-HHMMSS.png, exactly as a recorded frame, and
// kalvora-YYYYMMDD-HHMMSS-4x3.png, 1600 x 1200 RGB, named from the local
// time `when`; -2, -3, ... goes before ".png" of both while either name is
// taken, so nothing is overwritten. The files are written by the two
// writers given. true with the first file's path in *saved; false with a
// one-line reason in *error.
bool screenshot_save(const char *dir, const byte *pixels, const byte *dac, std::time_t when, FrameWriter indexed,
                     PictureWriter enlarged, std::string *saved, std::string *error);
