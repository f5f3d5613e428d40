// kalvora --scene FILE [--hold SECONDS]: one scene file played as the show
// plays it, for writing and checking scene files.
#include "gfx/pages.h"
#include "platform/kit.h"
#include "platform/sysexit.h"
#include "show/driver.h"
#include "show/sequences.h"

void scene_main(const char *file, double seconds) {
    show_startup();
    x_register_userfont(bold);
    x_set_font(2);
    PlayScene(file, seconds);
    GraphicsDone();
    sys_exit(0);
}
