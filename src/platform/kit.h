// The Mode X kit: 320-pixel-wide unchained 256-colour pages in 256 KB of
// video memory, page flips applied by the retrace handler, drawing and text.
// Page arguments are video-memory offsets (80 bytes a row).
//
// Nothing ever writes outside video memory or left or right of the 320-wide
// logical screen: fills, copies, moves and text are clamped there. Lines and
// polygons are also clipped to the page (200 rows after x_set_triplebuffer,
// the whole logical screen of 819 rows before).
//
// Polygon fill rule: pixel (x, y) is the unit square whose top-left corner
// is the point (x, y), and it is filled when that corner lies inside the
// polygon, a corner exactly on an edge counting only for left and top edges.
// So the polygon (x0,y0) (x1,y0) (x1,y1) (x0,y1), in either winding, fills
// what x_rect_fill(x0, y0, x1, y1) fills; polygons sharing an edge never
// both fill a pixel of it; a polygon of zero area fills nothing. A polygon
// is filled as the fan of triangles from its first vertex (docs/kit.md).
#pragma once
#include "platform/types.h"

constexpr int SCREEN_WIDTH = 320;     // the logical width: bytes of a row on every page
constexpr int SCREEN_HEIGHT = 200;    // rows shown
constexpr int USER_FONT = 2;          // x_set_font's number for the user font
constexpr int FONT_BUFFER_SIZE = 4100;  // bytes of a user font the kit reads, at most

// Page offsets; read by the show, written only by the kit.
extern word VisiblePageOffs;
extern word HiddenPageOffs;
extern word Page0_Offs;
extern word Page1_Offs;
extern word Page2_Offs;
extern word NonVisual_Offs;

int x_processor();                           // 5: later than 80386
int x_graphics_card();                       // 6 when a colour VGA (a way to show frames) is there
void x_set_mode(int mode, int logical_width);  // 320 x 200, memory cleared, one page at 0
void x_set_triplebuffer(int page_height);    // pages 0, 1, 2 from offset 0; off-screen area after them
void x_install_vsync_handler(int count);     // queued flips are applied at the next retrace
void x_remove_vsync_handler();               // harmless when repeated
void x_page_flip(int x, int y);              // show the hidden page; waits only while a flip is pending
void x_wait_flip();                          // until the page queued last is on screen
void x_text_mode();                          // back to the 80 x 25 text screen

void x_rect_fill(int x0, int y0, int x1, int y1, word page, int color);  // x0..x1-1 by y0..y1-1
void x_cp_vid_rect(int x0, int y0, int x1, int y1, int dx, int dy,
                   word source_page, word dest_page, int source_width, int dest_width);
void x_put_pix(int x, int y, word page, int color);
// Pixel (0, y) of the page, for a caller that stores columns 0..end-1 of the
// row itself, all of which x_put_pix would store; nullptr when some would not.
byte *x_row(int y, int end, word page);
void x_line(int x0, int y0, int x1, int y1, int color, word page);   // clipped to the page
void x_polygon(const POINT_2D *points, int count, int color, word page);  // convex, clipped
void x_set_start_addr(int x, int y);         // display starts at row y; waits for the retrace
void x_shift_rect(int x0, int y0, int x1, int y1, int dx, int dy, word page);  // bounds included, memmove

void x_text_init();
void x_register_userfont(const byte *font);  // the one user font; the data must outlive its use
void x_set_font(int font);                   // 2: the user font; nothing else draws
int x_get_char_width(char c);                // advance in pixels; 0 for a character not in the font
// The text in the user font as 1s on a width x height mask of 0s, outside
// video memory (what the window draws over its picture); its width in
// pixels, 0 with no font. The font's height through *height.
int x_text_mask(const char *text, byte *mask, int width, int height, int x, int y, int *font_height);
void x_printf(int x, int y, word page, int color, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
