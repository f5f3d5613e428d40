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

// The hooks and the folder as they were, however the checks end.
struct CheckScope {
    explicit CheckScope(bool warnings) : folder(dos_folder()), data_too(dos_folder_data_too()) {
        sys_set_fatal_hook(report_fatal);
        scene_warnings_wanted = warnings;
        dos_set_folder("");
    }
    ~CheckScope() {
        sys_set_fatal_hook(nullptr);
        scene_warnings_wanted = false;
        SetReportForm(false, "");
        dos_set_folder(folder, data_too);
    }
    CheckScope(const CheckScope &) = delete;
    CheckScope &operator=(const CheckScope &) = delete;
    std::string folder;
    bool data_too;
};

}  // namespace

int CheckSceneFiles(const std::vector<std::string> &files, const CheckForm &form) {
    const bool warnings = form.gnu || form.warnings;
    const CheckScope scope(warnings);
    int status = 0;
    for (const std::string &file : files) {
        // Backgrounds and shade ramps need the graphics mode and its palette.
        GraphicsInit();
        SetReportForm(form.gnu, file);
        const int before = scene_reports;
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
    }
    GraphicsDone();
    return status;
}
