// The run's soundtrack: which module plays, and who hears it.
#pragma once
#include "front/cmdline.h"
#include "front/soundtrack_path.h"
#include "outputs/retrace_file.h"
#include "show/show_file.h"

// Before anything plays: the module of --music, else the show file's
// (already checked), else for the built-in show the data's own, read and
// opened when something will hear it (a window, --audio, --video). A
// --music that cannot play ends the run with status 1; the data's own,
// broken, is said and the show plays silent.
void choose_soundtrack(const CommandLine &command, const ShowFile *show, const std::string &show_file);

// The sound a file of retraces writes: the music's, or none when nothing plays.
RetraceAudio soundtrack_for_video();
RetraceAudio soundtrack_for_audio();   // the WAV's: silence when nothing plays

// The window's card, fed from the retraces the config's watchers see
// (before platform_start); then, once the window is up, started.
void soundtrack_join_window(PlatformConfig *config);
void soundtrack_start_window();
