/*
 * Builds a module in memory as one zero-filled string and writes only the bytes that differ from
 * zero. The sample headers, order table and tag come first, then the patterns, then the sample
 * data in the order of the headers.
 */
#include "mod_file.h"

#include <cstring>

namespace {

constexpr int CHANNELS = 4, ROWS = 64;
constexpr int C2_PERIOD = 428;    // Amiga period of C-2
constexpr int CLICK_BYTES = 32, TONE_BYTES = 32;

void put16(std::string *out, size_t at, int value) {
    (*out)[at] = static_cast<char>(value >> 8);   // big-endian words
    (*out)[at + 1] = static_cast<char>(value);
}

// Sample header number (1-based): name, length, finetune, volume, loop.
void sample_header(std::string *out, int number, int bytes, bool looped) {
    const size_t at = 20 + static_cast<size_t>(number - 1) * 30;
    std::memcpy(out->data() + at, number == 1 ? "click" : "tone", number == 1 ? 5 : 4);
    // Lengths and loop points count 16-bit words, so 32 bytes are stored as 16.
    put16(out, at + 22, bytes / 2);
    (*out)[at + 25] = 64;                          // full volume
    put16(out, at + 26, 0);
    put16(out, at + 28, looped ? bytes / 2 : 1);   // a loop of one word is none
}

// A cell is four bytes, the sample number split over the first and third: sample 2 gives 01 AC 20
// 00. The effect stays zero, so speed and tempo keep their defaults.
void note(std::string *out, size_t pattern_start, int row, int channel, int sample) {
    const size_t at = pattern_start + static_cast<size_t>(row * CHANNELS + channel) * 4;
    (*out)[at] = static_cast<char>((sample & 0xF0) | (C2_PERIOD >> 8));
    (*out)[at + 1] = static_cast<char>(C2_PERIOD & 0xFF);
    (*out)[at + 2] = static_cast<char>((sample & 0x0F) << 4);
}

}  // namespace

std::string mod_bytes(const ModSong &song) {
    const size_t header = 20 + 31 * 30 + 2 + 128 + 4;
    const size_t pattern_bytes = ROWS * CHANNELS * 4;
    std::string out(header + pattern_bytes * static_cast<size_t>(song.patterns) + CLICK_BYTES + TONE_BYTES, '\0');
    std::memcpy(out.data(), "kalvora test", 12);
    sample_header(&out, 1, CLICK_BYTES, false);
    sample_header(&out, 2, TONE_BYTES, true);
    out[950] = static_cast<char>(song.patterns);
    out[951] = 127;
    // The order table has 128 entries, the most patterns that fit.
    for (int i = 0; i < song.patterns; ++i)
        out[952 + static_cast<size_t>(i)] = static_cast<char>(i);
    std::memcpy(out.data() + 1080, "M.K.", 4);
    if (song.tone)
        note(&out, header, 0, 1, 2);
    // click_row must be below 64 * patterns. Row 70 is row 6 of the second pattern, at byte 1084 +
    // 1024 + 96 = 2204.
    if (song.click_row >= 0)
        note(&out, header + pattern_bytes * static_cast<size_t>(song.click_row / ROWS), song.click_row % ROWS, 0, 1);
    char *samples = out.data() + header + pattern_bytes * static_cast<size_t>(song.patterns);
    std::memset(samples, 127, 8);                  // the click: a quarter of its sample loud, then nothing
    for (int i = 0; i < TONE_BYTES; ++i)           // the tone: a square wave at half height
        samples[CLICK_BYTES + i] = static_cast<char>(i < TONE_BYTES / 2 ? 64 : -64);
    return out;
}
