// Preloaded into the program by the window tests: the calendar clock steps
// by KALVORA_CLOCK_STEP seconds (negative: back) every half second of the
// run, as NTP corrections or changes of zone would step it, so that a step
// falls inside whatever the program is timing. The monotonic clock is left
// alone.
#include <dlfcn.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec *);

ClockGettime real_clock_gettime() {
    static auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

double monotonic_seconds() {
    timespec ts{};
    real_clock_gettime()(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const double started = monotonic_seconds();

long step() {
    const char *by = std::getenv("KALVORA_CLOCK_STEP");
    if (!by)
        return 0;
    return std::atol(by) * static_cast<long>((monotonic_seconds() - started) / 0.5);
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts) {
    int result = real_clock_gettime()(clock, ts);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        ts->tv_sec += step();
    return result;
}

extern "C" time_t time(time_t *out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}

extern "C" int gettimeofday(struct timeval *tv, void *) {
    timespec ts{};
    int result = clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return result;
}
