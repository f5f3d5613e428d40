// The browser's canvas in place of the window: the one file that includes
// emscripten. The page (web/index.html, its modules in web/page) owns the
// canvas, the keys and the animation frames; this side hands it the newest
// picture, takes the keys it has queued, and gives the browser its turn
// whenever the show waits.
// The show's waits are plain loops deep in its call chains, so the build
// uses Asyncify: a wait unwinds the whole stack into the browser's event
// loop and rewinds it when the timer fires, and no code above the kit has
// to be turned inside out into callbacks.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "outputs/clip.h"
#include "outputs/dated_name.h"
#include "outputs/gif.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "screen/web.h"

namespace {

long presents = 0;

// The browser's system starts its one process with a umask of 0777, where
// a shell gives 022: a file the program makes (a GIF beside its name,
// renamed over it) would be made with no permission to write it.
const mode_t start_umask = umask(022);

// The page's side: Module.kalvora is set up by web/page/program.js before
// the program starts.
EM_JS(int, page_ready, (), { return Module.kalvora && Module.kalvora.picture ? 1 : 0; });
EM_JS(int, page_next_key, (), { return Module.kalvora.nextKey(); });
// The picture's views on memory are made again only when the memory grows
// (or the picture moves, which it does not): none per picture.
EM_JS(void, page_picture, (const byte *pixels, const byte *dac, int graphics, long retrace), {
    let v = Module.pictureViews;
    if (!v || v.memory !== HEAPU8.buffer || v.pixelsAt !== pixels || v.dacAt !== dac)
        Module.pictureViews = v = { memory: HEAPU8.buffer, pixelsAt: pixels, dacAt: dac,
                                    pixels: HEAPU8.subarray(pixels, pixels + 64000),
                                    dac: HEAPU8.subarray(dac, dac + 768) };
    Module.kalvora.picture(v.pixels, v.dac, graphics, retrace);
});

EM_JS(void, page_paused, (int paused), { Module.kalvora.machinePaused = paused !== 0; });
EM_JS(void, page_turn, (), { ++Module.kalvora.turns; });

// The page's turn and no wait beside it (the headless show's): a message to
// itself, which the browser runs as soon as its own work allows, where a
// timer set from a timer's callback, as every rewound wait is, is held 4 ms
// from the fifth on. One channel serves every turn. An unwinding import:
// web/CMakeLists.txt names it to Asyncify.
EM_JS(void, page_turn_now, (), {
    Asyncify.handleSleep(wakeUp => {
        if (!Module.turnChannel) Module.turnChannel = new MessageChannel();
        Module.turnChannel.port1.onmessage = () => wakeUp();
        Module.turnChannel.port2.postMessage(0);
    });
});

EM_JS(void, page_clip, (const byte *bytes, int size, const char *error), {
    Module.kalvora.clip(size > 0 ? HEAPU8.slice(bytes, bytes + size) : null, UTF8ToString(error));
});

// The page's Clip: the last 10 s written by the same code as the window's.
// The page has no threads, so the clip is written a frame at a time in the
// time the show waits anyway, then handed to the page, which saves it.
struct PageClip {
    std::FILE *out = nullptr;
    char *bytes = nullptr;
    size_t size = 0;
};
PageClip page_clip_writing;

void end_clip(bool written, const std::string &error) {
    PageClip &c = page_clip_writing;
    if (c.out && std::fclose(c.out) != 0 && written)
        written = false;
    if (written)
        page_clip(reinterpret_cast<const byte *>(c.bytes), static_cast<int>(c.size), "");
    else
        page_clip(nullptr, 0, ("cannot save a clip: " + (error.empty() ? "out of memory" : error)).c_str());
    std::free(c.bytes);
    c = PageClip{};
}

void start_clip() {
    PageClip &c = page_clip_writing;
    if (c.out) {
        // One at a time, as in the window; the page says so.
        page_clip(nullptr, 0, "a clip is still being written");
        return;
    }
    std::string error;
    c.out = open_memstream(&c.bytes, &c.size);
    if (!c.out || !clip_take(&error))
        end_clip(false, error);
}

// Frames of the clip until the deadline (emscripten_get_now's milliseconds).
void write_clip_until(double deadline) {
    if (!page_clip_writing.out)
        return;
    std::string error;
    int state;
    do
        state = clip_write_some(page_clip_writing.out, 1, &error);
    while (state == 0 && emscripten_get_now() < deadline);
    if (state != 0)
        end_clip(state > 0, error);
}

// The clip's size as the command line says (--clip-size), until the page's setting asks for one.
bool web_start(const PlatformConfig &config) {
    clip_set_size(config.clip_width, config.clip_height);
    return page_ready() != 0;
}

void web_stop() {}

// What the page queues beside the show's keys: the preview's eye keys and
// the player's pause, the Clip button at either size (the COMMAND codes of
// web/page/player.js).
constexpr int PREVIEW_BASE = 0x100, SHIFTED = 0x80, PAUSE = 0x200, RESUME = 0x201, CLIP = 0x202, SMALL_CLIP = 0x203,
              LARGE_CLIP = 0x204;

void web_pump() {
    for (int code; (code = page_next_key()) >= 0;) {
        if (code == PAUSE || code == RESUME) {
            machine_set_paused(code == PAUSE);
            page_paused(machine_paused());   // what the machine did, not what was asked
        } else if (code >= PREVIEW_BASE && code < PREVIEW_BASE + 2 * SHIFTED) {
            platform_push_preview_key(static_cast<PreviewKey>((code - PREVIEW_BASE) % SHIFTED),
                                      code - PREVIEW_BASE >= SHIFTED);
        } else if (code == CLIP || code == SMALL_CLIP || code == LARGE_CLIP) {
            // The page's setting, when it has one, asked with each clip:
            // the show's size or its 4:3 picture.
            if (code == SMALL_CLIP)
                clip_set_size(SCREEN_WIDTH, SCREEN_HEIGHT);
            else if (code == LARGE_CLIP)
                clip_set_size(SCREEN_WIDTH * GIF_MAX_SCALE_X, SCREEN_HEIGHT * GIF_MAX_SCALE_Y);
            start_clip();
        } else if (code < PREVIEW_BASE) {
            platform_push_key(code);
        }
    }
}

// The machine gives only a picture that changed, so each is drawn.
void web_present(const byte *pixels, const byte *dac, bool graphics) {
    page_picture(pixels, dac, graphics, machine.next_retrace - 1);
    ++presents;
}

// Every wait gives the page its turn, however short, or a loop that only
// polls the keyboard would never see a key; in whole milliseconds, rounded
// up, as the browser's timers know no finer. A clip being written takes the
// wait's time first.
void web_sleep(long long nanoseconds) {
    const double start = emscripten_get_now(), wanted = static_cast<double>(nanoseconds) / 1e6;
    write_clip_until(start + wanted - 0.5);
    const double left = std::max(0.0, wanted - (emscripten_get_now() - start));
    if (left > 0)
        emscripten_sleep(static_cast<unsigned>(std::ceil(left)));
    else
        page_turn_now();
    page_turn();   // the page's tests count turns where a wait for time could not tell
}

long web_presents() { return presents; }

EM_JS(void, web_set_title, (const char *title), {
    document.title = UTF8ToString(title);
    if (Module.kalvora.titled) Module.kalvora.titled(document.title);
});

EM_JS(void, web_scene_read, (bool plays, const char *reports), {
    if (Module.kalvora.sceneRead) Module.kalvora.sceneRead(plays, UTF8ToString(reports));
});

EM_JS(void, web_music, (const char *path), {
    if (Module.kalvora.music) Module.kalvora.music(UTF8ToString(path));
});

// Running work apart without a fork: the page keeps a copy of the whole
// memory, the work runs, its output and notes go to the page, and the
// memory is put back as it was, so that nothing the work changed stays, as
// nothing a child changes stays in the parent. Whatever lives only in the
// page (the files of its folder) is the work's to leave as it found it: the
// check opens and closes its files and writes none.
EM_JS(void, page_keep_memory, (), {
    const k = Module.kalvora;
    if (!k.kept || k.kept.length !== HEAPU8.length) k.kept = new Uint8Array(HEAPU8.length);
    k.kept.set(HEAPU8);
    k.apart = { active: true, printed: [], notes: "", status: -1 };
});
EM_JS(void, page_apart_done, (int status, const char *notes), {
    Module.kalvora.apart.status = status;
    Module.kalvora.apart.notes = UTF8ToString(notes);
});
EM_JS(void, page_restore_memory, (), {
    HEAPU8.set(Module.kalvora.kept);
    Module.kalvora.apart.active = false;
});
EM_JS(int, page_apart_status, (), { return Module.kalvora.apart.status; });
EM_JS(int, page_apart_length, (int printed), {
    const a = Module.kalvora.apart;
    return lengthBytesUTF8(printed ? a.printed.join("") : a.notes);
});
EM_JS(void, page_apart_copy, (int printed, char *text, int size), {
    const a = Module.kalvora.apart;
    stringToUTF8(printed ? a.printed.join("") : a.notes, text, size);
});

struct LeftApart {
    int status;
};

[[noreturn]] void leave_apart(int status) { throw LeftApart{status}; }

// Everything the work allocates lives and dies here, between the copy and
// its return, and only the page hears how it went.
[[gnu::noinline]] void run_kept_apart(ApartWork work, void *context) {
    std::string notes;
    int status;
    sys_set_exit_hook(leave_apart);
    try {
        status = work(context, &notes);
    } catch (const LeftApart &left) {
        status = left.status;
    }
    std::fflush(stdout);
    page_apart_done(status, notes.c_str());
}

std::string take_apart_text(bool printed) {
    std::string text(static_cast<size_t>(page_apart_length(printed)), '\0');
    page_apart_copy(printed, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

int web_apart(ApartWork work, void *context, std::string *printed, std::string *notes) {
    std::fflush(stdout);
    page_keep_memory();
    run_kept_apart(work, context);
    page_restore_memory();
    *printed = take_apart_text(true);
    *notes = take_apart_text(false);
    return page_apart_status();
}

// Every retrace kept for the Clip button.
const HostServices web_host = {.apart = web_apart,
                               .scene_read = web_scene_read,
                               .keeper = {.see = clip_keep, .text_too = true},
                               .music = web_music};

}  // namespace

// Called by the page. A clip is named as the window names it: a second
// within the same second is -2, and a browser may replace a download of
// the same name.
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_clip_name() {
    static std::string last_base, name;
    static int in_second = 0;
    const std::string base = dated_base(".", std::time(nullptr)).substr(2);
    in_second = base == last_base ? in_second + 1 : 1;
    last_base = base;
    name = base + dated_suffix(in_second) + ".gif";
    return name.c_str();
}

// The show's clock, which the page's music follows: the retraces passed and
// the part of the one under way. Only read: nothing passes for asking.
extern "C" EMSCRIPTEN_KEEPALIVE double web_show_retrace() {
    return static_cast<double>(machine_now()) / static_cast<double>(UNITS_PER_RETRACE);
}

// The page has written a file it was given: the preview reads it at its
// next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void web_file_written() { platform_tell_of_save(); }

const VideoDriver vid_web = {.start = web_start,
                             .stop = web_stop,
                             .pump = web_pump,
                             .present = web_present,
                             .presents = web_presents,
                             .set_title = web_set_title,
                             .sleep = web_sleep,
                             .host = &web_host};
