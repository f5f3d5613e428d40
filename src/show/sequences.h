// The three sequences of the show.
#pragma once

void opening();
void objects(short starting);
void closing();

// One scene file played as the show plays an untitled entry: load, fly-in,
// hold for the given seconds, fly-out, destroy.
void PlayScene(const char *file, double seconds);

// kalvora --scene FILE: start-up, then PlayScene, then the graphics mode is
// left and the program ends with status 0.
[[noreturn]] void scene_main(const char *file, double seconds);
