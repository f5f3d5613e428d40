// The real program run headless, beside the same program built without the
// video writer (which FFmpeg's libraries must not weigh on unless a video is
// asked for). Each figure is the median of repeated runs of both, taken in
// turn, and each counter ending in _ratio is the program's figure over its
// goal's measure: at most 1 for memory and start-up against their bounds,
// near 1 for the CPU against the video-less build, at most 1.2 for --sums
// against a plain run plus zlib's time for the same bytes.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int RUNS = 15;
constexpr double RSS_BOUND_MB = 12, STARTUP_BOUND_MS = 20;

struct Run {
    double cpu_s = 0, rss_mb = 0;
    long lines = 0;   // lines printed on standard output
};

double seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

[[noreturn]] void exec_program(const char *program, const char *extra) {
    if (extra)
        execl(program, "kalvora", "--headless", "--data", KALVORA_DATA_DIR, extra, nullptr);
    else
        execl(program, "kalvora", "--headless", "--data", KALVORA_DATA_DIR, nullptr);
    _exit(127);
}

// The whole show headless, its output counted in lines; CPU and peak
// memory from the kernel's account of the child.
Run whole_show(const char *program, const char *extra) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        exec_program(program, extra);
    }
    close(out[1]);
    Run run;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.lines += std::count(buffer, buffer + n, '\n');
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    run.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024;
    return run;
}

// Wall time from the start of the process to its first frame's sum, read
// through a terminal so that the line comes as soon as it is printed.
double first_frame_ms(const char *program) {
    int terminal = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0)
        exec_program(program, "--sums");
    if (child < 0)
        return 0;
    char c = 0;
    while (read(terminal, &c, 1) == 1 && c != '\n') {
    }
    const auto end = std::chrono::steady_clock::now();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(terminal);
    return c == '\n' ? std::chrono::duration<double, std::milli>(end - start).count() : 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// zlib's CRC over as many frames' bytes (64,000 pixels and 768 DAC bytes) as
// the show prints sums for.
double zlib_seconds(long frames) {
    std::vector<Bytef> frame(64000 + 768);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<Bytef>(i * 7);
    const auto start = std::chrono::steady_clock::now();
    uLong crc = 0;
    for (long f = 0; f < frames; ++f)
        crc = crc32(crc32(0, frame.data(), 64000), frame.data() + 64000, 768);
    benchmark::DoNotOptimize(crc);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HeadlessProgram(benchmark::State &state) {
    std::vector<double> cpu, cpu_without, rss, rss_without, start, start_without, sums_cpu;
    long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < RUNS; ++i) {
            const Run with = whole_show(KALVORA_BINARY, nullptr), without = whole_show(KALVORA_WITHOUT_VIDEO, nullptr);
            const Run sums = whole_show(KALVORA_BINARY, "--sums");
            if (with.cpu_s == 0 || without.cpu_s == 0 || sums.cpu_s == 0) {
                state.SkipWithError("kalvora failed");
                return;
            }
            cpu.push_back(with.cpu_s);
            cpu_without.push_back(without.cpu_s);
            rss.push_back(with.rss_mb);
            rss_without.push_back(without.rss_mb);
            sums_cpu.push_back(sums.cpu_s);
            frames = sums.lines;
            start.push_back(first_frame_ms(KALVORA_BINARY));
            start_without.push_back(first_frame_ms(KALVORA_WITHOUT_VIDEO));
        }
        state.SetIterationTime(median(cpu));
    }
    std::vector<double> zlib;
    for (int i = 0; i < RUNS; ++i)
        zlib.push_back(zlib_seconds(frames));
    state.counters["peak_rss_MB"] = median(rss);
    state.counters["peak_rss_MB_videoless"] = median(rss_without);
    state.counters["peak_rss_ratio"] = median(rss) / RSS_BOUND_MB;
    state.counters["first_frame_ms"] = median(start);
    state.counters["first_frame_ms_videoless"] = median(start_without);
    state.counters["first_frame_ratio"] = median(start) / STARTUP_BOUND_MS;
    state.counters["show_cpu_s"] = median(cpu);
    state.counters["show_cpu_s_videoless"] = median(cpu_without);
    state.counters["show_cpu_ratio"] = median(cpu) / median(cpu_without);
    state.counters["sums_cpu_s"] = median(sums_cpu);
    state.counters["zlib_s"] = median(zlib);
    state.counters["sums_ratio"] = median(sums_cpu) / (median(cpu) + median(zlib));
}
BENCHMARK(BM_HeadlessProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
