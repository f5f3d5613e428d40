// Placeholder until the module is written: every entry point aborts.
#include "platform/kit.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

word VisiblePageOffs;
word HiddenPageOffs;
word Page0_Offs;
word Page1_Offs;
word Page2_Offs;
word NonVisual_Offs;

int x_processor() { KALVORA_STUB(); }
int x_graphics_card() { KALVORA_STUB(); }
void x_set_mode(int mode, int logical_width) { KALVORA_STUB(); }
void x_set_triplebuffer(int page_height) { KALVORA_STUB(); }
void x_install_vsync_handler(int count) { KALVORA_STUB(); }
void x_remove_vsync_handler() { KALVORA_STUB(); }
void x_page_flip(int x, int y) { KALVORA_STUB(); }
void x_text_mode() { KALVORA_STUB(); }
void x_rect_fill(int x0, int y0, int x1, int y1, word page, int color) { KALVORA_STUB(); }
void x_cp_vid_rect(int x0, int y0, int x1, int y1, int dx, int dy, word source_page, word dest_page, int source_width, int dest_width) { KALVORA_STUB(); }
void x_put_pix(int x, int y, word page, int color) { KALVORA_STUB(); }
void x_line(int x0, int y0, int x1, int y1, int color, word page) { KALVORA_STUB(); }
void x_polygon(const POINT_2D *points, int count, int color, word page) { KALVORA_STUB(); }
void x_set_start_addr(int x, int y) { KALVORA_STUB(); }
void x_shift_rect(int x0, int y0, int x1, int y1, int dx, int dy, word page) { KALVORA_STUB(); }
void x_text_init() { KALVORA_STUB(); }
void x_register_userfont(const byte *font) { KALVORA_STUB(); }
void x_set_font(int font) { KALVORA_STUB(); }
int x_get_char_width(char c) { KALVORA_STUB(); }
void x_printf(int x, int y, word page, int color, const char *format, ...) { KALVORA_STUB(); }
