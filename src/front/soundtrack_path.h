// Which module a run's soundtrack is: the same choice for the program that
// plays it (soundtrack.cpp) and for the page, whose browser plays it.
#pragma once
#include <string>

#include "front/cmdline.h"
#include "show/show_file.h"

// The module of --music, else the show file's, else for the built-in show
// the data's own (the working folder's without a data directory) when it
// is there (*own: that one); "" when none plays.
std::string soundtrack_path(const CommandLine &command, const ShowFile *show, const std::string &show_file,
                            bool *own);
