// Three display pages in rotation and the dirty box of each.
#pragma once
#include "platform/types.h"

struct RECT {
    POINT_2D ul, lr;   // both corners inclusive
};

extern word screenheight;   // lines in a page
extern byte page;           // the hidden page, 0..2
extern RECT dirty[3];       // what was drawn on each page since its last clear
extern byte background;     // 0 plain, 1 picture on the off-screen page, 2 starfield

void GraphicsInit();
void GraphicsDone();
void PageFlip();            // show the page drawn, Escape test at page 0, clear the new hidden page
void EndOnEscape();         // a waiting Escape: fade to black, text mode, the program's end
void DrawBackground();
void ExtendRectangle(POINT_2D *p);
