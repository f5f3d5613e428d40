// The FastTracker 2 extended module, as its published description lays it
// out: a header with the order list, the patterns packed, then each
// instrument with its one sample, the sample's 16-bit data as differences.
#include <cstring>
#include <map>
#include <string>

#include "tune.h"

namespace tune {
namespace {

struct Out {
    std::vector<std::uint8_t> bytes;
    void U8(int v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void U16(int v) {
        U8(v & 0xff);
        U8((v >> 8) & 0xff);
    }
    void U32(long v) {
        U16(static_cast<int>(v & 0xffff));
        U16(static_cast<int>((v >> 16) & 0xffff));
    }
    // Fixed width, padded with zeros (the format pads names so).
    void Text(const std::string &s, size_t width) {
        for (size_t i = 0; i < width; ++i)
            U8(i < s.size() ? s[i] : 0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// A cell packed: a byte whose top bit is set says which of the five fields
// follow; an empty cell is that byte alone.
void PackCell(const Cell &c, Out *out) {
    const int fields = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                       (c.param ? 16 : 0);
    if (fields == 31) {
        out->U8(c.note);
        out->U8(c.instrument);
        out->U8(c.volume);
        out->U8(c.effect);
        out->U8(c.param);
        return;
    }
    out->U8(0x80 | fields);
    if (c.note)
        out->U8(c.note);
    if (c.instrument)
        out->U8(c.instrument);
    if (c.volume)
        out->U8(c.volume);
    if (c.effect)
        out->U8(c.effect);
    if (c.param)
        out->U8(c.param);
}

void WriteInstrument(const Instrument &in, Out *out) {
    constexpr int HEADER = 263;   // FastTracker writes its instrument headers so, 22 bytes spare at the end
    const size_t start = out->bytes.size();
    out->U32(HEADER);
    out->Text(in.name, 22);
    out->U8(0);
    out->U16(1);                  // samples
    out->U32(40);                 // a sample header's size
    out->Zeros(96);               // every note plays sample 0
    for (int p = 0; p < 12; ++p) {
        const bool used = p < static_cast<int>(in.envelope.points.size());
        out->U16(used ? in.envelope.points[p][0] : 0);
        out->U16(used ? in.envelope.points[p][1] : 0);
    }
    out->Zeros(48);               // no panning envelope
    out->U8(static_cast<int>(in.envelope.points.size()));
    out->U8(0);
    out->U8(in.envelope.sustain < 0 ? 0 : in.envelope.sustain);
    out->U8(0);                   // volume loop start, end: no loop
    out->U8(0);
    out->U8(0);                   // panning sustain, loop start, end
    out->U8(0);
    out->U8(0);
    const int type = in.envelope.points.empty() ? 0 : (1 | (in.envelope.sustain >= 0 ? 2 : 0));
    out->U8(type);
    out->U8(0);                   // panning envelope off
    out->U8(0);                   // vibrato: sine
    out->U8(in.vibrato_sweep);
    out->U8(in.vibrato_depth);
    out->U8(in.vibrato_rate);
    out->U16(in.fadeout);
    out->Zeros(start + HEADER - out->bytes.size());

    // The sample header: lengths in bytes, for 16-bit data.
    const long length = 2 * static_cast<long>(in.data.size());
    out->U32(length);
    out->U32(2L * in.loop_start);
    out->U32(2L * in.loop_length);
    out->U8(in.volume);
    out->U8(in.finetune & 0xff);
    out->U8((in.loop_length > 0 ? 1 : 0) | 0x10);   // forward loop; 16-bit
    out->U8(in.panning);
    out->U8(in.relative_note & 0xff);
    out->U8(0);
    out->Text(in.name, 22);
    std::int16_t previous = 0;
    for (std::int16_t v : in.data) {
        out->U16(static_cast<std::uint16_t>(v - previous) & 0xffff);
        previous = v;
    }
}

}  // namespace

std::vector<std::uint8_t> WriteXm(Song *song) {
    // Every section starts a pattern of its own (its tempo is set on its
    // first row); long sections take several. Patterns alike are kept once.
    std::map<std::string, int> known;   // a pattern's bytes and its number
    std::vector<std::vector<std::uint8_t>> patterns;
    std::vector<int> pattern_rows;
    std::vector<int> orders;
    for (Section &section : song->sections) {
        section.first_order = static_cast<int>(orders.size());
        for (int r = 0; r < section.rows; r += PATTERN_ROWS) {
            const int rows = std::min(PATTERN_ROWS, section.rows - r);
            Out packed;
            for (int i = 0; i < rows; ++i)
                for (const Cell &c : song->rows[section.first_row + r + i])
                    PackCell(c, &packed);
            packed.U16(rows);   // part of the key: equal bytes, equal length
            auto [it, added] = known.emplace(std::string(packed.bytes.begin(), packed.bytes.end()),
                                             static_cast<int>(patterns.size()));
            if (added) {
                packed.bytes.resize(packed.bytes.size() - 2);
                patterns.push_back(packed.bytes);
                pattern_rows.push_back(rows);
            }
            orders.push_back(it->second);
        }
    }

    Out out;
    out.Text("Extended Module: ", 17);
    out.Text(song->title, 20);
    out.U8(0x1a);
    out.Text("maketune", 20);
    out.U16(0x0104);
    out.U32(276);                                   // header size from here: 20 bytes and the order list
    out.U16(static_cast<int>(orders.size()));
    out.U16(0);                                     // restart position
    out.U16(CHANNELS);
    out.U16(static_cast<int>(patterns.size()));
    out.U16(static_cast<int>(song->instruments.size()));
    out.U16(1);                                     // linear frequencies
    out.U16(SPEED);
    out.U16(song->sections.front().bpm);
    for (int i = 0; i < 256; ++i)
        out.U8(i < static_cast<int>(orders.size()) ? orders[i] : 0);

    for (size_t p = 0; p < patterns.size(); ++p) {
        out.U32(9);
        out.U8(0);
        out.U16(pattern_rows[p]);
        out.U16(static_cast<int>(patterns[p].size()));
        out.bytes.insert(out.bytes.end(), patterns[p].begin(), patterns[p].end());
    }
    for (const Instrument &in : song->instruments)
        WriteInstrument(in, &out);
    return out.bytes;
}

}  // namespace tune
