// Scene backgrounds: plain backcolor, or a GIF picture kept on the
// off-screen page and copied back into each dirty box.
#pragma once

void LoadBackground(const char *picture, short fade);  // null picture: plain
