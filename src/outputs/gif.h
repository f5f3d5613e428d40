// Animated GIF of the show's frames, written by our own encoder (the same
// code in the program, the window's clips and the page). Every frame is the
// picture as shown, colour for colour; each codes only the rectangle that
// changed, with a transparent index where that is smaller. A file asked
// to grow its table gives each colour the next entry as it first comes
// (see GifEncoder); otherwise an image whose colours are the file's
// table's at its indices keeps the show's indices. Any other image has them
// remapped, to the file's entries of the same colours or to a table of its
// own of just the colours it draws, whichever codes smaller: a table of 256
// entries for every fade step would cost more than the rest of the image.
//
// Timing: GIF delays count hundredths of a second, and browsers draw delays
// under 2 as 10, so a GIF frame stands for one or two retraces. A retrace
// starts a frame when the show's time, rounded to hundredths, is at least 2
// past the previous frame's; each frame shows the retrace at its start and
// lasts until the next, so the delays (2 or 3) add up to the show's own time
// within 10 ms over any stretch. A frame equal to the one before only
// lengthens it.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/machine.h"
#include "platform/types.h"

// Up to 1600 x 1200: the 4:3 picture of the window and the videos, each
// pixel a block of 5 x 6.
constexpr int GIF_MAX_SCALE_X = 5;
constexpr int GIF_MAX_SCALE_Y = 6;
constexpr long GIF_MIN_DELAY = 2;  // hundredths; browsers draw shorter delays as 10

// A retrace's start in hundredths of a second, rounded to the nearest.
constexpr long gif_centiseconds(long retrace) {
    constexpr Units CENTISECOND = UNITS_PER_SECOND / 100;
    return static_cast<long>((retrace * UNITS_PER_RETRACE + CENTISECOND / 2) / CENTISECOND);
}

// Whether a retrace starts the frame after one that started at previous.
constexpr bool gif_starts_frame(long previous, long retrace) {
    return gif_centiseconds(retrace) >= gif_centiseconds(previous) + GIF_MIN_DELAY;
}

// The LZW coder's table: a hash of (prefix, next index) to code, emptied by
// moving to a new stamp instead of clearing.
struct GifCodeTable {
    std::vector<std::uint32_t> keys;   // stamp << 20 | prefix << 8 | index
    std::vector<std::uint16_t> codes;
    std::uint32_t stamp = 0;
};

// One image of the file being written, held until its delay is known.
struct GifImage {
    std::vector<byte> bytes;  // graphic control extension, descriptor, table, data
    long start_cs = 0;        // when it begins (gif_centiseconds)
};

struct GifEncoder {
    std::FILE *out = nullptr;
    int scale_x = 1, scale_y = 1;
    bool failed = false;           // a write failed: nothing more is written
    long previous = -1;            // the retrace that started the newest frame
    long frames = 0;               // frames begun (a frame equal to the one before is no image)
    // What a viewer shows after the newest image: the show's indices it
    // stands for (coded perhaps as others) and their colours.
    std::array<byte, SCREEN_PIXELS> canvas{};
    std::array<byte, 768> colours{};   // eight-bit components
    std::array<byte, 768> global{};    // the file's global table
    // Asked to grow, a file that can be written again in place (a regular
    // file) has its table filled as the colours come, each new one in the
    // next free entry, and written over the header's at the end: the
    // indices stay few and low, as a table of the colours the whole file
    // draws keeps them. Any other file's table is the first frame's colours.
    bool growing = false;
    long table_at = -1;                // growing: where the table lies in the file
    int entries = 0;                   // the table's entries in use
    // The global table's colours (red << 16 | green << 8 | blue) << 8 | index,
    // in order for the entries in use: the lowest index of a colour found by
    // a binary search.
    std::array<std::uint32_t, 256> global_sorted{};
    // The newest image and the one before it: the last one is dropped at the
    // end when it would last less than the shortest delay.
    GifImage held, newest;
    bool have_held = false, have_newest = false;
    // Scratch, sized once: the rectangle's indices with the unchanged ones
    // made transparent, the indices as coded, the best coding so far and
    // the one being tried.
    std::vector<byte> see_through, plain;
    std::vector<byte> coded_best, coded_try;
    GifCodeTable table;
};

// Sizes the buffers (once: a second call allocates nothing) and starts a
// file on out, which stays the caller's; width and height are whole
// multiples of 320 x 200, at most GIF_MAX_SCALE_X and _Y times. grow: the
// table grows as the colours come where out can be written again in place;
// the show's indices are then not kept (a clip keeps them).
void gif_begin(GifEncoder *gif, std::FILE *out, int width, int height, bool grow = false);

// Whether this retrace starts a frame: the first one given does.
bool gif_wants(const GifEncoder &gif, long retrace);

// A frame: the 320 x 200 indices and the DAC (six-bit components) of a
// retrace that gif_wants took.
void gif_frame(GifEncoder *gif, long retrace, const byte *pixels, const byte *dac);

// Ends the file at the start of retrace end (the one after the last shown):
// the last delays, the trailer. false when any write failed or no frame came.
bool gif_end(GifEncoder *gif, long end);

// The LZW code stream of n indices, each below 2^min_bits, into out, without
// the sub-block framing; a full 4096-entry table is kept while it
// compresses well and cleared when it starts to do worse.
void gif_lzw(GifCodeTable *table, const byte *indices, std::size_t n, int min_bits, std::vector<byte> *out);
