// Placeholder until the module is written: every entry point aborts.
#include "scene/parser.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)

WORLD * world;
OBJECT * object;
SURFACE * surface;
int scene_reports;

int yyparse() { KALVORA_STUB(); }
void Error(const char *format, ...) { KALVORA_STUB(); }
void yyerror(const char *msg) { KALVORA_STUB(); }
