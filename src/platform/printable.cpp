/*
 * Builds an escaped copy of a string, byte by byte.
 */
#include "platform/printable.h"

#include <cstdio>

std::string printable(const std::string &text) {
    std::string out;
    // Unsigned, since where char is signed UTF-8 bytes would be negative and count as below 32.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c == 127) {
            // Byte 27 needs five of these: \x1B and the terminator.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}
