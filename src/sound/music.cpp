#include "sound/music.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>

namespace {

struct Music {
    openmpt_module *module = nullptr;
    std::string bytes;              // kept: going backwards starts the module anew
    long long next = 0;             // the sample frame the module renders next
    int volume = 100;
    // The latest retraces' frames, each in slot retrace % RECENT: the
    // window's feed asks a few retraces ahead of the files, which then
    // find theirs here rather than moving the module back.
    static constexpr int RECENT = 8;
    struct Rendered {
        long retrace = -1;
        int count = 0;
        std::array<std::int16_t, MUSIC_RETRACE_FRAMES * MUSIC_CHANNELS> frames{};
    };
    std::array<Rendered, RECENT> recent{};
    std::array<std::int16_t, MUSIC_RETRACE_FRAMES * MUSIC_CHANNELS> skipped{};   // what a move renders past
};
Music music;

// The player's own messages would reach the terminal; a refusal is said by
// the caller with the file's name instead.
openmpt_module *create(const std::string &bytes, std::string *why) {
    int error = 0;
    const char *message = nullptr;
    openmpt_module *module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_store, nullptr, &error,
                                                                &message, nullptr);
    if (!module && why)
        *why = "not a module the player knows (.mod, .xm, .s3m, .it and their kin)";
    openmpt_free_string(message);
    if (module) {
        openmpt_module_set_repeat_count(module, 0);   // once: the show ends with its music
        // Its 16-bit samples are otherwise dithered from a random seed:
        // two runs would differ.
        openmpt_module_ctl_set_integer(module, "dither", 0);
    }
    return module;
}

void forget_rendered() {
    for (auto &r : music.recent)
        r.retrace = -1;
}

void destroy(openmpt_module *module) {
    if (module)
        openmpt_module_destroy(module);
}

// Renders count frames into out (count may be 0 to skip nothing); silence
// past the module's end.
void render(std::int16_t *out, int count) {
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
        const size_t got =
            openmpt_module_read_interleaved_stereo(music.module, MUSIC_RATE, count - done, out + 2 * done);
        if (got == 0)
            break;
        done += got;
    }
    std::fill(out + 2 * done, out + 2 * count, std::int16_t{0});
    music.next += count;
}

// Moves the module to sample frame at, rendering what lies between.
void move_to(long long at) {
    if (at < music.next) {
        destroy(music.module);
        music.module = create(music.bytes, nullptr);
        music.next = 0;
    }
    while (music.next < at)
        render(music.skipped.data(), static_cast<int>(std::min<long long>(MUSIC_RETRACE_FRAMES, at - music.next)));
}

}  // namespace

bool music_probe(const std::string &bytes, std::string *why) {
    openmpt_module *module = create(bytes, why);
    destroy(module);
    return module != nullptr;
}

bool music_open(const std::string &bytes, std::string *why, long retrace) {
    openmpt_module *module = create(bytes, why);
    if (!module)
        return false;
    music_close();
    music.module = module;
    music.bytes = bytes;
    if (retrace > 0) {
        music.next = music_first_sample(retrace);
        openmpt_module_set_position_seconds(module, static_cast<double>(music.next) / MUSIC_RATE);
    }
    return true;
}

void music_close() {
    destroy(music.module);
    music.module = nullptr;
    music.bytes.clear();
    music.next = 0;
    forget_rendered();
}

bool music_playing() { return music.module != nullptr; }

void music_set_volume(int percent) {
    music.volume = std::clamp(percent, 0, 100);
    forget_rendered();
}

int music_retrace(long retrace, const std::int16_t **frames) {
    Music::Rendered &slot = music.recent[static_cast<size_t>(std::max(retrace, 0L) % Music::RECENT)];
    *frames = slot.frames.data();
    if (retrace == slot.retrace)
        return slot.count;
    const long long first = music_first_sample(retrace);
    const int count = static_cast<int>(music_first_sample(retrace + 1) - first);
    std::int16_t *out = slot.frames.data();
    if (!music.module || retrace < 0) {
        std::fill(out, out + 2 * count, std::int16_t{0});
    } else {
        move_to(first);
        render(out, count);
        if (music.volume != 100)
            for (int i = 0; i < 2 * count; ++i)
                out[i] = static_cast<std::int16_t>(out[i] * music.volume / 100);
    }
    slot.retrace = retrace;
    slot.count = count;
    return count;
}
