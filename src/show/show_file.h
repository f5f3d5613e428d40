// A show file: the opening's lines, the scenes and the closing's credits of
// a show of the author's own, as one plain text file (docs/show-files.md).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

// Bounds of what a show file may hold. The texts are drawn through the
// kit's 512-byte formatting buffer and a line of the fonts is 320 pixels
// wide long before 255 bytes; the counts are far above any show that runs
// for minutes rather than hours (the built-in show has 9, 7 and 41).
constexpr long SHOW_FILE_LIMIT = 1L << 20;   // bytes of the whole file
constexpr int SHOW_LINE_LIMIT = 4096;        // bytes of one line, its end not counted
constexpr int SHOW_TEXT_LIMIT = 255;         // bytes of one text or scene file name
constexpr int SHOW_OPENING_LIMIT = 256;      // opening lines (pauses included)
constexpr int SHOW_SCENES_LIMIT = 256;
constexpr int SHOW_CREDITS_LIMIT = 1024;
constexpr int SHOW_SECONDS_LIMIT = 3600;     // the longest hold
// A soundtrack's module: the largest tracker modules made are a few megabytes.
constexpr long MUSIC_FILE_LIMIT = 16L << 20;

struct ShowLine {
    char text[SHOW_TEXT_LIMIT + 1];   // empty: a pause, stars alone
    std::int32_t seconds;
    int line;                         // where the file says it (0: not from a file)
};

struct ShowScene {
    char title[SHOW_TEXT_LIMIT + 1];  // empty: no title card
    char file[SHOW_TEXT_LIMIT + 1];   // as written, read as a scene names its pictures
    std::int32_t seconds;
    int line;
    int file_column;                  // of the name's opening quote
};

struct ShowCredit {
    char text[SHOW_TEXT_LIMIT + 1];
    int line;
};

// The whole show as plain records; about half a megabyte, so it is made
// once (NewShowFile) and not kept on the stack.
struct ShowFile {
    ShowLine opening[SHOW_OPENING_LIMIT];
    int num_opening;
    ShowScene scenes[SHOW_SCENES_LIMIT];
    int num_scenes;
    ShowCredit credits[SHOW_CREDITS_LIMIT];
    int num_credits;
    char music[SHOW_TEXT_LIMIT + 1];  // the soundtrack's module as written; empty: none
    int music_line;
    int music_column;                 // of the name's opening quote
};

struct ShowFileRelease {
    void operator()(ShowFile *show) const;
};
using ShowFilePtr = std::unique_ptr<ShowFile, ShowFileRelease>;
ShowFilePtr NewShowFile();   // empty

struct ShowReport {
    bool error;        // false: a warning
    int line;          // 1-based
    int column;        // 1-based, in bytes from the line's start (a byte-order mark not counted)
    std::string message;
};

// The fonts the texts are measured and checked in: bold for the opening
// and the titles, serif for the credits. Null: only printable ASCII is
// taken as drawable and nothing is measured.
struct ShowFonts {
    const byte *bold = nullptr;
    const byte *serif = nullptr;
};

// Reads the bytes of a show file into *show (emptied first); every report
// is added to *reports in the order of the lines. True when there was no
// error. The scene files are not looked at here. Measuring registers the
// fonts with the kit; the font registered before is not put back.
bool ReadShowText(const std::string &bytes, const ShowFonts &fonts, ShowFile *show,
                  std::vector<ShowReport> *reports);

// The file's bytes, no more than one beyond SHOW_FILE_LIMIT (which
// ReadShowText reports). False, with the reason in *error, when it cannot
// be read or is neither a regular file nor a pipe.
bool ReadShowBytes(const std::string &path, std::string *bytes, std::string *error);

// A soundtrack's module read whole, by its path: a regular file of at most
// MUSIC_FILE_LIMIT bytes. A named pipe, a device or a directory is refused
// before it is opened, so that nothing waits for a writer; false with the
// reason in *error (as strerror says it, or "a named pipe, not a file").
bool ReadMusicBytes(const std::string &path, std::string *bytes, std::string *error);

// Whether a soundtrack's bytes are a module that can play; false with why.
// The program that plays sound gives it (the player's own test); none: every
// file that reads is taken.
using MusicTest = bool (*)(const std::string &bytes, std::string *why);
void SetMusicTest(MusicTest test);
MusicTest GetMusicTest();

// Where selection 2 starts a show's scenes: at its last title card, or at
// its first scene when it has none (the built-in show's "Complex Objects").
int LastTitledScene(const ShowFile &show);

// Whether two shows have the same entries: as many opening lines, scenes
// and credits. Their texts, seconds and files may differ.
bool SameEntries(const ShowFile &a, const ShowFile &b);

// The built-in show as a show record (made once, from its tables), its
// music the data directory's module of this name, when the data has it.
constexpr const char *BUILT_IN_MUSIC = "kalvora.xm";
const ShowFile &BuiltInShow();
