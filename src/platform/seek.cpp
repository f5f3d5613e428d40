// Seeking: the measuring pass, the keys, and the runs of the virtual clock
// to a target (the machine's side of them is in platform.cpp).
#include "platform/seek.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/sysexit.h"

namespace {

struct Seeking {
    bool seekable = false;
    SeekStart start;
    bool endless = false;
    void (*measured)() = nullptr;
    bool configured = false;          // for the next power-on
    bool measuring = false;
    bool known = false;
    std::vector<ShowEntry> entries;
    long length = 0;
    long pending = -1;                // a seek asked for and not yet begun
    long target = -1;                 // the run of the clock under way; -1: none
    long resume_run = 0;              // the run's number of the target's retrace
    bool told = true;                 // the window hears of the arrival
};
Seeking seeking;

constexpr long rounded(double value) { return static_cast<long>(value + 0.5); }
constexpr long STEP_RETRACES = rounded(SEEK_STEP_SECONDS * RETRACE_HZ);
static_assert(STEP_RETRACES == 350);
// Within this of an entry's start, "previous" goes to the entry before.
constexpr long PREVIOUS_GRACE = rounded(RETRACE_HZ);

long clamped(long retrace) {
    retrace = std::max(0L, retrace);
    return seeking.endless ? retrace : std::min(retrace, seeking.length);
}

}  // namespace

long seek_position() {
    if (seeking.pending >= 0)
        return seeking.pending;
    if (seeking.target >= 0)
        return seeking.target;
    return static_cast<long>(machine_now() / UNITS_PER_RETRACE);
}

namespace {

long key_target(SeekKey key, long now) {
    const std::vector<ShowEntry> &entries = seeking.entries;
    switch (key) {
    case SeekKey::forward: return clamped(now + STEP_RETRACES);
    case SeekKey::back: return clamped(now - STEP_RETRACES);
    case SeekKey::start: return 0;
    case SeekKey::next:
        for (const ShowEntry &entry : entries)
            if (entry.first > now)
                return entry.first;
        return -1;   // the last entry has no next
    case SeekKey::previous:
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->first <= now - PREVIOUS_GRACE)
                return entry->first;
        return 0;
    }
    return -1;
}

// While measuring, a fatal end stops the pass where it is: the show is then
// as long as that, and the real run meets the same end in its time.
bool powered_on();
void scripted_key(int key);
bool due();
void begin_asked();
long target();
void arrive();

[[noreturn]] void measure_cut_short(const char *) {
    sys_set_fatal_hook(nullptr);
    seek_pass_over();
    throw SeekRestart{};   // not reached: the pass over powers on again
}

}  // namespace

void seek_configure(bool seekable, const SeekStart &start, bool endless, void (*measured)()) {
    seeking = Seeking{};
    seeking.seekable = seekable;
    seeking.start = start;
    seeking.endless = endless;
    seeking.measured = measured;
    seeking.configured = seekable || measured || start.entry > 0 || start.seconds > 0;
    machine_set_seek_hooks({.powered_on = powered_on,
                            .key = scripted_key,
                            .due = due,
                            .begin = begin_asked,
                            .target = target,
                            .arrive = arrive});
}

bool seek_seekable() { return seeking.seekable && seeking.known; }

namespace {

bool powered_on() {
    if (!std::exchange(seeking.configured, false))
        return false;
    seeking.measuring = true;
    seeking.target = -1;
    seeking.resume_run = 0;
    machine_fast(true);
    sys_set_fatal_hook(measure_cut_short);
    return true;
}

void scripted_key(int key) { seek_key(static_cast<SeekKey>(key)); }

bool due() { return seeking.pending >= 0 && seeking.target < 0 && sys_exit_status() < 0; }

// The machine powered on again, its clock run unseen, and the show played
// from its beginning by whoever catches this.
[[noreturn]] void play_again() {
    machine_power_on_again();
    machine_fast(true);
    throw SeekRestart{};
}

// from_start: after measuring, whose frames nobody saw.
[[noreturn]] void begin(bool from_start) {
    // What the watchers of the run's own frames see next is the target's.
    if (!from_start)
        seeking.resume_run = machine_next_run();
    seeking.target = std::exchange(seeking.pending, -1);
    play_again();
}

void begin_asked() { begin(false); }

long target() { return seeking.measuring ? -1 : seeking.target; }

void arrive() {
    const long target = seeking.target;
    seeking.target = -1;
    // A show started at its beginning has not been sought in.
    machine_arrive(target, seeking.resume_run - target, std::exchange(seeking.told, true));
}

}  // namespace

void seek_key(SeekKey key) {
    if (!seeking.known || !seeking.seekable || seeking.measuring)
        return;
    const long target = key_target(key, seek_position());
    if (target >= 0)
        seeking.pending = target;
}

void seek_to_retrace(long retrace) {
    if (seeking.known && seeking.seekable && !seeking.measuring)
        seeking.pending = clamped(retrace);
}

void seek_show_changed() {
    if (!seeking.known && !seeking.measuring)
        return;
    // Measured again from power-on, and played from the start of the show as saved.
    seeking.resume_run = seeking.measuring ? 0 : machine_next_run();
    seeking.entries.clear();
    seeking.known = false;
    seeking.measuring = true;
    seeking.start = SeekStart{};
    seeking.pending = seeking.target = -1;
    sys_set_fatal_hook(measure_cut_short);
    play_again();
}

void seek_mark_entry(const char *kind, const char *name) {
    if (!seeking.measuring)
        return;
    ShowEntry entry;
    entry.first = static_cast<long>(machine_now() / UNITS_PER_RETRACE);
    entry.name = name && *name ? name : kind;
    entry.what = name && *name ? std::string(kind) + " " + name : kind;
    seeking.entries.push_back(entry);
}

void seek_pass_over() {
    if (seeking.target >= 0 && !seeking.endless)
        arrive();   // a target at the very end: the pass ended on it
    if (!seeking.measuring)
        return;
    sys_set_fatal_hook(nullptr);
    seeking.measuring = false;
    seeking.known = true;
    seeking.length = static_cast<long>(machine_now() / UNITS_PER_RETRACE);
    if (seeking.entries.empty())
        seeking.entries.push_back({0, "show", "show"});
    if (seeking.measured)
        seeking.measured();
    const SeekStart &start = seeking.start;
    long target = 0;
    if (start.entry > 0)
        target = seeking.entries[static_cast<size_t>(std::min<int>(start.entry, static_cast<int>(seeking.entries.size())) - 1)].first;
    else
        target = clamped(seek_retrace_at(start.seconds));
    seeking.pending = target;
    seeking.told = start.entry > 0 || start.seconds > 0;
    begin(true);
}

bool seek_measured() { return seeking.known; }
const std::vector<ShowEntry> &seek_entries() { return seeking.entries; }
long seek_length() { return seeking.length; }

int seek_entry_at(long retrace) {
    if (!seeking.known)
        return -1;
    int found = 0;
    for (size_t i = 0; i < seeking.entries.size(); ++i)
        if (seeking.entries[i].first <= retrace)
            found = static_cast<int>(i);
    return found;
}

std::string seek_time_text(long retrace) {
    const long hundredths = static_cast<long>(std::floor(static_cast<double>(retrace) * 100.0 / RETRACE_HZ + 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

long seek_retrace_at(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<long>(std::ceil(std::min(seconds, 1e9) * RETRACE_HZ - 1e-6));
}

std::string seek_readout() {
    if (!seeking.known)
        return "";
    const long now = seek_position();
    const ShowEntry &entry = seeking.entries[static_cast<size_t>(seek_entry_at(now))];
    return seek_time_text(now) + " / " + seek_time_text(seeking.length) + "  " + entry.name;
}
