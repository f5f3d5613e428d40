// Arbitrary bytes as a show file, read with the show's own fonts measuring
// its texts: the reader must get through them without a fault, and what it
// accepts must hold only what a show can play.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "show/driver.h"
#include "show/show_file.h"

namespace {

// Loaded by the first input and kept for the whole process; while this one is null, the fonts
// count as not loaded yet.
byte *fuzz_bold = nullptr;
byte *fuzz_serif = nullptr;

// Moves the folder for relative names from the scratch one to the show's data and leaves it there,
// as this target writes no input file.
void load_fonts(void *) {
    dos_set_folder(KALVORA_DATA_DIR);
    loadfont(&fuzz_bold, "modernb.fnt");
    loadfont(&fuzz_serif, "varswisl.fnt");
}

// The terminator may be the last of SHOW_TEXT_LIMIT + 1 bytes, so a text of exactly
// SHOW_TEXT_LIMIT characters passes.
bool ended(const char *text) { return std::memchr(text, '\0', SHOW_TEXT_LIMIT + 1) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_start();
    // One show serves every input, so each read begins with whatever the last one left in it.
    static const ShowFilePtr show = NewShowFile();
    if (!fuzz_bold && fuzz_caught(load_fonts, nullptr))
        std::abort();
    std::vector<ShowReport> reports;
    const bool clean = ReadShowText(std::string(reinterpret_cast<const char *>(data), size),
                                    ShowFonts{fuzz_bold, fuzz_serif}, show.get(), &reports);
    // Holds both ways: a refusal needs at least one report marked as an error, and an accepted
    // text may carry only reports that are not errors.
    if (clean != std::none_of(reports.begin(), reports.end(), [](const ShowReport &r) { return r.error; }))
        std::abort();
    for (const ShowReport &r : reports)
        if (r.line < 1 || r.column < 1 || r.message.empty())
            std::abort();
    // The counts come first because the loops below index the arrays by them.
    if (show->num_opening < 0 || show->num_opening > SHOW_OPENING_LIMIT || show->num_scenes < 0 ||
        show->num_scenes > SHOW_SCENES_LIMIT || show->num_credits < 0 || show->num_credits > SHOW_CREDITS_LIMIT)
        std::abort();
    for (int i = 0; i < show->num_opening; ++i)
        if (!ended(show->opening[i].text) || show->opening[i].seconds < 0 ||
            show->opening[i].seconds > SHOW_SECONDS_LIMIT)
            std::abort();
    // A title may be empty, but a scene without a file name could not be played.
    for (int i = 0; i < show->num_scenes; ++i)
        if (!ended(show->scenes[i].title) || !ended(show->scenes[i].file) || !show->scenes[i].file[0])
            std::abort();
    for (int i = 0; i < show->num_credits; ++i)
        if (!ended(show->credits[i].text))
            std::abort();
    (void)LastTitledScene(*show);
    return 0;
}
