// A file of the run's retraces, the video or the GIF: made before anything
// plays, given every retrace, finished on every way out. Both writers look
// the same from the program's side.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The soundtrack's sample frames of one retrace, 48 kHz, left and right
// 16-bit interleaved: their count, *frames holding them until the next call.
using RetraceAudio = int (*)(long retrace, const std::int16_t **frames);

struct RetraceFileRequest {
    std::string path;
    int width = 0, height = 0;  // whole multiples of 320 and 200, as far as the writer allows
    long first = 0, last = -1;  // retraces to write, both included; -1: no limit
    RetraceAudio audio = nullptr;  // the sound of each retrace written; null: silent (a video has no sound)
};

// Whether the request's range holds the retrace.
inline bool retrace_asked(const RetraceFileRequest &asked, long retrace) {
    return retrace >= asked.first && (asked.last < 0 || retrace <= asked.last);
}

struct RetraceFileWriter {
    const char *name;  // what its progress line starts with
    // Creates the file; false with the reason in *error.
    bool (*open)(const RetraceFileRequest &asked, std::string *error);
    // A watcher of every retrace, text mode's too: one frame. A failed write
    // prints a message naming the file and the reason and ends the program
    // with status 1.
    RetraceWatch retrace;
    // The exit routine: finishes the file. A file that failed, or that
    // received no frame, is removed.
    void (*finish)();
};
