// Power, the show clock and the retraces: everything that happens "at a
// retrace" is done here, lazily, whenever the clock is found to have passed one.
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/busy.h"
#include "platform/host.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/sysexit.h"
#include "platform/vid.h"

Machine machine;

namespace {

constexpr int PAUSED_WAIT_MS = 100;  // the cursor's and the title's timers need no finer
// A step looks this far for a changed picture: a show that holds one still
// (a scene of no motion, the end of the credits) would have it search for ever.
constexpr Units STEP_SEARCH = 10 * UNITS_PER_SECOND;
constexpr int NOTE_MS = 3000;

const VideoDriver *video = &vid_null;
const VideoDriver *window = nullptr;   // the last one started, for its count of pictures
FrameWriter write_frame = nullptr;
std::array<byte, SCREEN_PIXELS> frame;

SteadyClock steady_clock_source = nullptr;
SeekHooks seek_hooks;

// The window's services beside its pictures; none for a driver that has none.
const HostServices &host() {
    static const HostServices none;
    return video->host ? *video->host : none;
}

long long steady_ns() {
    if (steady_clock_source)
        return steady_clock_source();
    // The clock std::chrono's steady_clock reads, read directly: the page's
    // C++ library reaches it through an exception wrapper and two crossings
    // into JavaScript, and the headless show reads it at every wait.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The window's clock: real time since the anchor, added to what had passed
// when it was last held. A paused clock is held; stepping moves it by jumps.
struct RealClock {
    long long anchor = steady_ns();
    Units held = 0;
    bool paused = false;
    bool stepping = false;
    Units step_until = 0;            // where a step gives up
};
RealClock real_clock;

// The newest picture of the machine, to tell a change from a repeat; the
// driver is given this copy, which holds until the next change.
MachinePicture newest;
bool newest_known = false;

Units real_now() {
    if (real_clock.paused)
        return real_clock.held;
    const auto ns = static_cast<double>(steady_ns() - real_clock.anchor);
    return real_clock.held + static_cast<Units>(ns * (static_cast<double>(UNITS_PER_SECOND) / 1e9));
}

bool newest_changed(const byte *pixels, const byte *dac, bool graphics) {
    bool same = newest_known && graphics == newest.graphics &&
                (!graphics || (std::memcmp(pixels, newest.pixels.data(), SCREEN_PIXELS) == 0 &&
                               std::memcmp(dac, newest.dac.data(), 768) == 0));
    if (same)
        return false;
    std::memcpy(newest.pixels.data(), pixels, SCREEN_PIXELS);
    std::memcpy(newest.dac.data(), dac, 768);
    newest.graphics = graphics;
    newest_known = true;
    return true;
}

void sleep_units(Units units) {
    if (units <= 0)
        return;
    units = std::min(units, UNITS_PER_SECOND);  // wake at least once a second
    long long ns = (units * 1'000'000 + 70'085) / 70'086;  // 70,086 units a millisecond; rounded up
    if (video->sleep) {
        video->sleep(ns);
        return;
    }
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    nanosleep(&ts, nullptr);
}

std::atomic<bool> muted{false};

void admit_scripted_keys(Units now) {
    while (machine.script_next < machine.script_count &&
           units_from_seconds(machine.script[machine.script_next].seconds) <= now) {
        const int code = machine.script[machine.script_next++].code;
        if (code >= SEEK_KEY_CODE && seek_hooks.key)
            seek_hooks.key(code - SEEK_KEY_CODE);
        else if (is_mute_key(code))
            platform_toggle_mute();
        else if (code < SEEK_KEY_CODE)
            platform_push_key(code);
    }
}

// The handler's work and the adapter's latch: what changes at retrace start.
void retrace_work() {
    if (machine.start_latched) {
        machine.display_start = machine.latched_start;
        machine.start_latched = false;
        machine.shown_since_poll = true;
    }
    if (machine.handler && machine.interrupts && machine.flip_pending) {
        machine.display_start = machine.flip_offset;
        machine.flip_pending = false;
        machine.shown_since_poll = true;
    }
}

void record_frame(long k, const byte *pixels, const byte *dac, void *) {
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/%06ld.png", machine.record_dir, k);
    if (!write_frame(path, pixels, dac)) {
        std::fprintf(stderr, "kalvora: cannot write the frame %s: %s\n", path, std::strerror(errno));
        sys_exit(1);
    }
    ++machine.recorded;
}

bool watches_mode(const Watcher &w) { return machine.graphics || w.text_too; }
// The number a watcher knows a retrace by: the show's, or the run's own.
long number_for(const Watcher &w, long k) { return w.run_numbers ? k + machine.run_offset : k; }
bool wants(const Watcher &w, long k) {
    k = number_for(w, k);
    return watches_mode(w) && k >= w.first && (w.last < 0 || k <= w.last);
}

bool any_watcher(auto wanted) {
    const Watchers &w = machine.watchers;
    return std::any_of(w.list.begin(), w.list.begin() + w.count, wanted);
}

// The picture on screen for those who watch it: video memory itself where
// the picture does not wrap round its end, as the headless show's sums read
// every retrace's and a copy would cost as much again; else composed in
// the frame.
const byte *watched_pixels(bool *in_frame) {
    const long start = 4L * machine.display_start;
    *in_frame = !machine.graphics || start + SCREEN_PIXELS > VIDEO_MEMORY_SIZE;
    if (!*in_frame)
        return machine.vram.data() + start;
    machine_compose(frame.data());
    return frame.data();
}

// true when the frame was composed for those who watch it.
bool emit_frame(long k) {
    if (!any_watcher([k](const Watcher &w) { return wants(w, k); }))
        return false;
    bool in_frame;
    const byte *pixels = watched_pixels(&in_frame);
    // In text mode the screen is black: colour 0 everywhere, and a DAC of black.
    static constexpr std::array<byte, 768> TEXT_DAC{};
    const byte *dac = machine.graphics ? machine.dac.data() : TEXT_DAC.data();
    // By index: a watcher may leave the list as it is told.
    for (int i = 0; i < machine.watchers.count; ++i) {
        const Watcher w = machine.watchers.list[static_cast<size_t>(i)];
        if (wants(w, k))
            w.see(number_for(w, k), pixels, dac, w.context);
    }
    return in_frame;
}

enum class Passed { none, retraces, composed };  // composed: the frame holds the last one

Passed process_retraces(Units now) {
    long last = static_cast<long>(now / UNITS_PER_RETRACE);
    if (last < machine.next_retrace)
        return Passed::none;
    if (machine.fast || !any_watcher(watches_mode)) {
        // Nobody watches the frames between: the work of one retrace stands for all.
        retrace_work();
        machine.next_retrace = last + 1;
        return Passed::retraces;
    }
    bool composed = false;
    while (machine.next_retrace <= last) {
        long k = machine.next_retrace++;
        retrace_work();
        composed = emit_frame(k);
    }
    return composed ? Passed::composed : Passed::retraces;
}

// The newest picture to the window or the page, if it changed; the frame
// already composed or not.
bool show_newest(bool composed) {
    if (!composed)
        machine_compose(frame.data());
    if (!newest_changed(frame.data(), machine.dac.data(), machine.graphics))
        return false;
    video->present(newest.pixels.data(), newest.dac.data(), newest.graphics);
    return true;
}

// The longest frame's name: a retrace number of up to 19 digits.
constexpr size_t FRAME_NAME = std::char_traits<char>::length("/0000000000000000000.png");

void check_record_dir(const char *dir) {
    if (std::strlen(dir) + FRAME_NAME >= PATH_MAX) {
        std::fprintf(stderr, "kalvora: cannot record into %s: %s\n", dir, std::strerror(ENAMETOOLONG));
        sys_exit(1);
    }
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kalvora: cannot record into %s: %s\n", dir, std::strerror(errno));
        sys_exit(1);
    }
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "kalvora: cannot record into %s: not a directory\n", dir);
        sys_exit(1);
    }
    if (access(dir, W_OK | X_OK) != 0) {
        std::fprintf(stderr, "kalvora: cannot record into %s: %s\n", dir, std::strerror(errno));
        sys_exit(1);
    }
}

}  // namespace

Units units_from_seconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    constexpr double LIMIT = 1e11;  // about three thousand years: never
    return static_cast<Units>(std::llround(std::min(seconds, LIMIT) * static_cast<double>(UNITS_PER_SECOND)));
}

Units machine_now() { return machine.headless || machine.fast ? machine.virtual_now : real_now(); }

void machine_sync() {
    sys_check_signals();
    const bool shown = !machine.headless && !machine.fast;
    if (shown)
        video->pump();
    Units now = machine_now();
    if (!machine.fast)
        admit_scripted_keys(now);
    const Passed passed = process_retraces(now);
    if (passed != Passed::none && shown && show_newest(passed == Passed::composed))
        real_clock.stepping = false;  // the step has shown its picture
}

void sys_busy() {
    sys_check_signals();
    static long long last_pump = 0;
    // A seek's run of the clock takes a tenth of a second or so: the keys
    // pressed meanwhile wait for the show it comes to.
    if (machine.headless || machine.fast)
        return;
    const long long now = steady_ns();
    if (now - last_pump < 10'000'000)
        return;
    last_pump = now;
    video->pump();
}

namespace {

// Without a turn the page stops answering, and a run without an end would
// hang its tab: 20 turns a second cost the run little.
void give_the_page_its_turn() {
    static long long last = 0;
    const long long now = steady_ns();
    if (now - last < 50'000'000)
        return;
    last = now;
    machine.headless_yield(0);
}

}  // namespace

namespace {

PausedWork paused_work = nullptr;
void *paused_context = nullptr;
int preview_waiting();

// The picture redrawn while the clock stands is shown now: no retrace will
// come to show it.
void do_paused_work() {
    video->pump();
    if (!paused_work || preview_waiting() == 0)
        return;
    paused_work(paused_context);
    show_newest(false);
}

}  // namespace

void platform_set_paused_work(PausedWork work, void *context) {
    paused_work = work;
    paused_context = context;
}

namespace {

// A wait in a seek's run of the clock: false while short of the target; at
// it, the retraces before it have passed unseen and the rest of the wait is
// the run's own.
bool fast_wait(Units when) {
    const long target = seek_hooks.target ? seek_hooks.target() : -1;
    const Units at = static_cast<Units>(target) * UNITS_PER_RETRACE;
    if (target < 0 || when < at) {
        machine.virtual_now = std::max(machine.virtual_now, when);
        machine_sync();
        return false;
    }
    machine.virtual_now = std::max(machine.virtual_now, at - 1);
    machine_sync();
    seek_hooks.arrive();
    return true;
}

// A seek asked for begins at the machine's next wait: the show is played
// again from power-on (the hook throws).
void begin_seek_if_due() {
    if (seek_hooks.due && seek_hooks.due())
        seek_hooks.begin();
}

}  // namespace

void machine_wait_until(Units when) {
    if (machine.fast && !fast_wait(when))
        return;
    begin_seek_if_due();
    if (machine.headless) {
        machine.virtual_now = std::max(machine.virtual_now, when);
        machine_sync();
        if (machine.headless_yield)
            give_the_page_its_turn();
        return;
    }
    for (;;) {
        machine_sync();
        begin_seek_if_due();
        Units now = machine_now();
        if (now >= when)
            return;
        Units next_retrace = static_cast<Units>(machine.next_retrace) * UNITS_PER_RETRACE;
        if (real_clock.stepping) {
            if (now >= real_clock.step_until) {
                real_clock.stepping = false;
                if (host().note)
                    host().note("no change within 10 s of the show", NOTE_MS);
                continue;
            }
            real_clock.held = std::min({when, next_retrace, real_clock.step_until});
            continue;
        }
        if (real_clock.paused) {
            // Only the window's keys can change anything now; the wait is
            // long so that a pause costs next to nothing, and ends at a key.
            if (video->wait_event)
                video->wait_event(PAUSED_WAIT_MS);
            else
                sleep_units(UNITS_PER_RETRACE);
            do_paused_work();
            continue;
        }
        Units until = std::min(when, next_retrace) - now;
        if (video->wake_ms)
            if (int ms = video->wake_ms(); ms >= 0)
                until = std::min(until, static_cast<Units>(ms) * UNITS_PER_MS);
        sleep_units(until);
    }
}

void machine_catch_up() {
    if (!machine.headless && !machine.fast && machine_now() >= static_cast<Units>(machine.next_retrace) * UNITS_PER_RETRACE)
        machine_sync();
}

void machine_wait_next_retrace() {
    machine_sync();
    machine_wait_until((machine_now() / UNITS_PER_RETRACE + 1) * UNITS_PER_RETRACE);
}

void machine_set_paused(bool paused) {
    if (paused == real_clock.paused || machine.headless)
        return;
    if (paused)
        real_clock.held = real_now();
    else
        real_clock.anchor = steady_ns();
    real_clock.paused = paused;
    real_clock.stepping = false;
}

bool machine_paused() { return real_clock.paused; }

void machine_step() {
    if (real_clock.paused && !real_clock.stepping) {
        real_clock.stepping = true;
        real_clock.step_until = real_clock.held + STEP_SEARCH;
    }
}

void machine_compose(byte *pixels) {
    if (!machine.graphics) {
        std::memset(pixels, 0, SCREEN_PIXELS);
        return;
    }
    long start = 4L * machine.display_start;
    long first = std::min<long>(SCREEN_PIXELS, VIDEO_MEMORY_SIZE - start);
    std::memcpy(pixels, machine.vram.data() + start, first);
    std::memcpy(pixels + first, machine.vram.data(), SCREEN_PIXELS - first);
}

void machine_reset_adapter() {
    machine.vram.fill(0);
    machine.dac = DEFAULT_DAC;
    machine.dac_read_index = machine.dac_read_step = 0;
    machine.dac_write_index = machine.dac_write_step = 0;
    machine.display_start = 0;
    machine.start_latched = false;
    machine.flip_pending = false;
}

namespace {

const Machine &power_on() {
    static const Machine machine_as_made;
    return machine_as_made;
}

}  // namespace

void machine_fast(bool fast) { machine.fast = fast; }

void machine_set_seek_hooks(const SeekHooks &hooks) { seek_hooks = hooks; }

void machine_power_on_again() {
    Machine kept = std::move(machine);
    machine = power_on();
    machine.headless = kept.headless;
    machine.card_ok = kept.card_ok;
    machine.polls_per_retrace = kept.polls_per_retrace;
    machine.headless_yield = kept.headless_yield;
    machine.run_offset = kept.run_offset;
    machine.script = std::move(kept.script);
    machine.script_count = kept.script_count;
    machine.script_next = kept.script_next;
    machine.watchers = kept.watchers;
    machine.record_dir = kept.record_dir;
    machine.recorded = kept.recorded;
    newest_known = false;
}

long machine_next_run() { return machine.next_retrace + machine.run_offset; }

void machine_arrive(long target, long offset, bool told) {
    machine.fast = false;
    machine.run_offset = offset;
    const Units at = static_cast<Units>(target) * UNITS_PER_RETRACE;
    if (machine.headless) {
        machine.virtual_now = std::max(machine.virtual_now, at);
    } else {
        real_clock.held = at;
        real_clock.anchor = steady_ns();
        real_clock.stepping = false;
    }
    newest_known = false;
    if (target == 0) {
        // As at power-on; no retrace is to pass for it, so the window is given it now.
        emit_frame(0);
        if (!machine.headless)
            show_newest(false);
    }
    if (told && host().seeked)
        host().seeked();
}

bool platform_start(const PlatformConfig &config) {
    platform_stop();
    // Power on: the machine as it starts, then what the configuration says.
    machine = power_on();
    // Keys may be listed in any order; each becomes waiting at its own time,
    // and keys of the same time in the order given.
    machine.script.assign(config.keys, config.keys ? config.keys + std::max(config.num_keys, 0) : config.keys);
    std::stable_sort(machine.script.begin(), machine.script.end(),
                     [](const ScriptedKey &a, const ScriptedKey &b) { return a.seconds < b.seconds; });
    machine.script_count = static_cast<int>(machine.script.size());
    machine.record_dir = config.record_dir;
    write_frame = config.write_frame;
    if (machine.record_dir && !write_frame) {
        std::fprintf(stderr, "kalvora: cannot record into %s: this build writes no frames\n", machine.record_dir);
        sys_exit(1);
    }
    if (machine.record_dir) {
        check_record_dir(machine.record_dir);
        watchers_join(&machine.watchers,
                      {.see = record_frame, .first = config.record_first, .last = config.record_last});
    }
    for (int i = 0; i < config.watchers.count; ++i)
        watchers_join(&machine.watchers, config.watchers.list[static_cast<size_t>(i)]);
    // Retrace 0 passes at power-on, in text mode; a show measured first
    // shows it when it comes to it.
    if (!seek_hooks.powered_on || !seek_hooks.powered_on())
        emit_frame(0);

    video = &vid_null;
    real_clock = RealClock{};
    newest_known = false;
    machine.headless_yield = config.headless && config.window ? config.window->sleep : nullptr;
    if (!config.headless) {
        if (!config.window || !config.window->start(config)) {
            // No display: the adapter reports no VGA and the show refuses;
            // until then the machine runs on the virtual clock.
            machine.card_ok = false;
            return false;
        }
        video = window = config.window;
        if (host().keeper.see)
            watchers_join(&machine.watchers, host().keeper);
        machine.headless = false;
        real_clock = RealClock{};
        machine.polls_per_retrace = video->wake_ms != nullptr;
    }
    return true;
}

namespace {

// The window's own watcher goes with it.
void leave_window() {
    if (host().keeper.see)
        platform_unwatch(host().keeper.see);
    video = &vid_null;
}

}  // namespace

void platform_stop() {
    video->stop();
    leave_window();
    machine.headless = true;
    std::fflush(stdout);
}

double platform_clock() {
    machine_sync();
    return static_cast<double>(machine_now()) / static_cast<double>(UNITS_PER_SECOND);
}

long platform_retrace() {
    machine_sync();
    return static_cast<long>(machine_now() / UNITS_PER_RETRACE);
}

bool platform_graphics_mode() { return machine.graphics; }
word platform_display_start() { return machine.display_start; }
const byte *platform_video_memory() { return machine.vram.data(); }
void platform_read_dac(byte rgb[768]) { std::memcpy(rgb, machine.dac.data(), 768); }

void platform_push_key(int code) {
    if (machine.key_count == MAX_KEYS)
        return;  // a full keyboard buffer drops keys, as the BIOS one beeps
    machine.keys[(machine.key_head + machine.key_count) % MAX_KEYS] = code;
    ++machine.key_count;
}

void platform_set_steady_clock(SteadyClock clock) { steady_clock_source = clock; }

void watchers_join(Watchers *watchers, const Watcher &watcher) {
    auto end = watchers->list.begin() + watchers->count;
    auto found = std::find_if(watchers->list.begin(), end, [&](const Watcher &w) { return w.see == watcher.see; });
    if (found == end) {
        if (watchers->count == MAX_WATCHERS) {
            std::fputs("kalvora: too many watchers of the retraces\n", stderr);
            sys_exit(1);
        }
        ++watchers->count;
    }
    *found = watcher;
}

void platform_watch(const Watcher &watcher) { watchers_join(&machine.watchers, watcher); }

long platform_show_number(long run_number) { return run_number - machine.run_offset; }

void platform_unwatch(RetraceWatch see) {
    Watchers &w = machine.watchers;
    auto end =
        std::remove_if(w.list.begin(), w.list.begin() + w.count, [see](const Watcher &x) { return x.see == see; });
    w.count = static_cast<int>(end - w.list.begin());
}

long platform_presented_frames() { return window ? window->presents() : 0; }
long platform_recorded_frames() { return machine.recorded; }

namespace {

constexpr int MAX_PREVIEW_KEYS = 16;
std::array<PreviewPress, MAX_PREVIEW_KEYS> preview_keys;
int preview_head = 0, preview_count = 0;
bool preview_on = false;
std::string title_detail;

int preview_waiting() { return preview_count; }

}  // namespace

void platform_take_preview_keys(bool on) {
    preview_on = on;
    preview_head = preview_count = 0;
}

bool platform_taking_preview_keys() { return preview_on; }

void platform_push_preview_key(PreviewKey key, bool shift) {
    if (!preview_on || preview_count == MAX_PREVIEW_KEYS)
        return;
    preview_keys[(preview_head + preview_count) % MAX_PREVIEW_KEYS] = PreviewPress{key, shift};
    ++preview_count;
}

bool platform_next_preview_key(PreviewPress *press) {
    if (preview_count == 0)
        return false;
    *press = preview_keys[preview_head];
    preview_head = (preview_head + 1) % MAX_PREVIEW_KEYS;
    --preview_count;
    return true;
}

void platform_set_title_detail(const char *detail) {
    title_detail = detail ? detail : "";
    video->set_title(title_detail.empty() ? "KALVORA" : ("KALVORA - " + title_detail).c_str());
}

const char *platform_title_detail() { return title_detail.c_str(); }

void platform_detach_window() {
    leave_window();
    machine.headless = true;
}

ApartRunner platform_apart_runner() { return host().apart; }

void platform_scene_read(bool plays, const std::string &reports) {
    if (host().scene_read)
        host().scene_read(plays, reports.c_str());
}

void platform_music(const std::string &path) {
    if (host().music)
        host().music(path.c_str());
}

void platform_set_muted(bool on) { muted = on; }
void platform_toggle_mute() { muted = !muted; }
bool platform_muted() { return muted; }

namespace {
bool told_of_save = false;
}  // namespace

void platform_tell_of_save() { told_of_save = true; }

bool platform_told_of_save() { return std::exchange(told_of_save, false); }
