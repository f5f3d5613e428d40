// GIF decoder: the first image of a GIF87a or GIF89a file, placed on its
// logical screen, with the colours of its local or global table.
#pragma once
#include "platform/types.h"

// Why a decode failed.
enum class GifFault {
    None,
    Missing,    // the file could not be opened
    NotGif,     // it does not begin with "GIF"
    CutShort,   // the file ends inside a part of the picture
    Damaged,    // a part of the picture that no GIF writer makes
    TooLarge,   // the picture does not fit the caller's buffer
    NoMemory,   // the decoder's tables could not be had
    Device,     // the file is a device, which never ends
    TooLong,    // the file is longer than GIF_FILE_LIMIT
};

// The most of a file read: a picture that fits the screen's page, 320 x 400
// at most, takes well under 256 KiB even with its codes at their longest;
// more is a mistake, or a pipe that never ends, and is refused.
constexpr long GIF_FILE_LIMIT = 1L << 20;

// What a decode found besides the pixels.
struct GifReport {
    GifFault fault = GifFault::None;
    long at = 0;             // CutShort, Damaged: byte of the file where it lies
    const char *what = "";   // CutShort: the part cut; Damaged: what is wrong there
    int colors = 0;          // palette entries the picture gave (0 to 256)
};

// Reads file into buffer (rows of width bytes, at most buffer_size bytes in
// all) and pal (768 six-bit components; only the entries the picture's colour
// table has are written); null buffer: header only. Any of pal, width, height
// and report may be null. 1 on success, 0 on failure (report says why).
// A device, and a file above GIF_FILE_LIMIT, are refused before a byte is
// read; a pipe is measured as it is read.
short zetGif(const char *file, byte *buffer, long buffer_size, byte *pal, short *width, short *height,
             GifReport *report = nullptr);

// The same, from the bytes of a whole file held in memory.
short zetGifMemory(const byte *data, long size, byte *buffer, long buffer_size, byte *pal, short *width,
                   short *height, GifReport *report = nullptr);
