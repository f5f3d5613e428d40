// Tiny 4-channel ProTracker modules (M.K.) written by the tests, so that
// a test knows to the sample where each note of its soundtrack begins: at
// the default speed 6 and tempo 125, a row lasts 6 ticks of 960 samples at
// 48 kHz, 5760 samples.
#pragma once
#include <string>

constexpr int MOD_ROW_SAMPLES = 5760;

struct ModSong {
    int patterns = 1;        // 64 rows each, played in order once
    int click_row = -1;      // the row (counted over all patterns) of one short loud click; -1: none
    bool tone = false;       // a steady looped tone from the first row to the end
};

// The module's bytes.
std::string mod_bytes(const ModSong &song);
