// The browser's canvas in place of the window: the one file that includes
// emscripten. The page (web/index.html) owns the canvas, the keys and the
// animation frames; this side hands it the newest picture, takes the keys
// it has queued, and gives the browser its turn whenever the show waits.
// The show's waits are plain loops deep in its call chains, so the build
// uses Asyncify: a wait unwinds the whole stack into the browser's event
// loop and rewinds it when the timer fires, and no code above the kit has
// to be turned inside out into callbacks.
#include <emscripten.h>

#include "platform/machine.h"
#include "platform/platform.h"
#include "outputs/web.h"

namespace {

long presents = 0;

// The page's side: Module.kalvora is set up by index.html before the program starts.
EM_JS(int, page_ready, (), { return Module.kalvora && Module.kalvora.picture ? 1 : 0; });
EM_JS(int, page_next_key, (), { return Module.kalvora.nextKey(); });
EM_JS(void, page_picture, (const byte *pixels, const byte *dac, int graphics, long retrace), {
    Module.kalvora.picture(HEAPU8.subarray(pixels, pixels + 64000), HEAPU8.subarray(dac, dac + 768), graphics,
                           retrace);
});

bool web_start(const PlatformConfig &) {
    return page_ready() != 0;
}

void web_stop() {}

void web_pump() {
    for (int code; (code = page_next_key()) >= 0;)
        platform_push_key(code);
}

// The machine gives only a picture that changed, so each is drawn.
void web_present(const byte *pixels, const byte *dac, bool graphics) {
    page_picture(pixels, dac, graphics, machine.next_retrace - 1);
    ++presents;
}

// Every wait gives the page its turn, however short, or a loop that only
// polls the keyboard would never see a key; in whole milliseconds, rounded
// up, as the browser's timers know no finer.
void web_sleep(long long nanoseconds) { emscripten_sleep(static_cast<unsigned>((nanoseconds + 999'999) / 1'000'000)); }

long web_presents() { return presents; }

EM_JS(void, web_set_title, (const char *title), { document.title = UTF8ToString(title); });

}  // namespace

const VideoDriver vid_web = {web_start, web_stop, web_pump, web_present, web_presents, web_set_title, web_sleep};
