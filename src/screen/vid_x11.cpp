// Xlib's error handlers replaced: a destroyed window becomes a close, a lost
// display one line of ours and status 1, through the normal exit path.
#include "screen/vid_x11.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sysexit.h"

namespace {

bool window_gone = false;
bool display_lost = false;
XErrorHandler library_error_handler = nullptr;

int on_error(Display *display, XErrorEvent *error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        window_gone = true;
        return 0;
    }
    return library_error_handler ? library_error_handler(display, error) : 0;
}

// Xlib ends the process if this returns, so it never does.
int on_io_error(Display *) {
    if (display_lost)
        std::_Exit(1);  // an exit routine spoke to the display after all
    display_lost = true;
    std::fputs("kalvora: the connection to the display was lost\n", stderr);
    sys_exit(1);
}

}  // namespace

void x11_watch() {
    library_error_handler = XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

bool x11_window_gone() { return window_gone; }
bool x11_display_lost() { return display_lost; }
