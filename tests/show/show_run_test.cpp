// Whole runs of the show: the program from outside, and the driver's
// passes watched through its sequence table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show_harness.h"
#include "test_support.h"

namespace {

// Runs the show in two ways. The Program tests start it from outside and judge it by its exit
// status and output. The selection and loop tests call show_main in this process, with entries of
// the global sequences table swapped for functions that record each call. Since that table is
// shared, each such test saves it first and puts it back once show_main has ended.
TEST(Program, PlaysTheWholeShowHeadlessAndEndsWithZero) {
    const RunResult run = run_kalvora("--headless", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// Every frame of the whole show, as the show drew it before its fills and
// its sums were made faster: any change to a pixel or a colour shows here.
TEST(Program, TheWholeShowsSumsAreTheRecordedOnes) {
    const RunResult run = run_kalvora("--headless --sums", KALVORA_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = read_file(KALVORA_SOURCE_DIR "/tests/fixtures/show/whole-show.sums");
    // Without this check, an empty recording would match a run that printed nothing.
    ASSERT_FALSE(expected.empty());
    if (run.out != expected) {
        size_t at = 0;
        while (at < run.out.size() && at < expected.size() && run.out[at] == expected[at])
            ++at;
        // Steps back to the start of the differing line. With "aa\nbc\n" expected and "aa\nbd\n"
        // drawn, the texts part at 4, rfind gives 2 and at becomes 3. In the first line rfind
        // finds nothing, and npos + 1 wraps to 0.
        at = expected.rfind('\n', at) + 1;
        FAIL() << "first differing frame: " << expected.substr(at, expected.find('\n', at) - at) << " expected, "
               << run.out.substr(at, run.out.find('\n', at) - at) << " drawn";
    }
}

TEST(Program, EscapeDuringTheScenesEndsWithZero) {
    const RunResult run = run_kalvora("--headless --keys esc@12 1", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Program, PlaysOneSceneFile) {
    const RunResult run = run_kalvora("--headless --scene torus2.def --hold 2", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Program, ASceneFileThatCannotBeOpenedIsFatal) {
    const RunResult run = run_kalvora("--headless --scene nowhere.def", KALVORA_DATA_DIR);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Cannot open definition file nowhere.def\n");
}

// The sequences the driver calls, and where the object scenes start.
std::vector<std::string> played;
// The table as it stood before the loop test changed it, so that CountingOpening can still play
// the true opening.
Sequences real;

void SpyOpening() { played.push_back("opening"); }
void SpyObjects(short starting) { played.push_back("objects " + std::to_string(starting)); }
void SpyClosing() { played.push_back("closing"); }

struct Selection {
    const char *argument;
    std::vector<std::string> played;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Selection.
void PrintTo(const Selection &s, std::ostream *os) {
    *os << "argument \"" << s.argument << "\" plays";
    for (const std::string &sequence : s.played)
        *os << " " << sequence << ";";
}

class SelectionTest : public testing::TestWithParam<Selection> {};

TEST_P(SelectionTest, PlaysTheSequencesItSelects) {
    InDirectory in(KALVORA_DATA_DIR);
    start_headless();
    played.clear();
    const Sequences saved = sequences;
    sequences = Sequences{SpyOpening, SpyObjects, SpyClosing};
    std::string argument = GetParam().argument;
    char name[] = "kalvora";
    // An empty argument stands for none: argv[1] is then null and the count passed below is 1
    // instead of 2.
    char *argv[] = {name, argument.empty() ? nullptr : argument.data(), nullptr};
    EXPECT_EQ(exit_status_of([&] { show_main(argument.empty() ? 1 : 2, argv); }), 0);
    sequences = saved;
    EXPECT_EQ(played, GetParam().played);
}

INSTANTIATE_TEST_SUITE_P(
    Argument, SelectionTest,
    testing::Values(Selection{"", {"opening", "objects 0", "closing"}},
                    Selection{"2", {"objects 5", "closing"}}, Selection{"3", {"closing"}}),
    [](const testing::TestParamInfo<Selection> &info) {
        // GoogleTest refuses an empty parameter name, so the case without an argument needs a name
        // of its own.
        return *info.param.argument ? std::string("argument_") + info.param.argument : std::string("no_argument");
    });

// Loop mode: after the closing's single tall page, the second pass flips
// three pages again. Escape is typed some seconds into the second pass.
int openings;
long second_pass = -1;
std::set<word> second_pass_starts;

void CountingOpening() {
    // The mark is set before the real opening runs, so the second pass is watched from its very
    // beginning.
    if (++openings == 2)
        second_pass = platform_retrace();
    real.opening();
}

void WatchSecondPass(long retrace, const byte *, const byte *, void *) {
    // Still -1 during the first pass, whose pages must not count towards the three.
    if (second_pass < 0)
        return;
    second_pass_starts.insert(platform_display_start());
    // Equality types the key just once: a pass begun at retrace 9000 gets its Escape at 9600.
    if (retrace == second_pass + 600)
        platform_push_key(27);
}

TEST(Loop, ASecondPassPlaysOnThreePages) {
    InDirectory in(KALVORA_DATA_DIR);
    start_headless();
    openings = 0;
    second_pass = -1;
    second_pass_starts.clear();
    // Must come before the swap below, or CountingOpening would call itself without end.
    real = sequences;
    sequences.opening = CountingOpening;
    platform_watch({WatchSecondPass, nullptr});
    char name[] = "kalvora", loop[] = "loop";
    char *argv[] = {name, loop, nullptr};
    EXPECT_EQ(exit_status_of([&] { show_main(2, argv); }), 0);
    platform_unwatch(WatchSecondPass);
    sequences = real;
    EXPECT_EQ(openings, 2);
    EXPECT_TRUE(second_pass_starts.count(Page0_Offs) && second_pass_starts.count(Page1_Offs) &&
                second_pass_starts.count(Page2_Offs))
        << second_pass_starts.size() << " display starts";
}

}  // namespace
