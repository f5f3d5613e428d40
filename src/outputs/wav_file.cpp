/*
 * Writes the soundtrack as a 16-bit stereo WAV at 48 kHz, through the open, retrace and finish
 * routines gathered in the table at the end. Opening sends a header that claims the largest
 * length, every retrace asked for appends its sample frames, and finishing goes back to put in the
 * real lengths where the output can be rewritten. The three share one static record, and while its
 * file pointer is null the later two do nothing. The result is committed at the end, or abandoned
 * when no retrace came.
 */
#include "outputs/wav_file.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outputs/atomic_file.h"
#include "outputs/progress.h"

namespace {

constexpr int RATE = 48000, CHANNELS = 2, BYTES = 2;
constexpr int HEADER = 44;

struct WavFile {
    RetraceFileRequest asked;
    AtomicFile name;
    std::FILE *file = nullptr;
    long long frames = 0;   // sample frames written
    long retraces = 0;
};
WavFile out;

// Low byte first by shifts, whatever the machine's own order: 48000 (0xBB80) becomes 80 BB 00 00.
void put32(byte *at, unsigned value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<byte>(value >> (8 * i));
}
void put16(byte *at, unsigned value) {
    at[0] = static_cast<byte>(value);
    at[1] = static_cast<byte>(value >> 8);
}

// RIFF's header for so many bytes of samples; a stream of unknown length
// (a pipe) says the largest, as players expect.
std::array<byte, HEADER> header(unsigned long long data_bytes) {
    std::array<byte, HEADER> h{};
    // Capped so that the RIFF size below, 36 more than the data, still fits in 32 bits: ~0 gives
    // 4294967251 here and 4294967287 there.
    const unsigned data = data_bytes > 0xFFFFFFFFull - HEADER ? 0xFFFFFFFFu - HEADER : static_cast<unsigned>(data_bytes);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], data + HEADER - 8);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);   // PCM
    put16(&h[22], CHANNELS);
    put32(&h[24], RATE);
    put32(&h[28], RATE * CHANNELS * BYTES);
    put16(&h[32], CHANNELS * BYTES);
    put16(&h[34], 8 * BYTES);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data);
    return h;
}

void close_and_remove() { atomic_file_close_and_abandon(&out.file, &out.name); }

[[noreturn]] void fail_writing(int error) { atomic_file_failed("audio", &out.file, &out.name, error); }

bool wav_open(const RetraceFileRequest &asked, std::string *error) {
    out.asked = asked;
    out.frames = 0;
    out.retraces = 0;
    std::string why;
    // Tested before the file is opened, so a refusal leaves nothing to remove.
    if (!asked.audio) {
        *error = "cannot create the audio " + asked.path + ": no soundtrack to write";
        return false;
    }
    if (!(out.file = atomic_file_open(asked.path, &out.name, &why))) {
        *error = "cannot create the audio " + asked.path + ": " + why;
        return false;
    }
    const auto h = header(~0ull);
    if (std::fwrite(h.data(), 1, h.size(), out.file) != h.size()) {
        *error = "cannot create the audio " + asked.path + ": " + std::strerror(errno);
        close_and_remove();
        return false;
    }
    return true;
}

void wav_retrace(long retrace, const byte *, const byte *, void *) {
    if (!out.file || !retrace_asked(out.asked, retrace))
        return;
    const std::int16_t *frames;
    const int count = out.asked.audio(retrace, &frames);
    // RIFF is little-endian, as every machine this builds for.
    static_assert(std::endian::native == std::endian::little);
    // Cleared so that the error reported comes from this write and not from an earlier call.
    errno = 0;
    if (std::fwrite(frames, sizeof(std::int16_t) * CHANNELS, static_cast<size_t>(count), out.file) !=
        static_cast<size_t>(count))
        fail_writing(errno);
    // Counted in sample frames, 4 bytes each; wav_finish multiplies by that for the data length.
    out.frames += count;
    progress_step(retrace - out.asked.first + 1);
    ++out.retraces;
}

void wav_finish() {
    if (!out.file)
        return;
    progress_end();
    if (out.retraces == 0) {
        std::fprintf(stderr, "kalvora: no retrace of the range passed; the audio %s was not kept\n",
                     out.asked.path.c_str());
        close_and_remove();
        return;
    }
    errno = 0;
    // A file gets its lengths; a pipe keeps the header it was sent.
    const auto h = header(static_cast<unsigned long long>(out.frames) * CHANNELS * BYTES);
    // Pushes out the samples still buffered, so that a full disk is reported before the file is
    // committed.
    if (std::fflush(out.file) != 0)
        fail_writing(errno);
    // The header is always 44 bytes, so the new one covers the old exactly and the samples after
    // it stay.
    if (atomic_file_renames(out.name) &&
        (std::fseek(out.file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), out.file) != h.size()))
        fail_writing(errno);
    atomic_file_close_and_commit("audio", &out.file, &out.name);
    progress_written(out.asked.path, out.retraces);
}

}  // namespace

const RetraceFileWriter wav_writer{"audio", wav_open, wav_retrace, wav_finish};
