#include "outputs/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool atomic_file_begin(const std::string &path, AtomicFile *file, std::string *error) {
    *file = AtomicFile{path, path};
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = std::strerror(EISDIR);
            return false;
        }
        return true;  // a pipe or a device: written as it stands
    }
    // ".name.XXXXXX" beside it: hidden, and on the same file system, so the
    // rename is one step. A long name is cut so that the new one is no
    // longer than a name the folder takes.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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
    if (!atomic_file_renames(*file))
        return true;
    if (std::rename(file->writing.c_str(), file->path.c_str()) != 0) {
        *error = std::strerror(errno);
        atomic_file_abandon(file);
        return false;
    }
    file->writing = file->path;
    return true;
}

void atomic_file_abandon(AtomicFile *file) {
    if (atomic_file_renames(*file))
        unlink(file->writing.c_str());
    file->writing = file->path;
}
