// The last seconds of the show, kept for a clip: the frames a GIF would
// show (outputs/gif.h), each coded against the one before in a ring of a
// few megabytes allocated once, so that one key saves them as an animated
// GIF while the show goes on.
#pragma once
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/types.h"

constexpr long CLIP_CENTISECONDS = 1000;  // 10 s

// Every retrace, on the show's thread: keeps the ones that start a frame.
// The ring is allocated at the first call; nothing is allocated after it.
void clip_keep(long retrace, const byte *pixels, const byte *dac, void *context);

// On the show's thread: the size of the clips taken from now on, whole
// multiples of 320 x 200 up to 1600 x 1200 (gif_size_allowed; others are
// ignored); 320 x 200 until told.
void clip_set_size(int width, int height);

// On the show's thread: the clip is the last 10 s kept (or all since the
// start, if less), held in the ring until it has been written. false
// with a reason when nothing was kept or a clip is still being written.
bool clip_take(std::string *error);

// On any thread, while clip_keep goes on: writes the clip taken as a GIF to
// out, which stays the caller's, up to `frames` more at a time (for a caller
// with no thread to spare); 1 when the clip is whole, 0 while frames are
// left, -1 when it failed (the reason in *error).
int clip_write_some(std::FILE *out, long frames, std::string *error);

// The same, whole, into the file path, which appears whole or not at all:
// a clip that fails is removed; false with a one-line reason in *error.
bool clip_save(const std::string &path, std::string *error);

// The bytes the frames of a clip taken now take in the ring (a bench's
// figure: the ring holds 10 s wherever these stay well under its size).
std::size_t clip_coded_bytes();

// On any thread: the clip being written stops at its next frame, and
// clip_save removes it (the program is ending and cannot wait for it).
void clip_stop();

// A free name in dir for a clip taken at the local time `when`:
// kalvora-YYYYMMDD-HHMMSS.gif, or -2, -3, ... before ".gif" while taken, as
// screenshots; the file is created empty, so that no other clip takes it.
// false with a one-line reason in *error.
bool clip_claim(const char *dir, std::time_t when, std::string *path, std::string *error);

// A name claimed, then the clip taken, for clip_save to write: a clip that
// cannot be taken gives its name back, and one with no name takes nothing.
// false with a one-line message in *error, whole as the user reads it.
bool clip_begin(const char *dir, std::time_t when, std::string *path, std::string *error);

// Frees the ring and forgets the size (the window's end; no clip may be
// being written).
void clip_release();
