// The soundtrack's player and the feed to the window's card, with modules
// the tests write themselves (mod_file.h): where each sample comes from,
// and what the card hears across a pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mod_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/vid.h"
#include "sound/feed.h"
#include "sound/music.h"

namespace {

using Samples = std::vector<std::int16_t>;

// The frames of retraces first to last, asked for in that order.
Samples render(long first, long last) {
    Samples out;
    for (long k = first; k <= last; ++k) {
        const std::int16_t *frames;
        const int count = music_retrace(k, &frames);
        out.insert(out.end(), frames, frames + 2 * count);
    }
    return out;
}

// The retrace whose span holds the sample frame.
long retrace_of(long long sample) { return static_cast<long>(static_cast<double>(sample) * RETRACE_HZ / MUSIC_RATE); }

void open_song(const ModSong &song) {
    std::string why;
    ASSERT_TRUE(music_open(mod_bytes(song), &why)) << why;
}

struct Music : testing::Test {
    void SetUp() override { music_set_volume(100); }
    void TearDown() override {
        music_close();
        music_set_volume(100);
    }
};

// The sample frames of a retrace depend on the retrace alone: reached in
// order, by a jump ahead, or after going back, they are the same.
TEST_F(Music, ARetracesSamplesAreTheSameHoweverItIsReached) {
    open_song({.patterns = 2, .click_row = 70, .tone = true});
    const Samples in_order = render(0, 900);
    ASSERT_EQ(in_order.size(), 2u * static_cast<size_t>(music_first_sample(901)));
    ASSERT_NE(std::count(in_order.begin(), in_order.end(), 0), static_cast<long>(in_order.size()));
    const struct {
        const char *how;
        long first, last;
    } reached[] = {{"a jump ahead", 800, 900}, {"back again", 3, 40}, {"the same again", 40, 40}, {"on", 41, 600}};
    for (const auto &r : reached) {
        const Samples got = render(r.first, r.last);
        const auto from = in_order.begin() + 2 * music_first_sample(r.first);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << r.how;
    }
}

// A note's first sample is the one its row starts at, 5760 samples a row;
// a few samples of the player's ramp may pass before it is heard.
TEST_F(Music, AClickSoundsOnTheSampleItsRowStartsAt) {
    for (const int row : {0, 5, 70, 127}) {
        open_song({.patterns = 2, .click_row = row});
        const Samples all = render(0, retrace_of(static_cast<long long>(row) * MOD_ROW_SAMPLES) + 2);
        long heard = -1;
        for (size_t i = 0; i < all.size() && heard < 0; i += 2)
            if (std::abs(all[i]) > 64)
                heard = static_cast<long>(i / 2);
        EXPECT_GE(heard, static_cast<long>(row) * MOD_ROW_SAMPLES) << "row " << row;
        EXPECT_LE(heard, static_cast<long>(row) * MOD_ROW_SAMPLES + 4) << "row " << row;
    }
}

TEST_F(Music, TheVolumeScalesEverySampleAndZeroIsSilence) {
    open_song({.patterns = 1, .tone = true});
    const Samples full = render(0, 200);
    music_set_volume(50);
    const Samples half = render(0, 200);
    music_set_volume(0);
    const Samples none = render(0, 200);
    ASSERT_EQ(full.size(), half.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_EQ(half[i], full[i] * 50 / 100) << i;
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<long>(none.size()));
}

TEST_F(Music, WithoutAModuleAndPastItsEndThereIsSilence) {
    Samples none = render(0, 50);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<long>(none.size()));
    open_song({.patterns = 1, .tone = true});   // 64 rows: 7.68 s, 538 retraces
    const Samples after = render(600, 650);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), static_cast<long>(after.size()));
}

TEST_F(Music, BytesThatAreNoModuleAreRefused) {
    for (const std::string &bytes : {std::string(), std::string("line \"hello\" 3\n"), std::string(4096, '\0')}) {
        std::string why;
        EXPECT_FALSE(music_probe(bytes, &why));
        EXPECT_NE(why.find("not a module"), std::string::npos) << why;
        EXPECT_FALSE(music_open(bytes, &why));
    }
    std::string why;
    EXPECT_TRUE(music_probe(mod_bytes({}), &why)) << why;
}

// The window's real time, moved by the test: each look costs a
// microsecond, and a sleep passes exactly what it asks.
long long test_ns = 0;
long long test_clock() { return test_ns += 1'000; }
bool window_start(const PlatformConfig &) { return true; }
void nothing() {}
void no_present(const byte *, const byte *, bool) {}
long no_presents() { return 0; }
void no_title(const char *) {}
void test_sleep(long long nanoseconds) { test_ns += nanoseconds; }
const VideoDriver test_window = {window_start, nothing, nothing, no_present, no_presents, no_title, test_sleep};

// What a card hears when it takes a callback's worth every 21.3 ms of the
// window's clock for so long: the frames that came from the show.
void card_listens(double seconds, Samples *heard, std::vector<int> *taken) {
    const long long period = 1'000'000'000LL * FEED_CARD_FRAMES / MUSIC_RATE;
    Samples buffer(2 * FEED_CARD_FRAMES);
    for (long long end = test_ns + static_cast<long long>(seconds * 1e9); test_ns < end;) {
        test_ns += period;
        machine_sync();   // the retraces due, each bringing its frames
        const int got = feed_pull(buffer.data(), FEED_CARD_FRAMES);
        heard->insert(heard->end(), buffer.begin(), buffer.begin() + 2 * got);
        taken->push_back(got);
    }
}

struct Feed : Music {
    void SetUp() override {
        Music::SetUp();
        test_ns = 0;
        platform_set_steady_clock(test_clock);
        feed_reset();
    }
    void TearDown() override {
        machine_set_paused(false);
        platform_stop();
        platform_set_steady_clock(nullptr);
        platform_set_muted(false);
        Music::TearDown();
    }
};

// A pause stops the music (the card hears silence once the feed is dry)
// and the resume goes on from the sample after the last one heard: what
// the card heard is the module's rendering from its start, nothing left
// out and nothing twice.
TEST_F(Feed, APauseAndItsResumeLeaveNoGapAndNoRepeat) {
    open_song({.patterns = 2, .click_row = 9, .tone = true});
    PlatformConfig config;
    config.window = &test_window;
    watchers_join(&config.watchers, {.see = feed_retrace, .text_too = true});
    ASSERT_TRUE(platform_start(config));
    Samples heard;
    std::vector<int> before, during, after;
    card_listens(1.0, &heard, &before);
    const size_t heard_before = heard.size();
    machine_set_paused(true);
    card_listens(1.0, &heard, &during);
    machine_set_paused(false);
    card_listens(1.5, &heard, &after);
    const long last = platform_retrace();

    const Samples rendered = render(0, last + FEED_LEAD_RETRACES);
    ASSERT_LE(heard.size(), rendered.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), rendered.begin()));
    // Heard all along but for the feed's margin.
    EXPECT_GE(heard.size() / 2 + 2 * FEED_READY_FRAMES + (2 + FEED_LEAD_RETRACES) * MUSIC_RETRACE_FRAMES,
              rendered.size() / 2);
    EXPECT_GT(heard_before, 0u);
    // Silent through the pause once the margin is played.
    EXPECT_TRUE(std::all_of(during.begin() + 4, during.end(), [](int got) { return got == 0; }));
    EXPECT_GT(std::count(after.begin(), after.end(), FEED_CARD_FRAMES), 0);
}

// The card never waits for the show nor the show for the card: a feed the
// card does not take from keeps a bounded margin and drops the rest; one
// that holds more than it plays from (the show caught up after a stall) is
// played from its newest, the lead; an empty one plays silence; and muted,
// silence in place of what it takes.
TEST_F(Feed, NeitherSideWaitsForTheOther) {
    open_song({.patterns = 1, .tone = true});
    for (long k = 0; k < 100; ++k)
        feed_retrace(k, nullptr, nullptr, nullptr);
    Samples out(2 * 16384, 1);
    const int got = feed_pull(out.data(), 16384);
    EXPECT_EQ(got, FEED_LEAD_FRAMES);
    // What was kept: the retraces from the start up to the bound, of which the newest play.
    const Samples rendered = render(0, 20);
    long kept = 0;
    while (music_first_sample(kept + 1) <= FEED_BEHIND_FRAMES)
        ++kept;
    const auto newest = rendered.begin() + 2 * (music_first_sample(kept) - FEED_LEAD_FRAMES);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * got, newest));
    EXPECT_TRUE(std::all_of(out.begin() + 2 * got, out.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(feed_pull(out.data(), 100), 0);

    feed_reset();
    platform_set_muted(true);
    for (long k = 0; k < 10; ++k)
        feed_retrace(k, nullptr, nullptr, nullptr);
    std::fill(out.begin(), out.end(), 1);
    EXPECT_EQ(feed_pull(out.data(), 2048), 2048);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2 * 2048, [](std::int16_t s) { return s == 0; }));
}

// A scripted m (either case) turns the sound off and on as the window's M
// does, and like it never reaches the show's keys.
TEST_F(Feed, AScriptedMIsTheMuteKeyNotTheShows) {
    const ScriptedKey keys[] = {{'m', 0.0}, {'x', 0.0}, {'M', 0.5}};
    PlatformConfig config;
    config.headless = true;
    config.keys = keys;
    config.num_keys = 3;
    ASSERT_TRUE(platform_start(config));
    platform_clock();
    EXPECT_TRUE(platform_muted());
    dos_delay(600);
    EXPECT_FALSE(platform_muted());
    ASSERT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 'x');
    EXPECT_FALSE(dos_kbhit());
}

}  // namespace
