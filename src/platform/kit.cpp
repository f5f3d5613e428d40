// The kit's mode, pages and flips, detection, and the display start.
#include "platform/kit.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/sysexit.h"

word VisiblePageOffs;
word HiddenPageOffs;
word Page0_Offs;
word Page1_Offs;
word Page2_Offs;
word NonVisual_Offs;

namespace {

constexpr int BYTES_PER_ROW = SCREEN_WIDTH / 4;
constexpr int MAX_PAGE_HEIGHT = 65535 / (3 * BYTES_PER_ROW);  // three pages in 16-bit offsets

word next_hidden_page() {
    if (machine.num_pages != 3)
        return HiddenPageOffs;
    if (HiddenPageOffs == Page0_Offs)
        return Page1_Offs;
    if (HiddenPageOffs == Page1_Offs)
        return Page2_Offs;
    return Page0_Offs;
}

void reset_pages() {
    machine.num_pages = 1;
    machine.page_height = LOGICAL_HEIGHT;
    VisiblePageOffs = HiddenPageOffs = Page0_Offs = Page1_Offs = Page2_Offs = NonVisual_Offs = 0;
}

}  // namespace

int x_processor() { return 5; }
int x_graphics_card() { return machine.card_ok ? 6 : 0; }

// Mode 0 with a logical width of 320 is the one mode there is; other values
// are taken as that. The fatal path leaves the mode the kit set.
void x_set_mode(int, int) {
    machine_reset_adapter();
    machine.graphics = true;
    reset_pages();
    sys_set_restore(x_text_mode);
}

void x_set_triplebuffer(int page_height) {
    page_height = std::clamp(page_height, 1, MAX_PAGE_HEIGHT);
    word page_size = static_cast<word>(page_height * BYTES_PER_ROW);
    Page0_Offs = 0;
    Page1_Offs = page_size;
    Page2_Offs = static_cast<word>(2 * page_size);
    NonVisual_Offs = static_cast<word>(3 * page_size);
    VisiblePageOffs = Page0_Offs;
    HiddenPageOffs = Page1_Offs;
    machine.num_pages = 3;
    machine.page_height = page_height;
    machine.display_start = Page0_Offs;
    machine.flip_pending = false;
}

void x_install_vsync_handler(int) { machine.handler = true; }

void x_remove_vsync_handler() {
    // A flip still queued is dropped with the handler that would have applied it.
    machine.handler = false;
    machine.flip_pending = false;
}

void x_page_flip(int, int) {
    machine_sync();
    machine.shown_since_poll = true;
    if (machine.handler) {
        // While interrupts are off the handler cannot run: waiting for it
        // would never end, so the newer page replaces the queued one.
        while (machine.flip_pending && machine.interrupts)
            machine_wait_next_retrace();
        machine.flip_pending = true;
        machine.flip_offset = HiddenPageOffs;
    } else {
        machine.start_latched = true;
        machine.latched_start = HiddenPageOffs;
        machine_wait_next_retrace();
    }
    VisiblePageOffs = HiddenPageOffs;
    HiddenPageOffs = next_hidden_page();
}

void x_wait_flip() {
    machine_sync();
    while (machine.handler && machine.flip_pending && machine.interrupts)
        machine_wait_next_retrace();
}

void x_text_mode() { machine.graphics = false; }

void x_set_start_addr(int x, int y) {
    machine.shown_since_poll = true;
    machine.start_latched = true;
    machine.latched_start = static_cast<word>(y * BYTES_PER_ROW + x / 4);
    machine_wait_next_retrace();
}
