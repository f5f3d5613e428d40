// The window's X11 connection, watched: Xlib's own handlers print the
// library's text and exit 1 when another client destroys the window or the
// display goes away. Called by the window backend alone.
#pragma once

void x11_watch();          // takes over Xlib's error handlers; the window runs on X11
bool x11_window_gone();    // a request failed because the window no longer exists
bool x11_display_lost();   // the connection broke (the program is ending)
