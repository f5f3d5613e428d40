// GIF decoder for one layout: a 256-entry global colour table followed at
// once by one non-interlaced image.
#pragma once
#include "platform/types.h"

// Reads file into buffer (at most buffer_size bytes, rows of width bytes)
// and pal (768 six-bit components); null buffer: header only. Any of pal,
// width and height may be null. 1 on success, 0 on failure.
short zetGif(const char *file, byte *buffer, long buffer_size, byte *pal, short *width, short *height);

// The same, from the bytes of a whole file held in memory.
short zetGifMemory(const byte *data, long size, byte *buffer, long buffer_size, byte *pal, short *width,
                   short *height);
