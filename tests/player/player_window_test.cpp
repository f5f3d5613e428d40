// The window as a player, driven as a user would: keys sent with xdotool to
// the real program (or this process's own window) on a display of the
// test's own, an Xvfb with openbox, so that nothing another test shows or
// types gets in the way.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "gif_decode.h"
#include "outputs/window.h"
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

// Polls until the condition holds; the limit only catches a hang.
bool eventually(const std::function<bool()> &condition, double seconds = 20) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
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
    if (!eventually([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5)) {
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
        up = eventually([] { return sh("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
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

    explicit Show(const std::vector<std::string> &arguments, const std::string &stderr_file = "") {
        std::vector<std::string> args{"--data", KALVORA_DATA_DIR};
        args.insert(args.end(), arguments.begin(), arguments.end());
        pid = spawn_kalvora(args, "", stderr_file);
        eventually([&] {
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
    eventually([&] {
        sh("xdotool windowactivate --sync " + window);
        return trimmed(sh("xdotool getwindowfocus")) == window;
    });
    sh("xdotool key --clearmodifiers " + keys);
}

std::string title(const std::string &window) { return trimmed(sh("xdotool getwindowname " + window)); }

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
        if (!std::getenv("DISPLAY"))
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
    ASSERT_TRUE(eventually([&] { return geometry(show.window).w == 640; }));
    const Geometry windowed = geometry(show.window);
    EXPECT_EQ(windowed.h, 480);
    for (const char *key : {"F11", "alt+Return"}) {
        press(show.window, key);
        EXPECT_TRUE(eventually([&] { return geometry(show.window) == Geometry{0, 0, 1280, 1024}; })) << key;
        press(show.window, key);
        EXPECT_TRUE(eventually([&] { return geometry(show.window) == windowed; }))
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
    return eventually([&] { return lit_box(window, file)[3] > 10; });
}

TEST_F(Player, F8SwitchesBetweenFourToThreeAndSquarePixels) {
    const std::string dir = make_temp_dir("aspect");
    Show show({"--window", "960x720", "3"});
    ASSERT_FALSE(show.window.empty());
    ASSERT_TRUE(credits_shown(show.window, dir + "/first.png"));
    press(show.window, "Pause");
    ASSERT_TRUE(eventually([&] { return title(show.window) == "KALVORA (paused)"; }));
    const std::array<int, 4> tall = lit_box(show.window, dir + "/tall.png");
    ASSERT_GT(tall[3], 10) << "nothing lit";
    press(show.window, "F8");
    // Square pixels: 960 x 600 between bars of 60; rows 3 pixels, not 3.6.
    std::array<int, 4> square{};
    EXPECT_TRUE(eventually([&] {
        square = lit_box(show.window, dir + "/square.png");
        return std::abs(square[1] - (60 + tall[1] * 5 / 6)) <= 3;
    }, 5)) << square[1] << " from " << tall[1];
    EXPECT_NEAR(square[3], tall[3] * 5 / 6, 4);
    EXPECT_NEAR(square[0], tall[0], 2);
    EXPECT_NEAR(square[2], tall[2], 2);
    press(show.window, "F8");
    EXPECT_TRUE(eventually([&] { return lit_box(show.window, dir + "/back.png") == tall; }, 5));
    fs::remove_all(dir);
}

// The credits: a screenshot before a pause, two a second apart while paused,
// one after a step; each equal to a frame the headless show records.
TEST_F(Player, PausedScreenshotsHoldStillAndAStepIsOneFrameOfTheShow) {
    const std::string shots = make_temp_dir("shots"), recorded = make_temp_dir("recorded");
    {
        Show show({"--screenshots", shots, "3"});
        ASSERT_FALSE(show.window.empty());
        ASSERT_TRUE(credits_shown(show.window, recorded + "/window.png"));
        fs::remove(recorded + "/window.png");
        press(show.window, "Pause");
        ASSERT_TRUE(eventually([&] { return title(show.window) == "KALVORA (paused)"; })) << title(show.window);
        press(show.window, "F12");
        ASSERT_TRUE(eventually([&] { return title(show.window) == "KALVORA (paused) - screenshot saved"; }))
            << title(show.window);
        EXPECT_EQ(names_in(shots).size(), 2u);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        press(show.window, "Print");
        ASSERT_TRUE(eventually([&] { return names_in(shots).size() == 4; }));
        press(show.window, "F10");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        press(show.window, "F12");
        ASSERT_TRUE(eventually([&] { return names_in(shots).size() == 6; }));
        EXPECT_TRUE(show.running());
        // The note goes after two seconds; by then the last pair is written.
        EXPECT_TRUE(eventually([&] { return title(show.window) == "KALVORA (paused)"; }, 10)) << "the note stays";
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

// The folder was there at the start and has gone since.
TEST_F(Player, AScreenshotThatCannotBeWrittenIsOneLineAndTheShowGoesOn) {
    const std::string dir = make_temp_dir("noshots");
    const std::string shots = dir + "/shots";
    fs::create_directory(shots);
    const std::string err = dir + "/err";
    Show show({"--screenshots", shots, "loop"}, err);
    ASSERT_FALSE(show.window.empty());
    fs::remove_all(shots);
    press(show.window, "F12");
    ASSERT_TRUE(eventually([&] { return read_file(err).find('\n') != std::string::npos; }));
    const std::string message = read_file(err);
    EXPECT_NE(message.find("kalvora: cannot write the screenshot " + shots + "/kalvora-"), std::string::npos)
        << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_TRUE(eventually([&] { return title(show.window) == "KALVORA - screenshot not saved"; }, 2))
        << title(show.window);
    EXPECT_TRUE(eventually([&] { return title(show.window) == "KALVORA"; }, 10)) << "the note stays";
    // The show still plays and still ends on its own key.
    press(show.window, "Escape");
    int status = -1;
    ASSERT_TRUE(eventually([&] { return waitpid(show.pid, &status, WNOHANG) == show.pid; }));
    show.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::remove_all(dir);
}

// Before the graphics start, F12 saves the text mode's screen: black.
TEST_F(Player, AScreenshotInTextModeIsBlack) {
    const std::string dir = make_temp_dir("text-shot"), shots = dir + "/shots";
    fs::create_directory(shots);
    {
        Show show({"--screenshots", shots});
        ASSERT_FALSE(show.window.empty());
        press(show.window, "F12");
        ASSERT_TRUE(eventually([&] { return names_in(shots).size() == 2; })) << names_in(shots).size();
        EXPECT_TRUE(show.running());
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
// plays on, whose last image is a frame the headless show records.
TEST_F(Player, F9SavesTheLastTenSecondsAsAGifOfTheShowsFrames) {
    const std::string clips = make_temp_dir("clips"), recorded = make_temp_dir("clip-frames");
    // The headless show's frames, recorded meanwhile on another core.
    auto recording = std::async(std::launch::async, [&] {
        return run_kalvora("--headless --data " KALVORA_DATA_DIR " --record " + recorded + " --frames 0-1400");
    });
    {
        Show show({"--screenshots", clips});
        ASSERT_FALSE(show.window.empty());
        std::this_thread::sleep_for(std::chrono::seconds(12));
        press(show.window, "F9");
        ASSERT_TRUE(eventually([&] { return title(show.window) == "KALVORA - clip saved"; })) << title(show.window);
        EXPECT_TRUE(show.running());
        EXPECT_TRUE(eventually([&] { return title(show.window) == "KALVORA"; }, 10)) << "the note stays";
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

    const RunResult run = recording.get();
    ASSERT_EQ(run.status, 0) << run.err;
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
    EXPECT_TRUE(found) << "the clip's last image is no frame of the show";
    fs::remove_all(clips);
    fs::remove_all(recorded);
}

// Larger than the desktop, the window shrinks to fit it at 4:3 and says so.
TEST_F(Player, AWindowLargerThanTheDesktopShrinksToFit) {
    const std::string err = make_temp_dir("large") + "/err";
    Show show({"--window", "16384x16384", "loop"}, err);
    ASSERT_FALSE(show.window.empty());
    Geometry g;
    EXPECT_TRUE(eventually([&] {
        g = geometry(show.window);
        return g.w > 0 && g.w <= 1280 && g.h <= 1024 && g.w * 3 == g.h * 4;
    }, 5)) << g.w << "x" << g.h;
    EXPECT_NE(read_file(err).find("kalvora: a window of 16384x16384 is larger than the desktop's"), std::string::npos)
        << read_file(err);
    EXPECT_TRUE(show.running());
}

// Escape ends a paused show as it ends a playing one.
TEST_F(Player, EscapeEndsAPausedShow) {
    Show show({"loop"});
    ASSERT_FALSE(show.window.empty());
    press(show.window, "Pause");
    ASSERT_TRUE(eventually([&] { return title(show.window) == "KALVORA (paused)"; }));
    press(show.window, "Escape");
    int status = -1;
    ASSERT_TRUE(eventually([&] { return waitpid(show.pid, &status, WNOHANG) == show.pid; }, 10));
    show.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// This process's own window: a second of show time with a pause of three
// seconds in it takes at least four seconds, and the show clock moves only
// by that second, with no retraces caught up after the pause.
TEST_F(Player, PauseStopsTheShowClockAndResumesWithoutCatchingUp) {
    PlatformConfig config;
    config.window = &vid_window;
    ASSERT_TRUE(platform_start(config));
    x_set_mode(0, 320);
    x_install_vsync_handler(1);
    x_set_triplebuffer(200);
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = trimmed(sh("xdotool search --pid " + std::to_string(getpid()) + " --name '^KALVORA'"));
        dos_delay(10);
        return !window.empty();
    }));
    const std::string titles = make_temp_dir("titles") + "/title";
    ASSERT_TRUE(eventually([&] {
        sh("xdotool windowactivate " + window);
        dos_delay(50);  // the window answers the window manager only while the clock is read
        return trimmed(sh("xdotool getwindowfocus")) == window;
    }));
    const double show_start = platform_clock();
    const long retrace_start = platform_retrace();
    const auto wall_start = Clock::now();
    ASSERT_EQ(std::system(("(xdotool key Pause; sleep 1.5; xdotool getwindowname " + window + " >" + titles +
                           "; sleep 1.5; xdotool key Pause) >/dev/null 2>&1 &")
                              .c_str()),
              0);
    dos_delay(1000);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double show = platform_clock() - show_start;
    const long retraces = platform_retrace() - retrace_start;
    platform_stop();
    EXPECT_GE(wall, 3.8);
    EXPECT_GE(show, 1.0);
    EXPECT_LT(show, 1.5);
    EXPECT_LT(retraces, 106);  // 70 in the second
    EXPECT_EQ(trimmed(read_file(titles)), "KALVORA (paused)");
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

// How often the picture changes from one retrace to the next, from retrace
// first on.
long changes_from(const std::map<long, std::string> &sums, long first) {
    long changes = 0;
    const std::string *previous = nullptr;
    for (auto it = sums.lower_bound(first); it != sums.end(); ++it) {
        if (previous && *previous != it->second)
            ++changes;
        previous = &it->second;
    }
    return changes;
}

// The window draws what the virtual clock shows: over 20 s of the object
// scenes its picture changes as often (a hold's every frame, not three in
// four), with any renderer, and in the opening's fades every picture it shows, until the first
// hold ends (a hold timed on the real clock may end a frame apart), is one
// of the headless show's: no page meets a palette level it never shows.
// The three windows play side by side: each needs a third of a core.
TEST_F(Player, TheWindowShowsEveryFrameTheHeadlessShowDoes) {
    const std::string common = "--data " KALVORA_DATA_DIR " --sums ";
    const std::string scenes = "--frames 0-1401 1", opening = "--frames 0-600 0";
    const auto run = [](const std::string &arguments, const std::string &environment = "") {
        return std::async(std::launch::async, [=] { return run_kalvora(arguments, "", environment); });
    };
    auto headless_scenes = run(common + "--headless " + scenes), headless_opening = run(common + "--headless " + opening);
    const auto headless = sums_of(headless_scenes.get().out);
    std::set<std::string> headless_pictures;
    for (const auto &[retrace, sum] : sums_of(headless_opening.get().out))
        headless_pictures.insert(sum);

    // The software renderer too, which would sleep a display period at each
    // present if it were asked for vsync.
    const std::string window_scenes = common + "--window 320x240 --keys esc@20.5 " + scenes;
    std::vector<std::pair<std::string, std::future<RunResult>>> windows;
    windows.emplace_back("the default renderer", run(window_scenes));
    windows.emplace_back("software", run(window_scenes, "SDL_RENDER_DRIVER=software"));
    auto fades_run = run(common + "--window 320x240 --keys esc@8 " + opening);
    for (auto &[renderer, future] : windows) {
        SCOPED_TRACE(renderer);
        const RunResult window = future.get();
        ASSERT_EQ(window.status, 0) << window.err;
        const auto shown = sums_of(window.out);
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown.rbegin()->first, 1401) << "the window ended early";
        const long first = std::max(shown.begin()->first, headless.begin()->first);
        const long window_changes = changes_from(shown, first), headless_changes = changes_from(headless, first);
        EXPECT_GE(window_changes, headless_changes * 97 / 100) << "of " << headless_changes;
    }

    const RunResult fades = fades_run.get();
    ASSERT_EQ(fades.status, 0) << fades.err;
    // The stars' fade and the first line's fade and hold: 63 + 63 + 210 retraces.
    const auto in_window = sums_of(fades.out);
    ASSERT_FALSE(in_window.empty());
    const long until = in_window.begin()->first + 330;
    long strangers = 0, first_stranger = -1;
    for (auto it = in_window.begin(); it != in_window.end() && it->first < until; ++it)
        if (!headless_pictures.count(it->second) && strangers++ == 0)
            first_stranger = it->first;
    EXPECT_EQ(strangers, 0) << "pictures the show never shows, the first at retrace " << first_stranger;
}

}  // namespace
