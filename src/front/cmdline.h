// The command line: options anywhere, starting with "--"; the rest is the
// show's own argument list.
#pragma once
#include <string>
#include <vector>
#include "platform/platform.h"
#include "platform/seek.h"

struct CommandLine {
    bool headless = false;
    std::string record_dir;      // empty: not recording
    bool sums = false;           // --sums: a CRC-32 line for each frame shown
    long frames_first = 0;
    long frames_last = -1;       // -1: no limit
    std::vector<ScriptedKey> keys;
    SeekStart start;             // --start TIME or #N
    bool list = false;           // --list: the show's entries, one a line
    std::string data_dir;        // empty: the installed one, else the working directory
    bool check = false;          // --check: read the files and report, the show does not run
    std::vector<std::string> check_files;  // with --check: its values, then every other word
    bool watch = false;          // --watch, with --scene or --show: reload on every change
    bool format_gnu = false;     // --format gnu: reports as FILE:LINE:COLUMN: error: MESSAGE; show: the show's own
    bool warnings = false;       // --warnings: warnings too in the show's form
    std::string scene_file;      // --scene FILE
    std::string show_file;       // --show FILE: a show file's show
    double hold_seconds = 10.0;  // --hold SECONDS, with --scene
    bool fullscreen = false;     // --fullscreen
    int window_width = 0;        // --window WxH; 0: fit the desktop
    int window_height = 0;
    bool square_pixels = false;  // --aspect square (4:3 unless told)
    bool vsync = true;           // --vsync on|off
    std::string screenshot_dir;  // --screenshots DIR; empty: where the program was started
    std::string video_file;      // --video FILE: .mkv, .mp4 or .webm
    int video_width = 1600;      // --video-size WxH
    int video_height = 1200;
    std::string gif_file;        // --gif FILE
    int gif_width = 320;         // --gif-size WxH
    int gif_height = 200;
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments;  // everything that is not an option, in order
};

// false, with a one-line reason in *error, when the command line is wrong.
bool parse_command_line(int argc, char **argv, CommandLine *out, std::string *error);
const char *usage_text();    // the usage, ending in a newline
