// kalvora --check FILE...: the scene files read as the show reads them, on
// the headless machine main has started; only the show's own reports appear.
#include "scene/check.h"

#include "engine/object.h"
#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/sysexit.h"
#include "scene/parser.h"
#include "scene/read_scene.h"
#include "scene/report.h"
#include "scene/warnings.h"

namespace {

struct FatalRead {};

void report_fatal(const char *message) {
    PrintFatal(message);
    throw FatalRead{};
}

// The fatal hook and the warnings as they were, however a check ends.
struct HookScope {
    explicit HookScope(bool warnings) {
        sys_set_fatal_hook(report_fatal);
        scene_warnings_wanted = warnings;
    }
    ~HookScope() {
        sys_set_fatal_hook(nullptr);
        scene_warnings_wanted = false;
        SetReportForm(false, "");
    }
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;
};


}  // namespace

int CheckOneSceneFile(const std::string &file, const std::string &report_name, const CheckForm &form) {
    const bool warnings = form.gnu || form.warnings;
    const HookScope scope(warnings);
    // Backgrounds and shade ramps need the graphics mode and its palette.
    GraphicsInit();
    SetReportForm(form.gnu, report_name);
    const int before = scene_reports;
    int status = 0;
    try {
        if (WORLD *checked = ParseSceneFile(file.c_str()))
            DestroyWorld(checked);
    } catch (const FatalRead &) {
        status = 1;
    }
    if (scene_reports != before)
        status = 1;
    if (warnings)
        PrintWarnings();
    return status;
}

int CheckSceneFiles(const std::vector<std::string> &files, const CheckForm &form) {
    const DosFolderKept kept;  // the folder as it was, however the checks end
    dos_set_folder("");
    int status = 0;
    for (const std::string &file : files)
        status |= CheckOneSceneFile(file, file, form);
    GraphicsDone();
    return status;
}
