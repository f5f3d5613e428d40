// The soundtrack: data/kalvora.xm is what tools/maketune makes of its song,
// and its sections begin where the show's entries do.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "test_support.h"
#include "tune.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

tune::Song ReadTheSong() {
    tune::Song song;
    std::string error;
    EXPECT_TRUE(tune::ReadSong(ReadFile(KALVORA_SOURCE_DIR "/tools/maketune/kalvora.tune"), &song, &error)) << error;
    return song;
}

// When each order of a module begins and when it ends, read from the file
// as a player steps through it: rows of `speed` ticks, a tick of 2.5 / bpm
// s in whole samples at 48 kHz, Fxx setting either as it comes.
struct Timing {
    std::vector<double> order_starts;
    double end = 0, last_row = 0;   // seconds; the last row's length
};

Timing TimeModule(const std::vector<std::uint8_t> &m) {
    auto u16 = [&](size_t at) { return m.at(at) | m.at(at + 1) << 8; };
    auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at) | u16(at + 2) << 16); };
    Timing t;
    EXPECT_EQ(std::string(m.begin(), m.begin() + 17), "Extended Module: ");
    const size_t header = 60 + u32(60);
    const int orders = u16(64), channels = u16(68), patterns = u16(70);
    int speed = u16(76), bpm = u16(78);
    std::vector<size_t> pattern_at;
    for (size_t at = header; static_cast<int>(pattern_at.size()) < patterns;) {
        pattern_at.push_back(at);
        at += u32(at) + u16(at + 7);
    }
    double now = 0;
    for (int o = 0; o < orders; ++o) {
        t.order_starts.push_back(now);
        const size_t p = pattern_at.at(m.at(80 + o));
        const int rows = u16(p + 5);
        size_t at = p + u32(p);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < channels; ++c) {
                std::uint8_t cell[5] = {};
                const std::uint8_t first = m.at(at++);
                if (first & 0x80) {
                    for (int f = 0; f < 5; ++f)
                        if (first & (1 << f))
                            cell[f] = m.at(at++);
                } else {
                    cell[0] = first;
                    for (int f = 1; f < 5; ++f)
                        cell[f] = m.at(at++);
                }
                if (cell[3] == 0xf && cell[4])
                    (cell[4] < 0x20 ? speed : bpm) = cell[4];
            }
            t.last_row = speed * static_cast<double>(120000 / bpm) / 48000;
            now += t.last_row;
        }
    }
    t.end = now;
    return t;
}

TEST(Soundtrack, TheToolMakesTheCommittedModule) {
    tune::Song song = ReadTheSong();
    const std::vector<std::uint8_t> made = tune::WriteXm(&song);
    const std::string committed = ReadFile(KALVORA_DATA_DIR "/kalvora.xm");
    ASSERT_EQ(made.size(), committed.size()) << "run maketune tools/maketune/kalvora.tune data/kalvora.xm";
    EXPECT_TRUE(std::string(made.begin(), made.end()) == committed)
        << "run maketune tools/maketune/kalvora.tune data/kalvora.xm";
    EXPECT_LT(made.size(), 300u * 1024) << "the page loads it too";
}

TEST(Soundtrack, TheSongsFaultsAreNamedByLine) {
    struct Case {
        const char *text, *says;
    } cases[] = {
        {"loop a C4:3 |\n", "line 1: a bar of 3 rows"},
        {"loop a H4\n", "line 1: no note: H4"},
        {"section s at 0 bpm 125\n  drums x\n", "line 2: no part drums"},
        {"section s at 0 bpm 125\n  kick C4\nend 100\n", "line 1: loop C4 does not suit the kick"},
        {"section s at 0 bpm 125\nsection t at 0 bpm 125\n", "line 2: sections out of order"},
        {"section s at 5 bpm 125\nend 100\n", "line 1: the first section starts the show"},
    };
    for (const Case &c : cases) {
        tune::Song song;
        std::string error;
        EXPECT_FALSE(tune::ReadSong(c.text, &song, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " said: " << error;
    }
}

// The retraces at which the show's entries begin, as the driver starts
// them: the opening, each scene entry (its title card when it has one),
// each scene after its card, the credits.
std::vector<long> entries;
long last_retrace = -1;
Sequences real;

void NoteOpening() {
    entries.push_back(platform_retrace());
    real.opening();
}
void NoteClosing() {
    entries.push_back(platform_retrace());
    real.closing();
}
// Asked before each entry, and again after a title card before its scene.
bool NoteEntry(const char *) {
    entries.push_back(platform_retrace());
    return true;
}
void NoteFrame(long retrace, const byte *, const byte *, void *) { last_retrace = retrace; }

class SoundtrackOverTheShow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        entries.clear();
        ASSERT_EQ(chdir(KALVORA_DATA_DIR), 0);
        start_headless();
        real = sequences;
        sequences.opening = NoteOpening;
        sequences.closing = NoteClosing;
        show_scene_playable = NoteEntry;
        platform_watch({NoteFrame, nullptr});
        char name[] = "kalvora";
        char *argv[] = {name, nullptr};
        status = exit_status_of([&] { show_main(1, argv); });
        platform_unwatch(NoteFrame);
        show_scene_playable = nullptr;
        sequences = real;
    }
    static int status;
};
int SoundtrackOverTheShow::status = -1;

TEST_F(SoundtrackOverTheShow, EndsWithTheShowsLastRetrace) {
    ASSERT_EQ(status, 0);
    tune::Song song = ReadTheSong();
    const Timing t = TimeModule(tune::WriteXm(&song));
    EXPECT_EQ(song.end_retrace, last_retrace + 1);
    EXPECT_LE(t.end - t.last_row, last_retrace / tune::RETRACE_HZ);
    EXPECT_GT(t.end, last_retrace / tune::RETRACE_HZ);
}

TEST_F(SoundtrackOverTheShow, EachSectionBeginsOnTheRowOfItsEntry) {
    ASSERT_EQ(status, 0);
    tune::Song song = ReadTheSong();
    const Timing t = TimeModule(tune::WriteXm(&song));
    // The first section starts the music with the program, before the show's first entry.
    ASSERT_EQ(song.sections.size(), entries.size() + 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const tune::Section &s = song.sections[i + 1];
        EXPECT_EQ(s.retrace, entries[i]) << s.name;
        const double starts = t.order_starts.at(s.first_order);
        EXPECT_LE(starts, entries[i] / tune::RETRACE_HZ) << s.name;
        EXPECT_GT(starts + tune::RowSeconds(s.bpm), entries[i] / tune::RETRACE_HZ) << s.name;
    }
}

}  // namespace
