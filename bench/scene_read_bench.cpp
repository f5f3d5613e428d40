// Reading a scene file as the show does, by size and shape: one long line
// (tokens, then a comment to the end), one line of blanks between two
// statements, and many short lines. Linear reading shows as a constant
// rate (bytes_per_second) from 1 to 16 MiB in every shape.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/object.h"
#include "gfx/pages.h"
#include "platform/platform.h"
#include "scene/read_scene.h"

namespace {

const char SCENE[] =
    "eye { 0.0, 0.0, 40.0 } light { 1.0, 1.0, 1.0 } object { center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 } "
    "surface { style shaded red vertex { 1.0, 2.0, 3.0 } vertex { 1.0, 0.0, 0.0 } vertex { 0.0, 1.0, 0.0 } } }";

enum Shape { ONE_LINE, BLANKS, MANY_LINES };

std::string scene_text(Shape shape, long bytes) {
    std::string text = SCENE;
    text.reserve(static_cast<std::size_t>(bytes) + 64);
    if (shape == ONE_LINE) {
        text += " #";
        text.resize(static_cast<std::size_t>(bytes), 'x');
    } else if (shape == BLANKS) {
        text.insert(text.find("light"), static_cast<std::size_t>(bytes) - text.size(), ' ');
    } else {
        text += "\n";
        while (static_cast<long>(text.size()) + 16 <= bytes)
            text += "# another line\n";
    }
    return text;
}

void read_scene(benchmark::State &state) {
    const long bytes = state.range(1) << 20;
    const std::string path = "/tmp/kalvora-bench-scene-" + std::to_string(getpid()) + ".def";
    {
        const std::string text = scene_text(static_cast<Shape>(state.range(0)), bytes);
        FILE *file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    PlatformConfig config;
    config.headless = true;
    platform_start(config);
    GraphicsInit();
    for (auto _ : state)
        DestroyWorld(ReadSceneFile(path.c_str()));
    GraphicsDone();
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(read_scene)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{ONE_LINE, BLANKS, MANY_LINES}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
