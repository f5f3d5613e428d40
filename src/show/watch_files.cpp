// Watching files for saves.
#include "show/watch_files.h"

#include <poll.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "gfx/pages.h"
#include "platform/busy.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/sysexit.h"

namespace {

// Looks at files through stat, compares one look with a later one, and runs a check in a process
// of its own. A watch takes look_now before a reading, lets CheckApart do the reading and list the
// files it opened, and hands both to depends_on; unchanged then compares that record with the
// disk. The child's reports and its list of files come back through two pipes, and the parent
// reads them in that order.
FileState state_of(const std::string &path) {
    FileState s;
    struct stat st;
    // A path that cannot be looked at keeps the default state, so a file that vanishes or appears
    // counts as changed, and one still missing does not.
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

// The path from the root: the folder's and the name as written.
std::string absolute(const std::string &path) {
    char here[PATH_MAX];
    if (path.starts_with('/') || !getcwd(here, sizeof here))
        return path;
    return std::string(here) + "/" + path;
}

bool is_pipe(const std::string &path) {
    struct stat st;
    // A missing file is no pipe and stays in the list, so its appearing is noticed.
    return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A named pipe is read once, not watched: its writer's bytes are gone, and
// a reading would wait for another writer. A file that is a pipe leaves
// nothing to watch. Said once for each (by its whole path: the folder
// may change).
void leave_out_pipes(std::vector<std::string> *paths) {
    static std::vector<std::string> told;
    std::vector<std::string> kept;
    for (const std::string &p : *paths) {
        if (!is_pipe(p)) {
            kept.push_back(p);
            continue;
        }
        const std::string whole = absolute(p);
        if (std::find(told.begin(), told.end(), whole) == told.end()) {
            told.push_back(whole);
            std::fprintf(stderr, "kalvora: %s is a named pipe: it is read once and not watched\n", p.c_str());
        }
        if (&p == &paths->front()) {
            paths->clear();
            return;
        }
    }
    *paths = kept;
}

}  // namespace

PipesNeverWaitedFor::PipesNeverWaitedFor() { dos_read_pipes_without_waiting(true); }
PipesNeverWaitedFor::~PipesNeverWaitedFor() { dos_read_pipes_without_waiting(false); }

Watched look_now(const std::vector<std::string> &paths) {
    Watched w{paths, {}};
    for (const std::string &p : paths)
        w.states.push_back(state_of(p));
    return w;
}

namespace {
bool told_of_save = false;
}  // namespace

void watch_tell_of_save() { told_of_save = true; }

bool watch_told() { return std::exchange(told_of_save, false); }

bool unchanged(const Watched &watched) {
    // An empty list is unchanged, so a file that is a pipe never reports a save.
    for (size_t i = 0; i < watched.paths.size(); ++i)
        if (!(state_of(watched.paths[i]) == watched.states[i]))
            return false;
    return true;
}

Watched depends_on(const char *file, const std::vector<std::string> &read, const Watched &before) {
    // The file must come first: leave_out_pipes drops the whole list when the front entry is a
    // pipe.
    std::vector<std::string> paths(1, file);
    paths.insert(paths.end(), read.begin(), read.end());
    leave_out_pipes(&paths);
    Watched w = look_now(paths);
    // With A in before and A, B read, A gets its earlier state and B today's. If A was saved
    // meanwhile, the next unchanged returns false.
    for (size_t i = 0; i < w.paths.size(); ++i)
        for (size_t j = 0; j < before.paths.size(); ++j)
            if (before.paths[j] == w.paths[i])
                w.states[i] = before.states[j];
    return w;
}

void SayReloaded(const std::string &file) { std::fprintf(stderr, "kalvora: %s reloaded\n", file.c_str()); }

namespace {

// The parent waits on its child as on anything else: a signal still ends
// the program, the window still answers, and so does Escape.
// The clock is not moved: on the headless machine the wait takes no time.
void answer_while_waiting() {
    sys_busy();
    if (dos_key_waiting())
        EndOnEscape();
}

std::string drain(int fd) {
    struct Closed {
        int fd;
        ~Closed() { close(fd); }
    } closed{fd};
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (const int polled = poll(&ready, 1, 10); polled <= 0) {
            if (polled < 0 && errno != EINTR)
                break;
            answer_while_waiting();   // a signal cuts the poll short: heard here
            continue;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

// Where the system offers it (the page forks nothing, and runs work apart
// its own way).
bool die_with_parent() {
#if defined(__linux__)
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
#else
    return true;
#endif
}

// A child still running when the wait for it ends otherwise (a test's exit
// hook unwinding through it) goes with it; and one whose parent dies
// unawares is ended by the system (PR_SET_PDEATHSIG).
struct ChildEnded {
    pid_t child;
    ~ChildEnded() {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};

[[noreturn]] void leave_child(int status) { _exit(status); }

// Work in a child process made by fork, its standard output and its notes
// through pipes.
int ForkApart(ApartWork work, void *context, std::string *printed, std::string *notes) {
    const auto cannot = [printed] {
        *printed = std::string("kalvora: cannot check the files apart: ") + std::strerror(errno) + "\n";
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
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (!die_with_parent() || getppid() != parent)
            _exit(1);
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
    ChildEnded ended{child};
    *printed = drain(out[0]);
    *notes = drain(names[0]);
    int status = 0;
    for (pid_t done; (done = waitpid(child, &status, WNOHANG)) == 0 || (done < 0 && errno == EINTR);)
        if (done == 0) {
            answer_while_waiting();
            usleep(1000);
        }
    ended.child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CheckRequest {
    // Only a reference: the function must outlive the run, as it does while CheckApart waits.
    const std::function<int()> &check;
};

// The check apart: headless, the reports on the standard output, the
// files it read in *notes, one a line.
int CheckWork(void *context, std::string *notes) {
    const CheckRequest &request = *static_cast<const CheckRequest *>(context);
    platform_detach_window();
    PlatformConfig headless;
    headless.headless = true;
    platform_start(headless);
    std::vector<std::string> noted;
    dos_note_reads(&noted);
    const int status = request.check();
    // Ends the noting before the local vector goes out of scope.
    dos_note_reads(nullptr);
    for (const std::string &n : noted)
        *notes += n + '\n';
    return status;
}

}  // namespace

bool CheckApart(const std::function<int()> &check, std::string *reports, std::vector<std::string> *read) {
    CheckRequest request{check};
    std::string list;
    const ApartRunner runner = platform_apart_runner();
    const int status = (runner ? runner : ForkApart)(CheckWork, &request, reports, &list);
    read->clear();
    // Each name ends in a newline, so "a\nb\n" gives a and b with nothing left over.
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        read->push_back(list.substr(at, end - at));
    return status == 0;
}
