// The emulated adapter and its clock, shared by the kit, the ports, the DOS
// services and the two backends. Not for the show: it talks to the kit.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/default_palette.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/types.h"

// Show time in integer units, so that retraces and milliseconds both fall
// on whole numbers and headless runs repeat exactly: 1 s = 70,086,000 units.
using Units = std::int64_t;
constexpr Units UNITS_PER_SECOND = 70'086'000;
constexpr Units UNITS_PER_MS = UNITS_PER_SECOND / 1000;
constexpr Units UNITS_PER_RETRACE = 1'000'000;
// The retrace bit stays set for the blanking of 49 of the 449 lines.
constexpr Units RETRACE_ACTIVE_UNITS = UNITS_PER_RETRACE * 49 / 449;

// A DAC component of six bits as eight, for the pictures shown and recorded.
constexpr byte widen_dac(byte v) { return static_cast<byte>(((v & 63) << 2) | ((v & 63) >> 4)); }

constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// A picture of the machine as the display shows it: text mode is black.
struct MachinePicture {
    std::array<byte, SCREEN_PIXELS> pixels{};
    std::array<byte, 768> dac{};
    bool graphics = false;
};
constexpr int LOGICAL_HEIGHT = VIDEO_MEMORY_SIZE / SCREEN_WIDTH;  // 819 whole rows
constexpr int MAX_KEYS = 64;

struct Machine {
    // The adapter.
    std::array<byte, VIDEO_MEMORY_SIZE> vram{};
    std::array<byte, 768> dac = DEFAULT_DAC;
    int dac_read_index = 0, dac_read_step = 0;
    int dac_write_index = 0, dac_write_step = 0;
    word display_start = 0;
    bool graphics = false;
    bool start_latched = false;      // a display start waiting for the next retrace
    word latched_start = 0;
    long last_status_phase = -1;     // phase of the previous 0x3DA read, -1: none
    int status_repeats = 0;          // reads since then that found the same phase

    // The kit's retrace handler.
    bool handler = false;
    bool interrupts = true;
    bool flip_pending = false;
    word flip_offset = 0;
    int num_pages = 1;               // 3 in triple buffering
    int page_height = LOGICAL_HEIGHT;

    // The clock: virtual in headless runs, real time in the window.
    bool headless = true;
    bool fast = false;               // a seek's run of the virtual clock: nothing shown, no keys
    long run_offset = 0;             // the run's own number of a retrace, less the show's (seek.h)
    bool card_ok = true;
    Units virtual_now = 0;
    bool polls_per_retrace = false;  // a poll in a loop that shows nothing sleeps until the next retrace
    bool shown_since_poll = false;   // a page queued or put on screen since the last time or key poll
    // A headless run in the browser still gives the page its turn through
    // this, now and then; null elsewhere, where a headless run never sleeps.
    void (*headless_yield)(long long nanoseconds) = nullptr;
    long next_retrace = 1;           // retrace 0 passes at power-on

    // Keys: the queue and the script still to come.
    std::array<int, MAX_KEYS> keys{};
    int key_head = 0, key_count = 0;
    std::vector<ScriptedKey> script;  // in the order of their times
    int script_count = 0, script_next = 0;

    // Where frames go.
    Watchers watchers;
    const char *record_dir = nullptr;
    long recorded = 0;
};

extern Machine machine;

Units units_from_seconds(double seconds);
Units machine_now();                 // current show time; takes in what has passed
void machine_sync();                 // window: events, retraces due, present
void machine_wait_until(Units when); // the only way time is made to pass
void machine_wait_next_retrace();    // until the start of the next retrace
// In the window: the retraces already passed take their pictures before
// the show changes what they would show (the DAC).
void machine_catch_up();

// The 320 x 200 picture shown now (display start wrapping at the end of
// video memory, as the adapter's address counter does).
void machine_compose(byte *pixels);
void machine_reset_adapter();        // cleared memory, default DAC, start 0

// The window's player controls. A paused clock stands still (no retraces,
// nothing moves) and resumes from the same moment, with no catch-up.
void machine_set_paused(bool paused);
bool machine_paused();
// While paused: run the clock, at no cost of real time, to the next retrace
// whose picture or palette differs from the newest one, and stay paused there;
// after 10 s of show with none, stop there and say so (the driver's note).
void machine_step();

// Seeking's part of the machine (seek.cpp, platform.cpp).
void machine_fast(bool fast);        // the virtual clock, nothing shown, no keys admitted
void machine_power_on_again();       // the machine as at power-on, with the run's outputs, keys and window
long machine_next_run();             // the run's number of the next retrace
// At a seek's target: the clock (virtual or real) stands at it, the run's
// numbers go on from offset, and its retrace is shown next; told: the
// window is told where the show went.
void machine_arrive(long target, long offset, bool told);
// What seeking does at the machine's start, keys and waits, handed down by
// seek.cpp when a run may seek; none before.
struct SeekHooks {
    bool (*powered_on)() = nullptr;   // platform_start: true when the show is measured first (fast)
    void (*key)(int key) = nullptr;   // a scripted seeking key, as a SeekKey
    bool (*due)() = nullptr;          // a seek was asked for and may begin now
    void (*begin)() = nullptr;        // powers on again and throws SeekRestart; never returns
    long (*target)() = nullptr;       // the fast run's target; -1: none, or measuring
    void (*arrive)() = nullptr;       // the fast run is at its target
};
void machine_set_seek_hooks(const SeekHooks &hooks);
