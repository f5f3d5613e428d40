// Text put together by the compiler, for a message that tells a constant:
// the message follows the constant, and one too long for its room does not
// compile.
#pragma once
#include <cstddef>

template <std::size_t ROOM>
struct ConstText {
    char text[ROOM] = {};
    std::size_t length = 0;

    constexpr ConstText &operator<<(const char *s) {
        while (*s)
            put(*s++);
        return *this;
    }
    constexpr ConstText &operator<<(long n) {
        char digits[20] = {};
        int count = 0;
        if (n < 0)
            put('-');
        do {
            const long digit = n % 10;
            digits[count++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
            n /= 10;
        } while (n != 0);
        while (count > 0)
            put(digits[--count]);
        return *this;
    }
    constexpr ConstText &operator<<(int n) { return *this << static_cast<long>(n); }
    constexpr void put(char c) {
        if (length + 1 >= ROOM)
            throw "no room left in the text";   // at compile time: an error
        text[length++] = c;
    }
};
