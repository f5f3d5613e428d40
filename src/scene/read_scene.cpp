// Reading one scene file into a new world.
#include "scene/read_scene.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/sysexit.h"
#include "scene/parser.h"
#include "scene/scanner.h"
#include "scene/warnings.h"

short first = 1;

namespace {

// A world given up part-built when a fatal message unwinds the parse.
struct WorldGuard {
    ~WorldGuard() {
        if (!armed)
            return;
        yyin = nullptr;
        if (world) {
            DestroyWorld(world);
            world = nullptr;
        }
    }
    bool armed = true;
};

// A directory opens but cannot be read, a device never ends, and a file
// above the limit holds nothing the model could take: each is refused
// before a byte is read, as a report of the file.
void refuse_unreadable(FILE *file, const char *path) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
        sys_fatal("Scene file %s is a directory, not a file.\n", path);
    switch (dos_file_bound(file, SCENE_FILE_LIMIT)) {
    case FileBound::device: sys_fatal("Scene file %s is a device, not a file.\n", path);
    case FileBound::larger: sys_fatal("Scene file %s is larger than %ld bytes.\n", path, SCENE_FILE_LIMIT);
    case FileBound::within: break;
    }
}

}  // namespace

WORLD *ParseSceneFile(const char *filename) {
    const std::string path = dos_path(filename);
    // Closed however the parse ends, also when a test observes a fatal end.
    File file(dos_fopen(filename, "r"));
    if (!file)
        sys_fatal("Cannot open definition file %s\n", path.c_str());
    refuse_unreadable(file.get(), path.c_str());
    // The names inside a scene file are its author's, relative to where the
    // file lies, or else the show's own; the folder before is back when the
    // parse is over, however.
    const DosFolderKept kept;
    dos_set_folder(dos_folder_of(path), true);
    ResetSceneNotes();
    yyin = file.get();
    world = NewWorld();
    WorldGuard guard;
    if (first) {
        first = 0;
    } else {
        lineno = 1;
        yyrestart(yyin);
    }
    yy_limit_input(path.c_str(), SCENE_FILE_LIMIT);  // a pipe is measured as it is read
    const int reports_before = scene_reports;
    yyparse();
    file.reset();
    yyin = nullptr;
    if (scene_reports != reports_before) {
        DestroyWorld(world);
        world = nullptr;
    } else if (scene_warnings_wanted) {
        WarnAboutWorld(world);
    }
    guard.armed = false;
    return world;
}

WORLD *ReadSceneFile(const char *filename) {
    WORLD *read = ParseSceneFile(filename);
    // After a report the display is in text mode and the scene is not what
    // its author meant: the show ends rather than play it.
    if (!read)
        sys_exit(1);
    return read;
}
