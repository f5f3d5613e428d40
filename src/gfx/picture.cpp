/*
 * Loads a GIF into a zeroed buffer of one page and merges its colours over the current DAC
 * palette, leaving the caller only two outcomes to handle: a loaded picture, or one too large.
 */
#include "gfx/picture.h"

#include "gfx/pages.h"
#include "gfx/zetgif.h"
#include "platform/dos.h"
#include "platform/sysexit.h"

static_assert(sizeof(PALETTE) == 768, "the decoder fills a PALETTE as 768 bytes");

bool ReadPicture(const char *filename, Picture *picture) {
    // Zeroed, so pixels that a short stream leaves out are 0, not leftovers.
    picture->size = 320L * screenheight;
    // Must come from the malloc family, because Heap releases it with std::free.
    picture->pixels.reset(static_cast<byte *>(std::calloc(picture->size, 1)));
    if (!picture->pixels)
        sys_fatal("Not enough memory for GIF buffer.\n");
    // A colour table of fewer than 256 entries leaves the others as they are.
    GetPalette(&picture->pal);
    // Both stay 0 if a side exceeds 65535, since the decoder then fails before storing them.
    short width = 0, height = 0;
    GifReport report;
    const short ok = zetGif(filename, picture->pixels.get(), picture->size, reinterpret_cast<byte *>(&picture->pal),
                            &width, &height, &report);
    // Going through word undoes the sign of the short: a width of 40000 arrives as -25536 and
    // becomes 40000 again.
    picture->width = static_cast<word>(width);
    picture->height = static_cast<word>(height);
    picture->colors = report.colors;
    if (ok)
        return true;
    // sys_fatal does not come back, so no case runs into the next.
    switch (report.fault) {
    case GifFault::TooLarge:
        return false;
    case GifFault::NotGif:
        sys_fatal("File %s is not a GIF picture.\n", filename);
    case GifFault::CutShort:
        sys_fatal("GIF file %s is cut short: it ends at byte %ld, %s.\n", filename, report.at, report.what);
    case GifFault::Damaged:
        sys_fatal("GIF file %s is damaged at byte %ld: %s.\n", filename, report.at, report.what);
    case GifFault::NoMemory:
        sys_fatal("Not enough memory for GIF buffer.\n");
    case GifFault::Device:
        sys_fatal("Picture %s is a device, not a file.\n", filename);
    case GifFault::TooLong:
        sys_fatal("GIF file %s is larger than %ld bytes.\n", filename, GIF_FILE_LIMIT);
    case GifFault::Missing:
    case GifFault::None:
        break;
    }
    sys_fatal("Can't find file %s.\n", dos_path(filename).c_str());
}
