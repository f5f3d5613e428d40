// Watching files for saves: what a reading depends on, looked at again and
// again, and a check run apart from the picture on screen.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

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

struct Watched {
    std::vector<std::string> paths;   // the scene file first, then what it read
    std::vector<FileState> states;
};

// While alive, the readings never wait for a named pipe (see
// dos_read_pipes_without_waiting): for the readings after a watch's first.
struct PipesNeverWaitedFor {
    PipesNeverWaitedFor();
    ~PipesNeverWaitedFor();
    PipesNeverWaitedFor(const PipesNeverWaitedFor &) = delete;
    PipesNeverWaitedFor &operator=(const PipesNeverWaitedFor &) = delete;
};

// Each path as it is now.
Watched look_now(const std::vector<std::string> &paths);

// Whether every path is as it was seen: a look that allocates nothing, for
// the polls between saves.
bool unchanged(const Watched &watched);

// A save the program is told of (the page, as it writes a text it was
// given): the next poll looks at once instead of at its next turn.
// watch_told() answers once for each telling.
void watch_tell_of_save();
bool watch_told();

// What a reading of file depends on: the file, then the files it read, each
// as it was seen before the reading began (before), so that a save that
// comes while the file is being read is still a change. A file first met
// in the reading is looked at now. A named pipe is left out, and said so
// on stderr once: a file that is one leaves nothing to watch.
Watched depends_on(const char *file, const std::vector<std::string> &read, const Watched &before);

// A good save after one that was reported: one line on stderr, so that the
// terminal no longer shows the old reports as the last word.
void SayReloaded(const std::string &file);

// The check run apart from the program, on a headless machine (in a child
// process, or as the window runs work apart), so that whatever the reading
// does (reports, fatal messages, palettes, pages) leaves the picture on
// screen alone. True when check returned 0; *reports gets what it printed,
// *read the files it opened for reading.
bool CheckApart(const std::function<int()> &check, std::string *reports, std::vector<std::string> *read);
