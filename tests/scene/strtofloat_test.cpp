// The float literals of the scene files, compared bit for bit: the routine
// repeats the digit-by-digit arithmetic of the original exactly (each step
// in double, rounded to float), which is neither float arithmetic nor the
// correctly rounded decimal value.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "scene/strtofloat.h"

namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The steps as the scene language states them, one digit at a time.
float digit_by_digit(const std::string &text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const size_t point = digits.find('.');
    float result = 0.0f, div = 10.0f;
    for (size_t i = 0; i < digits.size() && i < point; ++i)
        result = static_cast<float>(10.0 * result + (digits[i] - '0'));
    for (size_t i = point == std::string::npos ? digits.size() : point + 1; i < digits.size(); ++i) {
        const double digit = digits[i] - '0';
        result = static_cast<float>(result + digit / div);
        div = static_cast<float>(10.0 * div);
    }
    return negative ? -result : result;
}

TEST(StrToFloat, GivesTheBitsOfTheDigitByDigitArithmetic) {
    // Expected bits worked out apart from this code. The last rows are
    // literals where float arithmetic or the correctly rounded value would
    // give other bits.
    struct Case {
        const char *text;
        std::uint32_t bits;
    } cases[] = {
        {"12.5", 0x41480000},      {"-0.25", 0xbe800000},    {"0.50", 0x3f000000},
        {"0", 0x00000000},         {"7", 0x40e00000},        {"-40", 0xc2200000},
        {"3.", 0x40400000},        {"0.1", 0x3dcccccd},      {"0.3", 0x3e99999a},
        {"100.0", 0x42c80000},     {"-1.125", 0xbf900000},   {"65535.5", 0x477fff80},
        {"0.001", 0x3a83126f},     {"-0.75", 0xbf400000},    {"1024.0625", 0x44800200},
        {"16777217.0", 0x4b800000},
        {"0.0018785", 0x3af63800}, {"0.69613", 0x3f323593},  {"0.2990", 0x3e991687},
        {"34.43915000", 0x4209c1b0}, {"29.7406", 0x41edecc1}, {"171650.657070499", 0x4827a0a9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bits(strtofloat(c.text)), c.bits) << c.text << " gives " << strtofloat(c.text);
}

TEST(StrToFloat, RandomLiteralsMatchTheModelBitForBit) {
    std::mt19937 random(20261222);   // fixed: the same literals every run
    std::uniform_int_distribution<int> digit(0, 9), whole_length(1, 9), fraction_length(0, 12);
    for (int n = 0; n < 20000; ++n) {
        std::string text = random() % 2 ? "-" : "";
        for (int i = whole_length(random); i > 0; --i)
            text += static_cast<char>('0' + digit(random));
        if (int fraction = fraction_length(random); fraction > 0) {
            text += '.';
            for (; fraction > 0; --fraction)
                text += static_cast<char>('0' + digit(random));
        }
        ASSERT_EQ(bits(strtofloat(text.c_str())), bits(digit_by_digit(text))) << text;
    }
}

}  // namespace
