// Seeking. The show is deterministic, so a seek is exact: the machine is
// powered on again and its virtual clock runs, showing nothing to anyone,
// from retrace 0 to the target while the show plays from its beginning;
// from the target on it goes on as a straight run does. The show is first
// measured the same way, once, for its entries and its length.
#pragma once
#include <string>
#include <vector>

// Thrown out of the machine's waits when a seek is due, the machine powered
// on again already: whoever plays the show catches it and plays the show
// again from its beginning.
struct SeekRestart {};

// Right, Left, PageDown and N, PageUp and P, Home.
enum class SeekKey { forward, back, next, previous, start };
constexpr double SEEK_STEP_SECONDS = 5;

// What the show is made of, as the measuring pass found it: each entry from
// the retrace its sequence begins at (the start-up's black before the first
// belongs to none, and is seen as the first's).
struct ShowEntry {
    long first;         // its first retrace
    std::string what;   // "opening", "title NAME", "scene NAME", "credits"
    std::string name;   // what the readout calls it: NAME, or "opening", "credits"
};

// Where a run starts, before anything plays (--start): an entry, or a time.
struct SeekStart {
    int entry = 0;        // 1 ..; 0: by seconds
    double seconds = 0;
};

// Whether this run can seek (or is started elsewhere, or listed): the show is
// then measured before it plays. endless: a loop, whose length is one pass.
// measured, if given, is told once the entries are known (--list prints them
// and ends; a start past the entries is refused there).
void seek_configure(bool seekable, const SeekStart &start, bool endless, void (*measured)());
bool seek_seekable();

void seek_key(SeekKey key);          // the window, the page and the script
void seek_to_retrace(long retrace);  // the page's seek bar

// The show tells where its entries begin: kind "opening", "title", "scene",
// "credits"; name the title or the scene's file, or null.
void seek_mark_entry(const char *kind, const char *name);
// A pass of the show is over: while measuring, the entries and the length
// are known now and the show is played from power-on to the start asked
// for (SeekRestart is thrown); otherwise nothing.
void seek_pass_over();
// A watched show's entries changed as saved: while the run can seek, it is
// measured again and played from its start (SeekRestart is thrown).
void seek_show_changed();

// Known once measured.
bool seek_measured();
const std::vector<ShowEntry> &seek_entries();
long seek_length();                   // the last retrace of the show (of one pass)
int seek_entry_at(long retrace);      // index into seek_entries(), -1 before measuring
long seek_position();                 // the retrace shown, or the one a seek asked for goes to

// Time of a retrace as M:SS.cc (hundredths cut, not rounded), and back:
// the first retrace at or after a time.
std::string seek_time_text(long retrace);
long seek_retrace_at(double seconds);
// "0:41.20 / 2:31.27  Solid Cubes": where the show is now; empty before measuring.
std::string seek_readout();
