// The closing: the credits rise line by line from below the screen on one
// tall logical screen, moved in video memory at a fixed pace.
#include "gfx/gfx.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/seek.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show/show_file.h"

const char *const closing_text[] = {
    "KALVORA",
    "Spring 1994",
    "Final Project",
    "",
    "Written by the KALVORA team",
    "",
    "Thanks go out to:",
    "",
    "The engine team",
    "the fixed point routines and",
    "wonderful textured polygons",
    "",
    "The kit substitute team",
    "and everyone who has worked on Xlib",
    "",
    "The motion and starfield team",
    "matrix rotation and how to do starfields",
    "",
    "The pictures team",
    "GIF decoder",
    "",
    "The demo scene",
    "for some incredible demos...",
    "",
    "Our families and friends",
    "for living with me these past few days",
    "",
    "and everyone on the Internet",
    "who answered some surely brain damaged",
    "questions...",
    "",
    "If you have any comments on this demo,",
    "or you want to offer suggestions,",
    "or chat for some reason,",
    "write me!",
    "",
    "kalvora.example.org",
    "",
    "And yes, I realize this demo isn't that great.",
    "I do plan on making some improvements during",
    "this summer!",
    nullptr,
};

namespace {

// The wait after each one-row move: with h at 20 a credit line takes 20 * 35 = 700 ms, and the
// final 200 rows take 7 seconds.
constexpr unsigned STEP_MS = 35;
constexpr int FINAL_STEPS = 200;

// Expects the serif font in use already: the row height comes from serif, but the text is drawn in
// whatever font the kit has set. Each call sets up mode and palette afresh, so a pass broken off
// by an exception can simply be run again.
void ClosingPass(const ShowFile &show) {
    x_remove_vsync_handler();
    x_set_mode(0, SCREEN_WIDTH);
    SetPalette(&defpal);

    const int h = serif[2] + 5;
    const word shown = VisiblePageOffs;
    x_rect_fill(0, 0, SCREEN_WIDTH, 2 * h + 200, shown, backcolor);
    // The view starts at row h, leaving the rows above it as hidden room for lines that have
    // scrolled off.
    x_set_start_addr(0, h);

    for (int i = 0; i < show.num_credits; ++i) {
        const char *line = show.credits[i].text;
        // Through "%s" a percent sign in a credit prints as itself.
        x_printf(CentredColumn(line), h + 201, shown, 15, "%s", line);
        // A full h steps even for an empty line, which makes the gap. With h at 20, text drawn at
        // row 221 ends at 201, clear of the next line at 221.
        for (int step = 0; step < h; ++step) {
            x_shift_rect(0, h, SCREEN_WIDTH, 2 * h + 201, 0, h - 1, shown);
            dos_delay(STEP_MS);
        }
        // Looked at between lines, not between steps, so a key or a saved edit waits until the
        // current line has risen.
        EndOnEscape();
        if (show_poll)
            show_poll();
    }

    // The last line's lowest row is at h + 195 by now, so 196 steps take it above the view.
    for (int step = 0; step < FINAL_STEPS; ++step) {
        x_shift_rect(0, h, SCREEN_WIDTH, 2 * h + 200, 0, h - 1, shown);
        dos_delay(STEP_MS);
    }
}

}  // namespace

void PlayClosing(const ShowFile &show) {
    // Marked once, outside the loop: a replay after an edit is still the same entry.
    seek_mark_entry("credits", nullptr);
    // A watched show's edit starts the credits again from their first line.
    for (;;) {
        try {
            ClosingPass(show);
            return;
        } catch (const EntryEdited &) {
        }
    }
}

void closing() { PlayClosing(BuiltInShow()); }
