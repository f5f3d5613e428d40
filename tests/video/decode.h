// Reading a video back with FFmpeg's libraries, as a player would.
#pragma once
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/types.h"

struct Stream {
    int width = 0, height = 0;
    AVRational rate{0, 1}, aspect{1, 1};  // aspect: the sample aspect ratio, square unless stored
    long frames = 0;
    double last_seconds = -1;  // time of the last frame
};

// Every frame decoded in order; every `every`-th one (from frame 0) also
// given to visit as packed RGB24 of width x height. false when the file
// does not open or decode.
using Visit = std::function<void(long index, const std::vector<byte> &rgb)>;
bool decode(const std::string &path, Stream *out, const Visit &visit = nullptr, long every = 1);

// A video's soundtrack decoded as a player hears it (the encoder's lead-in
// dropped): the left channel's samples, and when the first of them plays.
struct Sound {
    std::string codec;
    int rate = 0, channels = 0;
    double first_seconds = 0;
    std::vector<float> left;
};
// false when the file does not open, has no sound, or does not decode.
bool decode_audio(const std::string &path, Sound *out);
