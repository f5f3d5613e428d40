// kalvora --scene FILE [--hold SECONDS] [--watch]: one scene file played as
// the show plays it, for writing and checking scene files.
#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "show/driver.h"
#include "show/sequences.h"

void scene_main(const char *file, double seconds, bool watch, const CheckForm &form) {
    // Watched, the scene is the point: no fades before it, no fly-in.
    show_startup(!watch);
    UseFont(bold);
    // The fonts came from the data directory; the user's file is read from
    // where the program was started.
    dos_set_folder("");
    platform_take_preview_keys(true);
    if (watch)
        WatchScene(file, form);
    PlayScene(file, seconds, &PREVIEW_EYE);
    GraphicsDone();
    sys_exit(0);
}
