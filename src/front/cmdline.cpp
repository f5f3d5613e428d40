// The command line: "--" options anywhere, each value after the option or
// joined to it by "=", everything else the show's own arguments.
#include "front/cmdline.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "outputs/gif_file.h"
#include "outputs/video.h"
#include "platform/const_text.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/printable.h"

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

// In any letter case: X.MKV is a Matroska file too.
bool ends_with(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// WxH, both whole multiples of the screen's 320 x 200, each up to
// VIDEO_MAX_SCALE times.
bool parse_video_size(const std::string &s, CommandLine *out) {
    size_t x = s.find('x');
    long width, height;
    if (x == std::string::npos || !parse_whole(s.substr(0, x), &width) || !parse_whole(s.substr(x + 1), &height))
        return false;
    if (width % SCREEN_WIDTH || height % SCREEN_HEIGHT || width < SCREEN_WIDTH || height < SCREEN_HEIGHT ||
        width > VIDEO_MAX_SCALE * SCREEN_WIDTH || height > VIDEO_MAX_SCALE * SCREEN_HEIGHT)
        return false;
    out->video_width = static_cast<int>(width);
    out->video_height = static_cast<int>(height);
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

// How an option reads its value into the configuration; false when the
// value is wrong. A flag's parser is given an empty value.
using Parser = bool (*)(const std::string &value, CommandLine *line);

template <bool CommandLine::*FLAG>
bool switch_on(const std::string &, CommandLine *line) {
    line->*FLAG = true;
    return true;
}

template <std::string CommandLine::*TEXT>
bool keep(const std::string &value, CommandLine *line) {
    line->*TEXT = value;
    return true;
}

// The runs an option has a meaning in.
enum : unsigned { SHOW = 1, SCENE = 2, CHECK = 4, ANY = SHOW | SCENE | CHECK };

// One option: its line of the usage, its parser, and its rules. A flag (no
// value name) may come again; an option with a value only once, unless its
// values add up. It means something only in the runs named (the show, when
// no option selects another run); it needs one of the options named
// ("a|b"); it cannot go with the options named as its conflicts unless one
// of those named as the exception is given too, and says why. The usage's
// closing lines are said from the same rows.
struct Option {
    const char *name;
    const char *value;               // the usage's name for its value; nullptr: a flag
    const char *help;                // what the usage says of it, after "with --NEEDS: "
    Parser parse;
    const char *wants = nullptr;     // why a value is refused: "wants ..."
    unsigned with = SHOW | SCENE;
    const char *needs = nullptr;
    bool help_tells_needs = false;   // its help says in its own words what it needs
    const char *adds_up = nullptr;   // given again, what adds up ("the lists")
    unsigned selects = 0;            // the run it selects (--check, --scene)
    bool takes_words = false;        // its run takes the remaining words as its files
    bool value_optional = false;     // without a value when the next word is an option
    bool alone = false;              // all a line with it does: the rest is not checked
    const char *conflicts = nullptr;
    const char *conflict_unless = nullptr;
    const char *conflict_reason = nullptr;  // after "--NAME "; the usage's ends before a ':'
    // A setting: the settings file may hold it too (as may a flag's
    // --NAME=on|off), and this is its default as the file writes it ("":
    // none, the option's absence). The file's value stands where the
    // command line gives none, and is used where it means something.
    const char *setting = nullptr;
};

// What a window's options say beside --headless.
constexpr const char *WINDOW_ONLY = "needs a window, not --headless";

constexpr auto VIDEO_SIZE_RULE = [] {
    ConstText<80> rule;
    rule << "wants WxH, whole multiples of " << SCREEN_WIDTH << "x" << SCREEN_HEIGHT << " up to "
         << SCREEN_WIDTH * VIDEO_MAX_SCALE << "x" << SCREEN_HEIGHT * VIDEO_MAX_SCALE;
    return rule;
}();
constexpr auto GIF_SIZE_HELP = [] {
    ConstText<100> help;
    help << "the GIF's size: W a multiple of " << SCREEN_WIDTH << ", H of " << SCREEN_HEIGHT << ", up to "
         << SCREEN_WIDTH * GIF_MAX_SCALE_X << "x" << SCREEN_HEIGHT * GIF_MAX_SCALE_Y << " (4:3; 320x200 unless told)";
    return help;
}();

// The command line, in the usage's order. A new option is one row here.
constexpr Option OPTIONS[] = {
    {.name = "headless",
     .value = nullptr,
     .help = "no window; a virtual clock that moves only by waiting",
     .parse = switch_on<&CommandLine::headless>,
     .with = ANY},
    {.name = "record",
     .value = "DIR",
     .help = "write each frame shown as DIR/NNNNNN.png, NNNNNN the retrace number",
     .parse = keep<&CommandLine::record_dir>},
    {.name = "frames",
     .value = "A-B",
     .help = "only retraces A to B",
     .parse = parse_frames,
     .wants = "wants A-B, whole numbers with A <= B",
     .needs = "record|video|gif|sums|audio"},
    {.name = "video",
     .value = "FILE",
     .help = "write every retrace as one video: FILE.mkv lossless (FLAC), .mp4 H.264 (AAC), .webm VP9 (Opus)",
     .parse = [](const std::string &value, CommandLine *line) {
         if (!ends_with(value, ".mkv") && !ends_with(value, ".mp4") && !ends_with(value, ".webm"))
             return false;
         line->video_file = value;
         return true;
     },
     .wants = "wants a file ending in .mkv (lossless), .mp4 (H.264) or .webm (VP9)"},
    {.name = "video-size",
     .value = "WxH",
     .help = "the video's size, whole multiples of 320x200 (1600x1200 unless told)",
     .parse = parse_video_size,
     .wants = VIDEO_SIZE_RULE.text,
     .needs = "video",
     .help_tells_needs = true,
     .setting = "1600x1200"},
    {.name = "gif",
     .value = "FILE",
     .help = "write the retraces as an animated GIF, each frame exact, 2 or 3 hundredths long",
     .parse = keep<&CommandLine::gif_file>},
    {.name = "gif-size",
     .value = "WxH",
     .help = GIF_SIZE_HELP.text,
     .parse = [](const std::string &value, CommandLine *line) {
         return parse_size(value, &line->gif_width, &line->gif_height) &&
                gif_size_allowed(line->gif_width, line->gif_height);
     },
     .wants = GIF_SIZE_WANTS,
     .needs = "gif",
     .help_tells_needs = true,
     .setting = "320x200"},
    {.name = "sums",
     .value = nullptr,
     .help = "print each frame shown as NNNNNN XXXXXXXX: retrace, CRC-32 of pixels and DAC",
     .parse = switch_on<&CommandLine::sums>},
    {.name = "keys",
     .value = "LIST",
     .help = "scripted keys, KEY@SECONDS,... (KEY esc, enter, space or one character; m as the window's M)",
     .parse = [](const std::string &value, CommandLine *line) { return parse_keys(value, &line->keys); },
     .wants = "wants KEY@SECONDS,... with KEY esc, enter, space or one character",
     .adds_up = "the lists"},
    {.name = "data",
     .value = "DIR",
     .help = "read the show's files from DIR",
     .parse = keep<&CommandLine::data_dir>,
     .with = ANY},
    {.name = "check",
     .value = "FILE...",
     .help = "read scene files as the show would and print their reports",
     .parse = [](const std::string &value, CommandLine *line) {
         line->check = true;
         if (!value.empty())
             line->check_files.push_back(value);
         return true;
     },
     .with = CHECK,
     .adds_up = "the files",
     .selects = CHECK,
     .takes_words = true,
     .value_optional = true},
    {.name = "format",
     .value = "gnu|show",
     .help = "gnu FILE:LINE:COLUMN: error: MESSAGE, show the show's own",
     .parse = [](const std::string &value, CommandLine *line) {
         line->format_gnu = value == "gnu";
         return value == "gnu" || value == "show";
     },
     .wants = "wants gnu or show",
     .with = ANY,
     .needs = "check|watch"},
    {.name = "warnings",
     .value = nullptr,
     .help = "warnings too, after the reports",
     .parse = switch_on<&CommandLine::warnings>,
     .with = ANY,
     .needs = "check|watch"},
    {.name = "scene",
     .value = "FILE",
     .help = "play one scene file, then exit",
     .parse = keep<&CommandLine::scene_file>,
     .with = SCENE,
     .selects = SCENE},
    {.name = "hold",
     .value = "SECONDS",
     .help = "how long the scene holds (10 unless told)",
     .parse = [](const std::string &value, CommandLine *line) { return parse_seconds(value, &line->hold_seconds); },
     .wants = "wants a number of seconds",
     .with = SCENE,
     .needs = "scene",
     .conflicts = "watch",
     .conflict_reason = "cannot be used with --watch: a watched scene holds until Escape"},
    {.name = "show",
     .value = "FILE",
     .help = "play the show a show file says, checked first (docs/show-files.md)",
     .parse = keep<&CommandLine::show_file>,
     .with = SHOW},
    {.name = "watch",
     .value = nullptr,
     .help = "until Escape, reading the files again on every change",
     .parse = switch_on<&CommandLine::watch>,
     .with = SCENE | SHOW,
     .needs = "scene|show",
     .conflicts = "headless",
     .conflict_unless = "keys",
     .conflict_reason = "with --headless needs --keys: nothing else could end it"},
    {.name = "fullscreen",
     .value = nullptr,
     .help = "start in fullscreen",
     .parse = switch_on<&CommandLine::fullscreen>,
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = "off"},
    {.name = "window",
     .value = "WxH",
     .help = "the window's size (the largest multiple of 320x240 that fits unless told)",
     .parse = [](const std::string &value, CommandLine *line) {
         return parse_size(value, &line->window_width, &line->window_height);
     },
     .wants = "wants WxH, a width and a height from 1 to 16384",
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = ""},
    {.name = "aspect",
     .value = "A",
     .help = "4:3 (pixels 1.2 times as tall as wide, as the monitor showed them) or square",
     .parse = [](const std::string &value, CommandLine *line) {
         line->square_pixels = value == "square";
         return value == "4:3" || value == "square";
     },
     .wants = "wants 4:3 or square",
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = "4:3"},
    {.name = "vsync",
     .value = "on|off",
     .help = "on: present at the display's rate where it can, off: at each retrace",
     .parse = [](const std::string &value, CommandLine *line) {
         line->vsync = value == "on";
         return value == "on" || value == "off";
     },
     .wants = "wants on or off",
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = "on"},
    {.name = "screenshots",
     .value = "DIR",
     .help = "where F12 saves pictures (the directory the program was started from)",
     .parse = keep<&CommandLine::screenshot_dir>,
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = ""},
    {.name = "music",
     .value = "FILE",
     .help = "a tracker module (.mod, .xm, .s3m, .it) as the soundtrack, in place of the show's",
     .parse = keep<&CommandLine::music_file>},
    {.name = "mute",
     .value = nullptr,
     .help = "start with the sound off (M turns it on and off)",
     .parse = switch_on<&CommandLine::mute>,
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = "off"},
    {.name = "volume",
     .value = "0..100",
     .help = "the soundtrack's loudness in the window and the files, in percent (100 unless told)",
     .parse = [](const std::string &value, CommandLine *line) {
         long percent;
         if (!parse_whole(value, &percent) || percent > 100)
             return false;
         line->volume = static_cast<int>(percent);
         return true;
     },
     .wants = "wants a whole number from 0 to 100",
     .setting = "100"},
    {.name = "audio",
     .value = "FILE",
     .help = "write the soundtrack alone as FILE.wav: 48 kHz, stereo, 16-bit",
     .parse = [](const std::string &value, CommandLine *line) {
         if (!ends_with(value, ".wav"))
             return false;
         line->audio_file = value;
         return true;
     },
     .wants = "wants a file ending in .wav"},
    {.name = "clip-size",
     .value = "WxH",
     .help = "the size F9 saves clips at, as --gif-size (1600x1200 the window's 4:3; 320x200 unless told)",
     .parse = [](const std::string &value, CommandLine *line) {
         return parse_size(value, &line->clip_width, &line->clip_height) &&
                gif_size_allowed(line->clip_width, line->clip_height);
     },
     .wants = GIF_SIZE_WANTS,
     .conflicts = "headless",
     .conflict_reason = WINDOW_ONLY,
     .setting = "320x200"},
    {.name = "config",
     .value = "FILE",
     .help = "read the settings from FILE, not from ~/.config/kalvora/kalvora.conf",
     .parse = keep<&CommandLine::config_file>,
     .with = ANY,
     .conflicts = "no-config",
     .conflict_reason = "cannot be used with --no-config: read the settings, or none"},
    {.name = "no-config",
     .value = nullptr,
     .help = "read no settings file: the defaults and the command line only",
     .parse = switch_on<&CommandLine::no_config>,
     .with = ANY},
    {.name = "print-config",
     .value = nullptr,
     .help = "print the settings in force as a settings file, each saying where it came from",
     .parse = switch_on<&CommandLine::print_config>,
     .with = ANY,
     .alone = true},
    {.name = "help",
     .value = nullptr,
     .help = "this text (-h the same)",
     .parse = switch_on<&CommandLine::help>,
     .with = ANY,
     .alone = true},
    {.name = "version",
     .value = nullptr,
     .help = "the version",
     .parse = switch_on<&CommandLine::version>,
     .with = ANY,
     .alone = true},
};
constexpr int NUM_OPTIONS = static_cast<int>(std::size(OPTIONS));

// Whether the row of each name in "a|b" is there.
constexpr bool all_named(const char *names) {
    if (!names)
        return true;
    for (const char *at = names;; ++at) {
        const char *end = at;
        while (*end && *end != '|')
            ++end;
        bool found = false;
        for (const Option &o : OPTIONS) {
            size_t length = 0;
            while (o.name[length] && at + length < end && o.name[length] == at[length])
                ++length;
            found = found || (!o.name[length] && at + length == end);
        }
        if (!found)
            return false;
        if (!*end)
            return true;
        at = end;
    }
}

// Every option a row names has its row; a conflict says why; a setting
// is one value, not a run, a list or a line of its own.
constexpr bool rows_hold() {
    for (const Option &o : OPTIONS)
        if (!all_named(o.needs) || !all_named(o.conflicts) || !all_named(o.conflict_unless) ||
            (o.conflicts && !o.conflict_reason) ||
            (o.setting && (o.selects || o.adds_up || o.alone || o.value_optional || o.takes_words)))
            return false;
    return true;
}
static_assert(rows_hold(), "a row of OPTIONS names an option that has no row, a conflict without its reason, "
                           "or a setting that is more than one value");

const Option *find_option(const std::string &name) {
    for (const Option &o : OPTIONS)
        if (name == o.name)
            return &o;
    return nullptr;
}

std::string quoted(const std::string &value) {
    std::string out(1, '"');
    out += printable(value);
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

// "--a or --b" for "a|b", "--a, --b or --c" for "a|b|c"; or "and"; or
// without the dashes, as a settings file names them.
std::string option_list(const std::string &names, const char *joined = "or", const char *dashes = "--") {
    std::string out = dashes + names;
    for (size_t bar = out.rfind('|'), last = bar; bar != std::string::npos; bar = out.rfind('|', bar - 1)) {
        out.replace(bar, 1, bar == last ? std::string(" ") + joined + " " + dashes : std::string(", ") + dashes);
        if (bar == 0)
            break;
    }
    return out;
}

// The combinations that would drop part of the line: a second run chosen,
// an option without meaning in the run chosen, an option without the one it
// needs, two options that cannot go together.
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
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        const Option &o = OPTIONS[i];
        if (given[i] && o.conflicts && any_given(given, o.conflicts) &&
            !(o.conflict_unless && any_given(given, o.conflict_unless))) {
            *error = std::string("--") + o.name + " " + o.conflict_reason;
            return false;
        }
    }
    return true;
}

// A flag's value where it is a setting: --fullscreen=off, "fullscreen = on".
bool switch_value(const std::string &value, bool *on) {
    const bool yes = value == "on" || value == "yes" || value == "true";
    const bool no = value == "off" || value == "no" || value == "false";
    *on = yes;
    return yes || no;
}

// A setting's value, said where it came from.
void note_setting(CommandLine *line, const Option &o, const std::string &value, const std::string &where) {
    for (SettingSource &s : line->settings)
        if (s.name == o.name) {
            s = SettingSource{o.name, value, where};
            return;
        }
    line->settings.push_back(SettingSource{o.name, value, where});
}

const SettingSource *setting_of(const CommandLine &line, const Option &o) {
    for (const SettingSource &s : line.settings)
        if (s.name == o.name)
            return &s;
    return nullptr;
}

}  // namespace

bool parse_command_line(int argc, char **argv, CommandLine *out, std::string *error) {
    *out = CommandLine{};
    bool options_done = false;
    int given[NUM_OPTIONS] = {};
    bool switched_off[NUM_OPTIONS] = {};   // flags given as settings: the last --NAME=on|off stands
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
            *error = "unknown option --" + printable(name);
            return false;
        }
        const int index = static_cast<int>(option - OPTIONS);
        const bool flag = !option->value;
        if (given[index]++ && !flag && !option->adds_up) {
            *error = "--" + name + " given more than once";
            return false;
        }
        std::string value;
        bool value_given = false;
        if (flag && option->setting) {
            bool on = true;
            if (equals != std::string::npos && !switch_value(word.substr(equals + 1), &on)) {
                *error = "--" + name + " wants on or off: " + quoted(word.substr(equals + 1));
                return false;
            }
            switched_off[index] = !on;
            continue;   // switched on below, once the last word on it is known
        }
        if (flag) {
            if (equals != std::string::npos) {
                *error = "--" + name + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
            value_given = true;
        } else if (i + 1 < argc && argv[i + 1] && std::strncmp(argv[i + 1], "--", 2) != 0) {
            value = argv[++i];
            value_given = true;
        }
        if (!flag && value.empty() && (value_given || !option->value_optional)) {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (!option->parse(value, out)) {
            *error = "--" + name + " " + option->wants + ": " + quoted(value);
            return false;
        }
        if (option->setting)
            note_setting(out, *option, value, "command line");
    }
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        const Option &o = OPTIONS[i];
        if (!given[i] || o.value || !o.setting)
            continue;
        note_setting(out, o, switched_off[i] ? "off" : "on", "command line");
        if (switched_off[i])
            given[i] = 0;   // as if not given: a flag switched off asks for nothing
        else
            o.parse("", out);
    }
    for (int i = 0; i < NUM_OPTIONS; ++i)
        if (given[i] && OPTIONS[i].alone)
            return true;
    if (!check_combination(given, *out, error))
        return false;
    // --check a.def b.def ...: the show does not run, so its words are files.
    if (out->check) {
        out->check_files.insert(out->check_files.end(), out->arguments.begin(), out->arguments.end());
        out->arguments.clear();
        if (out->check_files.empty()) {
            *error = "--check needs a file";
            return false;
        }
    }
    return true;
}

namespace {

// Spaces and tabs off both ends.
std::string trimmed(const std::string &s) {
    const size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// A setting the file has set, and on which line.
struct SetOn {
    std::string name;
    size_t line;
};

// Line number of a settings file against the rows, its comment already
// gone; where names it. Empty when it is good, else why not.
std::string apply_setting_line(const std::string &text, size_t number, const std::string &where, CommandLine *line,
                               std::vector<SetOn> *set_on) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        const Option *o = find_option(text);
        if (o && o->setting)
            return std::string(o->name) + " needs a value: " + o->name + " = " +
                   (o->value ? o->value : "on|off");
        if (text == "loop" || all_digits(text))
            return "a selection (" + quoted(text) + ") is the command line's, not a setting";
        return "wants NAME = VALUE, not " + quoted(text);
    }
    const std::string name = trimmed(text.substr(0, equals)), value = trimmed(text.substr(equals + 1));
    const Option *o = find_option(name);
    if (!o)
        return "unknown setting " + quoted(name);
    if (!o->setting)
        return std::string("--") + o->name + " is not a setting: it goes on the command line";
    if (value.empty())
        return name + " needs a value";
    for (const SetOn &earlier : *set_on)
        if (earlier.name == name)
            return name + " is set already, on line " + std::to_string(earlier.line);
    set_on->push_back(SetOn{name, number});
    // A directory's value may start at the user's home, as it would on
    // the command line through the shell.
    std::string meant = value;
    const char *home = std::getenv("HOME");
    if (o->value && std::strcmp(o->value, "DIR") == 0 && meant.compare(0, 2, "~/") == 0 && home && *home)
        meant = home + meant.substr(1);
    // Checked whether it stands or not: a bad line is bad under any command line.
    CommandLine scratch;
    bool on = true;
    if (o->value ? !o->parse(meant, &scratch) : !switch_value(value, &on))
        return name + " " + (o->value ? o->wants : "wants on or off") + ": " + quoted(value);
    const SettingSource *given = setting_of(*line, *o);
    if (given && given->where == "command line")
        return "";
    if (o->value)
        o->parse(meant, line);
    else if (on)
        o->parse("", line);
    note_setting(line, *o, o->value ? value : on ? "on" : "off", where);
    return "";
}

}  // namespace

bool apply_settings(const std::string &text, const std::string &file, CommandLine *line, std::string *error) {
    std::vector<SetOn> set_on;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string content = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        // A comment begins a line or follows a space, so that a value may hold a '#'.
        for (size_t hash = content.find('#'); hash != std::string::npos; hash = content.find('#', hash + 1))
            if (hash == 0 || content[hash - 1] == ' ' || content[hash - 1] == '\t') {
                content.erase(hash);
                break;
            }
        content = trimmed(content);
        if (content.empty())
            continue;
        const std::string where = file + ":" + std::to_string(number);
        const std::string why = apply_setting_line(content, number, where, line, &set_on);
        if (!why.empty()) {
            *error = printable(where) + ": " + printable(why);
            return false;
        }
    }
    line->settings_read = file;
    return true;
}

std::string settings_in_force(const CommandLine &line) {
    std::string text = "# kalvora's settings in force: the command line's, then ";
    text += line.settings_read.empty() ? std::string("no settings file's") : "those of " + line.settings_read;
    text += ", then the defaults.\n# NAME = VALUE gives --NAME its VALUE, where the command line gives none.\n";
    std::vector<std::pair<std::string, std::string>> lines;
    size_t width = 0;
    for (const Option &o : OPTIONS) {
        if (!o.setting)
            continue;
        const SettingSource *s = setting_of(line, o);
        std::string left = s ? std::string(o.name) + " = " + s->value
                           : *o.setting ? std::string(o.name) + " = " + o.setting
                                        : "#" + std::string(o.name) + " = " + o.value;
        lines.emplace_back(left, s ? s->where : *o.setting ? "default" : "default: not set");
        width = std::max(width, left.size());
    }
    for (const auto &[left, where] : lines)
        text += left + std::string(width + 2 - left.size(), ' ') + "# " + where + "\n";
    return text;
}

namespace {

// Words filled into lines of at most 80 columns.
std::string filled(const std::string &words) {
    constexpr size_t WIDTH = 80;
    std::string text, line;
    for (size_t at = 0; at < words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > WIDTH) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return text + line + "\n";
}

// "a|b|c" of the rows that pass.
template <typename Test>
std::string names_of(Test passes) {
    std::string names;
    for (const Option &o : OPTIONS)
        if (passes(o))
            names += (names.empty() ? "" : "|") + std::string(o.name);
    return names;
}

// What the rows say of the line as a whole: the runs, the options that add
// up, and the conflicts, those of one reason together.
std::string rules_of_the_line() {
    const Option *first_valued = std::find_if(std::begin(OPTIONS), std::end(OPTIONS), [](const Option &o) {
        return o.value != nullptr;
    });
    std::string text = std::string("An option's value may also be joined to it: --") + first_valued->name + "=" +
                       first_valued->value + ".\n";
    std::string rules = "One of a SELECTION, " + option_list(names_of([](const Option &o) { return o.selects; }), "and");
    for (const Option &selector : OPTIONS) {
        if (!selector.takes_words)
            continue;
        const std::string with = names_of([&](const Option &o) {
            return &o != &selector && !o.alone && (o.with & selector.selects);
        });
        rules += std::string("; --") + selector.name + " goes with " + option_list(with, "and") +
                 " only, and takes every other word as a file";
    }
    rules += ". Each option once, except ";
    for (const Option &o : OPTIONS)
        if (o.adds_up)
            rules += std::string("--") + o.name + " (" + o.adds_up + " add up), ";
    rules.replace(rules.size() - 2, 2, " and the flags. ");
    std::string conflicts;
    for (const Option &o : OPTIONS) {
        const auto same_reason = [&](const Option &other) {
            return other.conflict_reason && std::strcmp(other.conflict_reason, o.conflict_reason) == 0;
        };
        if (!o.conflict_reason || std::find_if(OPTIONS, &o, same_reason) != &o)
            continue;   // said with the first of its reason
        const std::string names = names_of(same_reason);
        std::string reason = o.conflict_reason;
        reason = reason.substr(0, reason.find(':'));
        if (names.find('|') != std::string::npos && reason.compare(0, 6, "needs ") == 0)
            reason.erase(4, 1);   // they need
        conflicts += (conflicts.empty() ? "" : "; ") + option_list(names, "and") + " " + reason;
    }
    std::string settings = "Settings: NAME = VALUE lines in $XDG_CONFIG_HOME/kalvora/kalvora.conf "
                           "(~/.config/kalvora/kalvora.conf unless set) give " +
                           option_list(names_of([](const Option &o) { return o.setting; }), "and", "") +
                           " (a flag's value on or off, as --NAME=on|off does) where the command line gives none.";
    return text + filled(rules + conflicts + ".") + filled(settings);
}

}  // namespace

// The usage: each option's line from its row, between what is said of the
// line as a whole and of the window's keys.
const char *usage_text() {
    static const std::string usage = [] {
        std::string text = "usage: kalvora [OPTION]... [SELECTION]\n"
                           "SELECTION: 0 or none the whole show, 1 the object scenes on, 2 from \"Complex Objects\" on,\n"
                           "3 the credits only, loop the whole show again and again\n";
        for (const Option &o : OPTIONS) {
            std::string left = std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
            left.resize(std::max<size_t>(left.size() + 1, 18), ' ');
            const std::string needs =
                o.needs && !o.help_tells_needs ? "with " + option_list(o.needs) + ": " : std::string();
            text += "  " + left + needs + o.help + "\n";
        }
        return text + rules_of_the_line() +
                      "Keys in the window:\n"
                      "  Escape            end the show\n"
                      "  Alt+Enter, F11    fullscreen on and off\n"
                      "  F8                4:3 or square pixels\n"
                      "  Pause             pause and resume\n"
                      "  M                 sound off and on\n"
                      "  F10               while paused: one step of the show\n"
                      "  F9                save the last 10 s as a GIF beside the screenshots (--clip-size)\n"
                      "  F12, PrintScreen  save a screenshot\n";
    }();
    return usage.c_str();
}
