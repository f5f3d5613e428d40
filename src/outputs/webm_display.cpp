#include "outputs/webm_display.h"

#include <cstdio>
#include <vector>

#include "platform/dos.h"

namespace {

// Element IDs of Matroska's video track settings.
constexpr unsigned char DISPLAY_WIDTH[] = {0x54, 0xB0}, DISPLAY_HEIGHT[] = {0x54, 0xBA};
constexpr long HEADER_BYTES = 64 * 1024;   // the track settings come in the file's first bytes

// An unsigned element at p: its ID, a one-byte size, the value big-endian.
// The value's length, or 0 when p holds no such element with that value.
size_t element_at(const std::vector<unsigned char> &bytes, size_t p, const unsigned char *id, long value) {
    if (p + 3 > bytes.size() || bytes[p] != id[0] || bytes[p + 1] != id[1] || (bytes[p + 2] & 0xF0) != 0x80)
        return 0;
    const size_t length = bytes[p + 2] & 0x0F;
    if (length == 0 || length > 8 || p + 3 + length > bytes.size())
        return 0;
    unsigned long long read = 0;
    for (size_t i = 0; i < length; ++i)
        read = read << 8 | bytes[p + 3 + i];
    return read == static_cast<unsigned long long>(value) ? length : 0;
}

// The value in length bytes, big-endian; false when it does not fit.
bool put(std::vector<unsigned char> *bytes, size_t at, size_t length, long value) {
    if (length < 8 && static_cast<unsigned long long>(value) >> (8 * length) != 0)
        return false;
    for (size_t i = length; i-- > 0; value >>= 8)
        (*bytes)[at + i] = static_cast<unsigned char>(value & 0xFF);
    return true;
}

}  // namespace

bool webm_set_display_size(const std::string &path, long written_width, long written_height, long width,
                           long height) {
    File file(std::fopen(path.c_str(), "r+b"));
    if (!file)
        return false;
    std::vector<unsigned char> bytes(HEADER_BYTES);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    for (size_t p = 0; p < bytes.size(); ++p) {
        const size_t w = element_at(bytes, p, DISPLAY_WIDTH, written_width);
        if (w == 0)
            continue;
        const size_t h_at = p + 3 + w, h = element_at(bytes, h_at, DISPLAY_HEIGHT, written_height);
        if (h == 0)
            continue;
        if (!put(&bytes, p + 3, w, width) || !put(&bytes, h_at + 3, h, height))
            return false;
        const size_t end = h_at + 3 + h;
        return std::fseek(file.get(), static_cast<long>(p), SEEK_SET) == 0 &&
               std::fwrite(bytes.data() + p, 1, end - p, file.get()) == end - p && std::fflush(file.get()) == 0;
    }
    return false;
}
