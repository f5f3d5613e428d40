// The scene parser and its error reports.
#pragma once
#include "engine/object.h"

extern WORLD *world;       // the world being filled; set by the caller
extern OBJECT *object;     // the object being built
extern SURFACE *surface;   // the surface being built

int yyparse();             // 0: whole scene read; 1: gave up

void Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void yyerror(const char *msg);

// Reports printed since program start (Error, yyerror, "Nothing to parse!").
extern int scene_reports;
