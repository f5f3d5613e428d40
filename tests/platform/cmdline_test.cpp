// The command line: a table of good lines and what they give, and of bad
// lines, each refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "front/cmdline.h"
#include "test_support.h"

namespace {

bool parse_words(std::vector<std::string> words, CommandLine *out, std::string *error) {
    words.insert(words.begin(), "kalvora");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(words.size()), argv.data(), out, error);
}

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

std::string summary(const CommandLine &c) {
    std::ostringstream s;
    s << (c.headless ? "headless " : "") << (c.help ? "help " : "") << (c.version ? "version " : "");
    if (c.sums)
        s << "sums ";
    if (!c.record_dir.empty() || c.sums)
        s << "record=" << c.record_dir << " frames=" << c.frames_first << ".." << c.frames_last << " ";
    if (!c.data_dir.empty())
        s << "data=" << c.data_dir << " ";
    if (c.check)
        s << "check=" << (c.check_files.empty() ? "" : c.check_files[0]) << " ";
    if (c.check_files.size() > 1) {
        s << "files=";
        for (const std::string &f : c.check_files)
            s << f << ",";
        s << " ";
    }
    if (!c.scene_file.empty())
        s << "scene=" << c.scene_file << " hold=" << c.hold_seconds << " ";
    if (c.fullscreen)
        s << "fullscreen ";
    if (c.window_width)
        s << "window=" << c.window_width << "x" << c.window_height << " ";
    if (c.square_pixels)
        s << "square ";
    if (!c.vsync)
        s << "novsync ";
    if (!c.screenshot_dir.empty())
        s << "shots=" << c.screenshot_dir << " ";
    if (!c.video_file.empty())
        s << "video=" << c.video_file << " " << c.video_width << "x" << c.video_height << " frames=" << c.frames_first
          << ".." << c.frames_last << " ";
    if (!c.show_file.empty())
        s << "show=" << c.show_file << " ";
    if (!c.gif_file.empty())
        s << "gif=" << c.gif_file << " " << c.gif_width << "x" << c.gif_height << " ";
    s << (c.watch ? "watch " : "") << (c.format_gnu ? "gnu " : "") << (c.warnings ? "warnings " : "");
    if (c.start.entry)
        s << "start=#" << c.start.entry << " ";
    if (c.start.seconds)
        s << "start=" << c.start.seconds << " ";
    s << (c.list ? "list " : "") << keys_of(c) << "[";
    for (const std::string &a : c.arguments)
        s << a << ";";
    return s.str() + "]";
}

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
        // The seeking keys by name: codes from 4096 on, in SeekKey's order.
        {"--keys right@1,left@2,pgdn@3,pgup@4,home@5,n@6,p@7,e@8",
         "4096@1 4097@2 4098@3 4099@4 4100@5 4098@6 4099@7 101@8 []"},
        {"--start 41.2", "start=41.2 []"},
        {"--start 0:41.20 --sums", "sums record= frames=0..-1 start=41.2 []"},
        {"--start 2:05", "start=125 []"},
        {"--start=#3 2", "start=#3 [2;]"},
        {"--start 0", "[]"},
        {"--list", "list []"},
        {"--list --show a.show 2", "show=a.show list [2;]"},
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
    };
    for (const Case &c : cases) {
        CommandLine out;
        std::string error;
        ASSERT_TRUE(parse(c.line, &out, &error)) << c.line << ": " << error;
        EXPECT_EQ(summary(out), c.expected) << c.line;
    }
}

TEST(CommandLine, BadLinesAreRefusedWithAOneLineReason) {
    struct Case {
        const char *line, *reason;
    } cases[] = {
        {"--fast", "unknown option --fast"},
        {"--headless=yes", "--headless takes no value"},
        {"--record", "--record needs a value"},
        {"--record --headless", "--record needs a value"},
        {"--record=", "--record needs a value"},
        {"--frames 1-2", "--frames needs --record, --video, --gif or --sums"},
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
        {"--keys pgdown@1", "--keys"},
        {"--keys home", "--keys wants"},
        {"--start", "--start needs a value"},
        {"--start -1", "--start wants SECONDS, M:SS.cc or #N (an entry of --list, from 1)"},
        {"--start #0", "--start wants"},
        {"--start #", "--start wants"},
        {"--start #1.5", "--start wants"},
        {"--start 1:60", "--start wants"},
        {"--start 1:5", "--start wants"},
        {"--start 1:05:00", "--start wants"},
        {"--start :30", "--start wants"},
        {"--start 1m", "--start wants"},
        {"--start 1 --start 2", "--start"},
        {"--start 1 --scene s.def", "--start cannot be used with --scene"},
        {"--list --sums", "--list"},
        {"--list --start 3", "--list"},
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
        {"--fullscreen=1", "--fullscreen takes no value"},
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
    };
    for (const Case &c : cases) {
        CommandLine out;
        std::string error;
        EXPECT_FALSE(parse(c.line, &out, &error)) << c.line;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
}

TEST(CommandLine, ControlCharactersInMessagesAreEscaped) {
    const struct {
        std::vector<std::string> words;
        const char *reason;
    } cases[] = {
        {{"--keys", "a@1\nb@2"}, "--keys wants KEY@SECONDS,... with KEY esc, enter, space, right, left, pgdn, pgup, "
                                  "home, n, p or one character: "
                                  "\"a@1\\nb@2\""},
        {{"--hold=\t\x1b", "--scene", "s"}, "--hold wants a number of seconds: \"\\t\\x1B\""},
        {{"--a\rb"}, "unknown option --a\\rb"},
        {{"1\n", "2"}, "one selection at most, not \"1\\n\" and \"2\""},
    };
    for (const auto &c : cases) {
        CommandLine out;
        std::string error;
        EXPECT_FALSE(parse_words(c.words, &out, &error));
        EXPECT_EQ(error, c.reason);
    }
}

TEST(CommandLine, UsageNamesEveryOption) {
    std::string usage = usage_text();
    for (const char *option : {"--headless", "--record", "--frames", "--keys", "--data", "--check", "--scene",
                               "--hold", "--fullscreen", "--window", "--aspect", "--vsync", "--screenshots",
                               "--help", "--version", "Alt+Enter", "F11", "F8", "Pause", "F10", "F12",
                               "PrintScreen", "Escape", "F9", "--video", "--video-size", "--gif", "--gif-size", "--watch", "--format",
                               "--warnings", "--sums", "--start", "--list", "Right", "PageDown", "Home"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

// What the usage says of the line as a whole is what the parser does: each
// rule it states, and a line that the rule refuses or lets through.
TEST(CommandLine, TheUsageStatesTheRulesTheParserKeeps) {
    std::string usage = usage_text();
    std::replace(usage.begin(), usage.end(), '\n', ' ');
    const struct {
        const char *says;
        const char *line;
        const char *error;   // empty: the line is good
    } rules[] = {
        {"joined to it: --record=DIR.", "--record=d", ""},
        {"One of a SELECTION, --check and --scene;", "--check a.def --scene s.def", "--check cannot be used with --scene"},
        {"--check goes with --headless, --data, --format and --warnings only", "--check a.def --sums",
         "--sums cannot be used with --check"},
        {"--check goes with --headless, --data, --format and --warnings only",
         "--check a.def --headless --data d --format gnu --warnings", ""},
        {"and takes every other word as a file", "--check a.def b.def", ""},
        {"--keys (the lists add up)", "--keys a@1 --keys b@2", ""},
        {"and the flags.", "--record a --record b", "--record given more than once"},
        {"--hold cannot be used with --watch;", "--scene s --watch --hold 2",
         "--hold cannot be used with --watch: a watched scene holds until Escape"},
        {"--watch with --headless needs --keys;", "--scene s --watch --headless",
         "--watch with --headless needs --keys: nothing else could end it"},
        {"--fullscreen, --window, --aspect, --vsync and --screenshots need a window, not --headless.",
         "--headless --vsync off", "--vsync needs a window, not --headless"},
        {"--frames A-B      with --record, --video, --gif or --sums: only retraces A to B", "--frames 1-2",
         "--frames needs --record, --video, --gif or --sums"},
        {"--video-size WxH  the video's size, whole multiples of 320x200", "--video v.mkv --video-size 3520x2200",
         "--video-size wants WxH, whole multiples of 320x200 up to 3200x2000: \"3520x2200\""},
        {"--video-size WxH  the video's size", "--video v.mkv --video-size 3200x2000", ""},
        {"up to 1600x1000 (320x200 unless told)", "--gif g.gif --gif-size 1920x1200",
         "--gif-size wants WxH with W a multiple of 320 and H a multiple of 200, each at most 5 times (320x200 to "
         "1600x1000): \"1920x1200\""},
        {"up to 1600x1000 (320x200 unless told)", "--gif g.gif --gif-size 1600x1000", ""},
    };
    for (const auto &rule : rules) {
        EXPECT_NE(usage.find(rule.says), std::string::npos) << rule.says;
        CommandLine out;
        std::string error;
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
    EXPECT_NE(read_file(source + "/docs/kalvora.6").find("\"kalvora " + version + "\""), std::string::npos);
    EXPECT_NE(read_file(source + "/data/desktop/org.kalvora.Kalvora.metainfo.xml")
                  .find("<release version=\"" + version + "\""),
              std::string::npos);
}

// The program: a wrong line gives its reason and a pointer to --help, not
// the whole usage; output that cannot be written is a failure.
TEST(CommandLine, ProgramReportsWrongLinesAndFailedOutput) {
    RunResult wrong = run_kalvora("--check a.def --record d");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err,
              "kalvora: --record cannot be used with --check\n"
              "Try 'kalvora --help' for more information.\n");

    RunResult help = run_kalvora("-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage_text());

    const std::string binary = std::string("'") + KALVORA_BINARY + "'";
    const struct {
        const char *redirection;
        int status;
    } outputs[] = {{">/dev/full", 1}, {">&-", 1}, {">/dev/null", 0}};
    for (const auto &o : outputs) {
        std::string err = command_output(binary + " --help 2>&1 " + o.redirection + "; echo $?");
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

}  // namespace
