// The whole show written headless to a 1600 x 1200 video by the real
// program, with the encoders' threads. The counters give the show's length,
// the frames and the wall time as a share of the show (goal: at most 0.25),
// and the CPU time the encoding took. VP9 is given 4 threads: on 15 cores
// the webm took 87.5 s of CPU where as many threads as cores took 120.9 s
// (0.72 of it), for the same frames and 34.7 s of wall time against 38.8.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double SHOW_FRAMES = 10603;  // retraces 0 to 10602, 127 of them in text mode
constexpr double HZ = 70.086;

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void WholeShow(benchmark::State &state, const char *extension) {
    char dir[] = "/tmp/kalvora-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string video = std::string(dir) + "/show" + extension;
    const std::string command =
        std::string("'") + KALVORA_BINARY + "' --headless --data '" + KALVORA_DATA_DIR + "' --video '" + video + "'";
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const double cpu_before = children_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        cpu = children_cpu_seconds() - cpu_before;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("kalvora failed");
            break;
        }
        seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
    }
    struct stat st{};
    stat(video.c_str(), &st);
    state.counters["show_s"] = SHOW_FRAMES / HZ;
    state.counters["share_of_show"] = seconds / (SHOW_FRAMES / HZ);
    state.counters["fps"] = SHOW_FRAMES / seconds;
    // The CPU the encoders took, all threads together: on a loaded machine
    // the wall time says more about the others than about the encoder.
    state.counters["cpu_s"] = cpu;
    state.counters["MB"] = static_cast<double>(st.st_size) / 1e6;
    unlink(video.c_str());
    rmdir(dir);
}

BENCHMARK_CAPTURE(WholeShow, mkv, ".mkv")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeShow, mp4, ".mp4")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeShow, webm, ".webm")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
