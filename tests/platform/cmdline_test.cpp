// The command line: a table of good lines and what they give, and of bad
// lines, each refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "front/cmdline.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line parser, the settings reader and the built program over tables of inputs
// and compares what comes back with expected text. A table's line is split into words by parse,
// turned into an argv by parse_words, and the CommandLine that results is flattened into one
// string by summary, so a case can state a whole outcome in a few words. The Settings tests call
// apply_settings on a CommandLine that parse has filled already, because the file may only give
// what the line left open. The tests further down start the real binary through run_kalvora and
// look at its exit status and its two output streams.
bool parse_words(std::vector<std::string> words, CommandLine *out, std::string *error) {
    // The program's name takes the place of argv[0], so the line "2" arrives as two words and
    // comes out as the single argument 2. The insertion has to come before the pointers are
    // gathered: it moves the strings, and a pointer taken earlier would dangle.
    words.insert(words.begin(), "kalvora");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // C and C++ promise that argv[argc] is null, so a parser may read one entry past the last
    // word. The count passed on leaves this entry out: the line "2" gives a count of 2 and three
    // pointers.
    argv.push_back(nullptr);
    // The words die when this returns, while the callers read the result afterwards. CommandLine
    // therefore has to own its strings; one that kept pointers into argv would be read after its
    // memory is gone.
    return parse_command_line(static_cast<int>(words.size()), argv.data(), out, error);
}

// Splits at white space with no shell quoting, so a word that holds a blank, a tab or a newline
// cannot be written in a table line; such words go to parse_words directly. An empty line gives no
// words at all, and the parser then sees the program's name alone.
bool parse(const std::string &line, CommandLine *out, std::string *error) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w == "''" ? "" : w);
    return parse_words(words, out, error);
}

std::string keys_of(const CommandLine &c) {
    std::ostringstream s;
    for (const ScriptedKey &k : c.keys)
        s << k.code << "@" << k.seconds << " ";
    return s.str();
}

// The order of the parts is fixed here and does not follow the line, so "loop --headless" and
// "--headless loop" read the same. What stands at its default is mostly left out, which makes the
// bare line "[]". A field has to be printed here before a table can tell whether it was set, and
// changing a word or the order here changes the expected strings of the tables.
std::string summary(const CommandLine &c) {
    std::ostringstream s;
    s << (c.headless ? "headless " : "") << (c.help ? "help " : "") << (c.version ? "version " : "");
    if (c.sums)
        s << "sums ";
    // The sums use the frame range as well, so they print this part even with no folder: "--sums
    // --frames 0-2000 2" gives "sums record= frames=0..2000 [2;]". With no --frames the range
    // reads 0..-1, a last frame of -1 standing for no end given.
    if (!c.record_dir.empty() || c.sums)
        s << "record=" << c.record_dir << " frames=" << c.frames_first << ".." << c.frames_last << " ";
    if (!c.data_dir.empty())
        s << "data=" << c.data_dir << " ";
    // A check can have been asked for with its list still empty, so the first file is looked up
    // only when there is one.
    if (c.check)
        s << "check=" << (c.check_files.empty() ? "" : c.check_files[0]) << " ";
    // The full list is added only from two files on, which keeps the common case short. It shows
    // the order: "a.def --check b.def --check c.def" gives b.def,c.def,a.def, with the plain word
    // after the files the option itself took.
    if (c.check_files.size() > 1) {
        s << "files=";
        for (const std::string &f : c.check_files)
            s << f << ",";
        s << " ";
    }
    // The hold is printed with its scene even when it was not given, so the tables also pin its
    // default of 10 seconds.
    if (!c.scene_file.empty())
        s << "scene=" << c.scene_file << " hold=" << c.hold_seconds << " ";
    if (c.fullscreen)
        s << "fullscreen ";
    // A width of 0 can stand for "not given" because the parser refuses it: "--window 0x480" is
    // among the bad lines.
    if (c.window_width)
        s << "window=" << c.window_width << "x" << c.window_height << " ";
    if (c.square_pixels)
        s << "square ";
    // Vertical sync is on by default, so it is its absence that gets a word; "--vsync on" leaves
    // no trace in the summary.
    if (!c.vsync)
        s << "novsync ";
    if (!c.screenshot_dir.empty())
        s << "shots=" << c.screenshot_dir << " ";
    // The video prints the frame range again for itself, so a line with both --record and --video
    // shows it twice, as in "record=o frames=3..4 video=v.mkv 1600x1200 frames=3..4". The GIF's
    // part below shows only its file and size, so "--gif a.gif --frames 5-9" gives "gif=a.gif
    // 320x200".
    if (!c.video_file.empty())
        s << "video=" << c.video_file << " " << c.video_width << "x" << c.video_height << " frames=" << c.frames_first
          << ".." << c.frames_last << " ";
    if (!c.show_file.empty())
        s << "show=" << c.show_file << " ";
    if (!c.gif_file.empty())
        s << "gif=" << c.gif_file << " " << c.gif_width << "x" << c.gif_height << " ";
    // Only a size other than the default 320x200 is shown. An explicit "--clip-size 320x200" would
    // therefore read the same as no option.
    if (c.clip_width != 320 || c.clip_height != 200)
        s << "clip=" << c.clip_width << "x" << c.clip_height << " ";
    if (!c.config_file.empty())
        s << "config=" << c.config_file << " ";
    s << (c.mute ? "mute " : "");
    if (c.volume != 100)
        s << "volume=" << c.volume << " ";
    s << (c.no_config ? "no-config " : "") << (c.print_config ? "print-config " : "");
    s << (c.watch ? "watch " : "") << (c.format_gnu ? "gnu " : "") << (c.warnings ? "warnings " : "");
    // The brackets are written even when there are no arguments, so a summary has a fixed end and
    // an empty line still gives something to compare. The semicolon after each argument keeps "3
    // 2" apart from "32": the first reads "[3;2;]".
    s << keys_of(c) << "[";
    for (const std::string &a : c.arguments)
        s << a << ";";
    return s.str() + "]";
}

// Besides single options the table pins how they combine. After "--" a word is plain even if it
// starts with dashes; a repeated flag takes its last value, so "--fullscreen --fullscreen=no" ends
// up off; and --help lets through a line that would otherwise be refused, such as --check with
// --scene and two selections. In the key lists the comma and the at sign can be keys themselves:
// ",@1,@@2,e@3" gives codes 44, 64 and 101.
TEST(CommandLine, GoodLines) {
    struct Case {
        const char *line, *expected;
    } cases[] = {
        {"", "[]"},
        {"2", "[2;]"},
        {"--headless loop", "headless [loop;]"},
        {"loop --headless", "headless [loop;]"},
        {"--record out --frames 10-20", "record=out frames=10..20 []"},
        {"--record=out --frames=5-5 3", "record=out frames=5..5 [3;]"},
        {"--record out", "record=out frames=0..-1 []"},
        {"--sums --frames 0-2000 2", "sums record= frames=0..2000 [2;]"},
        {"--keys esc@2.5,a@0,space@.5,enter@3.", "27@2.5 97@0 32@0.5 13@3 []"},
        {"--keys ,@1,@@2,e@3", "44@1 64@2 101@3 []"},
        {"--keys a@1 --keys b@2", "97@1 98@2 []"},
        {"--data ../data --check x.def", "data=../data check=x.def []"},
        {"--scene s.def", "scene=s.def hold=10 []"},
        {"--scene s.def --hold 2.25", "scene=s.def hold=2.25 []"},
        {"--help --version", "help version []"},
        {"-- --headless", "[--headless;]"},
        {"-h", "help []"},
        {"-- -h", "[-h;]"},
        {"--scene s.def --record out --frames 1-2 --keys esc@1 --data d --headless",
         "headless record=out frames=1..2 data=d scene=s.def hold=10 27@1 []"},
        {"--check x.def --headless --headless", "headless check=x.def []"},
        {"--help --check a --scene b 3 2", "help check=a scene=b hold=10 [3;2;]"},
        {"--fullscreen --window 640x480 2", "fullscreen window=640x480 [2;]"},
        {"--window=1x16384 --aspect square", "window=1x16384 square []"},
        {"--aspect 4:3 --vsync on", "[]"},
        {"--vsync=off --screenshots shots", "novsync shots=shots []"},
        {"--aspect square --vsync off --screenshots s", "square novsync shots=s []"},
        {"--video show.mkv", "video=show.mkv 1600x1200 frames=0..-1 []"},
        {"--video SHOW.MKV", "video=SHOW.MKV 1600x1200 frames=0..-1 []"},
        {"--video show.WebM", "video=show.WebM 1600x1200 frames=0..-1 []"},
        {"--video a.mp4 --frames 0-700 --video-size 320x200", "video=a.mp4 320x200 frames=0..700 []"},
        {"--video=dir/a.b.webm --video-size=960x400", "video=dir/a.b.webm 960x400 frames=0..-1 []"},
        {"--record o --video v.mkv --frames 3-4", "record=o frames=3..4 video=v.mkv 1600x1200 frames=3..4 []"},
        {"--gif a.gif --frames 5-9", "gif=a.gif 320x200 []"},
        {"--gif=x --gif-size 1600x1000 --video v.mp4", "video=v.mp4 1600x1200 frames=0..-1 gif=x 1600x1000 []"},
        {"--check a.def b.def c.def", "check=a.def files=a.def,b.def,c.def, []"},
        {"a.def --check b.def --check c.def", "check=b.def files=b.def,c.def,a.def, []"},
        {"--check a.def --format gnu --warnings", "check=a.def gnu warnings []"},
        {"--check a.def --format=show", "check=a.def []"},
        {"--scene s.def --watch --format gnu", "scene=s.def hold=10 watch gnu []"},
        {"--show my.show 2 --sums", "sums record= frames=0..-1 show=my.show [2;]"},
        {"--show=my.show --watch --warnings loop", "show=my.show watch warnings [loop;]"},
        {"--check --format gnu a.def", "check=a.def gnu []"},
        {"--check --warnings a.def --headless b.def", "headless check=a.def files=a.def,b.def, warnings []"},
        {"--headless --scene s.def --watch --keys esc@5", "headless scene=s.def hold=10 watch 27@5 []"},
        {"--gif a.gif --gif-size 1600x1200", "gif=a.gif 1600x1200 []"},
        {"--clip-size 1600x1200 --fullscreen=on", "fullscreen clip=1600x1200 []"},
        {"--fullscreen=off", "[]"},
        {"--fullscreen --fullscreen=no", "[]"},
        {"--fullscreen=false --fullscreen", "fullscreen []"},
        {"--headless --fullscreen=off", "headless []"},
        {"--config my.conf --window 640x480", "window=640x480 config=my.conf []"},
        {"--no-config --check a.def", "check=a.def no-config []"},
        {"--print-config --headless --fullscreen", "headless fullscreen print-config []"},
    };
    for (const Case &c : cases) {
        // A fresh result for each case, so an option set by one line cannot show up in the summary
        // of the next.
        CommandLine out;
        std::string error;
        // Ends the test at a line that is refused, since a summary of a failed parse would say
        // nothing; a summary that merely differs is reported and the loop goes on.
        ASSERT_TRUE(parse(c.line, &out, &error)) << c.line << ": " << error;
        EXPECT_EQ(summary(out), c.expected) << c.line;
    }
}

// The sizes show the separate limits. A GIF of 320x240 fails because 240 is no multiple of 200;
// 1600x1400 is 5 by 7 whole multiples, yet too tall for the limit of 1600x1200; a video of
// 3520x2200 is 11 by 11, one step over 3200x2000. A frame number too large for its type is refused
// as well, not wrapped or cut.
TEST(CommandLine, BadLinesAreRefusedWithAOneLineReason) {
    // The reason is a part of the message, not all of it. Where the wording matters the case
    // spells it out; where only the guilty option matters its name is enough, as for the many
    // wrong --keys lists.
    struct Case {
        const char *line, *reason;
    } cases[] = {
        {"--fast", "unknown option --fast"},
        {"--headless=yes", "--headless takes no value"},
        {"--record", "--record needs a value"},
        {"--record --headless", "--record needs a value"},
        {"--record=", "--record needs a value"},
        {"--frames 1-2", "--frames needs --record, --video, --gif, --sums or --audio"},
        {"--sums=1", "--sums takes no value"},
        {"--video show.avi", "--video wants a file ending in .mkv (lossless), .mp4 (H.264) or .webm (VP9)"},
        {"--video .mkv", "--video wants"},
        {"--video-size 320x200", "--video-size needs --video"},
        {"--gif-size 640x400", "--gif-size needs --gif"},
        {"--gif g.gif --gif-size 320x240", "--gif-size wants WxH with W a multiple of 320 and H a multiple of 200"},
        {"--video v.mkv --video-size 321x200", "--video-size wants"},
        {"--video v.mkv --video-size 640x300", "--video-size"},
        {"--video v.mkv --video-size 0x0", "--video-size"},
        {"--video v.mkv --video-size 3520x2200", "--video-size"},
        {"--video v.mkv --video-size 1600", "--video-size"},
        {"--record o --frames 5-2", "--frames"},
        {"--record o --frames 5", "--frames"},
        {"--record o --frames -2-5", "--frames"},
        {"--record o --frames 1-2x", "--frames"},
        {"--record o --frames 1-99999999999999999999", "--frames"},
        {"--keys x", "--keys"},
        {"--keys esc@", "--keys"},
        {"--keys esc@-1", "--keys"},
        {"--keys a@1,", "--keys"},
        {"--keys tab@1", "--keys"},
        {"--keys a@1e3", "--keys"},
        {"--hold 3", "--hold needs --scene"},
        {"--scene s --hold -1", "--hold"},
        {"--scene s --hold 1.2.3", "--hold"},
        {"--scene s --hold nan", "--hold"},
        {"--window 640", "--window wants WxH"},
        {"--window 0x480", "--window"},
        {"--window 640x480x2", "--window"},
        {"--window 16385x480", "--window"},
        {"--window -640x480", "--window"},
        {"--aspect 16:9", "--aspect wants 4:3 or square"},
        {"--vsync yes", "--vsync wants on or off"},
        {"--fullscreen=1", "--fullscreen wants on or off: \"1\""},
        {"--no-config=off", "--no-config takes no value"},
        {"--config a.conf --no-config", "--config cannot be used with --no-config: read the settings, or none"},
        {"--config", "--config needs a value"},
        {"--headless --clip-size 640x400", "--clip-size needs a window, not --headless"},
        {"--clip-size 1600x1400", "--clip-size wants WxH with W a multiple of 320 and H a multiple of 200"},
        {"--clip-size 1920x1200", "--clip-size wants"},
        {"--gif g.gif --gif-size 1600x1400", "--gif-size wants"},
        {"--gif g.gif --gif-size 1920x1200", "--gif-size wants"},
        {"--headless --fullscreen", "--fullscreen needs a window"},
        {"--check a --aspect square", "--aspect cannot be used with --check"},
        {"--window 640x480 --window 800x600", "--window given more than once"},
        {"--window 640x480 --headless", "--window needs a window"},
        {"--screenshots", "--screenshots needs a value"},
        // Lines that would drop a part of themselves.
        {"--check a --scene b", "--check cannot be used with --scene"},
        {"--scene b --check a", "--check cannot be used with --scene"},
        {"--check a --record d", "--record cannot be used with --check"},
        {"--check a --keys esc@1", "--keys cannot be used with --check"},
        {"--check a --hold 2", "--hold needs --scene"},
        {"--scene b loop", "--scene cannot be used with a selection (\"loop\")"},
        {"3 2", "one selection at most, not \"3\" and \"2\""},
        {"--record a --record b", "--record given more than once"},
        {"--scene a --scene=b", "--scene given more than once"},
        {"--check a --format gnu --format show", "--format given more than once"},
        {"--format gnu", "--format needs --check or --watch"},
        {"--data a --data b", "--data given more than once"},
        {"--scene s --hold 1 --hold 2", "--hold given more than once"},
        {"--watch", "--watch needs --scene or --show"},
        {"--check a.def --watch", "--watch needs --scene or --show"},
        {"--scene s --warnings", "--warnings needs --check or --watch"},
        {"--check a.def --format emacs", "--format wants gnu or show"},
        {"--show a.show --scene b.def", "--show cannot be used with --scene"},
        {"--check a.def --show b.show", "--show cannot be used with --check"},
        {"--show a.show --show b.show", "--show given more than once"},
        {"--show a.show --hold 2", "--hold needs --scene"},
        {"--show", "--show needs a value"},
        {"--check", "--check needs a file"},
        {"--check --headless", "--check needs a file"},
        {"--check=", "--check needs a value"},
        // Options that would mean nothing in the run asked for.
        {"--headless --screenshots s", "--screenshots needs a window, not --headless"},
        {"--aspect square --headless", "--aspect needs a window, not --headless"},
        {"--headless --vsync off 2", "--vsync needs a window, not --headless"},
        {"--scene s --watch --hold 2", "--hold cannot be used with --watch: a watched scene holds until Escape"},
        {"--scene s --watch --headless", "--watch with --headless needs --keys: nothing else could end it"},
        // The soundtrack's.
        {"--volume 101", "--volume wants a whole number from 0 to 100: \"101\""},
        {"--volume=-1", "--volume wants a whole number from 0 to 100: \"-1\""},
        {"--volume 50%", "--volume wants a whole number from 0 to 100: \"50%\""},
        {"--volume 1 --volume 2", "--volume given more than once"},
        {"--audio a.mp3", "--audio wants a file ending in .wav: \"a.mp3\""},
        {"--audio", "--audio needs a value"},
        {"--music", "--music needs a value"},
        {"--headless --mute", "--mute needs a window, not --headless"},
        {"--check a.def --music m.xm", "--music cannot be used with --check"},
    };
    for (const Case &c : cases) {
        CommandLine out;
        std::string error;
        EXPECT_FALSE(parse(c.line, &out, &error)) << c.line;
        // The reason is printed after the program's name as a single line of the error output, so
        // a newline inside it would break that form.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.line;
        // The search is for a substring, so text may be added around a reason without touching the
        // table, while a change within the quoted part fails here.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
}

// The cases are given as words because parse would split "a@1\nb@2" at its newline into two. A
// message quotes what the user typed, so raw control characters would reach the terminal and could
// break the one-line form; they come out spelled, as \n, \t, \r or, for the escape character,
// \x1B. The words outside quotes are treated alike, as in "unknown option --a\rb".
TEST(CommandLine, ControlCharactersInMessagesAreEscaped) {
    const struct {
        std::vector<std::string> words;
        const char *reason;
    } cases[] = {
        {{"--keys", "a@1\nb@2"}, "--keys wants KEY@SECONDS,... with KEY esc, enter, space or one character: "
                                  "\"a@1\\nb@2\""},
        {{"--hold=\t\x1b", "--scene", "s"}, "--hold wants a number of seconds: \"\\t\\x1B\""},
        {{"--a\rb"}, "unknown option --a\\rb"},
        {{"1\n", "2"}, "one selection at most, not \"1\\n\" and \"2\""},
    };
    for (const auto &c : cases) {
        CommandLine out;
        std::string error;
        EXPECT_FALSE(parse_words(c.words, &out, &error));
        // Compared whole, unlike in the table of bad lines, so a raw control character left
        // anywhere in the message fails the test.
        EXPECT_EQ(error, c.reason);
    }
}

// The list holds the window's keys as well as the options, and the settings file's name. A new
// option is not noticed here by itself: it has to be added to this list.
TEST(CommandLine, UsageNamesEveryOption) {
    std::string usage = usage_text();
    for (const char *option : {"--headless", "--record", "--frames", "--keys", "--data", "--check", "--scene",
                               "--hold", "--fullscreen", "--window", "--aspect", "--vsync", "--screenshots",
                               "--help", "--version", "Alt+Enter", "F11", "F8", "Pause", "F10", "F12",
                               "PrintScreen", "Escape", "F9", "--video", "--video-size", "--gif", "--gif-size", "--watch", "--format",
                               "--warnings", "--sums", "--clip-size", "--config", "--no-config", "--print-config",
                               "kalvora.conf"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The program prints this text as it is for -h, so the closing newline must be part of it.
    EXPECT_EQ(usage.back(), '\n');
}

// What the usage says of the line as a whole is what the parser does: each
// rule it states, and a line that the rule refuses or lets through.
TEST(CommandLine, TheUsageStatesTheRulesTheParserKeeps) {
    std::string usage = usage_text();
    // The usage is wrapped to lines, and a rule quoted below may run over a line's end. With the
    // newlines turned into blanks a quoted rule is found wherever the wrap falls, so it can be
    // wrapped anew without changing the table.
    std::replace(usage.begin(), usage.end(), '\n', ' ');
    // Ties a sentence of the usage to a line that tries it. When a rule changes, both its sentence
    // and the outcome have to change here, so the text and the parser cannot drift apart
    // unnoticed. A rule may appear twice, once with a line it refuses and once with one it lets
    // through, as the limit of 3200x2000 does.
    const struct {
        const char *says;
        const char *line;
        const char *error;   // empty: the line is good
    } rules[] = {
        {"joined to it: --record=DIR.", "--record=d", ""},
        {"One of a SELECTION, --check and --scene;", "--check a.def --scene s.def", "--check cannot be used with --scene"},
        {"--check goes with --headless, --data, --format, --warnings, --config and --no-config only",
         "--check a.def --sums", "--sums cannot be used with --check"},
        {"--check goes with --headless, --data, --format, --warnings, --config and --no-config only",
         "--check a.def --headless --data d --format gnu --warnings --no-config", ""},
        {"and takes every other word as a file", "--check a.def b.def", ""},
        {"--keys (the lists add up)", "--keys a@1 --keys b@2", ""},
        {"and the flags.", "--record a --record b", "--record given more than once"},
        {"--hold cannot be used with --watch;", "--scene s --watch --hold 2",
         "--hold cannot be used with --watch: a watched scene holds until Escape"},
        {"--watch with --headless needs --keys;", "--scene s --watch --headless",
         "--watch with --headless needs --keys: nothing else could end it"},
        {"--fullscreen, --window, --aspect, --vsync, --screenshots, --mute and --clip-size need a window, not --headless;",
         "--headless --vsync off", "--vsync needs a window, not --headless"},
        {"--config cannot be used with --no-config.", "--no-config --config c", "--config cannot be used with "
         "--no-config: read the settings, or none"},
        {"(a flag's value on or off, as --NAME=on|off does)", "--fullscreen=off --headless", ""},
        {"--frames A-B      with --record, --video, --gif, --sums or --audio: only retraces A to B", "--frames 1-2",
         "--frames needs --record, --video, --gif, --sums or --audio"},
        {"--video-size WxH  the video's size, whole multiples of 320x200", "--video v.mkv --video-size 3520x2200",
         "--video-size wants WxH, whole multiples of 320x200 up to 3200x2000: \"3520x2200\""},
        {"--video-size WxH  the video's size", "--video v.mkv --video-size 3200x2000", ""},
        {"up to 1600x1200 (4:3; 320x200 unless told)", "--gif g.gif --gif-size 1920x1200",
         "--gif-size wants WxH with W a multiple of 320 and H a multiple of 200, from 320x200 up to 1600x1200 (4:3): "
         "\"1920x1200\""},
        {"up to 1600x1200 (4:3; 320x200 unless told)", "--gif g.gif --gif-size 1600x1200", ""},
        {"the size F9 saves clips at, as --gif-size", "--clip-size 1600x1000", ""},
    };
    for (const auto &rule : rules) {
        EXPECT_NE(usage.find(rule.says), std::string::npos) << rule.says;
        CommandLine out;
        std::string error;
        // An empty error text in the table means that the line must be accepted, hence the
        // negation. The comparison that follows then also demands that a successful parse leaves
        // the message empty.
        EXPECT_EQ(parse(rule.line, &out, &error), !*rule.error) << rule.line;
        EXPECT_EQ(error, rule.error) << rule.line;
    }
}

// The version is written in the manual's header and the software centre's
// data by hand: each says the version the program says.
TEST(CommandLine, TheManualAndTheMetadataNameTheProgramsVersion) {
    const std::string version = KALVORA_VERSION;
    EXPECT_EQ(run_kalvora("--version").out, "kalvora " + version + "\n");
    const std::string source = KALVORA_SOURCE_DIR;
    // The closing quote belongs to what is looked for, here and in the metadata below. Without it
    // a version would also match a longer one that begins the same way, as 1.2 does in 1.2.3.
    EXPECT_NE(read_file(source + "/docs/kalvora.6").find("\"kalvora " + version + "\""), std::string::npos);
    EXPECT_NE(read_file(source + "/data/desktop/org.kalvora.Kalvora.metainfo.xml")
                  .find("<release version=\"" + version + "\""),
              std::string::npos);
}

// The program: a wrong line gives its reason and a pointer to --help, not
// the whole usage; output that cannot be written is a failure.
TEST(CommandLine, ProgramReportsWrongLinesAndFailedOutput) {
    // The exit status tells the cases apart: 2 for a line that is refused, 0 for help that was
    // printed, 1 for output that could not be written. The standard output stays empty on a wrong
    // line, so a program reading it from a pipe does not take the message for a result.
    RunResult wrong = run_kalvora("--check a.def --record d");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err,
              "kalvora: --record cannot be used with --check\n"
              "Try 'kalvora --help' for more information.\n");

    RunResult help = run_kalvora("-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage_text());

    // The shell runs this command, so the path is quoted in case it holds blanks.
    const std::string binary = std::string("'") + KALVORA_BINARY + "'";
    // Two ways for output to fail and one for it to succeed. /dev/full can be opened but fails on
    // writing, as a full disk does; ">&-" starts the program with its standard output closed;
    // /dev/null takes everything.
    const struct {
        const char *redirection;
        int status;
    } outputs[] = {{">/dev/full", 1}, {">&-", 1}, {">/dev/null", 0}};
    for (const auto &o : outputs) {
        // The order of the redirections matters. 2>&1 comes first and sends the errors to where
        // the output goes at that moment, which is what gets captured; only then is the output
        // itself sent elsewhere. The other way round the errors would follow it. The echo adds the
        // program's status as the last line.
        std::string err = command_output(binary + " --help 2>&1 " + o.redirection + "; echo $?");
        // Takes the last line, the status. The search starts before the final newline: in
        // "msg\n1\n", six characters, it starts at 4, finds the newline at 3 and leaves "1\n".
        // With no message the text is just "0\n" and nothing is found; npos plus one wraps to 0,
        // so the whole text is taken.
        EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), std::to_string(o.status) + "\n") << o.redirection;
        if (o.status != 0) {
            EXPECT_NE(err.find("kalvora: cannot write the standard output: "), std::string::npos) << err;
        }
    }
}

// The folder for screenshots is looked at before the show starts.
TEST(CommandLine, AScreenshotFolderThatCannotBeUsedIsRefusedAtTheStart) {
    const std::string dir = make_temp_dir("shots");
    write_file(dir + "/file", "x");
    // A path that is not there and one that is there but is a plain file fail for different
    // reasons, and the message has to name the right one. The runs go without --headless because
    // --screenshots is refused together with it.
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {{dir + "/missing", "No such file or directory"}, {dir + "/file", "not a directory"}};
    for (const auto &c : cases) {
        const RunResult run = run_kalvora("--screenshots '" + c.path + "' 3");
        EXPECT_EQ(run.status, 2) << c.path;
        EXPECT_EQ(run.err, "kalvora: cannot save screenshots in " + c.path + ": " + c.reason + "\n");
    }
}

// The settings file over a command line: each good file and what the run
// then has; what the command line gives stands.
TEST(Settings, AFileGivesWhatTheCommandLineDoesNot) {
    const char *home_set = std::getenv("HOME");
    const std::string home = home_set && *home_set ? home_set : "~";   // with no home, "~/" stays as written
    // The rows show the merge one setting at a time: "--volume 80" over a file with mute and
    // volume 30 keeps the 80 and still takes the mute. They also pin the file's syntax: a carriage
    // return at a line's end is dropped, blanks around the equals sign are free, and a # starts a
    // comment only where it does not stand within a value, so "shots#1 # a" gives shots#1.
    struct Case {
        const char *line, *file;
        std::string expected;
    } cases[] = {
        {"", "", "[]"},
        {"", "# nothing but a comment\n\n   \t\n", "[]"},
        {"2", "fullscreen = on\nwindow = 640x480\naspect = square\nvsync = off\n",
         "fullscreen window=640x480 square novsync [2;]"},
        {"", "fullscreen=yes\r\nvsync\t=\toff   # no tearing\r\n", "fullscreen novsync []"},
        {"", "fullscreen = false\n", "[]"},
        {"--fullscreen=off --window 800x600 --vsync on", "fullscreen = on\nwindow = 640x480\nvsync = off\n", "window=800x600 []"},
        {"--gif a.gif", "gif-size = 1600x1200\nvideo-size = 320x200\n", "gif=a.gif 1600x1200 []"},
        {"--gif a.gif --gif-size 640x400", "gif-size = 1600x1200\n", "gif=a.gif 640x400 []"},
        {"--video v.mkv", "video-size = 640x400\n", "video=v.mkv 640x400 frames=0..-1 []"},
        {"", "clip-size = 1600x1200\n", "clip=1600x1200 []"},
        {"--volume 80", "mute = on\nvolume = 30\n", "mute volume=80 []"},
        {"--mute=off", "mute = on\n", "[]"},
        {"", "screenshots = shots#1 # a '#' within a value stays\n", "shots=shots#1 []"},
        {"", "screenshots = ~/shots\n", "shots=" + home + "/shots []"},
        // What means nothing in the run asked for is left to the runs where it does.
        {"--headless", "fullscreen = on\nscreenshots = /nowhere\n", "headless fullscreen shots=/nowhere []"},
        {"--check a.def", "aspect = square\n", "check=a.def square []"},
    };
    for (const Case &c : cases) {
        CommandLine out;
        std::string error;
        ASSERT_TRUE(parse(c.line, &out, &error)) << c.line << ": " << error;
        // The first argument is the file's text, not its path; the name serves the messages.
        // Parsing must come first, because apply_settings has to know what the command line gave
        // in order to leave it alone.
        ASSERT_TRUE(apply_settings(c.file, "k.conf", &out, &error)) << c.file << ": " << error;
        EXPECT_EQ(summary(out), c.expected) << c.line << " over " << c.file;
    }
}

TEST(Settings, ABadLineIsRefusedWithItsFileAndLine) {
    struct Case {
        const char *file, *error;
    } cases[] = {
        {"fulscreen = on\n", "k.conf:1: unknown setting \"fulscreen\""},
        {"# a comment\n\nwindow = big\n",
         "k.conf:3: window wants WxH, a width and a height from 1 to 16384: \"big\""},
        {"fullscreen = 1\n", "k.conf:1: fullscreen wants on or off: \"1\""},
        {"vsync = maybe\n", "k.conf:1: vsync wants on or off: \"maybe\""},
        {"aspect = 16:9\n", "k.conf:1: aspect wants 4:3 or square: \"16:9\""},
        {"gif-size = 1600x1400\n", "k.conf:1: gif-size wants WxH with W a multiple of 320 and H a multiple of 200, "
                                    "from 320x200 up to 1600x1200 (4:3): \"1600x1400\""},
        {"clip-size = 1920x1200\n", "k.conf:1: clip-size wants WxH with W a multiple of 320 and H a multiple of "
                                     "200, from 320x200 up to 1600x1200 (4:3): \"1920x1200\""},
        {"window =\n", "k.conf:1: window needs a value"},
        {"fullscreen\n", "k.conf:1: fullscreen needs a value: fullscreen = on|off"},
        {"window 640x480\n", "k.conf:1: wants NAME = VALUE, not \"window 640x480\""},
        {"vsync = on\naspect = 4:3\nvsync = off\n", "k.conf:3: vsync is set already, on line 1"},
        // Options that make no sense in a settings file.
        {"headless = on\n", "k.conf:1: --headless is not a setting: it goes on the command line"},
        {"scene = a.def\n", "k.conf:1: --scene is not a setting: it goes on the command line"},
        {"config = other.conf\n", "k.conf:1: --config is not a setting: it goes on the command line"},
        {"print-config = on\n", "k.conf:1: --print-config is not a setting: it goes on the command line"},
        {"loop\n", "k.conf:1: a selection (\"loop\") is the command line's, not a setting"},
        {"2\n", "k.conf:1: a selection (\"2\") is the command line's, not a setting"},
        {"window = 1\x1b\n", "k.conf:1: window wants WxH, a width and a height from 1 to 16384: \"1\\x1B\""},
    };
    for (const Case &c : cases) {
        // The second line already gives window, vsync and fullscreen, so the file's values for
        // them would not be used. "window = big" must still be refused then; otherwise a mistake
        // in the file would stay hidden until a run without that option.
        for (const char *line : {"", "--window 320x240 --vsync on --fullscreen"}) {
            CommandLine out;
            std::string error;
            ASSERT_TRUE(parse(line, &out, &error)) << line;
            EXPECT_FALSE(apply_settings(c.file, "k.conf", &out, &error)) << c.file;
            EXPECT_EQ(error, c.error) << c.file << " under " << line;   // a bad line under any command line
        }
    }
}

// Every setting's default, as the settings file writes it, is the default
// the run has; each names its source when printed, and the printed file
// read back gives what was in force.
TEST(Settings, TheSettingsInForceAreASettingsFileThatSaysWhereEachCameFrom) {
    // One starts from an empty command line, the other is never parsed and takes its values from
    // the printed text alone. That they agree shows the printed defaults can be read back and mean
    // the same.
    CommandLine defaults, written;
    std::string error;
    ASSERT_TRUE(parse("", &defaults, &error));
    const std::string printed = settings_in_force(defaults);
    ASSERT_TRUE(apply_settings(printed, "printed", &written, &error)) << error << "\n" << printed;
    EXPECT_EQ(summary(written), summary(defaults)) << printed;
    // Comparing the two with each other would miss a default that changed in both. The literal
    // "[]" ties them to the defaults that summary leaves out.
    EXPECT_EQ(summary(written), "[]");
    EXPECT_NE(printed.find("\nvsync = on              # default\n"), std::string::npos) << printed;
    // A setting with no value is printed as a comment, with the form of its value in place of one.
    // Reading the text back then leaves it unset, where "window =" would be refused for want of a
    // value.
    EXPECT_NE(printed.find("\n#window = WxH           # default: not set\n"), std::string::npos) << printed;

    CommandLine line;
    ASSERT_TRUE(parse("--aspect square --fullscreen=off", &line, &error));
    ASSERT_TRUE(apply_settings("\nfullscreen = on\nclip-size = 1600x1200\n", "/home/u/k.conf", &line, &error));
    const std::string in_force = settings_in_force(line);
    EXPECT_EQ(in_force,
              "# kalvora's settings in force: the command line's, then those of /home/u/k.conf, then the defaults.\n"
              "# NAME = VALUE gives --NAME its VALUE, where the command line gives none.\n"
              "video-size = 1600x1200  # default\n"
              "gif-size = 320x200      # default\n"
              "fullscreen = off        # command line\n"
              "#window = WxH           # default: not set\n"
              "aspect = square         # command line\n"
              "vsync = on              # default\n"
              "#screenshots = DIR      # default: not set\n"
              "mute = off              # default\n"
              "volume = 100            # default\n"
              "clip-size = 1600x1200   # /home/u/k.conf:3\n");
    // Read back with no command line at all, so values that first came from two places now all
    // come from one file. The sources at the line ends do no harm, being comments.
    CommandLine again;
    ASSERT_TRUE(apply_settings(in_force, "printed", &again, &error)) << error;
    EXPECT_EQ(summary(again), summary(line));
}

// The program: the user's settings file where XDG says (its home's
// .config when unset or not absolute), --config's instead, --no-config none;
// one that cannot be read is one line and the defaults; a bad line ends the
// run with status 2 and nothing played.
TEST(Settings, TheProgramReadsTheUsersFileOrTheOneNamed) {
    const std::string dir = make_temp_dir("settings");
    const std::string xdg = dir + "/xdg", home = dir + "/home";
    fs::create_directories(xdg + "/kalvora");
    fs::create_directories(home + "/.config/kalvora");
    write_file(xdg + "/kalvora/kalvora.conf", "window = 640x480\n");
    write_file(home + "/.config/kalvora/kalvora.conf", "# the home's\nwindow = 800x600\n");
    write_file(dir + "/other.conf", "window = 960x720\n");
    write_file(dir + "/bad.conf", "vsync = on\nheadless = on\n");
    // Over the limit of 65536 bytes, yet a single comment line that would be valid otherwise, so
    // its size is the only thing that can be wrong with it.
    write_file(dir + "/large.conf", std::string(70000, '#'));
    fs::create_directories(dir + "/folder.conf");
    // HOME is set along with XDG_CONFIG_HOME so that a settings file of whoever runs the tests has
    // no part in the result.
    const std::string in_xdg = "XDG_CONFIG_HOME='" + xdg + "' HOME='" + home + "'";
    const std::string xdg_unset = "XDG_CONFIG_HOME= HOME='" + home + "'";
    // A missing file is treated in two ways. Where the usual place holds none, the defaults apply
    // without a word; a file named by --config that cannot be read gets a line on the error
    // output, though the run still goes on with status 0.
    struct Case {
        const char *name;
        std::string environment, arguments, window, err;
    } cases[] = {
        {"XDG_CONFIG_HOME's", in_xdg, "", "window = 640x480        # " + xdg + "/kalvora/kalvora.conf:1", ""},
        {"the home's, XDG_CONFIG_HOME unset", xdg_unset, "",
         "window = 800x600        # " + home + "/.config/kalvora/kalvora.conf:2", ""},
        {"the home's, XDG_CONFIG_HOME not absolute", "XDG_CONFIG_HOME=xdg HOME='" + home + "'", "",
         "window = 800x600        # " + home + "/.config/kalvora/kalvora.conf:2", ""},
        {"none there", "XDG_CONFIG_HOME='" + dir + "/none'", "", "#window = WxH           # default: not set", ""},
        {"--config's", in_xdg, "--config '" + dir + "/other.conf'",
         "window = 960x720        # " + dir + "/other.conf:1", ""},
        {"--no-config", in_xdg, "--no-config", "#window = WxH           # default: not set", ""},
        {"the command line's", in_xdg, "--window=320x200", "window = 320x200        # command line", ""},
        {"--config's missing", in_xdg, "--config '" + dir + "/missing.conf'", "#window = WxH           # default: not set",
         "kalvora: cannot read the settings " + dir + "/missing.conf: No such file or directory; going on with the "
         "defaults\n"},
        {"a directory", in_xdg, "--config '" + dir + "/folder.conf'", "#window = WxH           # default: not set",
         "kalvora: cannot read the settings " + dir + "/folder.conf: Is a directory; going on with the defaults\n"},
        {"too large", in_xdg, "--config '" + dir + "/large.conf'", "#window = WxH           # default: not set",
         "kalvora: cannot read the settings " + dir + "/large.conf: larger than 65536 bytes; going on with the "
         "defaults\n"},
    };
    for (const Case &c : cases) {
        const RunResult run = run_kalvora(c.arguments + " --print-config", "", c.environment);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        // The newlines on both sides make this a match of the whole line, source included; a wrong
        // path or line number after the right value fails.
        EXPECT_NE(run.out.find("\n" + c.window + "\n"), std::string::npos) << c.name << ":\n" << run.out;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
    // Refused before anything plays, as a wrong command line is, --print-config or not.
    for (const char *print : {"", " --print-config"}) {
        const RunResult bad = run_kalvora("--headless --sums --config '" + dir + "/bad.conf'" + print, "", in_xdg);
        EXPECT_EQ(bad.status, 2) << print;
        EXPECT_EQ(bad.out, "") << print;
        EXPECT_EQ(bad.err, dir + "/bad.conf:2: --headless is not a setting: it goes on the command line\n") << print;
    }
    fs::remove_all(dir);
}

// A setting from the file shapes the run itself: a GIF at the file's size,
// or at the command line's where it gives one.
TEST(Settings, TheFilesSettingShapesTheRun) {
    const std::string dir = make_temp_dir("settings-run");
    write_file(dir + "/k.conf", "gif-size = 640x400\n");
    // Both runs write the same file, so the second must replace the first one's GIF. The status is
    // asserted before reading, which ends the test rather than measuring a picture left by the
    // earlier run.
    for (const auto &[size, width] : {std::pair<std::string, int>{"", 640}, {" --gif-size 960x600", 960}}) {
        const RunResult run = run_kalvora("--headless --data '" KALVORA_DATA_DIR "' --config '" + dir +
                                          "/k.conf' --frames 0-10 --gif '" + dir +
                                          "/a.gif'" + size + " 3");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string gif = read_file(dir + "/a.gif");
        // A GIF begins with six bytes of signature, then its width and height in two bytes each,
        // so ten bytes must be there before the width is read.
        ASSERT_GE(gif.size(), 10u);
        // The width is stored low byte first: 640 is 0x80 then 0x02, and 0x80 | 0x02 << 8 gives
        // 640 again. The masks are needed where char is signed, as 0x80 would otherwise widen to
        // -128 and spoil the sum.
        EXPECT_EQ((gif[6] & 0xFF) | (gif[7] & 0xFF) << 8, width) << size;
    }
    fs::remove_all(dir);
}

// A screenshot folder from the file is looked at where a window is to come,
// and a bad one is refused naming its line.
TEST(Settings, AScreenshotFolderFromTheFileThatCannotBeUsedNamesItsLine) {
    const std::string dir = make_temp_dir("settings-shots");
    write_file(dir + "/k.conf", "\nscreenshots = " + dir + "/missing\n");
    const RunResult window = run_kalvora("--config '" + dir + "/k.conf' 3");
    EXPECT_EQ(window.status, 2);
    EXPECT_EQ(window.err, dir + "/k.conf:2: cannot save screenshots in " + dir + "/missing: No such file or directory\n");
    // The same file with --headless: the folder is not looked at, so the run succeeds without even
    // a warning. On the command line --screenshots with --headless is refused, but a settings file
    // serves many runs and may hold what this one cannot use.
    const RunResult headless = run_kalvora("--headless --data '" KALVORA_DATA_DIR "' --config '" + dir + "/k.conf' 3");
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(headless.err, "");
    fs::remove_all(dir);
}

// The desktop starts the show as demos start: full screen.
TEST(Settings, TheDesktopEntryStartsFullscreen) {
    // The newlines around the text looked for make it the complete Exec line, so an argument added
    // to the entry fails here as much as a missing --fullscreen does.
    const std::string entry = read_file(KALVORA_SOURCE_DIR "/data/desktop/org.kalvora.Kalvora.desktop");
    EXPECT_NE(entry.find("\nExec=kalvora --fullscreen\n"), std::string::npos) << entry;
}

}  // namespace
