// Reading and preparing the hidden page of a fresh headless display.
#pragma once
#include "engine/object.h"
#include "gfx/pages.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "test_support.h"

inline byte hidden_pixel(int x, int y) {
    return platform_video_memory()[4 * HiddenPageOffs + 320 * y + x];
}

// A machine in the graphics mode with the hidden page painted one colour.
inline void fresh_display(byte paper) {
    start_headless();
    GraphicsInit();
    x_rect_fill(0, 0, 320, screenheight, HiddenPageOffs, paper);
}

// A texture whose texel (c, r) is 10 r + c, so a pixel names its texel.
struct NumberedTexture {
    byte data[100];
    BITMAP bitmap{10, 10, data, nullptr, 1};
    NumberedTexture() {
        for (int i = 0; i < 100; ++i)
            data[i] = static_cast<byte>(i);
    }
};
