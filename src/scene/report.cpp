// The scene language's reports: errors found in a scene file, on the
// standard output, with the display back in text mode.
#include <cstdarg>
#include <cstdio>

#include "gfx/pages.h"
#include "platform/kit.h"
#include "scene/parser.h"
#include "scene/scanner.h"

void Error(const char *format, ...) {
    GraphicsDone();
    std::printf("ERROR: ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf(" on line %d.\n", lineno);
    scene_reports++;
}

// The caret stands just after the last token read on the line.
void yyerror(const char *msg) {
    x_text_mode();
    std::printf("%s in line %d:\n%s\n%*s\n", msg, lineno, linebuf, tokenpos + 1, "^");
    scene_reports++;
}
