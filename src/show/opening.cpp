// The opening: a starfield fades in, the show's opening lines fade in and
// out over it one at a time, then the stars fade out.
#include "gfx/background.h"
#include "gfx/gfx.h"
#include "gfx/palette.h"
#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/seek.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show/show_file.h"
#include "stars/stars.h"

const OpeningLine opening_text[] = {
    {"KALVORA", 3},
    {"Spring 1994", 3},
    {"Final Project", 3},
    {"", 2},
    {"This demonstration was written by", 3},
    {"The KALVORA team", 3},
    {"See the closing sequence for thanks!", 3},
    {"(hit ESC anytime to quit)", 3},
    {"Enjoy the show!", 3},
    {nullptr, 0},
};

namespace {

constexpr int STAR_COUNT = 50;
constexpr byte STAR_FULL = 50;
constexpr byte TEXT_FULL = 63;

struct Line {
    const char *text;   // null: stars only
    int column;
    int row;
};

void StarFrame(const Line &line) {
    AnimateStars();
    if (line.text)
        x_printf(line.column, line.row, HiddenPageOffs, 1, "%s", line.text);
    PageFlip();
}

void SetStarColour(COLOR *star, byte level) {
    star->red = star->green = star->blue = level;
    SetPaletteColor(2, star);
}

// The opening takes an edit of its lines where it stands.
bool PollForEdits() {
    if (!show_poll)
        return false;
    try {
        show_poll();
    } catch (const EntryEdited &) {
        return true;
    }
    return false;
}

}  // namespace

void PlayOpening(const ShowFile &show) {
    seek_mark_entry("opening", nullptr);
    LoadBackground(nullptr, 0);
    SeedStars(STAR_COUNT);

    COLOR text{0, 0, 0};
    COLOR star{0, 0, 0};
    SetPaletteColor(1, &text);
    SetPaletteColor(2, &star);

    const int row = (screenheight - bold[2]) >> 1;
    const Line no_text{nullptr, 0, 0};

    while (star.red < STAR_FULL) {
        StarFrame(no_text);
        SetStarColour(&star, static_cast<byte>(star.red + 1));
        PollForEdits();
    }

    // A watched show's edit puts the new text in place of the old in the
    // record itself: the line takes it at once, and its hold starts over.
    for (int i = 0; i < show.num_opening; ++i) {
        const ShowLine &entry = show.opening[i];
        Line line{entry.text, CentredColumn(entry.text), row};
        while (text.blue < TEXT_FULL) {
            StarFrame(line);
            ++text.blue;
            SetPaletteColor(1, &text);
            if (PollForEdits())
                line.column = CentredColumn(entry.text);
        }
        long epoch = dos_time();
        while (dos_difftime(dos_time(), epoch) < static_cast<double>(entry.seconds)) {
            StarFrame(line);
            if (PollForEdits()) {
                line.column = CentredColumn(entry.text);
                epoch = dos_time();
            }
        }
        while (text.blue > 0) {
            StarFrame(line);
            --text.blue;
            SetPaletteColor(1, &text);
            if (PollForEdits())
                line.column = CentredColumn(entry.text);
        }
    }

    while (star.red > 0) {
        StarFrame(no_text);
        SetStarColour(&star, static_cast<byte>(star.red - 1));
        PollForEdits();
    }

    // The flip just queued waits through the palette loads that follow, so
    // the page on screen is still the one before it: every page is blanked.
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page0_Offs, 0);
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page1_Offs, 0);
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page2_Offs, 0);
    SetPalette(&defpal);
}

void opening() { PlayOpening(BuiltInShow()); }
