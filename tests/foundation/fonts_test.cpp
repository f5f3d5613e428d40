// The two fonts in data/: laid out as the kit reads them, within the
// 4100-byte buffer, and every line of the show fits the screen in its font.
#include <gtest/gtest.h>

#include <string>

#include "platform/kit.h"
#include "show/sequences.h"
#include "test_support.h"

namespace {

constexpr int MARGIN = 8;   // pixels kept free at each side of the widest line

std::string font_file(const char *name) { return read_file(std::string(KALVORA_DATA_DIR) + "/" + name); }

// As the show holds a font: in a buffer of 4100 bytes.
std::string font_buffer(const char *name) {
    std::string data = font_file(name);
    data.resize(4100, '\0');
    return data;
}

int width_of(const char *text, std::string *missing) {
    int width = 0;
    for (const char *c = text; *c; ++c) {
        const int w = x_get_char_width(*c);
        if (w == 0)
            *missing += *c;
        width += w;
    }
    return width;
}

TEST(Fonts, LayoutIsWhatTheKitReads) {
    for (const char *name : {"modernb.fnt", "varswisl.fnt"}) {
        const std::string data = font_file(name);
        ASSERT_GE(data.size(), 5u) << name;
        EXPECT_LE(data.size(), 4100u) << name;
        const auto at = [&](size_t i) { return static_cast<unsigned char>(data.at(i)); };
        const int first = at(0), height = at(2), count = at(4);
        EXPECT_EQ(at(3), 0) << name << " is proportional";
        EXPECT_LE(first, ' ') << name;
        EXPECT_GE(first + count - 1, '~') << name;
        EXPECT_GE(height, 10) << name;
        EXPECT_LE(height, 16) << name;
        size_t size = 5 + static_cast<size_t>(count);
        for (int i = 0; i < count; ++i)
            size += static_cast<size_t>(height) * ((at(5 + static_cast<size_t>(i)) + 7) / 8);
        EXPECT_EQ(size, data.size()) << name;
    }
}

TEST(Fonts, EveryLineOfTheShowFitsInItsFont) {
    const std::string bold = font_buffer("modernb.fnt"), serif = font_buffer("varswisl.fnt");
    start_headless();
    x_text_init();
    x_set_font(2);

    std::string missing;
    x_register_userfont(reinterpret_cast<const byte *>(bold.data()));
    for (const OpeningLine *line = opening_text; line->text; ++line)
        EXPECT_LE(width_of(line->text, &missing), 320 - 2 * MARGIN) << line->text;
    for (const SceneEntry *entry = obj_defs; entry->title; ++entry)
        EXPECT_LE(width_of(entry->title, &missing), 320 - 2 * MARGIN) << entry->title;
    EXPECT_EQ(missing, "") << "characters missing in modernb.fnt";

    x_register_userfont(reinterpret_cast<const byte *>(serif.data()));
    for (const char *const *line = closing_text; *line; ++line)
        EXPECT_LE(width_of(*line, &missing), 320 - 2 * MARGIN) << *line;
    EXPECT_EQ(missing, "") << "characters missing in varswisl.fnt";
}

}  // namespace
