// The show driver: the machine checks, the graphics mode and the fonts, then
// the sequences the first argument selects, repeated in loop mode.
#include "show/driver.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/seek.h"
#include "platform/sysexit.h"
#include "show/sequences.h"
#include "show/show_file.h"
#include "stars/stars.h"

byte *bold = nullptr;
byte *serif = nullptr;
Sequences sequences = {opening, objects, closing};
void (*show_poll)() = nullptr;
bool (*show_scene_playable)(const char *file) = nullptr;
bool (*show_scene_readable)(const char *file) = nullptr;

namespace {


// Font buffers live for the whole run. They are chained so that a second
// load into the same pointer reuses its buffer instead of losing it.
struct FontBuffer {
    FontBuffer *next;
    std::array<byte, FONT_BUFFER_SIZE> data;
};
FontBuffer *font_buffers = nullptr;

// A zeroed 4100-byte buffer: a short file leaves the rest of it zero, which
// the kit reads as absent characters. Null when memory cannot be had.
byte *font_buffer(byte *current) {
    for (FontBuffer *b = font_buffers; b; b = b->next) {
        if (b->data.data() == current) {
            b->data.fill(0);
            return current;
        }
    }
    auto *b = static_cast<FontBuffer *>(std::calloc(1, sizeof(FontBuffer)));
    if (!b)
        return nullptr;
    b->next = font_buffers;
    font_buffers = b;
    return b->data.data();
}

// The first argument as a decimal integer: white space, an optional sign,
// then digits up to the first other character; no digits read as 0. Far
// too many digits saturate instead of overflowing (they select nothing).
long selection_of(const char *text) {
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (*text - '0');
    return negative ? -value : value;
}

// A show file's parts as a selection picks them; a part the file leaves
// out is not played at all (an opening without lines shows no stars).
// False when nothing played.
bool play_show_file(const ShowFile &show, long selection) {
    if (selection < 0 || selection > 3)
        return false;   // nothing to play, as for the built-in show
    bool played = false;
    if (selection == 0 && show.num_opening > 0) {
        UseFont(bold);
        PlayOpening(show);
        played = true;
    }
    if (selection < 3 && show.num_scenes > 0) {
        UseFont(bold);
        played |= PlayScenes(show, selection == 2 ? LastTitledScene(show) : 0);
    }
    if (show.num_credits > 0) {
        UseFont(serif);
        PlayClosing(show);
        played = true;
    }
    return played;
}

const ShowFile *show_file = nullptr;   // null: the built-in show

// False when the selection played nothing.
bool play(long selection) {
    if (show_file)
        return play_show_file(*show_file, selection);
    switch (selection) {
    case 0:
        UseFont(bold);
        sequences.opening();
        UseFont(bold);
        sequences.objects(0);
        UseFont(serif);
        sequences.closing();
        break;
    case 1:
        UseFont(bold);
        sequences.objects(0);
        UseFont(serif);
        sequences.closing();
        break;
    case 2:
        UseFont(bold);
        sequences.objects(COMPLEX_OBJECTS_ENTRY);
        UseFont(serif);
        sequences.closing();
        break;
    case 3:
        UseFont(serif);
        sequences.closing();
        break;
    default:
        return false;  // nothing to play
    }
    return true;
}

// A pass that played nothing would come round again at once, for ever: the
// program waits on the show's clock instead, until Escape, a signal or
// (watched) a save that changes the show.
constexpr unsigned WAIT_MS = 14;   // about a retrace: no sooner can anything show

[[noreturn]] void wait_for_a_change() {
    for (;;) {
        dos_delay(WAIT_MS);
        EndOnEscape();
        if (show_poll)
            show_poll();
    }
}

// What the show keeps between its sequences, as the program starts with
// it: a show played again from power-on (a seek) plays as the first did.
void show_power_on() {
    eye = POINT{};
    light = POINT{};
    screenheight = SCREEN_HEIGHT;
    page = 0;
    for (RECT &box : dirty)
        box = RECT{{SCREEN_WIDTH, SCREEN_HEIGHT}, {0, 0}};
    background = 0;
    backcolor = 0;
    RestoreStarfield(StarfieldState{});
}

// The show from power-on, and again from power-on whenever a seek asks
// (the machine is powered on again by then); its scenes are read from
// folder (null: the data directory's) once the fonts are in.
[[noreturn]] void play_from_power_on(const char *folder, int argc, char **argv, bool forever) {
    const std::string start_folder = dos_folder();
    const bool start_data_too = dos_folder_data_too();
    for (bool first = true;; first = false) {
        try {
            if (!first) {
                dos_set_folder(start_folder, start_data_too);
                show_power_on();
            }
            show_startup(true, first);
            if (folder)
                dos_set_folder(folder, true);
            play_passes(argc, argv, forever);
        } catch (const SeekRestart &) {
        }
    }
}

}  // namespace

void remove_vsync() { x_remove_vsync_handler(); }

void loadfont(byte **font, const char *filename) {
    *font = font_buffer(*font);
    if (!*font)
        sys_fatal("error loading user font %s\n", filename);
    File file(dos_fopen(filename, "rb"));
    if (!file) {
        // The fonts are the first of the show's files: with no data
        // directory, the user learns here how to name one.
        if (dos_data_folder().empty())
            say_no_data_directory();
        sys_fatal("error loading user font %s\n", dos_path(filename).c_str());
    }
    const size_t got = std::fread(*font, 1, FONT_BUFFER_SIZE, file.get());
    if (got < FONT_BUFFER_SIZE && std::ferror(file.get())) {
        file.reset();
        sys_fatal("error reading font file %s\n", dos_path(filename).c_str());
    }
}

void show_startup(bool fades, bool register_exit) {
    if (x_processor() < 3) {
        std::printf("Sorry, this program requires the use of an 80386 processor.\n");
        sys_exit(1);
    }
    if (x_graphics_card() != 6) {
        std::printf("Sorry, this program requires a VGA or compatible video card.\n");
        sys_exit(1);
    }
    // From here on the retrace handler may be installed; whatever ends the
    // program must take it away.
    if (register_exit)
        dos_atexit(remove_vsync);
    COLOR black{0, 0, 0};
    if (fades)
        FadeOut(&black);
    GraphicsInit();
    if (fades)
        FadeOut(&black);
    x_text_init();
    load_show_fonts();
}

void load_show_fonts() {
    loadfont(&bold, BOLD_FONT);
    loadfont(&serif, SERIF_FONT);
}

bool show_fonts_here() {
    return access(dos_path(BOLD_FONT).c_str(), R_OK) == 0 && access(dos_path(SERIF_FONT).c_str(), R_OK) == 0;
}

void say_no_data_directory() {
    std::fputs("kalvora: no data directory was given or found; --data DIR names the folder that holds the show's "
               "files\n",
               stderr);
}

void show_main(int argc, char **argv) { play_from_power_on(nullptr, argc, argv, false); }

void show_file_main(const ShowFile &show, const char *folder, int argc, char **argv, bool forever) {
    // The fonts come from the data directory; the show's scenes are read
    // from its own folder, then from the data directory.
    show_file = &show;
    play_from_power_on(folder, argc, argv, forever);
}

void play_passes(int argc, char **argv, bool forever) {
    const char *argument = argc > 1 ? argv[1] : nullptr;
    const bool loop = forever || (argument && std::strcmp(argument, "loop") == 0);
    const long selection = selection_of(argument);
    for (bool first = true; first || loop; first = false) {
        // The closing leaves one page and no retrace handler; a further pass
        // needs the three pages back or it would draw on the page shown.
        if (!first)
            GraphicsInit();
        try {
            const bool played = play(selection);
            seek_pass_over();
            if (!played && loop)
                wait_for_a_change();
        } catch (const ShowEdited &) {
            // A watched show whose entries changed: from its start again.
            seek_show_changed();
        } catch (const EntryEdited &) {
            // Saved while nothing played: the pass again, as saved.
        }
    }
    GraphicsDone();
    sys_exit(0);
}
