// What the window or the page does for the program besides showing its
// pictures (vid.h): each service is optional, and the machine does without.
#pragma once
#include "platform/platform.h"

struct HostServices {
    // Runs work as a child process would (platform_apart_runner); null: the program forks.
    ApartRunner apart = nullptr;
    // A previewed scene read again: whether it plays, its check's reports; null: standard error alone.
    void (*scene_read)(bool plays, const char *reports) = nullptr;
    // Watches while the window is up, for what it keeps of the show's last seconds; no function: none.
    Watcher keeper{};
    // A note for the viewer (the window's title) for so many milliseconds; null: nowhere to say it.
    void (*note)(const char *text, int milliseconds) = nullptr;
    // The show's soundtrack, a module file's path ("": none), which the host plays itself in step with the
    // retraces (the page, whose sound the browser makes); null: the host makes no sound of its own.
    void (*music)(const char *path) = nullptr;
};
