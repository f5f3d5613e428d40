// DOS file names: what is written in a scene file finds the file below the
// working directory whatever the case and separators. And the exit routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/sysexit.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        root_ = make_temp_dir("dos");
        fs::create_directories(root_ + "/work/tex");
        fs::create_directories(root_ + "/work/Sub/Deep");
        fs::create_directories(root_ + "/work/out");
        write_file(root_ + "/work/tex/wood.pxm", "wood");
        write_file(root_ + "/work/Sub/Deep/File.TXT", "deep");
        write_file(root_ + "/outside.txt", "outside");
        ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_), 0);
        fs::remove_all(root_);
    }
    static std::string contents_of(const char *name) {
        FILE *file = dos_fopen(name, "rb");
        if (!file)
            return "(none)";
        char buffer[64] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        return std::string(buffer, n);
    }
    char saved_[PATH_MAX];
    std::string root_;
};

TEST_F(DosNames, NamesAsDosWroteThem) {
    struct Case {
        const char *name;
        const char *contents;
    } cases[] = {
        {"tex/wood.pxm", "wood"},
        {"C:\\TEX\\WOOD.PXM", "wood"},
        {"c:tex\\Wood.Pxm", "wood"},
        {"\\tex\\wood.PXM", "wood"},
        {"TEX/WOOD.PXM", "wood"},
        {"sub\\deep\\file.txt", "deep"},
        {".\\SUB\\.\\DEEP\\\\FILE.TXT", "deep"},
        {"sub\\..\\TEX\\wood.pxm", "wood"},   // ".." as written
        {"..\\OUTSIDE.TXT", "outside"},        // as written: the user asked for it
        {"C:\\..\\OUTSIDE.TXT", "(none)"},     // nothing above the drive's root
        {"\\..\\outside.txt", "(none)"},
        {"c:..\\outside.txt", "(none)"},
        {"C:\\TEX\\..\\..\\OUTSIDE.TXT", "(none)"},
        {"C:\\TEX\\..\\TEX\\WOOD.PXM", "wood"},
        {"C:\\MISSING.PXM", "(none)"},
        {"C:", "(none)"},
        {"...\\outside.txt", "(none)"},        // no new ".." made up
        {"TEX\\WOOD.PXM\\X", "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contents_of(c.name), c.contents) << c.name;
}

// Where several names differ only in case, the smallest is taken, for
// directories and files alike, whatever order the directory lists them in.
TEST_F(DosNames, AmongNamesDifferingInCaseTheSmallestIsTaken) {
    for (const char *dir : {"pics", "PICS", "Pics", "pICS"})
        fs::create_directories(dir);
    for (const char *file : {"sky.gif", "SKY.GIF", "Sky.gif", "sKY.gIF"})
        write_file(std::string("PICS/") + file, file);
    write_file("pics/SKY.GIF", "in pics");
    EXPECT_EQ(contents_of("C:\\PiCs\\SkY.GiF"), "SKY.GIF");     // PICS, then SKY.GIF
    EXPECT_EQ(contents_of("pics\\skY.gif"), "in pics");          // as written where it exists
}

TEST_F(DosNames, MissingFilesFailWithENOENTAndNewFilesAreCreatedInPlace) {
    errno = 0;
    EXPECT_EQ(dos_fopen("C:\\NOPE\\X.DEF", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    FILE *file = dos_fopen("OUT/NEW.TXT", "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(fs::exists("out/NEW.TXT"));
}

std::string exit_trace;

// Like the C library's atexit: the last routine registered runs first, and
// each runs once, however many times the program is ended.
TEST(ExitRoutines, RunLastRegisteredFirstAndOnce) {
    exit_status_of([] { sys_exit(0); });   // whatever earlier tests left registered
    exit_trace.clear();
    dos_atexit([] { exit_trace += "first "; });
    dos_atexit([] { exit_trace += "second "; });
    dos_atexit([] { exit_trace += "third "; });
    EXPECT_EQ(exit_status_of([] { sys_exit(3); }), 3);
    EXPECT_EQ(exit_trace, "third second first ");
    EXPECT_EQ(exit_status_of([] { sys_exit(0); }), 0);
    EXPECT_EQ(exit_trace, "third second first ");
}

}  // namespace
