// A show file watched while it plays: saves are checked apart from the
// picture, and a good one takes the place of the show playing.
#include "show/show_watch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/pages.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show/show_check.h"
#include "show/watch_files.h"

void (*show_music_saved)(const std::string &path) = nullptr;

namespace {

constexpr long POLL_RETRACES = 3;   // about 43 ms between looks at the files

ShowFile *playing = nullptr;
std::string show_path;
CheckForm watch_form;
Watched watched;
long last_look = -POLL_RETRACES;
std::string last_reports;   // of the last save that did not check
bool reported = false;      // and the terminal's last word is about it

void look_for_saves() {
    const long now = platform_retrace();
    if (now - last_look < POLL_RETRACES && !platform_told_of_save())
        return;
    last_look = now;
    if (unchanged(watched))
        return;
    const Watched seen = look_now(watched.paths);
    std::string reports;
    std::vector<std::string> read;
    const bool clean = CheckApart([] { return CheckFiles({show_path}, watch_form); }, &reports, &read);
    watched = depends_on(show_path.c_str(), read, seen);
    if (watched.paths.empty())
        return;   // the show file made a named pipe: what the check read of it is no save
    platform_scene_read(clean, reports);
    // A save noticed while it is being written is looked at twice: the
    // same reports again would say nothing new.
    if (!clean) {
        if (reports != last_reports)
            std::fprintf(stderr, "kalvora: %s not reloaded; the show plays on:\n%s", show_path.c_str(),
                         reports.c_str());
        last_reports = reports;
        reported = true;
        return;
    }
    const bool mended = reported;
    reported = false;
    last_reports.clear();
    std::fputs(reports.c_str(), stderr);   // a clean check's warnings, when asked for
    const ShowFilePtr fresh = NewShowFile();
    std::string bytes, problem;
    std::vector<ShowReport> ignored;
    // Saved again since the check: the next look finds that save.
    if (!ReadShowBytes(show_path, &bytes, &problem) || !ReadShowText(bytes, ShowFonts{}, fresh.get(), &ignored))
        return;
    if (mended)
        SayReloaded(show_path);
    const bool same = SameEntries(*playing, *fresh);
    *playing = *fresh;
    if (show_music_saved)
        show_music_saved(playing->music[0] ? MusicFilePath(playing->music, show_path) : "");
    if (same)
        throw EntryEdited{};
    throw ShowEdited{};
}

// A scene saved with errors since the show was checked is left out of the
// pass, with its reports, instead of ending the show.
// Made a named pipe since the check read it: a reading now would find
// nothing, and end the show.
bool scene_readable(const char *file) {
    return !depends_on(dos_path(file).c_str(), {}, Watched{}).paths.empty();
}

bool scene_playable(const char *file) {
    const std::string folder = dos_folder();
    const bool data_too = dos_folder_data_too();
    std::string reports;
    std::vector<std::string> read;
    const bool clean = CheckApart(
        [&] {
            dos_set_folder(folder, data_too);
            const int status = CheckOneSceneFile(file, dos_path(file), watch_form);
            GraphicsDone();
            return status;
        },
        &reports, &read);
    if (!clean)
        std::fprintf(stderr, "kalvora: %s cannot play as saved; the show goes on without it:\n%s", file,
                     reports.c_str());
    return clean && scene_readable(file);
}

}  // namespace

void WatchShowFile(ShowFile *show, const std::string &file, const CheckForm &form, int argc, char **argv) {
    playing = show;
    show_path = file;
    last_look = platform_retrace() - POLL_RETRACES;
    last_reports.clear();
    reported = false;
    watch_form = form;
    // The readings from here on never wait for a pipe: main's read it.
    const PipesNeverWaitedFor never_waiting;
    const Watched before = look_now({file});
    // A show file that is a named pipe was read once, and is not watched.
    if (depends_on(file.c_str(), {}, before).paths.empty())
        show_file_main(*show, dos_folder_of(file).c_str(), argc, argv, true);
    // What the show depends on, as the check reads it.
    std::string reports;
    std::vector<std::string> read;
    CheckApart([] { return CheckFiles({show_path}, CheckForm{}); }, &reports, &read);
    watched = depends_on(file.c_str(), read, before);
    platform_scene_read(true, "");   // from here on a change is seen
    show_poll = look_for_saves;
    show_scene_playable = scene_playable;
    show_scene_readable = scene_readable;
    show_file_main(*show, dos_folder_of(file).c_str(), argc, argv, true);
}
