#include "outputs/gif_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outputs/gif.h"
#include "outputs/progress.h"
#include "platform/sysexit.h"

namespace {

struct GifFile {
    GifRequest asked;
    std::FILE *file = nullptr;
    bool regular = false;   // a file of our own making, not a pipe or device
    long last_seen = -1;    // the newest retrace written
    long written = 0;
    GifEncoder gif;
};

GifFile out;

void close_and_remove() {
    if (out.file)
        std::fclose(out.file);
    out.file = nullptr;
    if (out.regular)
        unlink(out.asked.path.c_str());
}

[[noreturn]] void fail_writing(int error) {
    progress_end();
    close_and_remove();
    std::fprintf(stderr, "kalvora: cannot write the GIF %s: %s\n", out.asked.path.c_str(),
                 error ? std::strerror(error) : "write failed");
    sys_exit(1);
}

}  // namespace

const char GIF_SIZE_RULE[] =
    "the GIF's size is WxH with W a multiple of 320 and H a multiple of 200, each at most 5 times (320x200 to "
    "1600x1000)";

bool gif_size_allowed(int width, int height) {
    return width > 0 && height > 0 && width % SCREEN_WIDTH == 0 && height % SCREEN_HEIGHT == 0 &&
           width <= SCREEN_WIDTH * GIF_MAX_SCALE && height <= SCREEN_HEIGHT * GIF_MAX_SCALE;
}

bool gif_open(const GifRequest &asked, std::string *error) {
    if (!gif_size_allowed(asked.width, asked.height)) {
        *error = std::string("cannot create the GIF ") + asked.path + ": " + GIF_SIZE_RULE;
        return false;
    }
    out.asked = asked;
    out.last_seen = -1;
    out.written = 0;
    out.file = std::fopen(asked.path.c_str(), "wb");
    if (!out.file) {
        *error = "cannot create the GIF " + asked.path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    out.regular = fstat(fileno(out.file), &st) == 0 && S_ISREG(st.st_mode);
    gif_begin(&out.gif, out.file, asked.width, asked.height);
    return true;
}

void gif_retrace(long retrace, const byte *pixels, const byte *dac, bool graphics, void *) {
    if (!out.file || retrace < out.asked.first || (out.asked.last >= 0 && retrace > out.asked.last))
        return;
    out.last_seen = retrace;
    if (!gif_wants(out.gif, retrace))
        return;
    static constexpr std::array<byte, SCREEN_PIXELS> BLACK_PIXELS{};
    static constexpr std::array<byte, 768> BLACK{};
    errno = 0;
    gif_frame(&out.gif, retrace, graphics ? pixels : BLACK_PIXELS.data(), graphics ? dac : BLACK.data());
    if (out.gif.failed)
        fail_writing(errno);
    progress_step(retrace - out.asked.first + 1);
    ++out.written;
}

void gif_finish() {
    if (!out.file)
        return;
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
    if (!ended || std::fclose(out.file) != 0) {
        if (ended)
            out.file = nullptr;
        fail_writing(ended ? errno : error);  // from an exit routine: the others still run, then status 1
    }
    out.file = nullptr;
}
