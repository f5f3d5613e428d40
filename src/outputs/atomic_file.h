// A file that appears under its name only once it is whole: written under a
// new name in the same folder, then renamed over its name. Two runs writing
// one name each leave a whole file (the last to finish wins), and a run that
// fails leaves a file already of that name as it was. A name that is a
// pipe or a device is written as it is: nothing is renamed over it. A
// symbolic link is the user's way to name another file: the file it names
// is written, beside which the new name is made, and the link stays; one
// that names an open file (/dev/stdout, /proc/self/fd/N) is written through.
#pragma once
#include <cstdio>
#include <string>

struct AtomicFile {
    std::string path;       // the name asked for
    std::string writing;    // where to write: the new name, or path itself for a pipe or a device
    std::string target;     // what the new name becomes: path, or the file its links name
    int pipe = -1;          // a pipe to be written, held open from when a reader came
};

// Whether what is written goes to a new file that commit renames to path.
inline bool atomic_file_renames(const AtomicFile &file) { return file.writing != file.path; }

// Chooses where to write path and, for a file, creates the new name, empty,
// with the permissions a new file would get. A pipe is waited on until it
// has a reader, answering signals meanwhile (sys_check_signals), and held
// open until commit or abandon, so that opening it again does not wait.
// false with "the reason" in *error (as strerror says it).
bool atomic_file_begin(const std::string &path, AtomicFile *file, std::string *error);

// atomic_file_begin, and where to write opened for writing ("wb"): the
// file, or null with the reason in *error and nothing left behind.
std::FILE *atomic_file_open(const std::string &path, AtomicFile *file, std::string *error);

// The whole file under its name, replacing what was there; false with the
// reason in *error, and the new file removed.
bool atomic_file_commit(AtomicFile *file, std::string *error);

// What was written goes; a pipe or a device, and a file already of that
// name, stay as they were.
void atomic_file_abandon(AtomicFile *file);

// A file being written given up: closed (when open, *open then null) and abandoned.
void atomic_file_close_and_abandon(std::FILE **open, AtomicFile *file);

// A writer's failure: the progress line cleared, the file given up, "kalvora:
// cannot write the WHAT PATH: REASON" (errno's, else "write failed"), and
// the program ended with status 1.
[[noreturn]] void atomic_file_failed(const char *what, std::FILE **open, AtomicFile *file, int error);

// A writer's end: the file closed (*open then null) and given its name; a
// failure of either is said as atomic_file_failed says it, and ends the
// program with status 1.
void atomic_file_close_and_commit(const char *what, std::FILE **open, AtomicFile *file);
