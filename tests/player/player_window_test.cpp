// The window as a player, driven as a user would: keys sent with xdotool to
// the real program (or this process's own window) on a display of the
// test's own, an Xvfb with openbox, so that nothing another test shows or
// types gets in the way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "gif_decode.h"
#include "mod_file.h"
#include "screen/window.h"
#include "png_file.h"
#include "test_support.h"

// What the display's own libraries keep for the life of the process
// (as in tests/lsan.supp, here so that the test runs alike without it).
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11\nleak:libSDL2\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string sh(const std::string &command) { return command_output(command + " 2>/dev/null"); }

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Standard output and error go nowhere; other descriptors stay open.
pid_t start_process(const std::vector<std::string> &argv) {
    pid_t child = fork();
    if (child != 0)
        return child;
    std::FILE *null = std::fopen("/dev/null", "w");
    if (null) {
        dup2(fileno(null), 1);
        dup2(fileno(null), 2);
    }
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Asked to end first, so that an X server removes its lock and socket.
void end_process(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!wait_until([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 30)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// An X server of this test's own with a window manager (fullscreen needs
// one), made the display of this process and of everything it starts; one
// that never resets, as tests/support/own_display.sh explains.
struct PrivateDisplay {
    pid_t server = -1, manager = -1;
    bool up = false;

    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        server = start_process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 30'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // Without the window manager's own key bindings (its default takes PrintScreen).
        const std::string config = make_temp_dir("openbox") + "/rc.xml";
        write_file(config, "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                           "<keyboard></keyboard><mouse></mouse></openbox_config>\n");
        manager = start_process({"openbox", "--sm-disable", "--config-file", config});
        up = wait_until([] { return sh("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }
    ~PrivateDisplay() {
        end_process(manager);
        end_process(server);
    }
};

// The real program, ended when the test ends.
struct Show {
    pid_t pid = -1;
    std::string window;  // its X window id

    explicit Show(const std::vector<std::string> &arguments, const std::string &stderr_file = "",
                  const std::string &stdout_file = "") {
        std::vector<std::string> args{"--data", KALVORA_DATA_DIR};
        args.insert(args.end(), arguments.begin(), arguments.end());
        pid = spawn_kalvora(args, "", stderr_file, stdout_file);
        wait_until([&] {
            window = trimmed(sh("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^KALVORA'"));
            window = window.substr(0, window.find('\n'));
            return !window.empty();
        });
    }
    ~Show() { end_process(pid); }
    bool running() { return waitpid(pid, nullptr, WNOHANG) == 0; }
};

// Keys go to the window that has the focus: make sure it is this one.
void press(const std::string &window, const std::string &keys) {
    wait_until([&] {
        sh("xdotool windowactivate --sync " + window);
        return trimmed(sh("xdotool getwindowfocus")) == window;
    });
    sh("xdotool key --clearmodifiers " + keys);
}

std::string title(const std::string &window) { return trimmed(sh("xdotool getwindowname " + window)); }

// A paused window's title: the program's name, whatever it names before
// that (where the show is, the eye), "Paused." and then any note.
bool says_paused(const std::string &title, const std::string &note = "") {
    const std::string end = " - Paused." + note;
    return title.rfind("KALVORA", 0) == 0 && title.size() >= end.size() &&
           title.compare(title.size() - end.size(), end.size(), end) == 0;
}

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
    bool operator==(const Geometry &) const = default;
};

Geometry geometry(const std::string &window) {
    Geometry g;
    std::istringstream lines(sh("xdotool getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        int v = std::atoi(line.c_str() + eq + 1);
        std::string key = line.substr(0, eq);
        (key == "X" ? g.x : key == "Y" ? g.y : key == "WIDTH" ? g.w : key == "HEIGHT" ? g.h : v) = v;
    }
    return g;
}

class Player : public testing::Test {
  protected:
    void SetUp() override {
        if (!display_given())
            GTEST_SKIP() << "no display";
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            ASSERT_FALSE(sh(std::string("command -v ") + tool).empty()) << tool << " is missing";
        display_ = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(display_->up) << "no display of the test's own";
    }
    std::unique_ptr<PrivateDisplay> display_;
};

TEST_F(Player, AltEnterAndF11CoverTheScreenAndComeBack) {
    Show show({"--window", "640x480", "loop"});
    ASSERT_FALSE(show.window.empty());
    ASSERT_TRUE(wait_until([&] { return geometry(show.window).w == 640; }));
    const Geometry windowed = geometry(show.window);
    EXPECT_EQ(windowed.h, 480);
    for (const char *key : {"F11", "alt+Return"}) {
        press(show.window, key);
        EXPECT_TRUE(wait_until([&] { return geometry(show.window) == Geometry{0, 0, 1280, 1024}; })) << key;
        press(show.window, key);
        EXPECT_TRUE(wait_until([&] { return geometry(show.window) == windowed; }))
            << key << ": back at " << geometry(show.window).w << "x" << geometry(show.window).h;
    }
    EXPECT_TRUE(show.running());
}

// Where the lit pixels of the window's picture are: {x, y, w, h}.
std::array<int, 4> lit_box(const std::string &window, const std::string &file) {
    sh("xwd -silent -id " + window + " | convert xwd:- png:'" + file + "'");
    std::array<int, 4> box{-1, -1, -1, -1};
    std::sscanf(sh("convert '" + file + "' -fuzz 10% -format '%@' info:").c_str(), "%dx%d+%d+%d", &box[2],
                &box[3], &box[0], &box[1]);
    return box;
}

// Until the credits' first lines have scrolled into sight.
bool credits_shown(const std::string &window, const std::string &file) {
    return wait_until([&] { return lit_box(window, file)[3] > 10; });
}

TEST_F(Player, F8SwitchesBetweenFourToThreeAndSquarePixels) {
    const std::string dir = make_temp_dir("aspect");
    Show show({"--window", "960x720", "3"});
    ASSERT_FALSE(show.window.empty());
    ASSERT_TRUE(credits_shown(show.window, dir + "/first.png"));
    press(show.window, "Pause");
    ASSERT_TRUE(wait_until([&] { return says_paused(title(show.window)); }));
    // Paused, the window lays its readout over the picture's lower left
    // corner, 4 of its pixels in (12 of the window's), the credits being
    // centred: every box is measured with it lit, as it stays while paused.
    std::array<int, 4> tall{};
    ASSERT_TRUE(wait_until([&] {
        tall = lit_box(show.window, dir + "/tall.png");
        return tall[0] >= 0 && tall[0] < 40;
    })) << "no readout lit: " << tall[0];
    ASSERT_GT(tall[3], 10) << "nothing lit";
    press(show.window, "F8");
    // Square pixels: 960 x 600 between bars of 60; rows 3 pixels, not 3.6.
    std::array<int, 4> square{};
    EXPECT_TRUE(wait_until([&] {
        square = lit_box(show.window, dir + "/square.png");
        return std::abs(square[1] - (60 + tall[1] * 5 / 6)) <= 3;
    })) << square[1] << " from " << tall[1];
    EXPECT_NEAR(square[3], tall[3] * 5 / 6, 4);
    EXPECT_NEAR(square[0], tall[0], 2);
    EXPECT_NEAR(square[2], tall[2], 2);
    press(show.window, "F8");
    EXPECT_TRUE(wait_until([&] { return lit_box(show.window, dir + "/back.png") == tall; }));
    fs::remove_all(dir);
}

// M turns the soundtrack off and on, and the title says which.
TEST_F(Player, MTurnsTheSoundOffAndOn) {
    const std::string dir = make_temp_dir("mute");
    write_file(dir + "/m.mod", mod_bytes({.patterns = 4, .tone = true}));
    {
        Show show({"--music", dir + "/m.mod", "3"});
        ASSERT_FALSE(show.window.empty());
        for (const char *said : {"KALVORA - sound off", "KALVORA - sound on"}) {
            press(show.window, "m");
            EXPECT_TRUE(wait_until([&] { return title(show.window) == said; })) << title(show.window);
        }
    }
    fs::remove_all(dir);
}

// The credits: a screenshot before a pause, two a second apart while paused,
// one after a step; each equal to a frame the headless show records.
TEST_F(Player, PausedScreenshotsHoldStillAndAStepIsOneFrameOfTheShow) {
    const std::string shots = make_temp_dir("shots"), recorded = make_temp_dir("recorded");
    const std::string sums = recorded + "/sums";
    {
        Show show({"--screenshots", shots, "--sums", "3"}, "", sums);
        ASSERT_FALSE(show.window.empty());
        ASSERT_TRUE(credits_shown(show.window, recorded + "/window.png"));
        fs::remove(recorded + "/window.png");
        press(show.window, "Pause");
        ASSERT_TRUE(wait_until([&] { return says_paused(title(show.window)); })) << title(show.window);
        press(show.window, "F12");
        ASSERT_TRUE(wait_until([&] { return says_paused(title(show.window), " - screenshot saved"); }))
            << title(show.window);
        EXPECT_EQ(names_in(shots).size(), 2u);
        // Paused, no retrace passes: the window's sums stand where they are.
        const std::string paused = read_file(sums);
        press(show.window, "Print");
        ASSERT_TRUE(wait_until([&] { return names_in(shots).size() == 4; }));
        EXPECT_EQ(read_file(sums), paused) << "the show moved on while paused";
        // The step has passed its retraces once their sums are out, and its
        // picture is shown before the window reads its next key.
        press(show.window, "F10");
        ASSERT_TRUE(wait_until([&] { return read_file(sums) != paused; })) << "the step passed no retrace";
        press(show.window, "F12");
        ASSERT_TRUE(wait_until([&] { return names_in(shots).size() == 6; }));
        EXPECT_TRUE(show.running());
        // The note goes after two seconds; by then the last pair is written.
        EXPECT_TRUE(wait_until([&] { return says_paused(title(show.window)); })) << "the note stays";
    }
    // In order of saving: names by the second, -2 for a second in the same one.
    std::vector<std::string> indexed;
    for (const std::string &name : names_in(shots))
        if (name.find("-4x3") == std::string::npos)
            indexed.push_back(shots + "/" + name);
    std::sort(indexed.begin(), indexed.end(), [](const std::string &a, const std::string &b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    ASSERT_EQ(indexed.size(), 3u);
    const std::string first = read_file(indexed[0]), second = read_file(indexed[1]), stepped = read_file(indexed[2]);
    EXPECT_EQ(first, second) << "nothing moves while paused";
    EXPECT_NE(first, stepped);

    fs::remove(sums);
    const RunResult run = run_kalvora("--headless --data " KALVORA_DATA_DIR " --record " + recorded + " 3");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> frames = names_in(recorded);
    size_t at = frames.size();
    for (size_t i = 0; i < frames.size() && at == frames.size(); ++i)
        if (read_file(recorded + "/" + frames[i]) == first)
            at = i;
    ASSERT_LT(at, frames.size()) << "the paused picture is no frame of the show";
    size_t next = at;
    while (next < frames.size() && read_file(recorded + "/" + frames[next]) == first)
        ++next;
    ASSERT_LT(next, frames.size());
    EXPECT_EQ(read_file(recorded + "/" + frames[next]), stepped) << "a step is the next picture, " << frames[next];
    fs::remove_all(shots);
    fs::remove_all(recorded);
}

// The folder was there at the start and has gone since: a screenshot, or
// a clip, that cannot be written is one line saying so once, a note in
// the title, and the show goes on.
TEST_F(Player, ASaveThatCannotBeWrittenIsOneLineAndTheShowGoesOn) {
    const struct {
        const char *key, *what;
    } saves[] = {{"F12", "screenshot"}, {"F9", "clip"}};
    for (const auto &save : saves) {
        SCOPED_TRACE(save.key);
        const std::string dir = make_temp_dir("noshots");
        const std::string shots = dir + "/shots";
        fs::create_directory(shots);
        const std::string err = dir + "/err";
        Show show({"--screenshots", shots, "loop"}, err);
        ASSERT_FALSE(show.window.empty());
        fs::remove_all(shots);
        press(show.window, save.key);
        ASSERT_TRUE(wait_until([&] { return read_file(err).find('\n') != std::string::npos; }));
        const std::string message = read_file(err);
        EXPECT_EQ(message.rfind("kalvora: cannot write the " + std::string(save.what) + " " + shots + "/kalvora-", 0),
                  0u)
            << message;
        EXPECT_NE(message.find(": No such file or directory\n"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        EXPECT_TRUE(wait_until([&] { return title(show.window) == "KALVORA - " + std::string(save.what) + " not saved"; }))
            << title(show.window);
        EXPECT_TRUE(wait_until([&] { return title(show.window) == "KALVORA"; })) << "the note stays";
        // The show still plays and still ends on its own key.
        press(show.window, "Escape");
        int status = -1;
        ASSERT_TRUE(wait_until([&] { return waitpid(show.pid, &status, WNOHANG) == show.pid; }));
        show.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        fs::remove_all(dir);
    }
}

// Before the graphics start, F12 saves the text mode's screen: black. The
// scene to play comes through a pipe that is opened and never written: the
// program stays in text mode, waiting in the reader, for as long as the
// test takes.
TEST_F(Player, AScreenshotInTextModeIsBlack) {
    const std::string dir = make_temp_dir("text-shot"), shots = dir + "/shots", fifo = dir + "/scene.def";
    fs::create_directory(shots);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        Show show({"--screenshots", shots, "--scene", fifo});
        ASSERT_FALSE(show.window.empty());
        int writer = -1;
        ASSERT_TRUE(wait_until([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        press(show.window, "F12");
        ASSERT_TRUE(wait_until([&] { return names_in(shots).size() == 2; })) << names_in(shots).size();
        EXPECT_TRUE(show.running());
        close(writer);
    }
    for (const std::string &name : names_in(shots)) {
        if (name.find("-4x3") != std::string::npos)
            continue;
        Png png;
        ASSERT_TRUE(read_png(shots + "/" + name, &png)) << name;
        for (size_t i = 0; i < png.pixels.size(); ++i) {
            const png_color c = png.palette[png.pixels[i]];
            ASSERT_EQ(c.red + c.green + c.blue, 0) << name << ", pixel " << i;
        }
    }
    fs::remove_all(dir);
}

// F9 12 s into the opening: a GIF of the last 10 s, written while the show
// plays on, whose last image is a frame the headless show records. The
// window's sums say when it is 12 s in and how far it went.
TEST_F(Player, F9SavesTheLastTenSecondsAsAGifOfTheShowsFrames) {
    const std::string clips = make_temp_dir("clips"), recorded = make_temp_dir("clip-frames");
    const std::string sums = make_temp_dir("clip-sums") + "/sums";
    {
        // The window's own frames are recorded: a window that runs behind
        // real time shows what it shows, and the clip must be of that.
        Show show({"--screenshots", clips, "--sums", "--record", recorded}, "", sums);
        ASSERT_FALSE(show.window.empty());
        ASSERT_TRUE(wait_until([&] { return sums_reached(sums) >= 12 * 70; }, 600)) << sums_reached(sums);
        press(show.window, "F9");
        ASSERT_TRUE(wait_until([&] { return title(show.window) == "KALVORA - clip saved"; })) << title(show.window);
        EXPECT_TRUE(show.running());
        EXPECT_TRUE(wait_until([&] { return title(show.window) == "KALVORA"; })) << "the note stays";
    }
    const std::vector<std::string> names = names_in(clips);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("kalvora-", 0), 0u);
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".gif");
    const ShownGif clip = show_gif(clips + "/" + names[0]);
    ASSERT_TRUE(clip.ok) << clip.error;
    ASSERT_FALSE(clip.frames.empty());
    long total = 0;
    for (const ShownFrame &f : clip.frames)
        total += f.delay;
    EXPECT_NEAR(total, 1000, 2) << "hundredths";

    const ShownFrame &last = clip.frames.back();
    bool found = false;
    for (const std::string &name : names_in(recorded)) {
        Png png;
        ASSERT_TRUE(read_png(recorded + "/" + name, &png));
        bool same = true;
        for (size_t i = 0; same && i < png.pixels.size(); ++i) {
            const png_color c = png.palette[png.pixels[i]];
            same = c.red == last.rgb[3 * i] && c.green == last.rgb[3 * i + 1] && c.blue == last.rgb[3 * i + 2];
        }
        if (same) {
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found) << "the clip's last image is no frame the window showed";
    fs::remove_all(clips);
    fs::remove_all(recorded);
}

// The settings file's clip size (and its folder for them) reach the
// window: F9 saves the clip as the window shows it, 1600 x 1200, each
// pixel of the show a block of 5 x 6.
TEST_F(Player, F9SavesClipsAtTheSettingsFilesSize) {
    const std::string dir = make_temp_dir("clip-size"), clips = dir + "/clips";
    fs::create_directory(clips);
    write_file(dir + "/k.conf", "clip-size = 1600x1200\nscreenshots = " + clips + "\n");
    std::string saved;
    {
        Show show({"--config", dir + "/k.conf", "3"});
        ASSERT_FALSE(show.window.empty());
        ASSERT_TRUE(credits_shown(show.window, dir + "/window.png"));
        press(show.window, "F9");
        // Written under a hidden name, and renamed when whole.
        ASSERT_TRUE(wait_until([&] {
            const std::vector<std::string> names = names_in(clips);
            if (names.size() != 1 || names[0][0] == '.')
                return false;
            saved = clips + "/" + names[0];
            return true;
        }, 600));
        EXPECT_TRUE(show.running());
    }
    const ShownGif clip = show_gif(saved);
    ASSERT_TRUE(clip.ok) << clip.error;
    EXPECT_EQ(clip.width, 1600);
    EXPECT_EQ(clip.height, 1200);
    ASSERT_FALSE(clip.frames.empty());
    const ShownFrame &last = clip.frames.back();
    bool lit = false, blocks = true;
    for (int y = 0; y < clip.height; ++y)
        for (int x = 0; x < clip.width; ++x) {
            const size_t at = 3 * (static_cast<size_t>(y) * clip.width + x);
            const size_t corner = 3 * (static_cast<size_t>(y - y % 6) * clip.width + (x - x % 5));
            blocks = blocks && std::equal(&last.rgb[at], &last.rgb[at] + 3, &last.rgb[corner]);
            lit = lit || last.rgb[at] || last.rgb[at + 1] || last.rgb[at + 2];
        }
    EXPECT_TRUE(blocks) << "a pixel of the show is more than one colour";
    EXPECT_TRUE(lit) << "the credits' lines are in the clip";
    fs::remove_all(dir);
}

// The program ends while a clip is being written: a signal ends it with
// 128 + its number and takes the clip away; a window destroyed (a close)
// or Escape ends it with 0 and the clip whole. Either way nothing half
// written stays (the hidden name it is written under), nothing else is
// said, and the sanitizers find nothing (they would end it with 1).
struct ClipEnd {
    const char *name;
    int signal;        // 0: not a signal
    const char *key;   // pressed, when not a signal; none: the window destroyed
    int status;
};

TEST_F(Player, TheProgramEndingWhileAClipIsWrittenLeavesItWholeOrGone) {
    const ClipEnd ends[] = {
        {"SIGTERM", SIGTERM, "", 128 + SIGTERM}, {"SIGINT", SIGINT, "", 128 + SIGINT},
        {"SIGHUP", SIGHUP, "", 128 + SIGHUP},    {"the window destroyed", 0, "", 0},
        {"Escape", 0, "Escape", 0},
    };
    for (const ClipEnd &end : ends) {
        SCOPED_TRACE(end.name);
        const std::string dir = make_temp_dir("clip-end"), clips = dir + "/clips", err = dir + "/err";
        fs::create_directory(clips);
        Show show({"--screenshots", clips, "loop"}, err);
        ASSERT_FALSE(show.window.empty());
        const auto half_written = [&] {
            for (const std::string &name : names_in(clips))
                if (name[0] == '.')
                    return true;
            return false;
        };
        // F9 until the program is seen writing a clip (one may be whole
        // before a look at the folder finds it).
        bool writing = false;
        size_t asked = 0;
        for (; asked < 5 && !writing; ++asked) {
            ASSERT_TRUE(wait_until([&] { return title(show.window) == "KALVORA"; })) << title(show.window);
            const size_t before = names_in(clips).size();
            press(show.window, "F9");
            writing = wait_until([&] { return half_written() || names_in(clips).size() > before; }) &&
                      half_written();
        }
        ASSERT_TRUE(writing) << "no clip was ever seen being written";
        if (end.signal)
            kill(show.pid, end.signal);
        else if (*end.key)
            press(show.window, end.key);
        else
            sh("xdotool windowclose " + show.window);
        EXPECT_EQ(wait_status(show.pid, 60), end.status);
        show.pid = -1;
        size_t whole = 0;
        for (const std::string &name : names_in(clips)) {
            EXPECT_NE(name[0], '.') << "a clip half written is left: " << name;
            const ShownGif clip = show_gif(clips + "/" + name);
            EXPECT_TRUE(clip.ok) << name << ": " << clip.error;
            whole += clip.ok;
        }
        // A signal may come just after the clip is whole.
        if (end.signal)
            EXPECT_GE(whole + 1, asked);
        else
            EXPECT_EQ(whole, asked) << "the clip being written went";
        const std::string said = read_file(err);
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        EXPECT_EQ(said.find("terminate"), std::string::npos) << said;
        fs::remove_all(dir);
    }
}

// Larger than the desktop, the window shrinks to fit it at 4:3 and says so.
TEST_F(Player, AWindowLargerThanTheDesktopShrinksToFit) {
    const std::string err = make_temp_dir("large") + "/err";
    Show show({"--window", "16384x16384", "loop"}, err);
    ASSERT_FALSE(show.window.empty());
    Geometry g;
    EXPECT_TRUE(wait_until([&] {
        g = geometry(show.window);
        return g.w > 0 && g.w <= 1280 && g.h <= 1024 && g.w * 3 == g.h * 4;
    })) << g.w << "x" << g.h;
    EXPECT_NE(read_file(err).find("kalvora: a window of 16384x16384 is larger than the desktop's"), std::string::npos)
        << read_file(err);
    EXPECT_TRUE(show.running());
}

// Escape ends a paused show as it ends a playing one.
TEST_F(Player, EscapeEndsAPausedShow) {
    Show show({"loop"});
    ASSERT_FALSE(show.window.empty());
    press(show.window, "Pause");
    ASSERT_TRUE(wait_until([&] { return says_paused(title(show.window)); }));
    press(show.window, "Escape");
    int status = -1;
    ASSERT_TRUE(wait_until([&] { return waitpid(show.pid, &status, WNOHANG) == show.pid; }));
    show.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The last line of a run's sums as far as they are written.
std::string last_sums_line(const std::string &file) {
    std::string text = read_file(file);
    if (text.empty() || text.back() != '\n')
        return "";
    text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// Paused, each seeking key takes the window to the frame the headless show
// has at the retrace sought, and it stays paused; the readout is drawn over
// the picture, never into the frame a screenshot saves, and goes 2 s after
// the show runs again.
TEST_F(Player, KeysSeekToTheHeadlessShowsFramesAndAPausedSeekStaysPaused) {
    const RunResult straight = run_kalvora("--headless --sums", KALVORA_DATA_DIR);
    ASSERT_EQ(straight.status, 0) << straight.err;
    const auto line_of = [&](long retrace) {
        char head[16];
        std::snprintf(head, sizeof head, "%06ld ", retrace);
        const size_t at = straight.out.find(std::string("\n") + head);
        return at == std::string::npos ? std::string() : straight.out.substr(at + 1, 15);
    };
    const std::string dir = make_temp_dir("seekkeys"), sums = dir + "/sums", shots = dir + "/shots";
    fs::create_directory(shots);
    Show show({"--window", "640x480", "--sums", "--screenshots", shots}, "", sums);
    ASSERT_FALSE(show.window.empty());
    // Paused within the opening, past its first retrace, 252: the next entry is the first title card.
    ASSERT_TRUE(wait_until([&] { return sums_reached(sums) >= 400; }));
    press(show.window, "Pause");
    ASSERT_TRUE(wait_until([&] { return says_paused(title(show.window)); })) << title(show.window);
    ASSERT_LT(sums_reached(sums), 2849);
    const struct {
        const char *key;
        long retrace;
        const char *title;
    } seeks[] = {
        {"n", 2849, "KALVORA - 0:40.65 / 2:31.27  Solid Cubes - Paused."},
        {"Right", 3199, "KALVORA - 0:45.64 / 2:31.27  Solid Cubes - Paused."},
        {"Next", 3550, "KALVORA - 0:50.65 / 2:31.27  solid2.def - Paused."},
        {"Left", 3200, "KALVORA - 0:45.65 / 2:31.27  Solid Cubes - Paused."},
        {"p", 2849, "KALVORA - 0:40.65 / 2:31.27  Solid Cubes - Paused."},
    };
    for (const auto &seek : seeks) {
        SCOPED_TRACE(seek.key);
        press(show.window, seek.key);
        EXPECT_TRUE(wait_until([&] { return title(show.window) == seek.title; })) << title(show.window);
        EXPECT_TRUE(wait_until([&] { return last_sums_line(sums) == line_of(seek.retrace); }))
            << last_sums_line(sums) << " for " << line_of(seek.retrace);
    }
    // The first title card's first frame is black: what is lit is the readout,
    // at the foot of the picture, and the screenshot has none of it.
    std::array<int, 4> lit{};
    EXPECT_TRUE(wait_until([&] {
        lit = lit_box(show.window, dir + "/window.png");
        return lit[1] > 480 * 3 / 4 && lit[0] >= 0 && lit[0] < 640 / 4;
    })) << lit[0] << "," << lit[1] << " " << lit[2] << "x" << lit[3];
    press(show.window, "F12");
    ASSERT_TRUE(wait_until([&] { return names_in(shots).size() == 2; }));
    // Black, both, once they are whole.
    EXPECT_TRUE(wait_until([&] {
        for (const std::string &name : names_in(shots))
            if (sh("convert '" + shots + "/" + name + "' -format '%[max]' info:") != "0")
                return false;
        return true;
    }));
    press(show.window, "Home");
    EXPECT_TRUE(wait_until([&] { return title(show.window) == "KALVORA - 0:00.00 / 2:31.27  opening - Paused."; }))
        << title(show.window);
    press(show.window, "Pause");
    EXPECT_TRUE(wait_until([&] { return title(show.window) == "KALVORA"; })) << "the readout goes: " << title(show.window);
    EXPECT_TRUE(show.running());
    fs::remove_all(dir);
}

// This process's own window: a delay that a pause of a second and a half
// holds up takes that much longer than its show time, and the show clock
// moves only by the time not paused, with no retraces caught up after the
// pause. The keys come from another thread while the machine waits.
TEST_F(Player, PauseStopsTheShowClockAndResumesWithoutCatchingUp) {
    PlatformConfig config;
    config.window = &vid_window;
    ASSERT_TRUE(platform_start(config));
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    std::string window;
    ASSERT_TRUE(wait_until([&] {
        window = trimmed(sh("xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " --name '^KALVORA'"));
        dos_delay(10);
        return !window.empty();
    }));
    ASSERT_TRUE(wait_until([&] {
        sh("xdotool windowactivate " + window);
        dos_delay(50);  // the window answers the window manager only while the clock is read
        return trimmed(sh("xdotool getwindowfocus")) == window;
    }));
    constexpr double PAUSE = 1.5;
    std::atomic<bool> resumed{false}, paused_seen{false};
    const double show_start = platform_clock();
    const long retrace_start = platform_retrace();
    const auto wall_start = Clock::now();
    std::thread keys([&] {
        sh("xdotool key Pause");
        paused_seen = wait_until([&] { return says_paused(title(window)); });
        std::this_thread::sleep_for(std::chrono::duration<double>(PAUSE));
        sh("xdotool key Pause");
        resumed = true;
    });
    // While paused, a delay waits for the clock to move again.
    while (!resumed)
        dos_delay(10);
    dos_delay(10);
    keys.join();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double show = platform_clock() - show_start;
    const long retraces = platform_retrace() - retrace_start;
    platform_stop();
    ASSERT_TRUE(paused_seen) << "the title never said paused";
    EXPECT_LE(show, wall - PAUSE) << "the clock ran on while paused";
    EXPECT_GE(show, 0.01);
    EXPECT_LE(retraces, show * 70.086 + 2) << "retraces caught up after the pause";
}

// The frame sums of a run: retrace to sum.
std::map<long, std::string> sums_of(const std::string &out) {
    std::map<long, std::string> sums;
    std::istringstream lines(out);
    long retrace;
    std::string sum;
    while (lines >> retrace >> sum)
        sums[retrace] = sum;
    return sums;
}

// Stepped, the window shows exactly the headless show's frames, with any
// renderer: paused in the text mode's fades, before its first picture, then
// moved on by F10 alone, its clock never runs behind the show, so every
// retrace it passes is the headless run's, picture and palette. A window
// playing in real time may fall behind and show a page with a palette level
// the headless show never pairs it with, which is no fault; how often it
// keeps pace is the figure of bench/window_pace.
TEST_F(Player, AWindowSteppedThroughAScenePassesTheHeadlessShowsFrames) {
    const std::string scene = KALVORA_DATA_DIR "/solid.def";
    const RunResult headless = run_kalvora("--headless --data " KALVORA_DATA_DIR " --sums --frames 0-3000 --scene " + scene);
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::map<long, std::string> expected = sums_of(headless.out);
    std::string steps = "--delay 20";
    for (int i = 0; i < 20; ++i)
        steps += " F10";
    for (const char *renderer : {"", "software"}) {
        SCOPED_TRACE(*renderer ? renderer : "the default renderer");
        const std::string dir = make_temp_dir("stepped"), sums = dir + "/sums";
        if (*renderer)
            setenv("SDL_RENDER_DRIVER", renderer, 1);
        // The fades last 1.8 s: a machine too busy to pause within them is
        // given another start.
        std::unique_ptr<Show> show;
        for (int start = 0; start < 10 && !show; ++start) {
            show = std::make_unique<Show>(std::vector<std::string>{"--window", "320x240", "--sums", "--scene", scene},
                                          "", sums);
            ASSERT_FALSE(show->window.empty());
            // A key sent while the new window still takes its focus can go
            // astray: Pause again until the title says it.
            bool paused = false;
            for (int press_again = 0; press_again < 24 && !paused; ++press_again) {
                press(show->window, "Pause");
                paused = wait_until([&] { return says_paused(title(show->window)); }, 5);
            }
            ASSERT_TRUE(paused) << title(show->window);
            if (sums_reached(sums) >= 0)
                show.reset();
        }
        unsetenv("SDL_RENDER_DRIVER");
        ASSERT_TRUE(show) << "never paused before the first picture";
        ASSERT_TRUE(wait_until([&] {
            if (sums_reached(sums) >= 400)
                return true;
            press(show->window, steps);
            return false;
        }, 600)) << sums_reached(sums);
        EXPECT_TRUE(says_paused(title(show->window))) << title(show->window);
        show.reset();
        const std::map<long, std::string> shown = sums_of(read_file(sums));
        ASSERT_FALSE(shown.empty());
        // The text mode's fades ran on the real clock before the pause and may
        // have ended a retrace or two later than headless: the pictures are
        // the same from there, retrace for retrace.
        const long late = shown.begin()->first - expected.begin()->first;
        EXPECT_GE(late, 0);
        long differs = -1;
        for (const auto &[retrace, sum] : shown) {
            const auto there = expected.find(retrace - late);
            if (there == expected.end() || there->second != sum) {
                differs = retrace;
                break;
            }
        }
        EXPECT_EQ(differs, -1) << "the window's retrace " << differs << " is not the headless show's "
                               << differs - late;
        fs::remove_all(dir);
    }
}

}  // namespace
