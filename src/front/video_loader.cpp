/*
 * Finds the video writer's module, loads it into the running program and hands back the writer it
 * exports, or nullptr with a reason fit to print.
 */
#include "front/video_loader.h"

#include <dlfcn.h>

#include "front/datadir.h"
#include "outputs/video.h"

const RetraceFileWriter *video_writer_load(std::string *error) {
    std::string where;
    const std::string path = video_module_path(&where);
    if (path.empty()) {
        *error = "cannot write videos: the video writer " VIDEO_MODULE_NAME " is in neither " + where;
        return nullptr;
    }
    // Never closed: its exit routine runs when the program ends.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds the module's functions at load, so one that is lacking fails here and not in
    // the middle of a video.
    if (!module) {
        // Most often FFmpeg's libraries, which the package only recommends.
        const char *reason = dlerror();
        *error = "cannot load the video writer " + path + ": " + (reason ? reason : "unknown error") +
                 "; it needs FFmpeg's libraries (Debian's packages " KALVORA_VIDEO_PACKAGES ")";
        return nullptr;
    }
    // The symbol is the writer object itself, inside the module: the pointer holds only while that
    // stays loaded.
    const auto *writer = static_cast<const RetraceFileWriter *>(dlsym(module, VIDEO_WRITER_SYMBOL));
    if (!writer)
        *error = "cannot load the video writer " + path + ": it has no " VIDEO_WRITER_SYMBOL;
    return writer;
}
