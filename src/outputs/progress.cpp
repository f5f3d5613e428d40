// Progress on a terminal; wall time here only paces the redraws and
// estimates what is left, it never steers the run.
#include "outputs/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

bool active = false;
bool on_terminal = false;   // since progress_start: the summary is said even after the line's end
long total_frames = -1;
const char *label = "video";
Clock::time_point started, drawn;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

// The speed is the average since the start, and the time left assumes it holds: 300 of 1200 frames
// in 10 s give 30 fps, 25% and 900 / 30 = 30 s left. The percentage is cut, not rounded, so 100
// appears only once done reaches total. With no time elapsed the speed and the time left both show
// as 0, which avoids dividing by zero.
std::string progress_line(long done, long total, double seconds, const char *what) {
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char line[160];
    if (total > 0) {
        const long percent = done >= total ? 100 : done * 100 / total;
        const long left = fps > 0 && done < total ? std::lround(static_cast<double>(total - done) / fps) : 0;
        std::snprintf(line, sizeof line, "%s: %ld%% %ld/%ld frames, %.0f fps, %ld s left", what, percent, done,
                      total, fps, left);
    } else {
        std::snprintf(line, sizeof line, "%s: %ld frames, %.0f fps", what, done, fps);
    }
    return line;
}

void progress_start(long total, const char *what) {
    label = what;
    active = on_terminal = isatty(STDERR_FILENO) == 1;
    total_frames = total;
    started = Clock::now();
    // Put a second back so that the first step passes the 0.1 s test and draws at once.
    drawn = started - std::chrono::seconds(1);
}

void progress_step(long done) {
    if (!active || since(drawn) < 0.1)
        return;
    drawn = Clock::now();
    // The return goes back to the line's start, and the escape erases to its end, so a shorter
    // line leaves nothing of a longer one.
    std::fprintf(stderr, "\r%s\033[K", progress_line(done, total_frames, since(started), label).c_str());
    std::fflush(stderr);
}

void progress_end() {
    if (!active)
        return;
    active = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

std::string progress_summary(const std::string &path, long frames, long long bytes, const char *what) {
    // Rounded once, to tenths, before minutes and seconds are split off, so the seconds never show
    // as 60: 59.96 s becomes 600 tenths and prints as 1:00.0. For 10476 frames the 1495 tenths
    // give 2, 29 and 5, or 2:29.5.
    const long tenths = std::lround(static_cast<double>(frames) * 10 / RETRACE_HZ);
    // The size stays empty when bytes is negative, and the summary then ends after the length.
    char length[32], size[32] = "";
    if (tenths >= 600)
        std::snprintf(length, sizeof length, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    else
        std::snprintf(length, sizeof length, "%ld.%ld s", tenths / 10, tenths % 10);
    if (bytes >= 1'000'000)
        std::snprintf(size, sizeof size, ", %.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 0)
        std::snprintf(size, sizeof size, ", %.1f kB", static_cast<double>(bytes) / 1e3);
    return std::string(what) + ": wrote " + path + ", " + std::to_string(frames) + " frames (" + length + ")" + size;
}

void progress_written(const std::string &path, long frames) {
    if (!on_terminal)
        return;
    // Dropped first, so a second call prints nothing until progress_start sets it again.
    on_terminal = false;
    progress_end();
    struct stat st;
    const long long bytes = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    std::fprintf(stderr, "%s\n", progress_summary(path, frames, bytes, label).c_str());
    std::fflush(stderr);
}
