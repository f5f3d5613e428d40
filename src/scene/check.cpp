// kalvora --check FILE: the scene file read as the show reads it, on the
// headless machine main has started; only the show's own reports appear.
#include "scene/check.h"

#include "gfx/pages.h"
#include "platform/sysexit.h"
#include "scene/read_scene.h"

void CheckSceneFile(const char *filename) {
    // Backgrounds and shade ramps need the graphics mode and its palette.
    GraphicsInit();
    WORLD *checked = ReadSceneFile(filename);  // ends with status 1 after any report
    DestroyWorld(checked);
    GraphicsDone();
    sys_exit(0);
}
