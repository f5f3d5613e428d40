#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scene/parser.h"
#include "engine/object.h"
#include "gfx/background.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "scene/read_scene.h"
#include "show/sequences.h"

namespace {

struct ProgramEnd {};

[[noreturn]] void throw_end(int) { throw ProgramEnd{}; }

POINT start_eye, start_light;

struct Play {
    const char *name;
};

void play(void *context) {
    const char *name = static_cast<Play *>(context)->name;
    SetPalette(&defpal);
    LoadBackground(nullptr, 0);
    // The parser's world is the one to release if drawing ends in a fatal
    // error too.
    WORLD *scene = ReadSceneFile(name);
    for (int i = 0; i < 3; ++i)
        SceneFrame(scene);
    eye.z = 100 * FIXED_ONE;
    SceneFrame(scene);
    DestroyWorld(scene);
    world = nullptr;
}

}  // namespace

void fuzz_start() {
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("/dev/null");
    static char pattern[] = "/tmp/kalvora-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    // The pictures' folder goes when the run ends; a crash leaves it, with
    // the input that caused it.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    for (const char *picture : {"crate.gif", "sky.gif", "logo.pxm"})
        std::filesystem::copy_file(std::string(KALVORA_DATA_DIR) + "/" + picture, std::string(pattern) + "/" + picture);
    PlatformConfig config;
    config.headless = true;
    platform_start(config);
    // The inputs' names are read in the scratch folder, as a scene's are in
    // its own; the process stays where libFuzzer was started, whose corpus
    // and artifact paths may be relative.
    dos_set_folder(pattern);
    GraphicsInit();
    sys_set_exit_hook(throw_end);
    start_eye = eye;
    start_light = light;
}

void fuzz_write(const char *name, const std::uint8_t *data, std::size_t size) {
    FILE *file = std::fopen(dos_path(name).c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

bool fuzz_caught(void (*code)(void *), void *context) {
    try {
        code(context);
    } catch (const ProgramEnd &) {
        return true;
    }
    return false;
}

void fuzz_play_scene(const char *name) {
    // Each input starts from the same eye and light, in graphics mode.
    eye = start_eye;
    light = start_light;
    if (!platform_graphics_mode())
        GraphicsInit();
    Play context{name};
    world = nullptr;
    if (fuzz_caught(play, &context) && world) {
        // A fatal end leaves the world, half-built or whole, behind.
        DestroyWorld(world);
        world = nullptr;
    }
}
