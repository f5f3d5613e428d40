// The GIF writer through the real program. WholeShow: the show written
// headless at 320 x 200, its wall time as a share of the show's length
// (goal: at most 0.125). Size: the whole show and stretches of it, the
// file's size against what gifsicle -O3 makes of the very frames it shows,
// each given to it whole (goal: at most 1.0).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif_decode.h"

namespace {

// Divided by HZ this gives the show's length, 10603 / 70.086 or about 151.3 s, so the goal of
// 0.125 allows about 18.9 s of wall time.
constexpr double SHOW_FRAMES = 10603;  // retraces 0 to 10602
constexpr double HZ = 70.086;

// mkdtemp writes the unique name over the X's in place, which is why dir is a writable array and
// not a pointer to a literal. The result is empty when no directory could be made.
std::string temp_dir() {
    char dir[] = "/tmp/kalvora-bench-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

// True only when the shell ended by itself with status 0; a death by signal or a failed launch
// counts as failure.
bool run(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be examined counts as 0 bytes.
long size_of(const std::string &path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The quotes keep a path with spaces as one shell word, while more goes in unquoted so that it can
// carry several arguments, such as --frames 0-1401.
std::string kalvora(const std::string &gif, const std::string &more) {
    return std::string("'") + KALVORA_BINARY + "' --headless --data '" + KALVORA_DATA_DIR + "' --gif '" + gif + "' " +
           more;
}

void WholeShow(benchmark::State &state) {
    const std::string dir = temp_dir(), gif = dir + "/show.gif";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run(kalvora(gif, ""))) {
            state.SkipWithError("kalvora failed");
            break;
        }
        // Kept outside the loop because share_of_show is worked out from it afterwards.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["show_s"] = SHOW_FRAMES / HZ;
    state.counters["share_of_show"] = seconds / (SHOW_FRAMES / HZ);
    state.counters["MB"] = static_cast<double>(size_of(gif)) / 1e6;
    unlink(gif.c_str());
    rmdir(dir.c_str());
}

// A frame's picture as indices and a table of their colours. The writer
// remaps indices where the colours allow, so an index seen may stand for
// one colour where one image drew it and another where a later one did:
// each index keeps the colour it has at most pixels, as the show's own
// would, and the pixels of any other colour take an index that has it or
// is free. false when the picture has more than 256 colours.
bool frame_table(const ShownFrame &f, std::vector<GifPixelType> *indices, std::array<GifColorType, 256> *colours) {
    auto rgb_at = [&](size_t i) {
        return static_cast<std::uint32_t>(f.rgb[3 * i] << 16 | f.rgb[3 * i + 1] << 8 | f.rgb[3 * i + 2]);
    };
    std::array<std::map<std::uint32_t, long>, 256> counts;
    for (size_t i = 0; i < f.indices.size(); ++i)
        ++counts[f.indices[i]][rgb_at(i)];
    std::array<std::uint32_t, 256> owner{};
    std::array<bool, 256> owned{};
    std::map<std::uint32_t, int> index_of;
    for (int k = 0; k < 256; ++k)
        if (!counts[k].empty()) {
            const auto most = std::max_element(counts[k].begin(), counts[k].end(),
                                               [](const auto &a, const auto &b) { return a.second < b.second; });
            owner[k] = most->first;
            owned[k] = true;
            index_of.emplace(most->first, k);
        }
    indices->assign(f.indices.begin(), f.indices.end());
    for (size_t i = 0; i < f.indices.size(); ++i) {
        const std::uint32_t c = rgb_at(i);
        if (owner[f.indices[i]] == c)
            continue;
        auto found = index_of.find(c);
        if (found == index_of.end()) {
            int free = 0;
            while (free < 256 && owned[free])
                ++free;
            if (free == 256)
                return false;
            owned[free] = true;
            owner[free] = c;
            found = index_of.emplace(c, free).first;
        }
        (*indices)[i] = static_cast<GifPixelType>(found->second);
    }
    for (int k = 0; k < 256; ++k)
        (*colours)[k] = GifColorType{static_cast<GifByteType>(owner[k] >> 16), static_cast<GifByteType>(owner[k] >> 8),
                                     static_cast<GifByteType>(owner[k])};
    return true;
}

// Every frame of the GIF as a whole 320 x 200 image with a table of its own
// and its delay: the frames before any optimisation.
bool write_whole_frames(const ShownGif &shown, const std::string &path) {
    int error = 0;
    GifFileType *out = EGifOpenFileName(path.c_str(), false, &error);
    if (!out)
        return false;
    EGifSetGifVersion(out, true);
    bool ok = EGifPutScreenDesc(out, shown.width, shown.height, 8, 0, nullptr) == GIF_OK;
    const unsigned char loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(out, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(out, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(out, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(out) == GIF_OK;
    std::vector<GifPixelType> indices;
    std::array<GifColorType, 256> colours{};
    for (const ShownFrame &f : shown.frames) {
        if (!ok)
            break;
        if (!frame_table(f, &indices, &colours)) {
            ok = false;
            break;
        }
        ColorMapObject *map = GifMakeMapObject(256, colours.data());
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, f.delay, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = map && EGifPutExtension(out, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(out, 0, 0, shown.width, shown.height, false, map) == GIF_OK;
        for (int y = 0; ok && y < shown.height; ++y)
            ok = EGifPutLine(out, &indices[static_cast<size_t>(y) * shown.width], shown.width) == GIF_OK;
        GifFreeMapObject(map);
    }
    return EGifCloseFile(out, &error) == GIF_OK && ok;
}

void Size(benchmark::State &state, const char *frames) {
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing.
    if (std::string(GIFSICLE).empty() || std::string(GIFSICLE).find("NOTFOUND") != std::string::npos) {
        state.SkipWithError("no gifsicle");
        return;
    }
    const std::string dir = temp_dir(), ours = dir + "/ours.gif", whole = dir + "/whole.gif",
                      theirs = dir + "/gifsicle.gif";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run(kalvora(ours, std::string("--frames ") + frames))) {
            state.SkipWithError("kalvora failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Decoding and the gifsicle run come after the loop, so the reported time is that of the
    // program alone.
    const ShownGif shown = show_gif(ours);
    if (!shown.ok || !write_whole_frames(shown, whole) ||
        !run(std::string("'") + GIFSICLE + "' -O3 '" + whole + "' -o '" + theirs + "'")) {
        state.SkipWithError("the frames could not be given to gifsicle");
    } else {
        state.counters["frames"] = static_cast<double>(shown.frames.size());
        state.counters["KB"] = static_cast<double>(size_of(ours)) / 1e3;
        state.counters["gifsicle_KB"] = static_cast<double>(size_of(theirs)) / 1e3;
        state.counters["of_gifsicle"] = static_cast<double>(size_of(ours)) / static_cast<double>(size_of(theirs));
    }
    // rmdir removes only an empty directory, so the files go first.
    for (const std::string &f : {ours, whole, theirs})
        unlink(f.c_str());
    rmdir(dir.c_str());
}

BENCHMARK(WholeShow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
// The whole show; the opening's first 20 s, the solid cubes' title and
// scenes, Solid Cubes' hold, the textured cube's scene, the tori's.
BENCHMARK_CAPTURE(Size, whole_show, "0-10602")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Size, opening, "0-1401")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Size, solid_hold, "3193-3506")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Size, textured_cube, "5603-6358")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Size, solid_cubes, "3000-3700")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
