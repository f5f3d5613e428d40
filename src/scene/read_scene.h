// Reading one scene file into a new world, as every scene of the show does.
#pragma once
#include "engine/object.h"

// The largest scene file read, 16 MiB: the model's limits (20 objects of
// 100 vertices and 50 surfaces) fill well under a megabyte even with
// generous comments, so anything larger is a mistake or a file that never
// ends (a device, a pipe that never closes).
constexpr long SCENE_FILE_LIMIT = 16L * 1024 * 1024;

extern short first;   // 1 until the first scene file of the run has been read

// Opens the file (a relative name from the current folder) as the scanner's
// input, makes a new world, restarts the scanner for every file after the
// first, parses and closes. While it parses, the names written in the file
// are read from the file's own folder. A file that cannot be opened is
// fatal, and so is a device or a file above the limit. Null, with the world
// destroyed, when the parse reported anything. If a fatal message unwinds
// out of the parse, the world goes with it.
WORLD *ParseSceneFile(const char *filename);

// ParseSceneFile, but a parse that reported anything ends the program with
// status 1 once it has returned.
WORLD *ReadSceneFile(const char *filename);
