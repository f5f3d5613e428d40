// The command line: "--" options anywhere, each value after the option or
// joined to it by "=", everything else the show's own arguments.
#include "front/cmdline.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/dos.h"
#include "platform/kit.h"

namespace {

bool all_digits(const std::string &s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A non-negative decimal: digits, optionally a point and more digits.
bool parse_seconds(const std::string &s, double *out) {
    size_t point = s.find('.');
    std::string whole = s.substr(0, point), fraction = point == std::string::npos ? "" : s.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !all_digits(whole)) ||
        (!fraction.empty() && !all_digits(fraction)))
        return false;
    *out = std::strtod(s.c_str(), nullptr);
    return true;
}

bool parse_whole(const std::string &s, long *out) {
    if (!all_digits(s))
        return false;
    errno = 0;
    *out = std::strtol(s.c_str(), nullptr, 10);
    return errno == 0;
}

bool parse_frames(const std::string &s, CommandLine *out) {
    size_t dash = s.find('-');
    long first, last;
    if (dash == std::string::npos || !parse_whole(s.substr(0, dash), &first) ||
        !parse_whole(s.substr(dash + 1), &last) || first > last)
        return false;
    out->frames_first = first;
    out->frames_last = last;
    return true;
}

// KEY@SECONDS,...: KEY a name or one printable character (which may itself
// be ',' or '@', so the list is read from the left, not split).
bool parse_keys(const std::string &s, std::vector<ScriptedKey> *keys) {
    static constexpr struct {
        const char *name;
        int code;
    } NAMES[] = {{"esc", ESCAPE}, {"enter", 13}, {"space", 32}};
    size_t at = 0;
    for (;;) {
        ScriptedKey key{};
        if (at + 1 < s.size() && s[at + 1] == '@' && s[at] >= 32 && s[at] < 127) {
            key.code = static_cast<unsigned char>(s[at]);
            at += 2;
        } else {
            bool named = false;
            for (const auto &n : NAMES) {
                size_t length = std::strlen(n.name);
                if (s.compare(at, length, n.name) == 0 && at + length < s.size() && s[at + length] == '@') {
                    key.code = n.code;
                    at += length + 1;
                    named = true;
                    break;
                }
            }
            if (!named)
                return false;
        }
        size_t comma = s.find(',', at);
        std::string seconds = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!parse_seconds(seconds, &key.seconds))
            return false;
        keys->push_back(key);
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

bool ends_with(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// WxH, both whole multiples of the screen's 320 x 200, each up to ten times.
bool parse_video_size(const std::string &s, CommandLine *out) {
    size_t x = s.find('x');
    long width, height;
    if (x == std::string::npos || !parse_whole(s.substr(0, x), &width) || !parse_whole(s.substr(x + 1), &height))
        return false;
    if (width % SCREEN_WIDTH || height % SCREEN_HEIGHT || width < SCREEN_WIDTH || height < SCREEN_HEIGHT ||
        width > 10 * SCREEN_WIDTH || height > 10 * SCREEN_HEIGHT)
        return false;
    out->video_width = static_cast<int>(width);
    out->video_height = static_cast<int>(height);
    return true;
}

enum class Takes { nothing, value };

// The runs an option has a meaning in.
enum : unsigned { SHOW = 1, SCENE = 2, CHECK = 4, ANY = SHOW | SCENE | CHECK };

// The rules of the command line, one line an option: what it takes,
// whether it may come again (a flag, or a list that adds up) or only once,
// the runs it means something in, the options it needs (one of them, "a|b"),
// and the run it selects (--check, --scene; a SELECTION selects the show).
// A run that takes the remaining words as its files has no SELECTION.
struct Option {
    const char *name;
    Takes takes;
    bool repeats;
    unsigned with;
    const char *needs;
    unsigned selects;
    bool takes_words = false;
};

constexpr Option OPTIONS[] = {
    {"headless", Takes::nothing, true, ANY, nullptr, 0},
    {"record", Takes::value, false, SHOW | SCENE, nullptr, 0},
    {"frames", Takes::value, false, SHOW | SCENE, "record|video|sums", 0},
    {"keys", Takes::value, true, SHOW | SCENE, nullptr, 0},
    {"data", Takes::value, false, ANY, nullptr, 0},
    {"check", Takes::value, true, CHECK, nullptr, CHECK, true},
    {"scene", Takes::value, false, SCENE, nullptr, SCENE},
    {"hold", Takes::value, false, SCENE, "scene", 0},
    {"help", Takes::nothing, true, ANY, nullptr, 0},
    {"version", Takes::nothing, true, ANY, nullptr, 0},
    {"watch", Takes::nothing, true, SCENE, "scene", 0},
    {"format", Takes::value, false, CHECK | SCENE, "check|watch", 0},
    {"warnings", Takes::nothing, true, CHECK | SCENE, "check|watch", 0},
    {"video", Takes::value, false, SHOW | SCENE, nullptr, 0},
    {"video-size", Takes::value, false, SHOW | SCENE, "video", 0},
    {"sums", Takes::nothing, true, SHOW | SCENE, nullptr, 0},
    {"fullscreen", Takes::nothing, true, SHOW | SCENE, nullptr, 0},
    {"window", Takes::value, false, SHOW | SCENE, nullptr, 0},
    {"aspect", Takes::value, false, SHOW | SCENE, nullptr, 0},
    {"vsync", Takes::value, false, SHOW | SCENE, nullptr, 0},
    {"screenshots", Takes::value, false, SHOW | SCENE, nullptr, 0},
};
constexpr int NUM_OPTIONS = static_cast<int>(std::size(OPTIONS));

const Option *find_option(const std::string &name) {
    for (const Option &o : OPTIONS)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Text of the command line as a message shows it: control characters
// escaped, so that the reason stays one line.
std::string escaped(const std::string &value) {
    std::string out;
    for (unsigned char c : value) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string quoted(const std::string &value) {
    std::string out(1, '"');
    out += escaped(value);
    out += '"';
    return out;
}

// Whether one of the options named ("a|b") is on the line.
bool any_given(const int (&given)[NUM_OPTIONS], const std::string &names) {
    for (size_t at = 0; at <= names.size();) {
        size_t bar = names.find('|', at);
        if (bar == std::string::npos)
            bar = names.size();
        if (given[find_option(names.substr(at, bar - at)) - OPTIONS])
            return true;
        at = bar + 1;
    }
    return false;
}

// "--a or --b" for "a|b", "--a, --b or --c" for "a|b|c".
std::string option_list(const std::string &names) {
    std::string out = "--" + names;
    for (size_t bar = out.rfind('|'), last = bar; bar != std::string::npos; bar = out.rfind('|', bar - 1)) {
        out.replace(bar, 1, bar == last ? " or --" : ", --");
        if (bar == 0)
            break;
    }
    return out;
}

// The combinations that would drop part of the line: a second run chosen,
// an option without meaning in the run chosen, an option without the one it
// needs.
bool check_combination(const int (&given)[NUM_OPTIONS], const CommandLine &line, std::string *error) {
    const Option *selector = nullptr;
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        if (!given[i] || !OPTIONS[i].selects)
            continue;
        if (selector) {
            *error = std::string("--") + selector->name + " cannot be used with --" + OPTIONS[i].name;
            return false;
        }
        selector = &OPTIONS[i];
    }
    const bool words_are_files = selector && selector->takes_words;
    if (!words_are_files && line.arguments.size() > 1) {
        *error = "one selection at most, not " + quoted(line.arguments[0]) + " and " + quoted(line.arguments[1]);
        return false;
    }
    if (selector && !words_are_files && !line.arguments.empty()) {
        *error = std::string("--") + selector->name + " cannot be used with a selection (" +
                 quoted(line.arguments[0]) + ")";
        return false;
    }
    const unsigned run = selector ? selector->selects : SHOW;
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        const Option &o = OPTIONS[i];
        if (!given[i])
            continue;
        if (o.needs && !any_given(given, o.needs)) {
            *error = std::string("--") + o.name + " needs " + option_list(o.needs);
            return false;
        }
        if (!(o.with & run)) {
            *error = std::string("--") + o.name + " cannot be used with " +
                     (selector ? std::string("--") + selector->name : std::string("the show"));
            return false;
        }
    }
    return true;
}

// WxH: two whole numbers from 1 to 16384.
bool parse_size(const std::string &s, int *width, int *height) {
    size_t x = s.find('x');
    long w, h;
    if (x == std::string::npos || !parse_whole(s.substr(0, x), &w) || !parse_whole(s.substr(x + 1), &h) || w < 1 ||
        h < 1 || w > 16384 || h > 16384)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool apply(const std::string &name, const std::string &value, CommandLine *out, std::string *error) {
    auto bad = [&](const char *what) {
        *error = "--" + name + " " + what + ": " + quoted(value);
        return false;
    };
    if (name == "headless")
        out->headless = true;
    else if (name == "help")
        out->help = true;
    else if (name == "version")
        out->version = true;
    else if (name == "sums")
        out->sums = true;
    else if (name == "record")
        out->record_dir = value;
    else if (name == "data")
        out->data_dir = value;
    else if (name == "check") {
        if (out->check_file.empty())
            out->check_file = value;
        out->check_files.push_back(value);
    } else if (name == "watch")
        out->watch = true;
    else if (name == "warnings")
        out->warnings = true;
    else if (name == "format") {
        if (value != "gnu" && value != "show")
            return bad("wants gnu or show");
        out->format_gnu = value == "gnu";
    }
    else if (name == "scene")
        out->scene_file = value;
    else if (name == "video") {
        if (!ends_with(value, ".mkv") && !ends_with(value, ".mp4") && !ends_with(value, ".webm"))
            return bad("wants a file ending in .mkv (lossless), .mp4 (H.264) or .webm (VP9)");
        out->video_file = value;
    } else if (name == "video-size") {
        if (!parse_video_size(value, out))
            return bad("wants WxH, whole multiples of 320x200 up to 3200x2000");
    }
    else if (name == "frames") {
        if (!parse_frames(value, out))
            return bad("wants A-B, whole numbers with A <= B");
    } else if (name == "keys") {
        if (!parse_keys(value, &out->keys))
            return bad("wants KEY@SECONDS,... with KEY esc, enter, space or one character");
    } else if (name == "hold") {
        if (!parse_seconds(value, &out->hold_seconds))
            return bad("wants a number of seconds");
    } else if (name == "fullscreen") {
        out->fullscreen = true;
    } else if (name == "window") {
        if (!parse_size(value, &out->window_width, &out->window_height))
            return bad("wants WxH, a width and a height from 1 to 16384");
    } else if (name == "aspect") {
        if (value != "4:3" && value != "square")
            return bad("wants 4:3 or square");
        out->square_pixels = value == "square";
    } else if (name == "vsync") {
        if (value != "on" && value != "off")
            return bad("wants on or off");
        out->vsync = value == "on";
    } else if (name == "screenshots") {
        out->screenshot_dir = value;
    }
    return true;
}

}  // namespace

bool parse_command_line(int argc, char **argv, CommandLine *out, std::string *error) {
    *out = CommandLine{};
    bool options_done = false;
    int given[NUM_OPTIONS] = {};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i] ? argv[i] : "";
        if (!options_done && word == "-h")
            word = "--help";
        if (options_done || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            out->arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            options_done = true;  // what follows is the show's, even if it starts with "--"
            continue;
        }
        size_t equals = word.find('=');
        std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option *option = find_option(name);
        if (!option) {
            *error = "unknown option --" + escaped(name);
            return false;
        }
        if (given[option - OPTIONS]++ && !option->repeats) {
            *error = "--" + name + " given more than once";
            return false;
        }
        std::string value;
        if (option->takes == Takes::nothing) {
            if (equals != std::string::npos) {
                *error = "--" + name + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argc && argv[i + 1] && std::strncmp(argv[i + 1], "--", 2) != 0) {
            value = argv[++i];
        } else {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (option->takes == Takes::value && value.empty()) {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (!apply(name, value, out, error))
            return false;
    }
    // Help and version are all such a line does.
    if (out->help || out->version)
        return true;
    if (!check_combination(given, *out, error))
        return false;
    if (out->headless && (out->fullscreen || out->window_width)) {
        *error = std::string("--") + (out->fullscreen ? "fullscreen" : "window") + " needs a window, not --headless";
        return false;
    }
    // --check a.def b.def ...: the show does not run, so its words are files.
    if (!out->check_file.empty()) {
        out->check_files.insert(out->check_files.end(), out->arguments.begin(), out->arguments.end());
        out->arguments.clear();
    }
    return true;
}

const char *usage_text() {
    return "usage: kalvora [OPTION]... [SELECTION]\n"
           "SELECTION: 0 or none the whole show, 1 the object scenes on, 2 from \"Complex Objects\" on,\n"
           "3 the credits only, loop the whole show again and again\n"
           "  --headless        no window; a virtual clock that moves only by waiting\n"
           "  --record DIR      write each frame shown as DIR/NNNNNN.png, NNNNNN the retrace number\n"
           "  --frames A-B      with --record, --video or --sums: only retraces A to B\n"
           "  --video FILE      write every retrace as one video: FILE.mkv lossless, .mp4 H.264, .webm VP9\n"
           "  --video-size WxH  the video's size, whole multiples of 320x200 (1600x1200 unless told)\n"
           "  --sums            print each frame shown as NNNNNN XXXXXXXX: retrace, CRC-32 of pixels and DAC\n"
           "  --keys LIST       scripted keys, KEY@SECONDS,... (KEY esc, enter, space or one character)\n"
           "  --data DIR        read the show's files from DIR\n"
           "  --check FILE...   read scene files as the show would and print their reports\n"
           "  --format gnu      with --check or --watch: reports as FILE:LINE:COLUMN: error: MESSAGE\n"
           "  --warnings        with --check or --watch: warnings too, after the reports\n"
           "  --scene FILE      play one scene file, then exit\n"
           "  --hold SECONDS    with --scene: how long the scene holds (10 unless told)\n"
           "  --watch           with --scene: hold until Escape, reading the file again on every change\n"
           "  --fullscreen      start in fullscreen\n"
           "  --window WxH      the window's size (the largest multiple of 320x240 that fits unless told)\n"
           "  --aspect A        4:3 (pixels 1.2 times as tall as wide, as the monitor showed them) or square\n"
           "  --vsync on|off    on: present at the display's rate where it can, off: at each retrace\n"
           "  --screenshots DIR where F12 saves pictures (the directory the program was started from)\n"
           "  --help            this text (-h the same)\n"
           "  --version         the version\n"
           "An option's value may also be joined to it: --record=DIR.\n"
           "One of a SELECTION, --scene and --check; --check goes with --data, --headless,\n"
           "--format and --warnings only. Each option once, except --keys (the lists add up),\n"
           "--check (the files add up) and the flags.\n"
           "Keys in the window:\n"
           "  Escape            end the show\n"
           "  Alt+Enter, F11    fullscreen on and off\n"
           "  F8                4:3 or square pixels\n"
           "  Pause             pause and resume\n"
           "  F10               while paused: one step of the show\n"
           "  F12, PrintScreen  save a screenshot\n";
}
