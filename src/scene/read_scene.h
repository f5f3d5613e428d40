// Reading one scene file into a new world, as every scene of the show does.
#pragma once
#include "engine/object.h"

extern short first;   // 1 until the first scene file of the run has been read

// Opens the file as the scanner's input, makes a new world, restarts the
// scanner for every file after the first, parses and closes. A file that
// cannot be opened is fatal; a parse that reported anything ends the
// program with status 1 once it has returned.
WORLD *ReadSceneFile(const char *filename);
