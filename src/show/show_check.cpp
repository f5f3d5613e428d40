// Checking a show file and the scenes it names.
#include "show/show_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/printable.h"
#include "scene/report.h"
#include "stars/stars.h"
#include "show/driver.h"
#include "show/show_file.h"

namespace {

// Reads a show file, then checks each scene and the music it names, and gives back 0 for playable
// or 1 for an error. Both CheckShowFile and ShowToPlay go through check_show, which gathers the
// show's own reports, sorts and prints them, and only then checks the scenes. The fonts must be
// loaded before the show text is read, and the current folder then moves to the show's before its
// scenes are opened. ShowToPlay also keeps the loaded show and puts back the globals that the
// scene readings change.
void print_report(const ShowReport &r, const std::string &file, bool gnu) {
    const char *kind = r.error ? "error" : "warning";
    if (gnu)
        std::printf("%s:%d:%d: %s: %s\n", printable(file).c_str(), r.line, r.column, kind,
                    printable(r.message).c_str());
    else
        std::printf("%s: %s on line %d, column %d.\n", r.error ? "ERROR" : "WARNING", r.message.c_str(), r.line,
                    r.column);
}

void load_fonts() {
    // The font pointers outlast one check, so a run over several show files loads them once. When
    // it does load, the folder is left at the data directory, and check_show sets it again before
    // it opens scenes.
    if (bold && serif)
        return;
    dos_set_folder(dos_data_folder());
    load_show_fonts();
}

}  // namespace

namespace {

// A bare name that the data directory could have held.
bool looked_for_in_data(const std::string &name) {
    return name.find('/') == std::string::npos && !dos_data_folder().empty();
}

bool exists(const std::string &path) {
    struct stat st;
    // Anything stat can reach counts, a directory too; a link whose target is gone does not.
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ShowFilePath(const std::string &name) {
    if (!looked_for_in_data(name) || exists(name))
        return name;
    const std::string in_data = dos_data_folder() + "/" + name;
    // Found in neither place, the name comes back as typed, so the error speaks of what the user
    // wrote.
    return exists(in_data) ? in_data : name;
}

std::string MusicFilePath(const std::string &name, const std::string &show_file) {
    const std::string folder = dos_folder_of(show_file);
    if (name[0] == '/')
        return name;
    // For a show in folder shows, m.ogg is tried as shows/m.ogg, then in the data directory.
    // Unlike a show file's name, one with a slash inside it gets the second look too.
    const std::string beside = folder.empty() ? name : folder + "/" + name;
    if (exists(beside) || dos_data_folder().empty())
        return beside;
    const std::string in_data = dos_data_folder() + "/" + name;
    return exists(in_data) ? in_data : beside;
}

std::string CheckMusicFile(const std::string &path, std::string *bytes) {
    std::string why;
    if (!ReadMusicBytes(path, bytes, &why))
        return why;
    // With no test set, a file that can be read passes. A test that fails has to fill in why,
    // since callers take an empty string as success.
    if (const MusicTest test = GetMusicTest(); test && !test(*bytes, &why))
        return why;
    return "";
}

bool IsShowFileName(const std::string &name) {
    // Something must stand before the ending: a.show (6 characters) passes, .show alone (5) does
    // not. Case counts.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".show") == 0;
}

namespace {

// In the show's own form a scene's reports name no file: those of a scene
// that has any come after a line that names it (the path it was read at).
int check_under_its_name(const std::string &name, const std::string &path, const CheckForm &form) {
    char *text = nullptr;
    size_t size = 0;
    // Without the memory stream the scene is still checked, its reports going out with no line to
    // name it.
    std::FILE *gathered = open_memstream(&text, &size);
    if (!gathered)
        return CheckOneSceneFile(name, path, form);
    SetReportStream(gathered);
    const int status = CheckOneSceneFile(name, path, form);
    SetReportStream(nullptr);
    // The stream's text and size are sure only once it is flushed or closed, so the close comes
    // before size is looked at. The buffer outlives the stream and is freed here.
    std::fclose(gathered);
    if (size > 0)
        std::printf("In scene file %s:\n%s", path.c_str(), text);
    std::free(text);
    return status;
}

int check_show(const std::string &file, const CheckForm &form, ShowFile *show) {
    const DosFolderKept kept;  // the folder as it was, however the check ends
    const bool warnings = form.gnu || form.warnings;
    std::string bytes, problem;
    if (!ReadShowBytes(file, &bytes, &problem)) {
        if (looked_for_in_data(file) && !exists(file))
            problem += ", here or in the data directory " + dos_data_folder();
        if (form.gnu)
            std::printf("%s: error: cannot read show file: %s\n", printable(file).c_str(), problem.c_str());
        else
            std::printf("ERROR: cannot read show file %s: %s.\n", file.c_str(), problem.c_str());
        return 1;
    }
    load_fonts();
    std::vector<ShowReport> reports;
    // An error here does not end the check: the scenes and music the show holds are still looked
    // at, so one run reports as much as it can.
    bool clean = ReadShowText(bytes, ShowFonts{bold, serif}, show, &reports);

    // Each scene once, from the show's folder or else the data directory.
    dos_set_folder(dos_folder_of(file), true);
    std::vector<std::pair<std::string, std::string>> scenes;   // name, path reported
    for (int i = 0; i < show->num_scenes; ++i) {
        const ShowScene &scene = show->scenes[i];
        // Only scenes that opened are in the list, so a missing one named by three entries is
        // reported three times, each at its own line.
        if (std::any_of(scenes.begin(), scenes.end(), [&](const auto &s) { return s.first == scene.file; }))
            continue;
        std::string opened;
        if (File probe{dos_fopen(scene.file, "r", &opened)}) {
            scenes.emplace_back(scene.file, opened);
        } else {
            reports.push_back(ShowReport{true, scene.line, scene.file_column,
                                         std::string("cannot read scene file \"") + scene.file +
                                             "\": " + std::strerror(errno)});
            clean = false;
        }
    }
    if (show->music[0]) {
        std::string bytes;
        const std::string path = MusicFilePath(show->music, file);
        if (const std::string why = CheckMusicFile(path, &bytes); !why.empty()) {
            reports.push_back(ShowReport{true, show->music_line, show->music_column,
                                         std::string("cannot play music file \"") + show->music + "\": " + why});
            clean = false;
        }
    }
    std::stable_sort(reports.begin(), reports.end(), [](const ShowReport &a, const ShowReport &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const ShowReport &r : reports)
        if (r.error || warnings)
            print_report(r, file, form.gnu);

    int status = clean ? 0 : 1;
    // The statuses are joined with |=, so a failed scene neither stops the later ones nor is
    // hidden by them.
    for (const auto &[name, path] : scenes)
        status |= form.gnu ? CheckOneSceneFile(name, path, form) : check_under_its_name(name, path, form);
    return status;
}

}  // namespace

int CheckShowFile(const std::string &file, const CheckForm &form) {
    const ShowFilePtr show = NewShowFile();
    return check_show(file, form, show.get());
}

ShowFilePtr ShowToPlay(const std::string &file, const CheckForm &form) {
    // What reading the scenes moves, and the show reads afresh only in part.
    const POINT kept_eye = eye, kept_light = light;
    const byte kept_backcolor = backcolor, kept_background = background;
    const auto stars_kept = std::make_unique<StarfieldState>();
    SaveStarfield(stars_kept.get());
    ShowFilePtr show = NewShowFile();
    const int status = check_show(file, form, show.get());
    GraphicsDone();
    // Put back after GraphicsDone, so that these values are the last written, whatever the check
    // or the shutdown set.
    eye = kept_eye;
    light = kept_light;
    backcolor = kept_backcolor;
    background = kept_background;
    RestoreStarfield(*stars_kept);
    // An error in a scene or the music drops the show just as one in its text does; warnings alone
    // leave the status 0.
    if (status != 0)
        show.reset();
    return show;
}

int CheckFiles(const std::vector<std::string> &files, const CheckForm &form) {
    int status = 0;
    for (const std::string &file : files)
        status |= IsShowFileName(file) ? CheckShowFile(file, form) : CheckSceneFiles({file}, form);
    GraphicsDone();
    return status;
}
