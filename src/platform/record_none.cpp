// Builds without libpng (the browser's): no frames as files. --record then
// ends the program at the first frame, as an unwritable directory does.
#include <cerrno>

#include "platform/record.h"

bool record_write_png(const char *, const byte *, const byte *) {
    errno = ENOTSUP;
    return false;
}
