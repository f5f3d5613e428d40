// The DOS C library services the show uses.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int ESCAPE = 27;                   // the Escape key's code

long dos_time();                             // whole seconds of the show clock, which never steps
double dos_difftime(long later, long earlier);  // seconds between two readings
void dos_delay(unsigned milliseconds);
int dos_kbhit();                             // non-zero when a key is waiting
bool dos_key_waiting();                      // the same without the moment a reading takes: for waits on other things
int dos_getch();                             // the waiting key's code (ESCAPE, Enter 13, ...)
void dos_atexit(void (*routine)());          // runs whenever the program ends (see sysexit.h)

// fopen, and where the name as written does not exist, its DOS reading:
// drive letter dropped, backslashes as separators, letter case ignored.
// A relative name is read from the current folder (see dos_set_folder).
// *opened, if given, gets the path opened (or the first one tried).
FILE *dos_fopen(const char *name, const char *mode, std::string *opened = nullptr);
// open(path, O_RDONLY): a named pipe waits for its writer at the program's
// safe points (see busy.h), so that a signal still ends the run; or, while
// dos_read_pipes_without_waiting, does not wait at all.
int dos_open_for_reading(const char *path);

// The folder that relative names are read from: the data directory for the
// show's own files, a user's scene file's own folder for the names in it.
// Empty: the directory the program was started in. data_too: a name for
// reading that the folder does not hold is looked for in the data
// directory as well, so a user's scene may name the show's own pictures
// without copies of them.
void dos_set_folder(const std::string &folder, bool data_too = false);
const std::string &dos_folder();
bool dos_folder_data_too();

// The folder a file's path lies in: "" for a bare name, "/" at the root.
std::string dos_folder_of(const std::string &path);

// The folder and its data_too as they were, back however the scope ends.
struct DosFolderKept {
    DosFolderKept() : folder(dos_folder()), data_too(dos_folder_data_too()) {}
    ~DosFolderKept() { dos_set_folder(folder, data_too); }
    DosFolderKept(const DosFolderKept &) = delete;
    DosFolderKept &operator=(const DosFolderKept &) = delete;
    std::string folder;
    bool data_too;
};
// The path a name is tried at first: the name in the current folder.
std::string dos_path(const char *name);
void dos_set_data_folder(const std::string &dir);   // the show's files (empty: the start directory)
const std::string &dos_data_folder();
// While set, every path opened for reading (or tried, when it is missing) is
// added to the list: what a watched scene depends on. A name found in the
// data directory adds the path tried in the folder before it as well.
void dos_note_reads(std::vector<std::string> *list);
// A path read otherwise than through dos_fopen, added to that list.
void dos_note_read(const std::string &path);

// Whether a file opened to be read whole can be: a device never ends, and a
// file above limit bytes is none the show makes. A pipe is measured by its
// reader as it reads.
enum class FileBound { within, device, larger };
FileBound dos_file_bound(std::FILE *file, long limit);

// While on, a named pipe opened for reading neither waits for a writer nor
// for its bytes: what is there is read, then it ends. For the readings of a
// watched scene after its first, which must not stop the window.
void dos_read_pipes_without_waiting(bool on);

// An open file that closes itself, however the reading ends.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
