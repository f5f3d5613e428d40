/*
 * Hands the tests' scene text over as a rewound temporary stream, and points the scanner's globals
 * at it.
 */
#include "scene_input.h"

#include <stdexcept>

#include "scene/scanner.h"

OpenFile temp_stream(const std::string &bytes) {
    OpenFile file(std::tmpfile());
    if (!file)
        throw std::runtime_error("tmpfile failed");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw std::runtime_error("tmpfile write failed");
    std::rewind(file.get());
    return file;
}

OpenFile scan_from(const std::string &bytes) {
    OpenFile file = temp_stream(bytes);
    // yyin only borrows the stream, so the caller keeps the returned file while scanning.
    yyin = file.get();
    lineno = 1;
    yyrestart(yyin);
    return file;
}
