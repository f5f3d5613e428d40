// The command line: options anywhere, starting with "--"; the rest is the
// show's own argument list.
#pragma once
#include <string>
#include <vector>
#include "platform/platform.h"

// Where a setting in force came from, beside its value as written.
struct SettingSource {
    std::string name;    // the option's name, without "--"
    std::string value;   // as given; "on" or "off" for a flag
    std::string where;   // "command line", or FILE:LINE of the settings file
};

struct CommandLine {
    bool headless = false;
    std::string record_dir;      // empty: not recording
    bool sums = false;           // --sums: a CRC-32 line for each frame shown
    long frames_first = 0;
    long frames_last = -1;       // -1: no limit
    std::vector<ScriptedKey> keys;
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
    std::string music_file;      // --music FILE: the soundtrack, in place of the show's
    bool mute = false;           // --mute: the window starts silent (M turns it on)
    int volume = 100;            // --volume 0..100
    std::string audio_file;      // --audio FILE.wav: the soundtrack alone
    int clip_width = 320;        // --clip-size WxH: F9's clips
    int clip_height = 200;
    std::string config_file;     // --config FILE; empty: the user's own settings file
    bool no_config = false;      // --no-config
    bool print_config = false;   // --print-config
    std::string settings_read;   // the settings file read, if any
    std::vector<SettingSource> settings;  // the settings not left at their defaults, in the usage's order
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments;  // everything that is not an option, in order
};

// false, with a one-line reason in *error, when the command line is wrong.
bool parse_command_line(int argc, char **argv, CommandLine *out, std::string *error);

// A settings file's text, named file in its messages, over a line already
// parsed: `NAME = VALUE` lines, NAME a long option that is a setting, and
// `#` comments; what the command line gave stays. false, with
// "FILE:LINE: MESSAGE" in *error, at the first bad line.
bool apply_settings(const std::string &text, const std::string &file, CommandLine *line, std::string *error);

// The settings in force as a settings file, each with where it came from.
std::string settings_in_force(const CommandLine &line);
const char *usage_text();    // the usage, ending in a newline
