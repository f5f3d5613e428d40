// Placeholder until the module is written: every entry point aborts.
#include "scene/scanner.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

FILE * yyin;
char * yytext;
int yyleng;
short lineno;
char linebuf[100];
short tokenpos;

int yylex() { KALVORA_STUB(); }
void yyrestart(FILE *input_file) { KALVORA_STUB(); }
void yy_skip_line() { KALVORA_STUB(); }
