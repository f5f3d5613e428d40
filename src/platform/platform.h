// Bringing the substitute machine up and down, and looking inside it.
// Only main and the tests call these; the show talks to the kit.
#pragma once
#include <array>
#include <string>

#include "platform/types.h"

struct VideoDriver;

// Writes one frame of 320 x 200 palette indices with its DAC (768 six-bit
// components) as the file path; false when it cannot.
using FrameWriter = bool (*)(const char *path, const byte *pixels, const byte *dac);
// Writes a picture of width x height RGB pixels (three bytes each); false when it cannot.
using PictureWriter = bool (*)(const char *path, const byte *rgb, int width, int height);

constexpr int SEEK_KEY_CODE = 0x1000;   // beyond every character
struct ScriptedKey {
    int code;        // 27 Escape, 13 Enter, 32 Space, the character, or SEEK_KEY_CODE + a SeekKey
    double seconds;  // show time at which it becomes waiting
};

// The one way a retrace's picture leaves the machine: whoever wants it (the
// recorder, the sums, the video, the GIF, the window's last seconds, a test)
// joins the list of watchers, and sees the 320 x 200 picture shown with the
// DAC's 768 six-bit components. A retrace no watcher wants is not composed.
using RetraceWatch = void (*)(long retrace, const byte *pixels, const byte *dac, void *context);
struct Watcher {
    RetraceWatch see = nullptr;
    void *context = nullptr;
    // false: the frames of graphics mode only; true: every retrace, text
    // mode as the display shows it (colour 0 everywhere, a DAC of black).
    bool text_too = false;
    long first = 0, last = -1;        // the retraces watched, both included; -1: no limit
    // false: retraces by the show's numbers (a seek goes back or forward in
    // them); true: by the run's own, which go on by one across a seek.
    bool run_numbers = false;
};
constexpr int MAX_WATCHERS = 8;
// Fixed, so that joining allocates nothing; each retrace goes to the
// watchers in the order they joined.
struct Watchers {
    std::array<Watcher, MAX_WATCHERS> list{};
    int count = 0;
};
// Joins once: a watch already in the list takes the new context and range.
// A full list is a fault of the program, which ends with status 1.
void watchers_join(Watchers *watchers, const Watcher &watcher);

struct PlatformConfig {
    bool headless = false;            // virtual clock, no window
    // The recorder, which joins the watchers first: each shown frame as DIR/NNNNNN.png.
    const char *record_dir = nullptr;
    long record_first = 0;            // retraces to record, both included
    long record_last = -1;            // -1: no limit
    const ScriptedKey *keys = nullptr;
    int num_keys = 0;
    Watchers watchers{};              // from retrace 0 on, after the recorder
    const VideoDriver *window = nullptr;  // the window when not headless; none: no display
    FrameWriter write_frame = nullptr;    // how recorded frames are written; none: recording fails
    // The window, when there is one.
    bool fullscreen = false;          // start in desktop fullscreen
    int window_width = 0;             // 0: the largest multiple of 320 x 240 that fits the desktop
    int window_height = 0;
    bool square_pixels = false;       // 1:1 pixels (8:5) instead of the monitor's 4:3
    bool vsync = true;                // present at the display's rate where the renderer can
    const char *screenshot_dir = "."; // where F12 saves its pictures
    PictureWriter write_picture = nullptr;  // how screenshots' enlargements are written; none: no screenshots
    int clip_width = 320;             // the size F9 saves its clips at
    int clip_height = 200;
};

// Powers the machine on: text mode, default DAC, clock at 0, no handler,
// empty key queue, the configuration's watchers alone. In a window, false when no display could
// be opened (the adapter then reports no VGA). May be called again to start
// afresh. A recording directory that cannot be written, or recording with
// no frame writer, ends the program with status 1. The keys are copied, in
// any order.
bool platform_start(const PlatformConfig &config);
void platform_stop();                  // closes the window; flushes recording

// Inspection, for tests and tools.
double platform_clock();               // show time in seconds
long platform_retrace();               // number of the latest retrace (t = k * T)
bool platform_graphics_mode();
word platform_display_start();
const byte *platform_video_memory();   // 262,144 bytes: pixel (x, y) of page O is 4*O + 320*y + x
void platform_read_dac(byte rgb[768]); // 6-bit components, without touching the DAC's indices
void platform_push_key(int code);

// A watcher joins the running machine (tests, tools) from the next retrace
// on, and leaves it; the next platform_start leaves only its own.
void platform_watch(const Watcher &watcher);
// The show's number of the retrace a watcher of the run's own numbers is
// being told of (the music of a file's frames is the show's).
long platform_show_number(long run_number);
void platform_unwatch(RetraceWatch see);

// Where the window's real time is read: nanoseconds of a steady clock. A test
// that gives one moves time itself (with its driver's sleep); null: the
// system's clock. Takes effect at the next platform_start.
using SteadyClock = long long (*)();
void platform_set_steady_clock(SteadyClock clock);

long platform_presented_frames();      // pictures the window has drawn so far
long platform_recorded_frames();       // PNG files written since the start

// The scene preview's own keys: they never reach the show's key queue, and
// while no preview takes them the window drops them.
enum class PreviewKey { left, right, up, down, nearer, farther, home };
struct PreviewPress {
    PreviewKey key;
    bool shift;
};
void platform_take_preview_keys(bool on);
bool platform_taking_preview_keys();
void platform_push_preview_key(PreviewKey key, bool shift);   // the window, and tests
bool platform_next_preview_key(PreviewPress *press);          // false: none waiting

// While the window is paused, work that redraws the picture on screen (the
// preview's eye keys): called when preview keys are waiting, after which a
// changed picture is shown at once, with the clock still standing. Null: none.
using PausedWork = void (*)(void *context);
void platform_set_paused_work(PausedWork work, void *context);

// What the window's title tells after the program's name (empty: nothing).
void platform_set_title_detail(const char *detail);
const char *platform_title_detail();

// In a child process made by fork: the window is the parent's, so the child
// leaves it untouched and runs headless from here on.
void platform_detach_window();

// Work that a child process does: what it prints on the standard output and
// the notes it writes go back to the parent, and whatever else it changes
// stays in the child. Returns the child's exit status.
using ApartWork = int (*)(void *context, std::string *notes);
// Runs work apart, its standard output into *printed and its notes into
// *notes; its exit status, or -1 (and why in *printed) when it cannot.
using ApartRunner = int (*)(ApartWork work, void *context, std::string *printed, std::string *notes);
// The window's own way of running work apart where it cannot fork (the
// page); null: fork.
ApartRunner platform_apart_runner();
// The previewed scene (or watched show) has been read again: whether it
// plays now, and what its check reported; the window may show it beside the
// picture.
void platform_scene_read(bool plays, const std::string &reports);
// The show's soundtrack, for a window that plays it itself ("": none).
void platform_music(const std::string &path);

// The soundtrack's silence: the window's M and a scripted m turn it on and
// off (--mute starts it on). Read from the sound card's thread too.
void platform_set_muted(bool muted);
void platform_toggle_mute();
bool platform_muted();
constexpr int MUTE_KEY = 'm';   // either case; never reaches the show
constexpr bool is_mute_key(int code) { return code == MUTE_KEY || code == MUTE_KEY - 'a' + 'A'; }

constexpr double RETRACE_HZ = 70.086;
constexpr int VIDEO_MEMORY_SIZE = 262144;

// A save the program is told of (the page, as it writes a file it was
// given): the watch's next poll looks at once instead of at its next turn.
// platform_told_of_save() answers once for each telling.
void platform_tell_of_save();
bool platform_told_of_save();
