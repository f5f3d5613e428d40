// Placeholder until the module is written: every entry point aborts.
#include "gfx/pages.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

word screenheight;
byte page;
RECT dirty[3];
byte background;

void GraphicsInit() { KALVORA_STUB(); }
void GraphicsDone() { KALVORA_STUB(); }
void PageFlip() { KALVORA_STUB(); }
void DrawBackground() { KALVORA_STUB(); }
void ExtendRectangle(POINT_2D *p) { KALVORA_STUB(); }
