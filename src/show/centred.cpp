// Centring a line of text on the screen, shared by the three sequences.
#include "platform/kit.h"
#include "show/sequences.h"

int CentredColumn(const char *text) {
    int width = 0;
    for (const char *c = text; *c; ++c)
        width += x_get_char_width(*c);
    return (SCREEN_WIDTH - width) >> 1;   // arithmetic: a line wider than the screen starts left of it
}
