// kalvora --check FILE: read a scene file with no display, print what the
// show would print, and exit 0 when there was nothing to report.
#pragma once

[[noreturn]] void CheckSceneFile(const char *filename);
