// Long work between two waits: reading files, decoding pictures, writing
// a video. The window must answer and a signal must be heard all the same.
#pragma once

// Cheap enough to call for every few kilobytes: at most every 10 ms of real
// time it handles the window's events (a close ends the program), and it
// ends the program on a signal that arrived (see sys_catch_signals).
void sys_busy();
