// kalvora --check of show files, and the check of a show file before it
// plays: the file and every scene (and so every picture) it names.
#pragma once
#include <string>
#include <vector>

#include "scene/check.h"
#include "show/show_file.h"

// A name ending in ".show".
bool IsShowFileName(const std::string &name);

// Where a show file named on the command line is read: a name without a
// folder that the current folder does not hold is looked for in the data
// directory, as the scenes and pictures are; the name as given otherwise.
std::string ShowFilePath(const std::string &name);

// The show file read and checked, then each scene it names once, as the
// show would read it; the show's reports first, in the form given (the
// show's own: ERROR: MESSAGE on line L, column C.; gnu:
// FILE:LINE:COLUMN: error: MESSAGE), then each scene's with the scene's own
// name. Warnings only with form.gnu or form.warnings. Loads the fonts from
// the data directory when they are not loaded yet. 0 when there was no
// error, 1 otherwise; the graphics mode is left as the reading left it.
int CheckShowFile(const std::string &file, const CheckForm &form);

// The show file read and checked so, before it plays, on the headless
// machine main has started; the state the reading moves (the eye, the
// light, the background, the stars) is put back as it was, so that the
// show plays as if nothing had been read. Null after an error.
ShowFilePtr ShowToPlay(const std::string &file, const CheckForm &form);

// Where a show's music file is read: its name from the show file's folder,
// or else the data directory's, as a scene's.
std::string MusicFilePath(const std::string &name, const std::string &show_file);

// A soundtrack read and tested (SetMusicTest) as the show would play it:
// "" when it can play, else why not (what follows "cannot play ...: ").
std::string CheckMusicFile(const std::string &path, std::string *bytes);

// Each file checked in turn: show files as above, others as scene files.
int CheckFiles(const std::vector<std::string> &files, const CheckForm &form);

