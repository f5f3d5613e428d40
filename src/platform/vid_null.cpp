// Headless: no window, nothing to show, no events.
#include "platform/vid.h"

namespace {

bool null_start(const PlatformConfig &) { return true; }
void null_stop() {}
void null_pump() {}
void null_present(const byte *, const byte *, bool) {}
long null_presents() { return 0; }
void null_set_title(const char *) {}

}  // namespace

const VideoDriver vid_null = {null_start, null_stop, null_pump, null_present, null_presents, null_set_title};
