// Text in the one user font (layout: docs/font-format.md). The font data is
// only trusted up to its 4100-byte limit: a character whose glyph would reach
// past it counts as absent.
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "platform/kit.h"
#include "platform/machine.h"

namespace {

constexpr int HEADER_SIZE = 5;

const byte *user_font = nullptr;
int current_font = 0;

struct Glyph {
    int width, height, row_bytes;
    const byte *rows;
};

int advance_of(const byte *font, int index) { return font[3] != 0 ? font[3] : font[HEADER_SIZE + index]; }

bool find_glyph(char c, Glyph *glyph) {
    if (current_font != USER_FONT || !user_font)
        return false;
    const byte *font = user_font;
    int code = static_cast<unsigned char>(c), first = font[0], height = font[2], count = font[4];
    if (code < first || code >= first + count)
        return false;
    int index = code - first;
    long offset = HEADER_SIZE + count;
    for (int i = 0; i < index; ++i)
        offset += static_cast<long>(height) * ((advance_of(font, i) + 7) / 8);
    glyph->width = advance_of(font, index);
    glyph->height = height;
    glyph->row_bytes = (glyph->width + 7) / 8;
    if (offset + static_cast<long>(height) * glyph->row_bytes > FONT_BUFFER_SIZE)
        return false;
    glyph->rows = font + offset;
    return true;
}

template <typename Plot>
long long draw_text(const char *text, long long x, Plot plot) {
    long long column = x;
    for (const char *c = text; *c; ++c) {
        Glyph glyph;
        if (!find_glyph(*c, &glyph))
            continue;
        plot(glyph, column);
        column += glyph.width;
    }
    return column - x;
}

// Each lit pixel of the glyph placed at x, y. Positions are worked in 64
// bits: text placed near the ends of the int range is clipped, not wrapped
// round.
template <typename Plot>
void each_lit(const Glyph &glyph, long long x, long long y, Plot plot) {
    for (int row = 0; row < glyph.height; ++row) {
        const byte *bits = glyph.rows + row * glyph.row_bytes;
        for (int column = 0; column < glyph.width; ++column)
            if (bits[column / 8] & (0x80 >> (column % 8)))
                plot(x + column, y + row);
    }
}

void draw_glyph(const Glyph &glyph, long long x, long long y, word page, int color) {
    each_lit(glyph, x, y, [&](long long px, long long py) {
        if (py >= 0 && py <= INT_MAX && px >= 0 && px < SCREEN_WIDTH)
            x_put_pix(static_cast<int>(px), static_cast<int>(py), page, color);
    });
}

}  // namespace

void x_text_init() {
    user_font = nullptr;
    current_font = 0;
}

void x_register_userfont(const byte *font) { user_font = font; }

// Only the user font exists; any other choice draws nothing.
void x_set_font(int font) { current_font = font; }

int x_get_char_width(char c) {
    Glyph glyph;
    return find_glyph(c, &glyph) ? glyph.width : 0;
}

void x_printf(int x, int y, word page, int color, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    draw_text(text, x, [&](const Glyph &glyph, long long column) { draw_glyph(glyph, column, y, page, color); });
}

int x_text_mask(const char *text, byte *mask, int width, int height, int x, int y, int *font_height) {
    *font_height = current_font == USER_FONT && user_font ? user_font[2] : 0;
    const long long drawn = draw_text(text, x, [&](const Glyph &glyph, long long column) {
        each_lit(glyph, column, y, [&](long long px, long long py) {
            if (px >= 0 && px < width && py >= 0 && py < height)
                mask[py * width + px] = 1;
        });
    });
    return static_cast<int>(drawn);
}
