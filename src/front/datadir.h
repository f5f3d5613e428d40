// Where an installed program keeps the show's files and its video writer.
#pragma once
#include <string>

// The data directory of an installed program: KALVORA_DATA_RELATIVE (by
// default ../share/kalvora) from the directory of the running executable,
// so a relocated or staged installation still finds it. Empty when the
// executable cannot be located or that directory does not exist, as in a
// build tree.
std::string installed_data_dir();

// The video writer's module: in KALVORA_MODULE_RELATIVE (by default
// ../lib/kalvora) from the executable's directory when installed, beside the
// executable in a build tree. Empty when it is in neither; *searched names
// the places looked in.
std::string video_module_path(std::string *searched);
