// --gif FILE: the run's retraces as one animated GIF (outputs/gif.h), the
// file made before the show starts and finished on every way out.
#pragma once
#include <string>

#include "outputs/retrace_file.h"
#include "platform/types.h"

// The three routines below, as the program starts them (a size of whole
// multiples of 320 and 200, at most 5 times).
extern const RetraceFileWriter gif_writer;

// The rule of a GIF's size, as the command line tells it.
constexpr const char *GIF_SIZE_WANTS =
    "wants WxH with W a multiple of 320 and H a multiple of 200, each at most 5 times (320x200 to 1600x1000)";
bool gif_size_allowed(int width, int height);

// Creates the file; false with the reason in *error.
bool gif_open(const RetraceFileRequest &asked, std::string *error);

// A watcher of every retrace (platform.h). A failed write prints a message naming the file and the
// reason, removes the file and ends the program with status 1.
void gif_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The exit routine: the last image and the trailer. A file that failed, or
// that received no frame, is removed.
void gif_finish();
