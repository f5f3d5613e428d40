// Placeholder until the module is written: every entry point aborts.
#include "platform/cmdline.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


bool parse_command_line(int argc, char **argv, CommandLine *out, std::string *error) { KALVORA_STUB(); }
const char *usage_text() { KALVORA_STUB(); }
