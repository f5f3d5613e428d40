// The soundtrack: a tracker module played by libopenmpt (music.cpp, the only
// file that sees it), rendered at 48 kHz, stereo, 16 bits. Its position is
// always the show's: the samples of retrace n are those from
// round(n * 48000 / RETRACE_HZ) on, however the retraces before were heard.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr int MUSIC_RATE = 48000;
constexpr int MUSIC_CHANNELS = 2;
// The most frames one retrace spans (686 or 685 at 48 kHz).
constexpr int MUSIC_RETRACE_FRAMES = MUSIC_RATE / 70 + 1;

// The first sample frame of retrace n.
constexpr long long music_first_sample(long retrace) {
    const double at = static_cast<double>(retrace) * MUSIC_RATE / RETRACE_HZ;
    return static_cast<long long>(at + 0.5);
}
static_assert(music_first_sample(70086) == 48000 * 1000 && music_first_sample(1) == 685);

// Whether bytes are a module the player takes; false with why.
bool music_probe(const std::string &bytes, std::string *why);

// The module of these bytes becomes the soundtrack, playing once from the
// show's start; false with why, and the soundtrack as it was. Opened at a
// later retrace (a module saved while a watched show plays), it goes there
// by the player's own seek, at once rather than to the sample.
bool music_open(const std::string &bytes, std::string *why, long retrace = 0);
void music_close();                 // silence from now on
bool music_playing();               // whether a module is open
void music_set_volume(int percent); // 0 to 100 of the module's own loudness (100 unless told)

// The sample frames of one retrace, left and right interleaved: their
// count, and *frames pointing at them until the next call. Silence without
// a module or past its end. Asked again for the same retrace, the same
// frames; asked for another, the module is moved there first (forwards by
// rendering, backwards from its start), so the samples never depend on
// which retraces were asked before.
int music_retrace(long retrace, const std::int16_t **frames);
