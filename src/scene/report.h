// The form the scene language's reports are printed in, and its warnings.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Where the reports and warnings go: the standard output unless a reader
// that prints them elsewhere (a watched scene's reload) says so; null sets
// the standard output back.
void SetReportStream(std::FILE *stream);

// The show's own form (the default), or the compilers' one line per report,
// FILE:LINE:COLUMN: error: MESSAGE, with FILE as the user named the file.
void SetReportForm(bool gnu, const std::string &file);

// Error with the 1-based column the report is about (0: none known).
void ErrorAt(int column, const char *format, ...) __attribute__((format(printf, 2, 3)));
void NothingToParse();                // the whole file could not be read as a scene

// A fatal message of the model met while reading the file, in the form
// set; in the compilers' form with its line when a parse is under way.
void PrintFatal(const char *message);

// What the show accepts but no author means, found while the file is read;
// cleared when a file's reading starts. Only the checks print them.
struct SceneWarning {
    int line;
    std::string text;
};
extern std::vector<SceneWarning> scene_warnings;
void Warn(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// gnu: FILE:LINE: warning: MESSAGE; the show's form: WARNING: MESSAGE on line N.
void PrintWarnings();
