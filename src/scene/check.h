// kalvora --check FILE...: read scene files with no display, print what the
// show would print, and tell whether there was anything to report.
#pragma once
#include <string>
#include <vector>

struct CheckForm {
    bool gnu = false;        // FILE:LINE:COLUMN: error: MESSAGE, warnings too
    bool warnings = false;   // the show's form, with warnings after the reports
};

// Reads each file in turn as the show reads consecutive files, names
// relative to the directory the program was started in, on the headless
// machine main has started; a fatal message ends only that file's reading.
// 0 when no file had a report or a fatal message, 1 otherwise.
int CheckSceneFiles(const std::vector<std::string> &files, const CheckForm &form);

// One scene file read so, its names from the current folder, its reports
// naming it report_name; the graphics mode is left as the reading left it.
int CheckOneSceneFile(const std::string &file, const std::string &report_name, const CheckForm &form);
