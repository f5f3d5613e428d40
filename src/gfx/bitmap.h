// A texture's picture: what the model's surfaces share and the fill draws.
#pragma once
#include "platform/types.h"

// A bitmap, its data and its fname come from the C heap (malloc, calloc,
// strdup): DropBitmap gives them back with free. A loader that attaches a
// bitmap to a surface adds 1 to users.
struct BITMAP {
    short height;
    short width;
    byte *data;      // width * height palette indices, row 0 first
    char *fname;     // the file it was read from (owned copy)
    short users;     // surfaces referring to it; released when the last one lets go
};
