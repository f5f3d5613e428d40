// A seek runs the virtual clock from power-on to its target with nothing
// shown, so its cost is that of the show played headless up to there. The
// real program, run headless: --list (start-up and the measuring pass)
// against --start at a target (the same, then the run to the target, then
// the end at once, by a scripted Escape there). Each figure is the median
// of repeated runs of both, taken in turn; seek_ratio is the seek's time
// over its bound, 150 ms, which is to stay below 1 for any target (the
// last frame is the farthest).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

constexpr int RUNS = 15;
constexpr double BOUND_MS = 150;

double run_ms(const std::vector<std::string> &arguments) {
    std::vector<char *> argv{const_cast<char *>("kalvora"), const_cast<char *>("--headless"),
                             const_cast<char *>("--data"), const_cast<char *>(KALVORA_DATA_DIR)};
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(KALVORA_BINARY, argv.data());
        _exit(127);
    }
    waitpid(child, nullptr, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The seek to a time (M:SS.cc), the program ended by Escape as it gets there.
void Seek(benchmark::State &state, const char *target) {
    for (auto _ : state) {
        std::vector<double> measured, sought;
        for (int i = 0; i < RUNS; ++i) {
            measured.push_back(run_ms({"--list"}));
            sought.push_back(run_ms({"--start", target, "--keys", std::string("esc@0")}));
        }
        const double seek = median(sought) - median(measured);
        state.counters["seek_ms"] = seek;
        state.counters["seek_ratio"] = seek / BOUND_MS;
        state.counters["measure_ms"] = median(measured);
    }
}

BENCHMARK_CAPTURE(Seek, to_the_first_scene, "0:44.87")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Seek, to_the_credits, "2:00")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Seek, to_the_last_frame, "2:31.27")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
