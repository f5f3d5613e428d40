// Where an installed program keeps the show's files.
#pragma once
#include <string>

// The data directory of an installed program: KALVORA_DATA_RELATIVE (by
// default ../share/kalvora) from the directory of the running executable,
// so a relocated or staged installation still finds it. Empty when the
// executable cannot be located or that directory does not exist, as in a
// build tree.
std::string installed_data_dir();
