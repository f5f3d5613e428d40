// The scene scanner: tokens of a scene file, with the line, its number and
// the column reached, for the error reports.
#pragma once
#include <cstdio>

extern FILE *yyin;
extern char *yytext;
extern int yyleng;
extern short lineno;        // current line, counted from what the caller set
extern char linebuf[100];   // the current line's first 99 characters
extern short tokenpos;      // column just after the last token

int yylex();
void yyrestart(FILE *input_file);

// A stream longer than bytes is fatal, with a message naming the file (the
// name must last while the stream is read); 0 sets no limit, and so does
// yyrestart.
void yy_limit_input(const char *name, long bytes);

// Skips the rest of the current line (not its newline); error recovery
// calls it for the alternatives that end at the end of the line.
void yy_skip_line();
