// Lines of text on the screen: their font, width and centring.
#include "platform/kit.h"
#include "show/sequences.h"

int TextWidth(const char *text) {
    int width = 0;
    for (const char *c = text; *c; ++c)
        width += x_get_char_width(*c);
    return width;
}

int CentredColumn(const char *text) {
    return (SCREEN_WIDTH - TextWidth(text)) >> 1;   // arithmetic: a line wider than the screen starts left of it
}

void UseFont(const byte *font) {
    x_register_userfont(font);
    x_set_font(USER_FONT);
}
