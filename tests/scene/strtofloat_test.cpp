#include <gtest/gtest.h>

#include "scene/strtofloat.h"

namespace {

TEST(StrToFloat, LiteralsOfTheSceneFiles) {
    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"12.5", 12.5f}, {"-0.25", -0.25f}, {"0.50", 0.5f}, {"0", 0.0f},       {"7", 7.0f},
        {"-40", -40.0f}, {"3.", 3.0f},      {"0.1", 0.1f},  {"100.0", 100.0f}, {"-1.125", -1.125f},
        {"65535.5", 65535.5f}, {"0.001", 0.001f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(strtofloat(c.text), c.value) << c.text;
    // Values a float holds exactly come out exact.
    EXPECT_EQ(strtofloat("-0.75"), -0.75f);
    EXPECT_EQ(strtofloat("1024.0625"), 1024.0625f);
}

}  // namespace
