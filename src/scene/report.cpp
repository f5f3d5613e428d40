// The scene language's reports: errors found in a scene file, on the
// standard output, with the display back in text mode.
#include "scene/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/pages.h"
#include "platform/kit.h"
#include "platform/printable.h"
#include "scene/parser.h"
#include "scene/scanner.h"

std::vector<SceneWarning> scene_warnings;

namespace {

bool gnu = false;
std::string report_file;
std::FILE *out = nullptr;   // null: the standard output

std::FILE *stream() { return out ? out : stdout; }

std::string formatted(const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void report(int column, const char *format, va_list args) {
    GraphicsDone();
    const std::string message = formatted(format, args);
    if (!gnu)
        std::fprintf(stream(), "ERROR: %s on line %d.\n", message.c_str(), lineno);
    else if (column > 0)
        std::fprintf(stream(), "%s:%d:%d: error: %s\n", report_file.c_str(), lineno, column, printable(message).c_str());
    else
        std::fprintf(stream(), "%s:%d: error: %s\n", report_file.c_str(), lineno, printable(message).c_str());
    scene_reports++;
}

}  // namespace

void SetReportStream(std::FILE *stream) { out = stream; }

void SetReportForm(bool gnu_form, const std::string &file) {
    gnu = gnu_form;
    // A report is one line that tools split at its colons: a name's own
    // control characters must not break it.
    report_file = printable(file);
}

void Error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    report(0, format, args);
    va_end(args);
}

void ErrorAt(int column, const char *format, ...) {
    va_list args;
    va_start(args, format);
    report(column, format, args);
    va_end(args);
}

// The caret stands just after the last token read on the line.
void yyerror(const char *msg) {
    x_text_mode();
    if (gnu)
        std::fprintf(stream(), "%s:%d:%d: error: %s\n", report_file.c_str(), lineno, tokenpos + 1, msg);
    else
        std::fprintf(stream(), "%s in line %d:\n%s\n%*s\n", msg, lineno, linebuf, tokenpos + 1, "^");
    scene_reports++;
}

void NothingToParse() {
    if (gnu)
        std::fprintf(stream(), "%s:%d: error: Nothing to parse!\n", report_file.c_str(), lineno);
    else
        std::fprintf(stream(), "Nothing to parse!\n");
    scene_reports++;
}

void PrintFatal(const char *message) {
    if (!gnu) {
        std::fputs(message, stream());
        return;
    }
    // One line: the message's lines joined, its last newline dropped.
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    text = printable(text);
    if (yyin)
        std::fprintf(stream(), "%s:%d: error: %s\n", report_file.c_str(), lineno, text.c_str());
    else
        std::fprintf(stream(), "%s: error: %s\n", report_file.c_str(), text.c_str());
}

void Warn(int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    scene_warnings.push_back(SceneWarning{line, formatted(format, args)});
    va_end(args);
}

void PrintWarnings() {
    for (const SceneWarning &w : scene_warnings) {
        if (gnu)
            std::fprintf(stream(), "%s:%d: warning: %s\n", report_file.c_str(), w.line, printable(w.text).c_str());
        else
            std::fprintf(stream(), "WARNING: %s on line %d.\n", w.text.c_str(), w.line);
    }
}
