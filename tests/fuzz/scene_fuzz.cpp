// Arbitrary bytes as a scene file: the scanner and the parser must get
// through them without a fault, whatever they report. A fatal end (too many
// objects, a missing texture, ...) returns here instead of ending the process.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/object.h"
#include "fuzz_support.h"
#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scene/parser.h"
#include "scene/scanner.h"

namespace {

void parse(void *) { yyparse(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_start();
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
    // A fatal end inside the parse leaves the half-built world behind.
    fuzz_caught(parse, nullptr);
    DestroyWorld(world);
    world = nullptr;
    yyin = nullptr;
    // Reports switch the display to text mode; the next input starts in
    // graphics as a scene does.
    if (!platform_graphics_mode())
        GraphicsInit();
    return 0;
}
