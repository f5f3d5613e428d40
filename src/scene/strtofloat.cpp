// Float literals of the scene files: digits, an optional "." and more
// digits, an optional leading "-". Each step is worked in double and rounded
// to float, so results match the original arithmetic to the bit.
#include "scene/strtofloat.h"

float strtofloat(const char *text) {
    float result = 0.0f;
    float div = 10.0f;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    for (; *text && *text != '.'; ++text)
        result = static_cast<float>(static_cast<double>(result) * 10.0 + (*text - '0'));
    if (*text == '.') {
        for (++text; *text; ++text) {
            result = static_cast<float>(static_cast<double>(result) + (*text - '0') / static_cast<double>(div));
            div = static_cast<float>(static_cast<double>(div) * 10.0);
        }
    }
    return negative ? -result : result;
}
