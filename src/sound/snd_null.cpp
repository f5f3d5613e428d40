/*
 * A driver that takes nothing from the feed.
 */
#include <string>

#include "sound/snd.h"

// Start always succeeds, so why stays unwritten.
const SoundDriver snd_null{[](std::string *) { return true; }, [] {}};
