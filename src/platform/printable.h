// Text from outside (a file name, a word of the command line) as one line
// of printable characters, for a message or a report that must stay a line.
#pragma once
#include <string>

// Control characters as \n, \t, \r or \xHH (\x1B for Escape); the rest,
// UTF-8 included, as it is.
std::string printable(const std::string &text);
