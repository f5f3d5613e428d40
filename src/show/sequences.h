// The three sequences of the show.
#pragma once
#include <cstdint>

#include "engine/fixed.h"
#include "engine/object.h"
#include "scene/check.h"

void opening();
void objects(short starting);
void closing();

// The three sequences over a show's own parts: the opening's lines, the
// scenes from the index given on, the credits. The built-in sequences play
// BuiltInShow() through them.
struct ShowFile;
void PlayOpening(const ShowFile &show);
bool PlayScenes(const ShowFile &show, int starting);   // false: no entry played
void PlayClosing(const ShowFile &show);

// While a watched show plays (null otherwise): called after every frame
// flip and after each credit line. It may copy a newly saved show into the
// one playing and then throws EntryEdited, when the entries stayed as they
// were, or ShowEdited, when they changed.
extern void (*show_poll)();
struct EntryEdited {};
struct ShowEdited {};
// While a watched show plays: asked before each scene entry whether its
// scene reads cleanly as saved now; an entry whose scene does not is left
// out of the pass.
extern bool (*show_scene_playable)(const char *file);
// Under a watch: whether the scene is still a file to read, just before its
// reading (a rename may have made it a named pipe while the screen cleared,
// after its check); a pipe is left out with a word. Null: always.
extern bool (*show_scene_readable)(const char *file);

// What a scene's hold does with the eye: told once the fly-in has put it in
// place, then after every frame of the hold, given the file's eye. The show
// holds none; the preview of --scene holds PREVIEW_EYE.
struct HoldEye {
    void (*placed)();
    void (*after_frame)(const POINT &file_eye);
};

// One scene file played as the show plays an untitled entry: load, fly-in,
// hold for the given seconds, fly-out, destroy.
void PlayScene(const char *file, double seconds, const HoldEye *hold_eye = nullptr);

// kalvora --scene FILE: start-up, then PlayScene (or with watch, WatchScene),
// then the graphics mode is left and the program ends with status 0.
[[noreturn]] void scene_main(const char *file, double seconds, bool watch, const CheckForm &form);

// The steps of a scene that PlayScene and WatchScene share.
constexpr Fixedpoint FAR_Z = 100 * FIXED_ONE;   // where every fly-in starts
void ClearForScene();             // title area off the pages, default palette, pages cleared
void SetUpBackground();           // once the file is read: the background as the scene shows it
void SceneFrame(WORLD *scene);    // turn, draw, flip
void Fly(WORLD *scene, Fixedpoint target);   // the eye along z to exactly the target
// The eye along z from where it is to the target in as many frames as Fly
// takes from z from_z, evenly: a fly-out from an eye the keys moved lasts
// as long as the one from the file's eye.
void FlyAsFrom(WORLD *scene, Fixedpoint target, Fixedpoint from_z);
// The world is released when the scene is over, also when an exit hook
// unwinds out of it.
struct WorldRelease {
    void operator()(WORLD *world) const { DestroyWorld(world); }
};

// The preview of --scene: the eye keys work in the hold.
extern const HoldEye PREVIEW_EYE;
// The waiting eye keys applied: arrows move the eye in x and y as the screen
// shows them, Page Up and Page Down nearer and farther, Home back to
// file_eye; steps of 1.0, 10.0 with Shift. A key moves no coordinate past
// EYE_KEY_LIMIT either way (one the file put farther out only comes back).
// The title tells where it is.
constexpr Fixedpoint EYE_KEY_LIMIT = 10000 * FIXED_ONE;
void PreviewEye(const POINT &file_eye);
void ShowEyeInTitle();

// kalvora --scene FILE --watch: the scene held at the file's eye from the
// first frame on (no fly-in) until Escape, read again whenever it or a file
// it names changes. A file with reports leaves the last good scene on
// screen and its reports on standard error, in the form given.
[[noreturn]] void WatchScene(const char *file, const CheckForm &form);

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

// The width of a line in the current font, in pixels.
int TextWidth(const char *text);

// The column that centres a line on the 320-pixel screen in the current
// font; negative for a line wider than the screen.
int CentredColumn(const char *text);

// Makes the font (a font file's bytes) the current one.
void UseFont(const byte *font);
