// Texture bitmaps from GIF and PXM files, shared by file name in an object.
#pragma once
#include "engine/object.h"

void LoadGifBitmap(SURFACE *surface, const char *filename, short fade);
void LoadPxmBitmap(SURFACE *surface, const char *filename);
