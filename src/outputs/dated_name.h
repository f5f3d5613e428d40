// The names that screenshots and clips share, so that one never takes
// another's: dir/kalvora-YYYYMMDD-HHMMSS from the local time, then -2, -3,
// ... before the extension while a name is taken.
#pragma once
#include <ctime>
#include <string>

// dir/kalvora-YYYYMMDD-HHMMSS for the local time `when` ("." when dir is empty).
std::string dated_base(const char *dir, std::time_t when);
// What goes before the extension of the nth try: "" for the first, then "-n".
std::string dated_suffix(int n);
// Creates the file only if no file of that name exists; 1 made, 0 taken, -1 error.
int dated_claim(const std::string &path);
