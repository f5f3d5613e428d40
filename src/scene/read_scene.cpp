// Reading one scene file into a new world.
#include "scene/read_scene.h"

#include <cstdio>
#include <memory>

#include "platform/dos.h"
#include "platform/sysexit.h"
#include "scene/parser.h"
#include "scene/scanner.h"

short first = 1;

WORLD *ReadSceneFile(const char *filename) {
    // Closed however the parse ends, also when a test observes a fatal end.
    File file(dos_fopen(filename, "r"));
    if (!file)
        sys_fatal("Cannot open definition file %s\n", filename);
    yyin = file.get();
    world = NewWorld();
    if (first) {
        first = 0;
    } else {
        lineno = 1;
        yyrestart(yyin);
    }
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
