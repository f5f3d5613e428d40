// makefont DIR [PREVIEW.png]
//
// Renders DejaVu Sans Bold into DIR/modernb.fnt and DejaVu Sans into
// DIR/varswisl.fnt, in the kit's user-font format (docs/font-format.md):
// FreeType's hinted monochrome glyphs of printable ASCII, each placed in its
// cell by the common baseline. Prints each font's size and the width of the
// widest line the show sets in it; with PREVIEW, draws those lines.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns each entry of FONTS into a font file and, on request, draws the preview from the same
// rendered glyphs. For each font, render fills a Font through FreeType, encode packs it into
// bytes, and main checks the size before write_file stores it. The Font objects stay alive until
// the end, because line_width and write_preview measure and draw from them rather than from the
// files. The first failure ends the run, and files written before it stay on disk.
constexpr int FIRST_CODE = 32;
constexpr int LAST_CODE = 126;
constexpr int NUM_CODES = LAST_CODE - FIRST_CODE + 1;
// The largest encoded size main accepts, in bytes. A bigger font is refused before its file is
// opened.
constexpr size_t FONT_LIMIT = 4100;
constexpr int SCREEN_WIDTH = 320;

struct FontChoice {
    const char *ttf;
    const char *out;
    int pixel_size;          // FreeType's nominal size in pixels
    std::array<const char *, 2> long_lines;  // the show's longest lines in this font
};

// The order matters: main and write_preview pair fonts[i] with FONTS[i] by index alone.
constexpr std::array<FontChoice, 2> FONTS = {{
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "modernb.fnt", 14,
     {"See the closing sequence for thanks!", "This demonstration was written by"}},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "varswisl.fnt", 11,
     {"I do plan on making some improvements during", "And yes, I realize this demo isn't that great."}},
}};

// One rendered character: its advance and its pixels in the cell, row-major.
struct Glyph {
    int width = 0;
    // Pixel (x, y) is at y * width + x, so the row stride is this glyph's own width.
    std::vector<bool> pixels;   // height x width
};

// One height serves all glyphs while widths vary. The glyph of a code sits at index code -
// FIRST_CODE.
struct Font {
    int height = 0;
    std::array<Glyph, NUM_CODES> glyphs;
};

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Always returns false, so a caller can report and fail in a single statement.
bool fail(const std::string &what) {
    std::fprintf(stderr, "makefont: %s\n", what.c_str());
    return false;
}

// Leaves the result in the face's single glyph slot, so each call overwrites the previous glyph.
// The pixel mode is checked because render reads the bitmap as one bit per pixel.
bool load_glyph(FT_Face face, int code) {
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    return FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
           face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
}

// Works in two passes: the first finds the common cell height, the second draws into cells of that
// height. The font is untouched if the first pass fails.
bool render(FT_Library library, const FontChoice &choice, Font *font) {
    FT_Face raw = nullptr;
    if (FT_New_Face(library, choice.ttf, 0, &raw) != 0)
        return fail(std::string("cannot open ") + choice.ttf);
    Face face(raw);
    // A width of 0 tells FreeType to use the same size as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(choice.pixel_size)) != 0)
        return fail("cannot set the size");

    // The cell holds exactly what the characters reach above and below the
    // baseline, so no glyph is clipped and no row is wasted.
    int above = 0, below = 0;
    for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
        if (!load_glyph(face.get(), code))
            return fail("cannot render character " + std::to_string(code));
        const FT_GlyphSlot g = face->glyph;
        // Blank characters such as the space have no bitmap, so they must not influence the cell's
        // height.
        if (g->bitmap.rows == 0)
            continue;
        above = std::max(above, g->bitmap_top);
        // With 13 rows and a top 10 above the baseline, 3 rows hang below it. A glyph wholly above
        // the baseline gives a negative number, which the maximum discards.
        below = std::max(below, static_cast<int>(g->bitmap.rows) - g->bitmap_top);
    }
    font->height = above + below;

    for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
        // The slot kept only the last glyph of the first pass, so each one has to be rendered
        // again.
        load_glyph(face.get(), code);
        const FT_GlyphSlot g = face->glyph;
        Glyph &glyph = font->glyphs[code - FIRST_CODE];
        // A glyph that starts left of its origin is moved right, and the
        // advance grows to hold one that reaches past it: nothing is lost.
        const int shift = std::max(0, -g->bitmap_left);
        const int left = g->bitmap_left + shift;
        // The advance is in 1/64 pixel, hence the shift by 6. For example, bitmap_left -1, an
        // advance of 8 pixels and a bitmap 10 wide give shift 1, left 0 and width max(9, 10) = 10.
        glyph.width = std::max(static_cast<int>(g->advance.x >> 6) + shift,
                               left + static_cast<int>(g->bitmap.width));
        glyph.pixels.assign(static_cast<size_t>(font->height * glyph.width), false);
        for (int row = 0; row < static_cast<int>(g->bitmap.rows); ++row) {
            // The baseline lies above rows down the cell: with above 11 and bitmap_top 8, the
            // bitmap's first row lands on y = 3.
            const int y = above - g->bitmap_top + row;
            // Rows are pitch bytes apart, which can be more than the pixels need.
            const unsigned char *bits = g->bitmap.buffer + row * g->bitmap.pitch;
            // The highest bit is the leftmost pixel: column 10 tests bit 0x20 of byte 1.
            for (int column = 0; column < static_cast<int>(g->bitmap.width); ++column)
                if (bits[column / 8] & (0x80 >> (column % 8)))
                    glyph.pixels[static_cast<size_t>(y * glyph.width + left + column)] = true;
        }
    }
    return true;
}

// Lays out five header bytes, one width byte per glyph, then the bitmaps in code order, row by row
// from the top. The height and each width must fit in one byte.
std::vector<unsigned char> encode(const Font &font) {
    std::vector<unsigned char> out = {FIRST_CODE, 0, static_cast<unsigned char>(font.height), 0, NUM_CODES};
    for (const Glyph &g : font.glyphs)
        out.push_back(static_cast<unsigned char>(g.width));
    for (const Glyph &g : font.glyphs) {
        // Rounds up to whole bytes: width 8 takes one byte per row, width 9 takes two.
        const int row_bytes = (g.width + 7) / 8;
        for (int y = 0; y < font.height; ++y) {
            for (int b = 0; b < row_bytes; ++b) {
                unsigned char bits = 0;
                for (int i = 0; i < 8; ++i) {
                    // In the last byte x can pass the glyph's width. Without the test below, the
                    // padding bits would pick up pixels of the next row.
                    const int x = 8 * b + i;
                    if (x < g.width && g.pixels[static_cast<size_t>(y * g.width + x)])
                        bits |= static_cast<unsigned char>(0x80 >> i);
                }
                out.push_back(bits);
            }
        }
    }
    return out;
}

// Characters outside the font's range add nothing to the width.
int line_width(const Font &font, const char *text) {
    int width = 0;
    for (const char *c = text; *c; ++c)
        if (*c >= FIRST_CODE && *c <= LAST_CODE)
            width += font.glyphs[*c - FIRST_CODE].width;
    return width;
}

bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return fail("cannot write " + path);
    return true;
}

// The long lines, one under the other, white on black, each centred in a
// 320-pixel screen with its edges marked, scaled up 3 times for the eye.
bool write_preview(const std::string &path, const std::array<Font, 2> &fonts) {
    constexpr int SCALE = 3, GAP = 6;
    // Each font adds two lines, each followed by a gap: heights 17 and 14 give 6 + 46 + 40 = 92
    // rows.
    int height = GAP;
    for (const Font &f : fonts)
        height += 2 * (f.height + GAP);
    std::vector<unsigned char> grey(static_cast<size_t>(SCREEN_WIDTH * height), 0);
    int top = GAP;
    // n / 2 picks the font and n % 2 its line, so both lines of a font come together.
    for (size_t n = 0; n < 2 * fonts.size(); ++n) {
        const Font &font = fonts[n / 2];
        const char *line = FONTS[n / 2].long_lines[n % 2];
        // Negative when the line is wider than the screen: 330 pixels start at -5, and the bounds
        // test below cuts 5 from each side.
        int x = (SCREEN_WIDTH - line_width(font, line)) / 2;
        for (const char *c = line; *c; ++c) {
            // Unlike line_width, this has no range check, so the long lines may hold only codes
            // FIRST_CODE to LAST_CODE.
            const Glyph &g = font.glyphs[*c - FIRST_CODE];
            for (int y = 0; y < font.height; ++y)
                for (int gx = 0; gx < g.width; ++gx)
                    if (g.pixels[static_cast<size_t>(y * g.width + gx)] && x + gx >= 0 && x + gx < SCREEN_WIDTH)
                        grey[static_cast<size_t>((top + y) * SCREEN_WIDTH + x + gx)] = 255;
            x += g.width;
        }
        top += font.height + GAP;
    }
    // Drawn after the text, so the edge marks stay visible even where a line reaches them.
    for (int y = 0; y < height; ++y)
        for (int x : {0, SCREEN_WIDTH - 1})
            grey[static_cast<size_t>(y * SCREEN_WIDTH + x)] = 96;

    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f)
        return fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so this must come before the calls that write.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail("cannot write " + path);
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, SCREEN_WIDTH * SCALE, static_cast<png_uint_32>(height * SCALE), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(SCREEN_WIDTH * SCALE);
    for (int y = 0; y < height * SCALE; ++y) {
        // Integer division repeats each pixel as a 3 x 3 block: output columns 6 to 8 all read
        // column 2.
        for (int x = 0; x < SCREEN_WIDTH * SCALE; ++x)
            row[static_cast<size_t>(x)] = grey[static_cast<size_t>((y / SCALE) * SCREEN_WIDTH + x / SCALE)];
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: makefont DIR [PREVIEW.png]\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        fail("cannot start FreeType");
        return 1;
    }
    std::array<Font, 2> fonts;
    bool ok = true;
    for (size_t i = 0; i < FONTS.size() && ok; ++i) {
        ok = render(library, FONTS[i], &fonts[i]);
        if (!ok)
            break;
        const std::vector<unsigned char> bytes = encode(fonts[i]);
        if (bytes.size() > FONT_LIMIT) {
            ok = fail(std::string(FONTS[i].out) + " would take " + std::to_string(bytes.size()) + " bytes");
            break;
        }
        ok = write_file(std::string(argv[1]) + "/" + FONTS[i].out, bytes);
        std::printf("%s: %d px, height %d, %zu bytes\n", FONTS[i].out, FONTS[i].pixel_size, fonts[i].height,
                    bytes.size());
        for (const char *line : FONTS[i].long_lines)
            std::printf("  \"%s\": %d pixels wide\n", line, line_width(fonts[i], line));
    }
    // Needs both fonts rendered, so it runs only after the loop has succeeded for each.
    if (ok && argc == 3)
        ok = write_preview(argv[2], fonts);
    // Each face was already released when its render call returned, as it must be before the
    // library goes.
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
