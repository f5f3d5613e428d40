// kalvora --show FILE --watch: the show played again and again while its
// author edits it.
#pragma once
#include <string>

#include "scene/check.h"
#include "show/show_file.h"

// Plays the show (read and checked already; show is the record it was read
// into) until Escape, the passes repeating. Every save of the show file or
// of a file it names is checked apart first: one with errors prints its
// reports on standard error and changes nothing; a good one is copied into
// the show and restarts the entry being played, or the show from its start
// when its entries changed (SameEntries).
// Told the path of the show's music after each good save (empty: it has
// none), when someone plays it; null: nobody does.
extern void (*show_music_saved)(const std::string &path);

[[noreturn]] void WatchShowFile(ShowFile *show, const std::string &file, const CheckForm &form, int argc,
                                char **argv);
