#include "gfx/picture.h"

#include "gfx/pages.h"
#include "gfx/zetgif.h"
#include "platform/dos.h"
#include "platform/sysexit.h"

static_assert(sizeof(PALETTE) == 768, "the decoder fills a PALETTE as 768 bytes");

void ReadPicture(const char *filename, Picture *picture) {
    // Zeroed, so pixels that a short stream leaves out are 0, not leftovers.
    picture->size = 320L * screenheight;
    picture->pixels.reset(static_cast<byte *>(std::calloc(picture->size, 1)));
    if (!picture->pixels)
        sys_fatal("Not enough memory for GIF buffer.\n");
    short width = 0, height = 0;
    if (!zetGif(filename, picture->pixels.get(), picture->size, reinterpret_cast<byte *>(&picture->pal), &width,
                &height))
        sys_fatal("Can't find file %s.\n", dos_path(filename).c_str());
    picture->width = static_cast<word>(width);
    picture->height = static_cast<word>(height);
}
