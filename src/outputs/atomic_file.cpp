#include "outputs/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "outputs/progress.h"
#include "platform/sysexit.h"

namespace {

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A link in /proc names an open file, not a path ("pipe:[7]", or a file
// since removed): it can only be written through.
bool in_proc(const std::string &link) {
    char real[PATH_MAX];
    const std::string folder = folder_of(link);
    return realpath(folder.empty() ? "." : folder.c_str(), real) && std::strncmp(real, "/proc/", 6) == 0;
}

// What path's links lead to, followed one at a time as the system would
// (a relative link from its own folder); path itself when it is no link.
// false with the reason for a loop of links; *through for a link that must
// be written through.
bool follow_links(const std::string &path, std::string *target, bool *through, std::string *error) {
    *target = path;
    *through = false;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (lstat(target->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (in_proc(*target)) {
            *through = true;
            return true;
        }
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = readlink(target->c_str(), text.data(), PATH_MAX);
        if (length < 0) {
            *error = std::strerror(errno);
            return false;
        }
        const std::string named(text.data(), static_cast<size_t>(length));
        *target = named[0] == '/' ? named : folder_of(*target) + named;
    }
    *error = std::strerror(ELOOP);
    return false;
}

// Opening a pipe for writing waits for a reader, and a signal does not cut
// that wait short (signals restart calls): it is waited for here, a try at
// a time, where a signal is heard.
bool hold_pipe_when_read(AtomicFile *file, std::string *error) {
    struct stat st;
    if (stat(file->path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return true;
    for (;;) {
        const int fd = open(file->path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            file->pipe = fd;
            return true;
        }
        if (errno != ENXIO && errno != EINTR) {
            *error = std::strerror(errno);
            return false;
        }
        sys_check_signals();
        usleep(20'000);
    }
}

void let_go_of_pipe(AtomicFile *file) {
    if (file->pipe >= 0)
        close(file->pipe);
    file->pipe = -1;
}

}  // namespace

bool atomic_file_begin(const std::string &path, AtomicFile *file, std::string *error) {
    *file = AtomicFile{path, path, path};
    bool through = false;
    if (!follow_links(path, &file->target, &through, error))
        return false;
    if (through)
        return hold_pipe_when_read(file, error);
    struct stat st;
    if (stat(file->target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = std::strerror(EISDIR);
            return false;
        }
        return hold_pipe_when_read(file, error);  // a pipe or a device: written as it stands
    }
    // ".name.XXXXXX" beside it: hidden, and on the same file system, so the
    // rename is one step. A long name is cut so that the new one is no
    // longer than a name the folder takes.
    const std::string folder = folder_of(file->target), name = file->target.substr(folder.size());
    const std::string pattern = folder + "." + name.substr(0, 200) + ".XXXXXX";
    std::vector<char> chars(pattern.begin(), pattern.end());
    chars.push_back('\0');
    const int fd = mkstemp(chars.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // mkstemp makes it private; a file of the program's is made as any other.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    file->writing = chars.data();
    return true;
}

std::FILE *atomic_file_open(const std::string &path, AtomicFile *file, std::string *error) {
    std::string why;
    std::FILE *out = nullptr;
    if (atomic_file_begin(path, file, &why) && (out = std::fopen(file->writing.c_str(), "wb")))
        return out;
    *error = why.empty() ? std::strerror(errno) : why;
    atomic_file_abandon(file);
    return nullptr;
}

bool atomic_file_commit(AtomicFile *file, std::string *error) {
    let_go_of_pipe(file);
    if (!atomic_file_renames(*file))
        return true;
    if (std::rename(file->writing.c_str(), file->target.c_str()) != 0) {
        *error = std::strerror(errno);
        atomic_file_abandon(file);
        return false;
    }
    file->writing = file->path;
    return true;
}

void atomic_file_abandon(AtomicFile *file) {
    let_go_of_pipe(file);
    if (atomic_file_renames(*file))
        unlink(file->writing.c_str());
    file->writing = file->path;
}

void atomic_file_close_and_abandon(std::FILE **open, AtomicFile *file) {
    if (*open)
        std::fclose(*open);
    *open = nullptr;
    atomic_file_abandon(file);
}

void atomic_file_failed(const char *what, std::FILE **open, AtomicFile *file, int error) {
    progress_end();
    atomic_file_close_and_abandon(open, file);
    std::fprintf(stderr, "kalvora: cannot write the %s %s: %s\n", what, file->path.c_str(),
                 error ? std::strerror(error) : "write failed");
    sys_exit(1);
}

void atomic_file_close_and_commit(const char *what, std::FILE **open, AtomicFile *file) {
    const bool closed = std::fclose(*open) == 0;
    *open = nullptr;
    if (!closed)
        atomic_file_failed(what, open, file, errno);
    std::string why;
    if (!atomic_file_commit(file, &why)) {
        progress_end();
        std::fprintf(stderr, "kalvora: cannot write the %s %s: %s\n", what, file->path.c_str(), why.c_str());
        sys_exit(1);
    }
}
