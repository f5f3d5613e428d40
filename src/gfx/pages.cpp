// Three pages in rotation: the show draws on the hidden one, each page keeps
// the box of what was drawn on it, and only that box is cleared when the
// page comes round again.
#include "gfx/pages.h"

#include <algorithm>

#include "gfx/palette.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/sysexit.h"

word screenheight = 200;
byte page = 0;
RECT dirty[3] = {{{SCREEN_WIDTH, SCREEN_HEIGHT}, {0, 0}}, {{SCREEN_WIDTH, SCREEN_HEIGHT}, {0, 0}},
                  {{SCREEN_WIDTH, SCREEN_HEIGHT}, {0, 0}}};
byte background = 0;

namespace {


void empty_box(RECT *box) {
    box->ul = POINT_2D{SCREEN_WIDTH, static_cast<short>(screenheight)};
    box->lr = POINT_2D{0, 0};
}

byte hidden_page_number() {
    if (HiddenPageOffs == Page0_Offs)
        return 0;
    if (HiddenPageOffs == Page1_Offs)
        return 1;
    return 2;
}

// Outwards to multiples of 4; the remainder keeps the sign of the value, as
// truncating division gives it (a negative value thus moves towards 0).
short round_down4(short v) {
    const int r = v % 4;
    return static_cast<short>(r != 0 ? v - r : v);
}

// A corner far off the page saturates rather than wrapping round.
short round_up4(short v) {
    const int r = v % 4;
    return static_cast<short>(std::min(r != 0 ? v + 4 - r : int{v}, 32767));
}

}  // namespace

void GraphicsInit() {
    x_set_mode(0, SCREEN_WIDTH);
    screenheight = 200;
    x_install_vsync_handler(1);
    x_set_triplebuffer(screenheight);
    page = hidden_page_number();
    for (RECT &box : dirty)
        empty_box(&box);
    GetPalette(&defpal);
}

void GraphicsDone() {
    x_remove_vsync_handler();
    x_text_mode();
}

void PageFlip() {
    x_page_flip(0, 0);
    page = hidden_page_number();
    // The keyboard is looked at once in three flips.
    if (page == 0)
        EndOnEscape();
    DrawBackground();
}

void EndOnEscape() {
    if (dos_kbhit() && dos_getch() == ESCAPE) {
        COLOR black{0, 0, 0};
        FadeOut(&black);
        GraphicsDone();
        sys_exit(0);
    }
}

void DrawBackground() {
    if (background == 2)
        return;  // the starfield clears the whole page itself
    RECT &box = dirty[page];
    box.ul.x = round_down4(box.ul.x);
    box.ul.y = round_down4(box.ul.y);
    box.lr.x = round_up4(box.lr.x);
    box.lr.y = round_up4(box.lr.y);

    // Only the page is cleared: an object partly off the screen, or the
    // rounding at the right and bottom edges, must not reach the next page.
    const int height = screenheight;
    const int x0 = std::clamp<int>(box.ul.x, 0, SCREEN_WIDTH), y0 = std::clamp<int>(box.ul.y, 0, height);
    const int x1 = std::clamp<int>(box.lr.x + 1, 0, SCREEN_WIDTH), y1 = std::clamp<int>(box.lr.y + 1, 0, height);
    if (x0 < x1 && y0 < y1) {
        if (background == 1)
            x_cp_vid_rect(x0, y0, x1, y1, x0, y0, NonVisual_Offs, HiddenPageOffs, SCREEN_WIDTH, SCREEN_WIDTH);
        else
            x_rect_fill(x0, y0, x1, y1, HiddenPageOffs, backcolor);
    }
    empty_box(&box);
}

void ExtendRectangle(POINT_2D *p) {
    RECT &box = dirty[page];
    if (p->x < box.ul.x)
        box.ul.x = p->x;
    if (p->x > box.lr.x)
        box.lr.x = p->x;
    if (p->y < box.ul.y)
        box.ul.y = p->y;
    if (p->y > box.lr.y)
        box.lr.y = p->y;
}
