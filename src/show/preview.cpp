// The scene preview of --scene: an eye that the author moves with keys, and
// with --watch a scene read again whenever its files change.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/background.h"
#include "gfx/gfx.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "scene/check.h"
#include "scene/read_scene.h"
#include "show/sequences.h"

bool scene_preview = false;

namespace {

constexpr Fixedpoint STEP = FIXED_ONE, BIG_STEP = 10 * FIXED_ONE;
constexpr int POLL_FRAMES = 3;   // about 43 ms between looks at the files

// A coordinate as a scene file writes it: digits on both sides of the point.
std::string coordinate(Fixedpoint value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value / 65536.0);
    std::string s = text;
    while (s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

// What is known of a file at one look: a save in place changes its time or
// size, a save through a new file and a rename its inode as well.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0, changed = 0;   // nanoseconds
    bool operator==(const FileState &) const = default;
};

FileState state_of(const std::string &path) {
    FileState s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    s.changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return s;
}

struct Watched {
    std::vector<std::string> paths;   // the scene file first, then what it read
    std::vector<FileState> states;
};

Watched look_now(const std::vector<std::string> &paths) {
    Watched w{paths, {}};
    for (const std::string &p : paths)
        w.states.push_back(state_of(p));
    return w;
}

// What a reading depends on, each file as it was seen before the reading
// began: a save that comes while the file is being read is then still a
// change. A file first met in the reading is looked at now.
Watched depends_on(const char *file, const std::vector<std::string> &read, const Watched &before) {
    std::vector<std::string> paths(1, file);
    paths.insert(paths.end(), read.begin(), read.end());
    Watched w = look_now(paths);
    for (size_t i = 0; i < w.paths.size(); ++i)
        for (size_t j = 0; j < before.paths.size(); ++j)
            if (before.paths[j] == w.paths[i])
                w.states[i] = before.states[j];
    return w;
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fd);
    return text;
}

[[noreturn]] void leave_child(int status) { _exit(status); }

// Work in a child process made by fork, its standard output and its notes
// through pipes.
int ForkApart(ApartWork work, void *context, std::string *printed, std::string *notes) {
    const auto cannot = [printed] {
        *printed = std::string("kalvora: cannot check the scene apart: ") + std::strerror(errno) + "\n";
        return -1;
    };
    int out[2], names[2];
    if (pipe(out) != 0)
        return cannot();
    if (pipe(names) != 0) {
        const int error = errno;
        close(out[0]);
        close(out[1]);
        errno = error;
        return cannot();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        close(names[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        sys_set_exit_hook(leave_child);
        std::string list;
        const int status = work(context, &list);
        std::fflush(stdout);
        close(STDOUT_FILENO);   // the parent reads the reports to their end first
        for (size_t at = 0; at < list.size();) {
            const ssize_t n = write(names[1], list.data() + at, list.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        _exit(status);
    }
    close(out[1]);
    close(names[1]);
    if (child < 0) {
        const int error = errno;
        close(out[0]);
        close(names[0]);
        errno = error;
        return cannot();
    }
    *printed = drain(out[0]);
    *notes = drain(names[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CheckRequest {
    const char *file;
    const CheckForm &form;
};

// The check apart: headless, the reports on the standard output, the
// files the scene named in *notes, one a line.
int CheckWork(void *context, std::string *notes) {
    const CheckRequest &request = *static_cast<const CheckRequest *>(context);
    platform_detach_window();
    PlatformConfig headless;
    headless.headless = true;
    platform_start(headless);
    std::vector<std::string> noted;
    dos_note_reads(&noted);
    const int status = CheckSceneFiles({request.file}, request.form);
    dos_note_reads(nullptr);
    for (const std::string &n : noted)
        *notes += n + '\n';
    return status;
}

// The file read as --check reads it, apart from the program (in a child
// process, or as the window runs it apart), so that whatever the reading
// does (reports, fatal messages, palettes, pages) leaves the scene on screen
// alone. True when it read cleanly; *reports gets what the check printed,
// *read the files the scene named.
bool CheckApart(const char *file, const CheckForm &form, std::string *reports, std::vector<std::string> *read) {
    CheckRequest request{file, form};
    std::string list;
    const ApartRunner runner = platform_apart_runner();
    const int status = (runner ? runner : ForkApart)(CheckWork, &request, reports, &list);
    read->clear();
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        read->push_back(list.substr(at, end - at));
    return status == 0;
}

// What ClearForScene does, less the title area, which no title has used,
// and less the whole-palette load (some two frames) when the default palette
// is on already: the next scene shows that much sooner.
void ClearForReload() {
    PALETTE shown;
    GetPalette(&shown);
    if (std::memcmp(&shown, &defpal, sizeof shown) != 0)
        SetPalette(&defpal);
    LoadBackground(nullptr, 0);
}

struct FatalMessage {
    std::string text;
};

[[noreturn]] void throw_fatal(const char *message) { throw FatalMessage{message}; }

// While alive, a fatal message unwinds to the reload instead of ending the
// preview.
struct FatalCaught {
    FatalCaught() { sys_set_fatal_hook(throw_fatal); }
    ~FatalCaught() { sys_set_fatal_hook(nullptr); }
    FatalCaught(const FatalCaught &) = delete;
    FatalCaught &operator=(const FatalCaught &) = delete;
};

// The scene as the file now says it, over the one shown, which goes once
// the new one stands; null (and the old one stays) when the file cannot play.
WORLD *Reload(const char *file, const CheckForm &form, const Watched &seen, Watched *watched, std::string *reports) {
    std::vector<std::string> read;
    const bool clean = CheckApart(file, form, reports, &read);
    *watched = depends_on(file, read, seen);
    if (!clean) {
        std::fprintf(stderr, "kalvora: %s not reloaded; the last good scene stays:\n%s", file, reports->c_str());
        return nullptr;
    }
    std::fputs(reports->c_str(), stderr);   // a clean reading's warnings, when asked for
    ClearForReload();
    WORLD *scene = nullptr;
    {
        const FatalCaught caught;
        try {
            scene = ParseSceneFile(file);
        } catch (const FatalMessage &fatal) {
            std::fprintf(stderr, "kalvora: %s not reloaded; the last good scene stays:\n%s", file,
                         fatal.text.c_str());
            *reports += fatal.text;
        }
    }
    if (!scene) {
        // Changed again between the check and this reading: what was
        // reported may have left the graphics mode.
        GraphicsInit();
        return nullptr;
    }
    SetUpBackground();
    return scene;
}

}  // namespace

void ShowEyeInTitle() {
    const std::string detail =
        "eye { " + coordinate(eye.x) + ", " + coordinate(eye.y) + ", " + coordinate(eye.z) + " }";
    platform_set_title_detail(detail.c_str());
}

void PreviewEye(const POINT &file_eye) {
    PreviewPress press;
    bool moved = false;
    while (platform_next_preview_key(&press)) {
        const Fixedpoint step = press.shift ? BIG_STEP : STEP;
        switch (press.key) {
        case PreviewKey::left: eye.x = WrapSub(eye.x, step); break;
        case PreviewKey::right: eye.x = WrapAdd(eye.x, step); break;
        // Rows grow down the screen with y: up on the screen is towards -y.
        case PreviewKey::up: eye.y = WrapSub(eye.y, step); break;
        case PreviewKey::down: eye.y = WrapAdd(eye.y, step); break;
        // The scene lies towards -z from the eye.
        case PreviewKey::nearer: eye.z = WrapSub(eye.z, step); break;
        case PreviewKey::farther: eye.z = WrapAdd(eye.z, step); break;
        case PreviewKey::home: eye = file_eye; break;
        }
        moved = true;
    }
    if (moved)
        ShowEyeInTitle();
}

void WatchScene(const char *file, const CheckForm &form) {
    std::vector<std::string> read;
    const Watched before = look_now({file});
    dos_note_reads(&read);
    ClearForScene();
    std::unique_ptr<WORLD, WorldRelease> scene(ReadSceneFile(file));
    dos_note_reads(nullptr);
    Watched watched = depends_on(file, read, before);
    SetUpBackground();

    POINT file_eye = eye;
    eye.z = FAR_Z;
    Fly(scene.get(), file_eye.z);
    ShowEyeInTitle();
    // From here on a change is seen: main's check printed this reading's reports.
    platform_scene_read(true, "");
    for (long frame = 1;; ++frame) {
        SceneFrame(scene.get());
        PreviewEye(file_eye);
        if (frame % POLL_FRAMES != 0)
            continue;
        const Watched seen = look_now(watched.paths);
        if (seen.states == watched.states)
            continue;
        const POINT shown_eye = eye;
        std::string reports;
        WORLD *fresh = Reload(file, form, seen, &watched, &reports);
        if (fresh) {
            scene.reset(fresh);
            file_eye = eye;
            ShowEyeInTitle();
        } else {
            eye = shown_eye;
        }
        platform_scene_read(fresh != nullptr, reports);
    }
}
