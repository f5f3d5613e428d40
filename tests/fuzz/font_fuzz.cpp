// Arbitrary bytes as a font file, loaded as the show loads its fonts and
// used for every character at the edges of the page and beyond them.
#include <string>

#include "fuzz_support.h"
#include "gfx/pages.h"
#include "platform/kit.h"
#include "show/driver.h"

namespace {

byte *font = nullptr;

void load_and_draw(void *) {
    loadfont(&font, "in.fnt");
    x_register_userfont(font);
    x_set_font(2);
    std::string all;
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
        x_get_char_width(static_cast<char>(c));
    }
    const int places[][2] = {{0, 0}, {300, 190}, {-20, -10}, {160, 100}, {319, 199}};
    for (const auto &at : places)
        x_printf(at[0], at[1], HiddenPageOffs, 15, "%s", all.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_start();
    fuzz_write("in.fnt", data, size);
    fuzz_caught(load_and_draw, nullptr);
    return 0;
}
