// Preloaded into the program: the monotonic clock stands still at its first
// reading. A run that waits on real time never ends under it; a run on the
// virtual clock does not notice.
#include <dlfcn.h>

#include <ctime>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec *);

ClockGettime real_clock_gettime() {
    static auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts) {
    static timespec first{};
    static bool taken = false;
    if (clock != CLOCK_MONOTONIC && clock != CLOCK_MONOTONIC_RAW && clock != CLOCK_BOOTTIME)
        return real_clock_gettime()(clock, ts);
    if (!taken) {
        const int result = real_clock_gettime()(clock, &first);
        if (result != 0)
            return result;
        taken = true;
    }
    *ts = first;
    return 0;
}
