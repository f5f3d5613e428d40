// The DOS C library services: time of day, delay, the keyboard, and file
// names as DOS wrote them.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/busy.h"
#include "platform/machine.h"

namespace {

std::string folder;                      // empty: the start directory
std::string data_folder;                 // the show's files
bool data_too = false;
std::vector<std::string> *noted = nullptr;
bool pipes_without_waiting = false;

bool is_absolute(const char *name) { return name[0] == '/'; }

// A reading of the time or the keyboard takes a moment, so that loops that
// poll them move on: 1 ms of show time on the virtual clock. In the window
// the clock moves by itself: a loop that draws is paced by its flips, and a
// reading there costs nothing, for a sleep to the next retrace could leave
// that retrace with no new page (a hold loop reads the clock every frame and
// the keys every third). Only a loop that polls twice with no page queued or
// put on screen in between is waiting and nothing else: it sleeps until the
// next retrace, before which nothing new can be seen, so it wakes at most
// once a retrace. The first of two polls after a flip is the free one, and
// a sleep in the second still finds that flip pending, so none is lost.
void poll_pause() {
    const Units now = machine_now();
    const bool shown = machine.shown_since_poll;
    machine.shown_since_poll = false;
    if (machine.headless || !machine.polls_per_retrace)
        machine_wait_until(now + UNITS_PER_MS);
    else if (shown)
        machine_sync();
    else
        machine_wait_until((now / UNITS_PER_RETRACE + 1) * UNITS_PER_RETRACE);
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool same_ignoring_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The entry of directory dir whose name matches part without regard to
// case; the smallest such name when several do, so the choice is repeatable.
bool match_entry(const std::string &dir, const std::string &part, std::string *found) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (dirent *entry = readdir(d)) {
        if (same_ignoring_case(entry->d_name, part.c_str()) && (!any || *found > entry->d_name)) {
            *found = entry->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

// The name as DOS meant it, resolved against what exists; false when some
// part of it has no match (a new file may be named in the last part).
bool dos_reading(const char *name, bool creating, std::string *path) {
    std::string rest = name;
    bool from_root = false;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        rest.erase(0, 2);
        from_root = true;  // the drive's root is the working directory
    }
    for (char &c : rest)
        if (c == '\\')
            c = '/';
    // The folder stands for the working directory, and so for the drive.
    std::string resolved;
    if (!rest.empty() && rest[0] == '/' && !from_root && name[0] == '/')
        resolved.push_back('/');  // a Unix absolute name stays absolute
    else if (!folder.empty())
        resolved = folder + '/';
    // A name on a drive, or from its root, stays on it: the working directory
    // stands for the drive, and nothing lies above a drive's root.
    const bool on_drive = from_root || (!rest.empty() && rest[0] == '/' && name[0] == '\\');
    int depth = 0;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos)
            end = rest.size();
        std::string part = rest.substr(at, end - at);
        bool last = end == rest.size();
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        std::string dir = resolved;
        std::string next;
        if (part == "..") {
            if (on_drive && depth == 0)
                return false;
            --depth;
            next = part;  // as written; never invented by a case match
        } else {
            ++depth;
            if (exists(dir + part))
                next = part;
            else if (!match_entry(dir, part, &next)) {
                if (!(last && creating))
                    return false;
                next = part;
            }
        }
        resolved = dir + next + (last ? "" : "/");
    }
    if (resolved.empty() || resolved.back() == '/')
        return false;
    *path = resolved;
    return true;
}

}  // namespace

long dos_time() {
    poll_pause();
    // Whole seconds of the show clock, in a window too: the calendar clock
    // may step (a correction, a change of zone), and a hold timed on it
    // would then last an hour or end at once.
    return static_cast<long>(machine_now() / UNITS_PER_SECOND);
}

double dos_difftime(long later, long earlier) { return static_cast<double>(later) - static_cast<double>(earlier); }

void dos_delay(unsigned milliseconds) {
    machine_sync();
    machine_wait_until(machine_now() + static_cast<Units>(milliseconds) * UNITS_PER_MS);
}

int dos_kbhit() {
    poll_pause();
    return machine.key_count > 0;
}

bool dos_key_waiting() { return machine.key_count > 0; }

int dos_getch() {
    machine_sync();
    while (machine.key_count == 0) {
        if (machine.headless) {
            // Only the script can type on a headless machine.
            if (machine.script_next >= machine.script_count)
                return 0;
            machine_wait_until(units_from_seconds(machine.script[machine.script_next].seconds));
        } else {
            poll_pause();
        }
    }
    int code = machine.keys[machine.key_head];
    machine.key_head = (machine.key_head + 1) % MAX_KEYS;
    --machine.key_count;
    return code;
}

void dos_set_folder(const std::string &dir, bool also_data) {
    data_too = also_data;
    folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
}

const std::string &dos_folder() { return folder; }

bool dos_folder_data_too() { return data_too; }

std::string dos_folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

std::string dos_path(const char *name) {
    if (folder.empty() || !name || is_absolute(name))
        return name ? name : "";
    return folder + "/" + name;
}

void dos_note_reads(std::vector<std::string> *list) { noted = list; }

void dos_note_read(const std::string &path) {
    if (noted)
        noted->push_back(path);
}

void dos_read_pipes_without_waiting(bool on) { pipes_without_waiting = on; }

void dos_set_data_folder(const std::string &dir) { data_folder = dir; }

const std::string &dos_data_folder() { return data_folder; }

int dos_open_for_reading(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode))
        return open(path, O_RDONLY | O_CLOEXEC);
    if (pipes_without_waiting)
        return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A named pipe's open waits for its writer, and a signal would not cut
    // that wait short: it is made at the program's safe points instead.
    // Either end's first move (data, or the writer closing) ends the wait.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fd;
    for (;;) {
        sys_busy();
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0)
            break;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// fopen; a file to read through dos_open_for_reading.
FILE *open_file(const char *path, const char *mode, bool creating) {
    if (creating || std::strchr(mode, '+'))
        return std::fopen(path, mode);
    const int fd = dos_open_for_reading(path);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

// The name in the current folder, as written or in its DOS reading; *path
// is what was opened, or the first path tried.
FILE *open_in_folder(const char *name, const char *mode, bool creating, std::string *path) {
    const std::string first = dos_path(name);
    *path = first;
    FILE *file = open_file(first.c_str(), mode, creating);
    if (!file && errno == ENOENT) {
        if (dos_reading(name, creating, path)) {
            file = open_file(path->c_str(), mode, creating);
        } else {
            *path = first;
            errno = ENOENT;
        }
    }
    return file;
}

}  // namespace

FILE *dos_fopen(const char *name, const char *mode, std::string *opened) {
    if (!name || !mode)
        return nullptr;
    const bool creating = std::strpbrk(mode, "wa") != nullptr;
    std::string path;
    FILE *file = open_in_folder(name, mode, creating, &path);
    if (!file && errno == ENOENT && !creating && data_too && folder != data_folder && !is_absolute(name)) {
        const std::string own = folder, tried = path;
        folder = data_folder;
        std::string in_data;
        file = open_in_folder(name, mode, creating, &in_data);
        folder = own;
        path = file ? in_data : tried;
        if (!file)
            errno = ENOENT;
        // The name was tried in the folder first: a file that comes there
        // later is the one a new reading takes.
        if (noted && file)
            noted->push_back(tried);
    }
    if (noted && !creating)
        noted->push_back(path);
    if (opened)
        *opened = path;
    return file;
}

FileBound dos_file_bound(std::FILE *file, long limit) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0)
        return FileBound::within;  // the read itself will say what is wrong
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return FileBound::device;
    return S_ISREG(st.st_mode) && st.st_size > limit ? FileBound::larger : FileBound::within;
}
