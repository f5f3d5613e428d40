// The three sequences of the show.
#pragma once
#include <cstdint>

void opening();
void objects(short starting);
void closing();

// One scene file played as the show plays an untitled entry: load, fly-in,
// hold for the given seconds, fly-out, destroy.
void PlayScene(const char *file, double seconds);

// kalvora --scene FILE: start-up, then PlayScene, then the graphics mode is
// left and the program ends with status 0.
[[noreturn]] void scene_main(const char *file, double seconds);

// The texts. Each table ends with an entry whose text (or title) is null.
struct OpeningLine {
    const char *text;
    std::int32_t seconds;   // how long the line stays once faded in
};
extern const OpeningLine opening_text[];

struct SceneEntry {
    const char *title;      // empty: no title card
    const char *file;
    std::int32_t seconds;   // length of the hold
};
extern const SceneEntry obj_defs[];
constexpr short COMPLEX_OBJECTS_ENTRY = 5;   // where selection 2 starts

extern const char *const closing_text[];

// The column that centres a line on the 320-pixel screen in the current
// font; negative for a line wider than the screen.
int CentredColumn(const char *text);
