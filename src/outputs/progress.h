// One line on a terminal, redrawn in place, for a long headless job: how far
// it has got, how fast it goes, how long it has left.
#pragma once
#include <string>

// what: the output's name that starts the line. total: the frames to come, or -1 when not known. Draws nothing unless
// standard error is a terminal.
void progress_start(long total, const char *what = "video");
void progress_step(long done);   // redraws at most ten times a second
void progress_end();             // clears the line
// Clears the line and says in one what was written: the file, its frames
// (retraces, one a 70.086th of a second) and its size (a pipe or a device has none).
void progress_written(const std::string &path, long frames);

// The line itself: "video: 45% 4712/10476 frames, 812 fps, 7 s left".
std::string progress_line(long done, long total, double seconds, const char *what = "video");
// The last: "video: wrote show.mkv, 10476 frames (2:29.5), 812.3 MB"; bytes -1: not known.
std::string progress_summary(const std::string &path, long frames, long long bytes, const char *what = "video");
