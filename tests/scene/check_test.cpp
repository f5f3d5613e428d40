// kalvora --check FILE: the show's reports and nothing else, and the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

const std::string GOOD_LINES[] = {
    "eye { 0.0, 0.0, 40.0 }",
    "light { 1.0, 1.0, 1.0 }",
    "background stars 50",
    "object {",
    "  center { 0.0, 0.0, 0.0 } rotate { 1, 2, 3 }",
    "  surface { style shaded red",
    "    vertex { 1.0, 2.0, 3.0 }",
    "    vertex { 1.0, 0.0, 0.0 } vertex { 0.0, 1.0, 0.0 }",
    "  }",
    "}",
};

std::string lines(int replaced_line = 0, const std::string &replacement = "") {
    std::string text;
    int number = 1;
    for (const std::string &line : GOOD_LINES)
        text += (number++ == replaced_line ? replacement : line) + "\n";
    return text;
}

class CheckTest : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("check"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(CheckTest, GoodFilePrintsNothing) {
    write_file(dir + "/good.def", lines());
    RunResult run = run_kalvora("--check good.def", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(CheckTest, ErrorsAreReportedAsTheShowReportsThem) {
    write_file(dir + "/bad.def", lines(7, "    vertex { 1, 2.0, 3.0 }"));
    RunResult run = run_kalvora("--check bad.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "syntax error in line 7:\n"
              "    vertex { 1, 2.0, 3.0 }\n"
              "              ^\n"
              "ERROR: float expected on line 7.\n");
}

TEST_F(CheckTest, MissingFile) {
    RunResult run = run_kalvora("--check missing.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Cannot open definition file missing.def\n");
}

TEST_F(CheckTest, FatalErrorWhileReading) {
    write_file(dir + "/texture.def", lines(6, "  surface { style textured nowhere.gif"));
    RunResult run = run_kalvora("--check texture.def", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Can't find file nowhere.gif.\n");
}

}  // namespace
