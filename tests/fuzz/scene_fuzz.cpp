// Arbitrary bytes as a scene file: the scanner and the parser must get
// through them without a fault, whatever they report. A fatal end (too many
// objects, a missing texture, ...) returns here instead of ending the process.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/object.h"
#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "scene/parser.h"
#include "scene/scanner.h"

namespace {

struct FatalEnd {};

[[noreturn]] void throw_exit(int) { throw FatalEnd{}; }


void start_once() {
    static bool started = false;
    if (started)
        return;
    started = true;
    // The reports would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("/dev/null");
    PlatformConfig config;
    config.headless = true;
    platform_start(config);
    GraphicsInit();
    sys_set_exit_hook(throw_exit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    start_once();
    File file(std::tmpfile());
    if (!file)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file.get());
    std::rewind(file.get());
    yyin = file.get();
    lineno = 1;
    yyrestart(yyin);
    world = NewWorld();
    try {
        yyparse();
    } catch (const FatalEnd &) {
        // A fatal end inside the parse leaves the half-built world behind.
    }
    DestroyWorld(world);
    world = nullptr;
    yyin = nullptr;
    // Reports switch the display to text mode; the next input starts in
    // graphics as a scene does.
    if (!platform_graphics_mode())
        GraphicsInit();
    return 0;
}
