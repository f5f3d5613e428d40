/*
 * Feeds the run's retraces to the GIF encoder and keeps the result only when it is whole. Opening
 * checks the size, creates the file and starts the encoder; retraces in the asked range then go to
 * it one by one, and the exit routine commits the file or abandons it. They share one static
 * state, whose file pointer also tells whether there is anything to do.
 */
#include "outputs/gif_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outputs/atomic_file.h"
#include "outputs/gif.h"
#include "outputs/progress.h"

namespace {

struct GifFile {
    RetraceFileRequest asked;
    AtomicFile name;        // a new file renamed to the path when whole
    std::FILE *file = nullptr;
    long last_seen = -1;    // the newest retrace written
    long written = 0;
    GifEncoder gif;
};

GifFile out;

void close_and_remove() { atomic_file_close_and_abandon(&out.file, &out.name); }

[[noreturn]] void fail_writing(int error) { atomic_file_failed("GIF", &out.file, &out.name, error); }

}  // namespace

bool gif_size_allowed(int width, int height) {
    return width > 0 && height > 0 && width % SCREEN_WIDTH == 0 && height % SCREEN_HEIGHT == 0 &&
           width <= SCREEN_WIDTH * GIF_MAX_SCALE_X && height <= SCREEN_HEIGHT * GIF_MAX_SCALE_Y;
}

bool gif_open(const RetraceFileRequest &asked, std::string *error) {
    if (!gif_size_allowed(asked.width, asked.height)) {
        *error = "cannot create the GIF " + asked.path + ": its size " + GIF_SIZE_WANTS;
        return false;
    }
    out.asked = asked;
    out.last_seen = -1;
    out.written = 0;
    std::string why;
    // A failed open leaves the pointer null, which turns later retraces and the finish into
    // no-ops.
    if (!(out.file = atomic_file_open(asked.path, &out.name, &why))) {
        *error = "cannot create the GIF " + asked.path + ": " + why;
        return false;
    }
    gif_begin(&out.gif, out.file, asked.width, asked.height, true);
    return true;
}

void gif_retrace(long retrace, const byte *pixels, const byte *dac, void *) {
    if (!out.file || !retrace_asked(out.asked, retrace))
        return;
    // Noted before the encoder is asked, so a retrace that only lengthens the current frame still
    // counts: gif_end gets the one after it as the end of the last delay.
    out.last_seen = retrace;
    if (!gif_wants(out.gif, retrace))
        return;
    // Cleared so that the reason given for a failure is not left over from an earlier call.
    errno = 0;
    gif_frame(&out.gif, retrace, pixels, dac);
    if (out.gif.failed)
        fail_writing(errno);
    // Counted in retraces from the range's first, not in GIF frames: with first 100, retrace 104
    // reports 5.
    progress_step(retrace - out.asked.first + 1);
    ++out.written;
}

void gif_finish() {
    if (!out.file)
        return;
    // Clears the line before any message below; progress_written still speaks afterwards, as it
    // goes by a flag of its own.
    progress_end();
    if (out.written == 0) {
        std::fprintf(stderr, "kalvora: no retrace of the range was shown; the GIF %s was not kept\n",
                     out.asked.path.c_str());
        close_and_remove();
        return;
    }
    errno = 0;
    const bool ended = gif_end(&out.gif, out.last_seen + 1);
    const int error = errno;
    if (!ended)
        fail_writing(error);  // from an exit routine: the others still run, then status 1
    atomic_file_close_and_commit("GIF", &out.file, &out.name);
    progress_written(out.asked.path, out.last_seen - out.asked.first + 1);
}

const RetraceFileWriter gif_writer{"gif", gif_open, gif_retrace, gif_finish};
