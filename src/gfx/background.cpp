// Scene backgrounds: all three pages filled with backcolor, or a GIF
// picture drawn once on the off-screen page and copied to the three pages,
// from where the page clear restores it under every frame.
#include "gfx/background.h"

#include <cstdlib>
#include <memory>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/zetgif.h"
#include "platform/kit.h"
#include "platform/sysexit.h"

namespace {

static_assert(sizeof(PALETTE) == 768, "the decoder fills a PALETTE as 768 bytes");

constexpr int PAGE_WIDTH = 320;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

}  // namespace

void LoadBackground(const char *picture, short fade) {
    const word pages[3] = {Page0_Offs, Page1_Offs, Page2_Offs};
    if (!picture) {
        background = 0;
        for (word p : pages)
            x_rect_fill(0, 0, PAGE_WIDTH, screenheight, p, backcolor);
        return;
    }
    const long buffer_size = static_cast<long>(PAGE_WIDTH) * screenheight;
    std::unique_ptr<byte, FreeDeleter> buffer(static_cast<byte *>(std::calloc(buffer_size, 1)));
    if (!buffer)
        sys_fatal("Not enough memory for GIF buffer.\n");
    PALETTE pal;
    short width = 0, height = 0;
    if (!zetGif(picture, buffer.get(), buffer_size, reinterpret_cast<byte *>(&pal), &width, &height))
        sys_fatal("Can't find file %s.\n", picture);
    const int w = static_cast<word>(width), h = static_cast<word>(height);
    if (w > PAGE_WIDTH || h > screenheight)
        sys_fatal("Background picture %s is larger than the screen.\n", picture);
    const byte *pixel = buffer.get();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            x_put_pix(x, y, NonVisual_Offs, *pixel++);
    for (word p : pages)
        x_cp_vid_rect(0, 0, PAGE_WIDTH, screenheight, 0, 0, NonVisual_Offs, p, PAGE_WIDTH, PAGE_WIDTH);
    background = 1;
    if (fade > 0)
        FadeIn(&pal);
    else
        SetPalette(&pal);
}
