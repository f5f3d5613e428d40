// The song's text read, and laid out row by row over the show's entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tune.h"

namespace tune {
namespace {

// Instruments, 1-based, in the order MakeInstruments makes them.
enum : std::uint8_t { KICK = 1, SNARE, HAT, OPEN_HAT, BASS, PAD, LEAD, BELL, RISER, CRASH };

// The song's parts and the channels they play on.
struct Track {
    const char *name;
    int channel, voices;
    std::uint8_t melodic;     // the instrument of its notes; 0: hits only
    const char *hits;         // the letters it takes for hits ...
    std::uint8_t hit[2];      // ... and their instruments
    bool sustained;           // a rest after a note lets it go (key-off)
    bool round_robin;         // each note on the next voice, to ring over the last
};
const Track TRACKS[] = {
    {"kick", 0, 1, 0, "x", {KICK}, false, false},
    {"snare", 1, 1, 0, "x", {SNARE}, false, false},
    {"hat", 2, 1, 0, "xo", {HAT, OPEN_HAT}, false, false},
    {"bass", 3, 1, BASS, "", {}, true, false},
    {"pad", 4, 3, PAD, "", {}, true, false},
    {"lead", 7, 1, LEAD, "", {}, true, false},
    {"bell", 9, 2, BELL, "", {}, false, true},
    {"fx", 11, 1, 0, "rc", {RISER, CRASH}, true, false},
};
constexpr int LEAD_CHANNEL = 7, ECHO_CHANNEL = 8, TEMPO_CHANNEL = 12;
// The lead's echo: a dotted eighth behind, softer, on the other side.
constexpr int ECHO_ROWS = 3, ECHO_PERCENT = 35, ECHO_PAN = 0xb0;
constexpr std::uint8_t EFFECT_PORTA_UP = 0x1, EFFECT_PAN = 0x8, EFFECT_TEMPO = 0xf;
// An entry's first frame may follow its first retrace by this many
// (a title card's palette load): the row holds both.
constexpr long ENTRY_MARGIN = 5;
constexpr int BPM_REACH = 6;   // how far the layout may move a section's tempo
constexpr int ROWS_PER_BAR = 16;

struct Event {
    int row = 0, length = 1;
    std::vector<std::uint8_t> notes;   // XM notes; empty: a rest
    char hit = 0;
    int volume = 64;
};
struct Loop {
    std::vector<Event> events;
    int rows = 0;
};

struct Part {
    const Track *track = nullptr;
    int volume = 64;
    std::vector<std::string> loops, fill;
};
struct Planned {
    Section section;
    int target_bpm = 0, fit = ROWS_PER_BAR, line = 0;
    std::vector<Part> parts;
};

const Track *FindTrack(const std::string &name) {
    for (const Track &t : TRACKS)
        if (name == t.name)
            return &t;
    return nullptr;
}

// "C4", "F#3", "Bb2": an XM note, 0 when the word is none.
std::uint8_t NoteOf(const std::string &w) {
    static const int SEMITONE[] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (w.size() < 2 || w[0] < 'A' || w[0] > 'G')
        return 0;
    int s = SEMITONE[w[0] - 'A'];
    size_t i = 1;
    if (w[i] == '#' || w[i] == 'b')
        s += w[i++] == '#' ? 1 : -1;
    if (i + 1 != w.size() || w[i] < '0' || w[i] > '7')
        return 0;
    const int note = 12 * (w[i] - '0') + s + 1;
    return note >= 1 && note <= 96 ? static_cast<std::uint8_t>(note) : 0;
}

struct Reader {
    std::string *error;
    const std::map<std::string, Loop> *loops;
    int line = 0;
    bool Fail(const std::string &what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // NOTE[+NOTE...][:ROWS][@VOLUME], a hit letter, '.' a rest (all one row
    // unless :ROWS says more), '|' a bar line, or the name of a loop before.
    bool Token(const std::string &word, Loop *loop) {
        if (word == "|") {
            if (loop->rows % ROWS_PER_BAR)
                return Fail("a bar of " + std::to_string(loop->rows % ROWS_PER_BAR) + " rows before '|'");
            return true;
        }
        // A loop named inside another: its rows, in place.
        if (const auto it = loops->find(word); it != loops->end()) {
            if (&it->second == loop)
                return Fail("loop " + word + " inside itself");
            for (Event e : it->second.events) {
                e.row += loop->rows;
                loop->events.push_back(e);
            }
            loop->rows += it->second.rows;
            return true;
        }
        Event e;
        e.row = loop->rows;
        std::string body = word;
        if (size_t at = body.find('@'); at != std::string::npos) {
            e.volume = std::atoi(body.c_str() + at + 1);
            body.resize(at);
            if (e.volume < 0 || e.volume > 64)
                return Fail("volume " + word + " outside 0..64");
        }
        if (size_t colon = body.find(':'); colon != std::string::npos) {
            e.length = std::atoi(body.c_str() + colon + 1);
            body.resize(colon);
            if (e.length < 1)
                return Fail("length of " + word);
        }
        if (body.size() == 1 && body != ".") {
            e.hit = body[0];
        } else if (body != ".") {
            std::stringstream notes(body);
            for (std::string n; std::getline(notes, n, '+');) {
                const std::uint8_t note = NoteOf(n);
                if (!note)
                    return Fail("no note: " + n);
                e.notes.push_back(note);
            }
        }
        loop->events.push_back(e);
        loop->rows += e.length;
        return true;
    }
};

// A comment starts with a '#' that starts a word (C#4 is a note).
std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    size_t comment = 0;
    while ((comment = line.find('#', comment)) != std::string::npos && comment > 0 && line[comment - 1] != ' ' &&
           line[comment - 1] != '\t')
        ++comment;
    std::stringstream in(line.substr(0, comment));
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The rows and tempo that bring the next section's first row onto its
// entry: the tempo nearest the section's own, for a length of whole `fit`s.
bool Fit(Planned *p, double start, long next_retrace, bool last, Reader *reader) {
    const double max_row = RowSeconds(p->target_bpm + BPM_REACH);
    for (int reach = 0; reach <= BPM_REACH; ++reach) {
        for (int bpm : {p->target_bpm - reach, p->target_bpm + reach}) {
            const double row = RowSeconds(bpm);
            for (int rows = p->fit; rows < 4096; rows += p->fit) {
                const double end = start + rows * row;
                bool fits;
                if (last)   // the last row holds the show's last retrace
                    fits = end - row <= (next_retrace - 1) / RETRACE_HZ && (next_retrace - 1) / RETRACE_HZ < end;
                else
                    fits = end <= next_retrace / RETRACE_HZ &&
                           (next_retrace + ENTRY_MARGIN) / RETRACE_HZ < end + std::min(row, max_row);
                if (fits) {
                    p->section.bpm = bpm;
                    p->section.rows = rows;
                    return true;
                }
                if (end > next_retrace / RETRACE_HZ + 1)
                    break;
            }
        }
    }
    reader->line = p->line;
    return reader->Fail("no tempo within " + std::to_string(BPM_REACH) + " of " + std::to_string(p->target_bpm) +
                        " puts a length of whole " + std::to_string(p->fit) + " rows onto retrace " +
                        std::to_string(next_retrace));
}

// A sounding note on a channel, for the key-off a rest or a silent part gives.
struct Voices {
    std::array<bool, CHANNELS> sounding{};
};

void Place(const Part &part, const Loop &loop, int from, int until, int start_row, Song *song, Voices *voices,
           int *next_voice) {
    const Track &t = *part.track;
    for (const Event &e : loop.events) {
        const int row = start_row + e.row;
        if (row < from || row >= until)
            continue;
        Row &cells = song->rows[row];
        // A note's volume column sets its volume outright, in place of its
        // instrument's: the instrument's level is taken into it here.
        // A rest of a part of hits has none.
        const int instrument = e.hit ? t.hit[std::strchr(t.hits, e.hit) - t.hits] : t.melodic;
        const int level = instrument ? song->instruments[instrument - 1].volume : 64;
        const std::uint8_t volume = static_cast<std::uint8_t>(0x10 + part.volume * e.volume * level / (64 * 64));
        if (e.hit) {
            const char *letter = std::strchr(t.hits, e.hit);
            const int ch = t.channel;
            cells[ch] = Cell{49, t.hit[letter - t.hits], volume, 0, 0};   // C-4: the sample at its own rate
            voices->sounding[ch] = true;
            if (t.hit[letter - t.hits] == RISER)
                for (int r = row + 1; r < std::min(row + e.length, until); ++r)
                    song->rows[r][ch] = Cell{0, 0, 0, EFFECT_PORTA_UP, 1};
        } else if (e.notes.empty()) {
            if (t.sustained)
                for (int v = 0; v < t.voices; ++v)
                    if (voices->sounding[t.channel + v]) {
                        cells[t.channel + v] = Cell{KEY_OFF, 0, 0, 0, 0};
                        voices->sounding[t.channel + v] = false;
                    }
        } else {
            for (int v = 0; v < t.voices; ++v) {
                int ch = t.channel + v;
                if (t.round_robin) {
                    if (v >= static_cast<int>(e.notes.size()))
                        break;
                    ch = t.channel + (*next_voice)++ % t.voices;
                }
                if (v < static_cast<int>(e.notes.size())) {
                    cells[ch] = Cell{e.notes[v], t.melodic, volume, 0, 0};
                    voices->sounding[ch] = true;
                } else if (voices->sounding[ch]) {
                    cells[ch] = Cell{KEY_OFF, 0, 0, 0, 0};
                    voices->sounding[ch] = false;
                }
            }
        }
    }
}

}  // namespace

bool ReadSong(const std::string &text, Song *song, std::string *error) {
    std::map<std::string, Loop> loops;
    Reader reader{error, &loops};
    std::vector<Planned> plan;
    Loop *loop = nullptr;
    Planned *section = nullptr;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ++reader.line;
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const bool indented = line[0] == ' ' || line[0] == '\t';
        if (!indented) {
            loop = nullptr;
            section = nullptr;
        }
        if (!indented && w[0] == "title" && w.size() >= 2) {
            const size_t open = line.find('"'), close = line.rfind('"');
            if (open == std::string::npos || close == open)
                return reader.Fail("title \"TEXT\"");
            song->title = line.substr(open + 1, close - open - 1);
        } else if (!indented && w[0] == "loop" && w.size() >= 2) {
            if (loops.count(w[1]))
                return reader.Fail("loop " + w[1] + " again");
            loop = &loops[w[1]];
            for (size_t i = 2; i < w.size(); ++i)
                if (!reader.Token(w[i], loop))
                    return false;
        } else if (!indented && w[0] == "section" && w.size() >= 6 && w[2] == "at" && w[4] == "bpm") {
            Planned p;
            p.section.name = w[1];
            p.section.retrace = std::atol(w[3].c_str());
            p.target_bpm = std::atoi(w[5].c_str());
            p.line = reader.line;
            if (w.size() == 8 && w[6] == "fit")
                p.fit = std::atoi(w[7].c_str());
            else if (w.size() != 6)
                return reader.Fail("section NAME at RETRACE bpm BPM [fit ROWS]");
            if (p.target_bpm < 32 + BPM_REACH || p.target_bpm > 255 - BPM_REACH || p.fit < 1)
                return reader.Fail("bpm or fit out of range");
            if (!plan.empty() && p.section.retrace <= plan.back().section.retrace)
                return reader.Fail("sections out of order");
            plan.push_back(p);
            section = &plan.back();
        } else if (!indented && w[0] == "end" && w.size() == 2) {
            song->end_retrace = std::atol(w[1].c_str());
        } else if (indented && loop) {
            for (const std::string &word : w)
                if (!reader.Token(word, loop))
                    return false;
        } else if (indented && section) {
            Part part;
            part.track = FindTrack(w[0]);
            if (!part.track)
                return reader.Fail("no part " + w[0]);
            bool fill = false;
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i][0] == '@')
                    part.volume = std::atoi(w[i].c_str() + 1);
                else if (w[i] == "/")
                    fill = true;
                else
                    (fill ? part.fill : part.loops).push_back(w[i]);
            }
            section->parts.push_back(part);
        } else {
            return reader.Fail("what is '" + w[0] + "'?");
        }
    }
    if (plan.empty() || song->end_retrace <= plan.back().section.retrace)
        return reader.Fail("no sections, or no end after them");
    reader.line = plan.front().line;
    if (plan.front().section.retrace != 0)
        return reader.Fail("the first section starts the show, at retrace 0");

    // Every name used is a loop, and its letters are the part's.
    for (const Planned &p : plan)
        for (const Part &part : p.parts)
            for (const auto *names : {&part.loops, &part.fill})
                for (const std::string &name : *names) {
                    reader.line = p.line;
                    // A word that names no loop is one of its own ("x:4", ".:64").
                    auto it = loops.find(name);
                    if (it == loops.end()) {
                        Loop word;
                        if (!reader.Token(name, &word))
                            return reader.Fail("no loop " + name);
                        it = loops.emplace(name, word).first;
                    }
                    for (const Event &e : it->second.events)
                        if ((e.hit && !std::strchr(part.track->hits, e.hit)) ||
                            (!e.notes.empty() && !part.track->melodic) ||
                            static_cast<int>(e.notes.size()) > part.track->voices)
                            return reader.Fail("loop " + name + " does not suit the " + part.track->name);
                }

    double start = 0;
    int row = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const bool last = i + 1 == plan.size();
        if (!Fit(&plan[i], start, last ? song->end_retrace : plan[i + 1].section.retrace, last, &reader))
            return false;
        plan[i].section.first_row = row;
        plan[i].section.seconds = start;
        row += plan[i].section.rows;
        start += plan[i].section.rows * RowSeconds(plan[i].section.bpm);
    }

    song->instruments = MakeInstruments();
    song->rows.assign(row, Row{});
    Voices voices;
    int next_voice = 0;
    for (const Planned &p : plan) {
        const Section &s = p.section;
        const int end = s.first_row + s.rows;
        song->rows[s.first_row][TEMPO_CHANNEL] = Cell{0, 0, 0, EFFECT_TEMPO, static_cast<std::uint8_t>(s.bpm)};
        // Parts that this section leaves out fall silent.
        for (const Track &t : TRACKS) {
            bool present = false;
            for (const Part &part : p.parts)
                present |= part.track == &t;
            for (int v = 0; v < t.voices && !present && t.sustained; ++v)
                if (voices.sounding[t.channel + v]) {
                    song->rows[s.first_row][t.channel + v] = Cell{KEY_OFF, 0, 0, 0, 0};
                    voices.sounding[t.channel + v] = false;
                }
        }
        for (const Part &part : p.parts) {
            int fill_rows = 0;
            for (const std::string &name : part.fill)
                fill_rows += loops[name].rows;
            const int fill_from = std::max(s.first_row, end - fill_rows);
            for (int at = s.first_row, k = 0; at < fill_from && !part.loops.empty(); ++k) {
                const Loop &l = loops[part.loops[k % part.loops.size()]];
                Place(part, l, at, fill_from, at, song, &voices, &next_voice);
                at += std::max(1, l.rows);
            }
            for (int at = end - fill_rows, k = 0; k < static_cast<int>(part.fill.size()); ++k) {
                const Loop &l = loops[part.fill[k]];
                Place(part, l, fill_from, end, at, song, &voices, &next_voice);
                at += l.rows;
            }
        }
        song->sections.push_back(s);
    }

    // The echo: the lead's notes again, later and softer, panned across.
    for (int r = static_cast<int>(song->rows.size()) - 1; r >= ECHO_ROWS; --r) {
        Cell c = song->rows[r - ECHO_ROWS][LEAD_CHANNEL];
        if (c.note && c.note != KEY_OFF) {
            c.volume = static_cast<std::uint8_t>(0x10 + (c.volume - 0x10) * ECHO_PERCENT / 100);
            c.effect = EFFECT_PAN;
            c.param = ECHO_PAN;
        }
        song->rows[r][ECHO_CHANNEL] = c;
    }
    return true;
}

}  // namespace tune
