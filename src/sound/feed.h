// The window's samples on their way to the sound card: the show hands over
// each retrace's as the retrace passes (feed_retrace), the card's callback
// takes them on its own thread (feed_pull). Neither ever waits for the
// other: a full feed drops what the show brings, an empty one plays
// silence. So the music keeps to the show's clock: a paused show brings
// nothing and the card falls silent; the next retrace goes on from the
// sample after the last one heard.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "sound/music.h"

// Sample frames kept ready before playing, after the start or a silence:
// two callbacks' worth, enough for the show's retraces to arrive unevenly.
constexpr int FEED_READY_FRAMES = 2048;
constexpr int FEED_CARD_FRAMES = 1024;   // what the card asks for at a time
// The most the feed holds: what the show brings beyond it is dropped.
constexpr int FEED_BEHIND_FRAMES = FEED_READY_FRAMES + 4 * FEED_CARD_FRAMES;

// What the feed holds and the card's own buffer delay the sound by about
// this many retraces: the music goes into the feed as far ahead, so that a
// retrace's sound is heard with its picture.
constexpr int FEED_LEAD_RETRACES = (FEED_READY_FRAMES + FEED_CARD_FRAMES) / (MUSIC_RETRACE_FRAMES - 1);

// What the feed holds as it plays, the lead; with a retrace's more than
// a callback's beyond it, the card has fallen behind the show's clock (the
// show caught up after a stall, or the card's crystal is slower): the card
// skips the oldest, back to the lead.
constexpr int FEED_LEAD_FRAMES = (FEED_LEAD_RETRACES + 1) * (MUSIC_RETRACE_FRAMES - 1);
constexpr int FEED_SKIP_FRAMES = FEED_LEAD_FRAMES + FEED_CARD_FRAMES + MUSIC_RETRACE_FRAMES;
static_assert(FEED_SKIP_FRAMES < FEED_BEHIND_FRAMES);

void feed_reset();   // empty, waiting to be ready; before the card starts

// A watcher of every retrace (platform.h): the music up to FEED_LEAD_RETRACES
// after the retrace into the feed, each retrace's once; a jump of the show's
// time (back, or ahead past them) starts from the retrace itself.
void feed_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The show's side: frames (left, right interleaved) into the feed.
void feed_push(const std::int16_t *frames, int count);

// The card's side: count frames into out; silence where the show brought
// none, and all of it while muted (platform_muted), the show's frames
// taken all the same. Returns how many came from the show.
int feed_pull(std::int16_t *out, int count);
