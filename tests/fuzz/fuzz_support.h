// What the fuzz targets share: a headless machine in graphics mode, a
// scratch directory holding the show's pictures, and program ends caught.
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: reports to /dev/null, the machine, graphics mode, the
// exit hook, and the folder relative names are read from a scratch one
// with crate.gif, sky.gif and logo.pxm of the show's data in it.
void fuzz_start();

// The bytes as the file name in the scratch directory.
void fuzz_write(const char *name, const std::uint8_t *data, std::size_t size);

// The scene file read as the show reads it, then a few frames drawn as a
// scene draws them, at the file's eye and from far away. Reports, fatal
// ends and the exit after reports all return here.
void fuzz_play_scene(const char *name);

// Runs the code; a program end inside it returns here. true when it ended.
bool fuzz_caught(void (*code)(void *), void *context);
