// What the sequence tests share: a headless machine set up as the show has
// it once started, a record of every retrace shown, scene directories.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/fixed.h"
#include "platform/platform.h"
#include "platform/types.h"

// Headless machine in the three-page graphics mode, both fonts loaded from
// data/ (`bold`, `serif`), `bold` registered as the user font.
void StartShowMachine(const PlatformConfig &config = PlatformConfig{});

// One retrace as shown.
struct Shown {
    long retrace;
    double clock;
    word start;        // display start: a new value is a new frame
    byte text_blue;    // palette entry 1, the text colour
    byte white_red;    // palette entry 15: 63 until a fade to black
    byte star_red;     // palette entry 2, the star colour
    Fixedpoint eye_z;
    short top_white;   // topmost row holding a pixel of colour 15; -1: none, or not looked for
};

// Records every retrace from now on into the returned list (cleared);
// find_white: also look for the topmost row of colour 15.
std::vector<Shown> &WatchRetraces(bool find_white = false);
void StopWatching();

// Frames shown in shown[from, to): retraces showing another page than the
// one before.
int CountFlips(const std::vector<Shown> &shown, size_t from, size_t to);

// Index of the first retrace at or after `from` that satisfies pred; size() if none.
template <typename Pred>
size_t FindRetrace(const std::vector<Shown> &shown, size_t from, Pred pred) {
    for (size_t i = from; i < shown.size(); ++i)
        if (pred(shown[i]))
            return i;
    return shown.size();
}

// A fresh directory holding copies of files: (name there, path to copy).
std::string SceneDir(const std::vector<std::pair<std::string, std::string>> &files);
std::string Fixture(const std::string &name);   // path of tests/show/fixtures/name
std::string DataFile(const std::string &name);  // path of data/name

// The working directory, changed for the life of the record.
struct InDirectory {
    explicit InDirectory(const std::string &dir);
    ~InDirectory();
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;
    std::string saved;
};

// Standard error, while alive, goes to the file named.
struct StderrToFile {
    explicit StderrToFile(const std::string &path);
    ~StderrToFile();
    StderrToFile(const StderrToFile &) = delete;
    StderrToFile &operator=(const StderrToFile &) = delete;
    int saved;
};
