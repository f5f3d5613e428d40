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

// Sample frames kept ready before playing, after the start or a silence:
// two callbacks' worth, enough for the show's retraces to arrive unevenly.
constexpr int FEED_READY_FRAMES = 2048;
constexpr int FEED_CARD_FRAMES = 1024;   // what the card asks for at a time
// Beyond this the card has fallen behind the show's clock (its crystal is
// slower): the show's frames are dropped until the feed is back.
constexpr int FEED_BEHIND_FRAMES = FEED_READY_FRAMES + 4 * FEED_CARD_FRAMES;

void feed_reset();   // empty, waiting to be ready; before the card starts

// A watcher of every retrace (platform.h): the music of the retrace into the feed.
void feed_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The show's side: frames (left, right interleaved) into the feed.
void feed_push(const std::int16_t *frames, int count);

// The card's side: count frames into out; silence where the show brought
// none, and all of it while muted (platform_muted), the show's frames
// taken all the same. Returns how many came from the show.
int feed_pull(std::int16_t *out, int count);
