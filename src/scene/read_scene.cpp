// Reading one scene file into a new world.
#include "scene/read_scene.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/dos.h"
#include "platform/sysexit.h"
#include "scene/parser.h"
#include "scene/scanner.h"

short first = 1;

namespace {

// A device never ends, and a file above the limit holds nothing the model
// could take: both are refused before a byte is read.
void refuse_endless(FILE *file, const char *filename) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0)
        return;  // the read itself will say what is wrong
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        std::fprintf(stderr, "kalvora: %s: a device, not a scene file\n", filename);
        sys_exit(1);
    }
    if (S_ISREG(st.st_mode) && st.st_size > SCENE_FILE_LIMIT) {
        std::fprintf(stderr, "kalvora: %s: a scene file may have at most %ld bytes\n", filename, SCENE_FILE_LIMIT);
        sys_exit(1);
    }
}

}  // namespace

WORLD *ReadSceneFile(const char *filename) {
    // Closed however the parse ends, also when a test observes a fatal end.
    File file(dos_fopen(filename, "r"));
    if (!file)
        sys_fatal("Cannot open definition file %s\n", filename);
    refuse_endless(file.get(), filename);
    yyin = file.get();
    world = NewWorld();
    if (first) {
        first = 0;
    } else {
        lineno = 1;
        yyrestart(yyin);
    }
    yy_limit_input(filename, SCENE_FILE_LIMIT);  // a pipe is measured as it is read
    const int reports_before = scene_reports;
    yyparse();
    file.reset();
    yyin = nullptr;

    // After a report the display is in text mode and the scene is not what
    // its author meant: the show ends rather than play it.
    if (scene_reports != reports_before) {
        DestroyWorld(world);
        world = nullptr;
        sys_exit(1);
    }
    return world;
}
