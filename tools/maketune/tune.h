// The soundtrack's generator: a song written as text (kalvora.tune) is laid
// out row by row over the show's entries, its instruments synthesised, and
// the whole written as one FastTracker 2 module (.xm).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tune {

constexpr double RETRACE_HZ = 70.086;   // the show's clock, as the program has it
constexpr int SPEED = 6;                // ticks a row; a row is a sixteenth note
constexpr int CHANNELS = 14;
constexpr int PATTERN_ROWS = 64;        // at most, a pattern

// The seconds a row lasts at a tempo. A tick is 2.5 / bpm s, but a player
// renders whole samples a tick: libopenmpt drops the fraction, so at the
// program's 48 kHz a tick is 120000 / bpm samples, rounded down.
constexpr long MIX_RATE = 48000;
constexpr double RowSeconds(int bpm) { return SPEED * static_cast<double>(MIX_RATE * 5 / 2 / bpm) / MIX_RATE; }

struct Cell {
    std::uint8_t note = 0;         // 1 = C-0 .. 96, KEY_OFF; 0: none
    std::uint8_t instrument = 0;   // 1-based; 0: none
    std::uint8_t volume = 0;       // volume column: 0x10 + 0..64; 0: none
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const Cell &) const = default;
};
constexpr std::uint8_t KEY_OFF = 97;
using Row = std::array<Cell, CHANNELS>;

// A stretch of the song that begins with one of the show's entries.
struct Section {
    std::string name;
    long retrace = 0;       // the entry's first retrace
    int bpm = 0;            // the tempo the layout chose
    int first_row = 0;      // of the song
    int rows = 0;
    int first_order = 0;    // where it begins in the module's order list
    double seconds = 0;     // when its first row begins
};

struct Envelope {
    std::vector<std::array<int, 2>> points;   // tick, level 0..64
    int sustain = -1;                         // point held until key-off; -1: none
};

struct Instrument {
    std::string name;
    std::vector<std::int16_t> data;
    int loop_start = 0, loop_length = 0;      // samples; length 0: plays once
    int volume = 64;
    int relative_note = 0, finetune = 0;      // C-4 plays data at its own rate
    int panning = 128;
    Envelope envelope;
    int fadeout = 0;                          // after key-off, per tick of 65536
    int vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct Song {
    std::string title;
    std::vector<Section> sections;
    long end_retrace = 0;       // the first retrace after the show
    std::vector<Row> rows;
    std::vector<Instrument> instruments;
};

// Reads the song's text; false with a "line N: ..." message on a fault
// (an unknown word, a bar of the wrong length, entries that no tempo fits).
bool ReadSong(const std::string &text, Song *song, std::string *error);

// The instruments, in the order the song's tracks number them.
std::vector<Instrument> MakeInstruments();

// The module file's bytes.
std::vector<std::uint8_t> WriteXm(Song *song);

}  // namespace tune
