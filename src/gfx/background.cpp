// Scene backgrounds: all three pages filled with backcolor, or a GIF
// picture drawn once on the off-screen page and copied to the three pages,
// from where the page clear restores it under every frame.
#include "gfx/background.h"

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/picture.h"
#include "platform/kit.h"
#include "platform/sysexit.h"

namespace {


}  // namespace

void LoadBackground(const char *picture, short fade) {
    const word pages[3] = {Page0_Offs, Page1_Offs, Page2_Offs};
    if (!picture) {
        background = 0;
        for (word p : pages)
            x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, p, backcolor);
        return;
    }
    Picture image;
    const bool fits = ReadPicture(picture, &image);
    const long w = image.width, h = image.height;
    if (!fits || w > SCREEN_WIDTH || h > screenheight)
        sys_fatal("Background picture %s is larger than the screen.\n", picture);
    const byte *pixel = image.pixels.get();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            x_put_pix(x, y, NonVisual_Offs, *pixel++);
    for (word p : pages)
        x_cp_vid_rect(0, 0, SCREEN_WIDTH, screenheight, 0, 0, NonVisual_Offs, p, SCREEN_WIDTH, SCREEN_WIDTH);
    background = 1;
    if (fade > 0)
        FadeIn(&image.pal);
    else
        SetPalette(&image.pal);
}
