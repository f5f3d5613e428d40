// The installed program: configured with the default options (the test
// suites left out, they are not installed), built, installed into a
// temporary prefix, then played from elsewhere, moved, and its desktop files
// and manual checked with the desktop's own validators.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "front/cmdline.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the build and every installed program through the shell and judges them by exit status and
// combined output. The fixture configures, builds and installs once for the whole suite, and the
// outcome is kept in build_log, which must show success before a test body may run. Tests share
// that one installation under prefix, so a test that alters it has to put it back, while each gets
// a fresh directory in elsewhere to work from. Since shell merges the error stream into the
// output, an empty output also proves that nothing was complained about.
struct Shell {
    int status;
    std::string output;   // standard output and error together
};

// The exit status travels in the text itself: after the command, echo adds a last line such as
// "=0". The parentheses put a whole && chain under one redirection and one status.
Shell shell(const std::string &command) {
    Shell result{-1, command_output("(" + command + ") 2>&1; echo \"=$?\"")};
    // Searched from the end, because the command's own output may hold "=" too. Output "a=b\n=1\n"
    // gives status 1 and leaves "a=b\n"; with no mark at all the status stays -1.
    size_t mark = result.output.rfind('=');
    if (mark != std::string::npos) {
        result.status = std::atoi(result.output.c_str() + mark + 1);
        result.output.erase(mark);
    }
    return result;
}

// Keeps blanks and $ in a path from the shell. Nothing is escaped, so s must not hold a single
// quote itself.
std::string in_quotes(const std::string &s) { return "'" + s + "'"; }

class Installed : public testing::Test {
protected:
    // Runs once before the first test of the suite. The steps are joined by &&, so a failed
    // configure or build stops the chain and its status is the one kept; SetUp, not this function,
    // reports it.
    static void SetUpTestSuite() {
        root = make_temp_dir("install");
        prefix = root + "/usr";
        const std::string build = root + "/build";
        // Sets the number of parallel build jobs; unset means 4.
        const char *jobs = std::getenv("KALVORA_INSTALL_JOBS");
        build_log = shell("cmake -S " + in_quotes(KALVORA_SOURCE_DIR) + " -B " + in_quotes(build) +
                          " -DKALVORA_TESTS=OFF -DCMAKE_C_COMPILER=" + in_quotes(KALVORA_C_COMPILER) +
                          " -DCMAKE_CXX_COMPILER=" + in_quotes(KALVORA_CXX_COMPILER) + " && cmake --build " +
                          in_quotes(build) + " -j" + (jobs ? jobs : "4") + " && cmake --install " + in_quotes(build) +
                          " --prefix " + in_quotes(prefix));
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs against a half-made
        // installation, and the whole build log is printed as the reason.
        ASSERT_EQ(build_log.status, 0) << build_log.output;
        elsewhere = make_temp_dir("elsewhere");
    }
    void TearDown() override { fs::remove_all(elsewhere); }

    // The installed program run from the directory given.
    static Shell play(const std::string &program, const std::string &arguments, const std::string &directory) {
        // Relative paths in the arguments are resolved in directory. Standard input is /dev/null,
        // so the program cannot wait for the terminal of whoever runs the tests.
        return shell("cd " + in_quotes(directory) + " && " + in_quotes(program) + " " + arguments + " </dev/null");
    }

    static inline std::string root, prefix;
    static inline Shell build_log;
    std::string elsewhere;
};

// The list is a minimum for lib and share, where further files go unnoticed; bin alone is counted
// and must hold exactly one entry.
TEST_F(Installed, EveryFileGoesWhereADesktopLooksForIt) {
    const char *const files[] = {
        "bin/kalvora",
        "lib/kalvora/kalvora-video.so",
        "share/kalvora/solid.def",
        "share/kalvora/torus2.def",
        "share/kalvora/modernb.fnt",
        "share/kalvora/varswisl.fnt",
        "share/kalvora/sky.gif",
        "share/kalvora/crate.gif",
        "share/kalvora/logo.pxm",
        "share/kalvora/kalvora.show",
        "share/kalvora/kalvora.xm",
        "share/kalvora/example.show",
        "share/man/man6/kalvora.6",
        "share/doc/kalvora/LICENSE",
        "share/doc/kalvora/LICENSE-DejaVu.txt",
        "share/doc/kalvora/scene-files.md",
        "share/doc/kalvora/show-files.md",
        "share/applications/org.kalvora.Kalvora.desktop",
        "share/metainfo/org.kalvora.Kalvora.metainfo.xml",
        "share/icons/hicolor/32x32/apps/org.kalvora.Kalvora.png",
        "share/icons/hicolor/48x48/apps/org.kalvora.Kalvora.png",
        "share/icons/hicolor/64x64/apps/org.kalvora.Kalvora.png",
        "share/icons/hicolor/128x128/apps/org.kalvora.Kalvora.png",
        "share/icons/hicolor/256x256/apps/org.kalvora.Kalvora.png",
    };
    for (const char *file : files)
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
    // Only the program's own files: no test programs, no build leftovers.
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix + "/bin"), fs::directory_iterator{}), 1);
}

TEST_F(Installed, PlaysTheWholeShowFromAnotherDirectoryWithoutData) {
    Shell run = play(prefix + "/bin/kalvora", "--headless", elsewhere);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

// The data and the video writer (a module) are both found from the program's place.
TEST_F(Installed, AMovedInstallationStillFindsItsDataAndItsVideoWriter) {
    const std::string moved = root + "/moved";
    // The old prefix no longer exists while the two runs last, so a path fixed at install time
    // would find nothing.
    fs::rename(prefix, moved);
    Shell run = play(moved + "/bin/kalvora", "--headless 3", elsewhere);
    Shell video = play(moved + "/bin/kalvora", "--headless --frames 0-140 --video-size 320x200 --video v.mkv", elsewhere);
    // Moved back before the first check, since the other tests use the same prefix.
    fs::rename(moved, prefix);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(video.status, 0) << video.output;
    EXPECT_EQ(video.output, "");
    EXPECT_TRUE(fs::is_regular_file(elsewhere + "/v.mkv") && fs::file_size(elsewhere + "/v.mkv") > 0);
}

TEST_F(Installed, DataOverridesTheInstalledFiles) {
    // An empty data directory has no fonts: the show stops at the first.
    Shell run = play(prefix + "/bin/kalvora", "--headless --data .", elsewhere);
    // The installed fonts are still in place under prefix, so failing over this one shows that
    // --data replaces the installed directory and is not merely searched first.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("modernb.fnt"), std::string::npos) << run.output;
}

TEST_F(Installed, TheUsersSceneFilesAreReadWhereTheUserIs) {
    write_file(elsewhere + "/mine.def",
               "eye { 0.0, 0.0, 50.0 }\nbackground sky.gif\nobject one {\n center { 0.0, 0.0, 0.0 }\n rotate { 1, 2, 0 }\n"
               " surface { style color 4 vertex { 0.0, 0.0, 0.0 } vertex { 9.0, 0.0, 0.0 }"
               " vertex { 0.0, 9.0, 0.0 } }\n}\n");
    // Two numbers for the eye where mine.def gives three.
    write_file(elsewhere + "/broken.def", "eye { 0.0, 0.0 }\n");
    Shell good = play(prefix + "/bin/kalvora", "--check mine.def", elsewhere);
    EXPECT_EQ(good.status, 0) << good.output;   // and sky.gif came from the installed data
    EXPECT_EQ(good.output, "");
    Shell bad = play(prefix + "/bin/kalvora", "--check broken.def", elsewhere);
    EXPECT_EQ(bad.status, 1);
    // Only asks that something is said; the wording is left free.
    EXPECT_NE(bad.output, "");
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
    Shell entry = shell("desktop-file-validate " + in_quotes(prefix + "/share/applications/org.kalvora.Kalvora.desktop"));
    EXPECT_EQ(entry.status, 0) << entry.output;
    // Stricter than the status alone: a remark that leaves the status at 0 fails the test too.
    EXPECT_EQ(entry.output, "");
    // With --no-net the validator does not try the links in the file, so the result does not hang
    // on a network. Its output is not required to be empty, only shown on failure.
    Shell metadata =
        shell("appstreamcli validate --no-net " + in_quotes(prefix + "/share/metainfo/org.kalvora.Kalvora.metainfo.xml"));
    EXPECT_EQ(metadata.status, 0) << metadata.output;
}

TEST_F(Installed, TheManualRendersCleanAndNamesEveryOption) {
    const std::string page = prefix + "/share/man/man6/kalvora.6";
    // The page itself goes to /dev/null inside the parentheses of shell, so what comes back is the
    // error stream alone, where the warnings are.
    Shell warnings = shell("man --warnings -l " + in_quotes(page) + " >/dev/null");
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.output, "");
    // A fixed width keeps the line breaks independent of the terminal, and col -b removes the
    // backspaces used for bold and underline, which would split the words searched for.
    Shell rendered = shell("MANWIDTH=80 man -l " + in_quotes(page) + " | col -b");
    ASSERT_EQ(rendered.status, 0);
    for (const char *section : {"SYNOPSIS", "OPTIONS", "KEYS", "FILES", "EXIT STATUS", "EXAMPLES", "Escape"})
        EXPECT_NE(rendered.output.find(section), std::string::npos) << section;
    // Every option of the usage text, as the program itself lists them.
    const std::string usage = usage_text();
    int options = 0;
    // An option counts only where two blanks stand before its dashes, as at the start of a usage
    // line.
    for (size_t at = usage.find("  --"); at != std::string::npos; at = usage.find("  --", at + 1)) {
        // Skips the two blanks and stops at the next blank or line end: in "  --gif FILE" found at
        // 0, the name runs from 2 to 7, five characters, "--gif". If neither follows, substr takes
        // the rest of the text.
        std::string option = usage.substr(at + 2, usage.find_first_of(" \n", at + 2) - at - 2);
        ++options;
        EXPECT_NE(rendered.output.find(option), std::string::npos) << option;
    }
    // Guards the loop itself: if the usage text changed its layout, no option would be found and
    // the checks above would pass without testing anything.
    EXPECT_GE(options, 10);
}

}  // namespace
