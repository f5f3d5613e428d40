/*
 * Saves one screen as two PNG files, the indexed frame itself and an enlarged RGB picture built
 * here in memory. Both names are claimed as a pair before anything is drawn, then the caller's two
 * writers fill them. A failure at any step removes what was claimed, so the two files are kept
 * together or not at all.
 */
#include "outputs/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outputs/dated_name.h"
#include "platform/machine.h"

namespace {

// The first pair of names of which neither is taken, both claimed.
bool claim_pair(const std::string &base, std::string *indexed, std::string *enlarged, std::string *error) {
    // Both names carry the same number, so if either is taken the pair moves on to the next one.
    for (int n = 1;; ++n) {
        const std::string suffix = dated_suffix(n);
        *indexed = base + suffix + ".png";
        *enlarged = base + "-4x3" + suffix + ".png";
        // A negative result is an error and ends the search, 0 means the name is taken, and 1 that
        // it is now ours.
        int first = dated_claim(*indexed);
        if (first < 0) {
            *error = "cannot write the screenshot " + *indexed + ": " + std::strerror(errno);
            return false;
        }
        if (first == 0)
            continue;
        int second = dated_claim(*enlarged);
        if (second == 1)
            return true;
        // Kept because the removal below may change errno before the message is made. The first
        // name is given up whether the second was taken or failed, or it would stay behind as a
        // stray file.
        int saved_errno = errno;
        std::remove(indexed->c_str());
        if (second < 0) {
            *error = "cannot write the screenshot " + *enlarged + ": " + std::strerror(saved_errno);
            return false;
        }
    }
}

}  // namespace

bool screenshot_save(const char *dir, const byte *pixels, const byte *dac, std::time_t when, FrameWriter write_indexed,
                     PictureWriter write_enlarged, std::string *saved, std::string *error) {
    if (!write_indexed || !write_enlarged) {
        *error = "cannot write screenshots: this build writes no pictures";
        return false;
    }
    const std::string base = dated_base(dir, when);
    std::string indexed, enlarged;
    if (!claim_pair(base, &indexed, &enlarged, error))
        return false;

    std::vector<byte> rgb(static_cast<size_t>(SHOT_WIDTH) * SHOT_HEIGHT * 3);
    constexpr int SX = SHOT_WIDTH / SCREEN_WIDTH, SY = SHOT_HEIGHT / SCREEN_HEIGHT;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // The first of the 6 output rows that screen row y fills: row 1 starts at byte 1 * 6 *
        // 1600 * 3 = 28800. Only this row is computed pixel by pixel, each colour repeated 5 times
        // across.
        byte *row = rgb.data() + static_cast<size_t>(y) * SY * SHOT_WIDTH * 3;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const byte *c = dac + 3 * pixels[y * SCREEN_WIDTH + x];
            for (int i = 0; i < SX; ++i)
                for (int k = 0; k < 3; ++k)
                    row[(x * SX + i) * 3 + k] = widen_dac(c[k]);
        }
        // The other 5 rows are copies of the finished one.
        for (int i = 1; i < SY; ++i)
            std::memcpy(row + static_cast<size_t>(i) * SHOT_WIDTH * 3, row, static_cast<size_t>(SHOT_WIDTH) * 3);
    }
    // Lets the message tell a system error from a writer that failed without setting errno.
    errno = 0;
    const bool indexed_written = write_indexed(indexed.c_str(), pixels, dac);
    // The enlargement is not tried once the indexed picture has failed, so indexed_written also
    // tells which file to name.
    if (!indexed_written || !write_enlarged(enlarged.c_str(), rgb.data(), SHOT_WIDTH, SHOT_HEIGHT)) {
        *error = "cannot write the screenshot " + (indexed_written ? enlarged : indexed) + ": " +
                 (errno ? std::strerror(errno) : "write failed");
        std::remove(indexed.c_str());
        std::remove(enlarged.c_str());
        return false;
    }
    *saved = indexed;
    return true;
}
