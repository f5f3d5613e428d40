// The show driver: start-up checks, fonts, selection and loop mode.
#pragma once
#include "platform/kit.h"
#include "platform/types.h"

constexpr const char *BOLD_FONT = "modernb.fnt";
constexpr const char *SERIF_FONT = "varswisl.fnt";
extern byte *bold;    // BOLD_FONT: opening text and scene titles
extern byte *serif;   // SERIF_FONT: closing credits

void loadfont(byte **font, const char *filename);
void load_show_fonts();  // bold and serif, from the current folder
bool show_fonts_here();  // whether the current folder holds both
// How to name the data directory, on stderr, when none was given or found.
void say_no_data_directory();
void remove_vsync();

// The three sequences, called through this table so that tests can watch.
struct Sequences {
    void (*opening)();
    void (*objects)(short starting);
    void (*closing)();
};
extern Sequences sequences;

// Start-up steps 1 to 7: the processor and adapter checks, the fades, the
// graphics mode, the fonts; registers remove_vsync as the exit routine.
// Without fades the graphics mode comes at once (the watched preview, whose
// maker wants the scene, not the show's entrance). Played again from
// power-on (a seek), the exit routine is there already.
void show_startup(bool fades = true, bool register_exit = true);

// The show: argc and argv are the show's own arguments (argv[1] is the
// selection); ends through sys_exit.
[[noreturn]] void show_main(int argc, char **argv);

// A show file's show, read and checked already; its scene names are read
// from folder, then from the data directory. A selection maps onto its
// parts as onto the built-in show's: 0 all three, 1 the scenes and the
// credits, 2 the scenes from the last title card on and the credits, 3 the
// credits; loop all three again and again. forever: the passes repeat
// until Escape whatever the selection, as they do for a watched show.
struct ShowFile;
[[noreturn]] void show_file_main(const ShowFile &show, const char *folder, int argc, char **argv,
                                 bool forever = false);

// The passes the selection asks for (start-up done), then the end.
[[noreturn]] void play_passes(int argc, char **argv, bool forever = false);
