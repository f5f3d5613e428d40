// Test pictures written into a scratch directory that the test works in,
// so that relative and DOS-style names resolve as in the show.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gif_writer.h"
#include "test_support.h"

class PictureDir : public ::testing::Test {
protected:
    std::string dir = make_temp_dir("pictures");
    std::string old_dir;

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_dir.c_str()), 0); }

    // A GIF whose pixel at (x, y) is (x + 3 * y) % 131 + 1 and whose palette
    // entry i is {i % 64, (i / 4) % 64, 63 - i % 64} in six bits.
    static std::vector<byte> pattern(int width, int height) {
        std::vector<byte> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                pixels[static_cast<size_t>(y) * width + x] = static_cast<byte>((x + 3 * y) % 131 + 1);
        return pixels;
    }
    static PALETTE pattern_palette() {
        PALETTE pal;
        for (int i = 0; i < 256; i++)
            pal.color[i] = {static_cast<byte>(i % 64), static_cast<byte>((i / 4) % 64), static_cast<byte>(63 - i % 64)};
        return pal;
    }
    static void write_gif(const std::string &name, int width, int height) {
        const PALETTE pal = pattern_palette();
        ColorTable table;
        for (int i = 0; i < 256; i++) {
            table[3 * i] = static_cast<byte>(pal.color[i].red << 2);
            table[3 * i + 1] = static_cast<byte>(pal.color[i].green << 2);
            table[3 * i + 2] = static_cast<byte>(pal.color[i].blue << 2);
        }
        write_file(name, encode_gif(width, height, pattern(width, height), table, 8));
    }
};

inline bool same_palette(const PALETTE &a, const byte *dac) {
    return std::equal(&a.color[0].red, &a.color[0].red + 768, dac);
}
