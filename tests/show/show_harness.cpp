/*
 * Starts a headless show for tests and records its retraces. StartShowMachine loads two fonts into
 * static buffers that bold and serif then point into. WatchRetraces registers Record, which
 * appends to one shared vector until StopWatching; CountFlips reads such a record. The two classes
 * change process-wide state, the current directory and stderr, and restore it on destruction.
 */
#include "show_harness.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <climits>
#include <stdexcept>

#include "gfx/pages.h"
#include "gfx/project.h"
#include "platform/kit.h"
#include "show/driver.h"
#include "test_support.h"

namespace {

std::array<byte, FONT_BUFFER_SIZE> bold_font, serif_font;

void ReadFont(const std::string &name, std::array<byte, FONT_BUFFER_SIZE> *font) {
    const std::string data = read_file(DataFile(name));
    if (data.size() < 4)
        throw std::runtime_error("font missing: " + name);
    // Clears the tail an earlier, longer font would leave; bytes past the buffer are dropped.
    font->fill(0);
    for (size_t i = 0; i < data.size() && i < font->size(); ++i)
        (*font)[i] = static_cast<byte>(data[i]);
}

std::vector<Shown> watched;
bool find_white_rows;

// A first 15 at pixel 6405 gives row 6405 / 320 = 20; -1 means none.
short TopWhiteRow(const byte *pixels) {
    for (int i = 0; i < 320 * 200; ++i)
        if (pixels[i] == 15)
            return static_cast<short>(i / 320);
    return -1;
}

void Record(long retrace, const byte *pixels, const byte *dac, void *) {
    // The DAC has three bytes per colour: index 5 is colour 1's third, 45 and 6 the first of
    // colours 15 and 2.
    watched.push_back(Shown{retrace, platform_clock(), platform_display_start(), dac[3 * 1 + 2],
                            dac[3 * 15], dac[3 * 2], eye.z,
                            find_white_rows ? TopWhiteRow(pixels) : short{-1}});
}

}  // namespace

void StartShowMachine(const PlatformConfig &config) {
    start_headless(config);
    x_text_init();
    GraphicsInit();
    ReadFont("modernb.fnt", &bold_font);
    ReadFont("varswisl.fnt", &serif_font);
    bold = bold_font.data();
    serif = serif_font.data();
    x_register_userfont(bold);
    x_set_font(2);
}

// Returns the shared vector itself, so another call empties what an earlier caller still refers
// to.
std::vector<Shown> &WatchRetraces(bool find_white) {
    find_white_rows = find_white;
    watched.clear();
    watched.reserve(1 << 16);
    platform_watch({Record, nullptr});
    return watched;
}

void StopWatching() { platform_unwatch(Record); }

int CountFlips(const std::vector<Shown> &shown, size_t from, size_t to) {
    // Entry from is only the baseline: starts 0, 0, 5, 5, 0 over 0 to 5 give 2 flips.
    int flips = 0;
    for (size_t i = from + 1; i < to && i < shown.size(); ++i)
        if (shown[i].start != shown[i - 1].start)
            ++flips;
    return flips;
}

std::string Fixture(const std::string &name) {
    return std::string(KALVORA_SOURCE_DIR) + "/tests/show/fixtures/" + name;
}

std::string DataFile(const std::string &name) { return std::string(KALVORA_DATA_DIR) + "/" + name; }

std::string SceneDir(const std::vector<std::pair<std::string, std::string>> &files) {
    const std::string dir = make_temp_dir("scenes");
    for (const auto &[name, source] : files)
        write_file(dir + "/" + name, read_file(source));
    return dir;
}

InDirectory::InDirectory(const std::string &dir) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer) || chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot change to " + dir);
    saved = buffer;
}

InDirectory::~InDirectory() {
    if (chdir(saved.c_str()) != 0)
        std::perror(saved.c_str());
}

StderrToFile::StderrToFile(const std::string &path) : saved(dup(2)) {
    std::fflush(stderr);
    FILE *file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), 2);
    // Descriptor 2 is a duplicate and keeps the file open.
    std::fclose(file);
}

StderrToFile::~StderrToFile() {
    // Buffered text must reach the file before descriptor 2 is switched back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}
