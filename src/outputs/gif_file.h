// --gif FILE: the run's retraces as one animated GIF (outputs/gif.h), the
// file made before the show starts and finished on every way out.
#pragma once
#include <string>

#include "outputs/gif.h"
#include "outputs/retrace_file.h"
#include "platform/const_text.h"
#include "platform/types.h"

// The three routines below, as the program starts them (a size of whole
// multiples of 320 and 200, up to 1600 x 1200).
extern const RetraceFileWriter gif_writer;

// The rule of a GIF's size, as the command line tells it.
inline constexpr auto GIF_SIZE_RULE = [] {
    ConstText<128> rule;
    rule << "wants WxH with W a multiple of " << SCREEN_WIDTH << " and H a multiple of " << SCREEN_HEIGHT
         << ", from " << SCREEN_WIDTH << "x" << SCREEN_HEIGHT << " up to " << SCREEN_WIDTH * GIF_MAX_SCALE_X << "x"
         << SCREEN_HEIGHT * GIF_MAX_SCALE_Y << " (4:3)";
    return rule;
}();
constexpr const char *GIF_SIZE_WANTS = GIF_SIZE_RULE.text;
bool gif_size_allowed(int width, int height);

// Creates the file; false with the reason in *error.
bool gif_open(const RetraceFileRequest &asked, std::string *error);

// A watcher of every retrace (platform.h). A failed write prints a message naming the file and the
// reason, removes the file and ends the program with status 1.
void gif_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The exit routine: the last image and the trailer. A file that failed, or
// that received no frame, is removed.
void gif_finish();
