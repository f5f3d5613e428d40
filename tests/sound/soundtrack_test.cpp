// The program's soundtrack: --audio's samples, the music a show file or
// --music names and how a module that cannot play is refused, the
// built-in show's own. Through the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "mod_file.h"
#include "sound/music.h"
#include "test_support.h"

namespace {

const std::string DATA = std::string(KALVORA_DATA_DIR);
const std::string HEADLESS = "--headless --data '" + DATA + "' ";

unsigned get32(const std::string &bytes, size_t at) {
    unsigned value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// A WAV's samples (the left channel) once its header is found right.
std::vector<std::int16_t> left_of(const std::string &wav) {
    std::vector<std::int16_t> left;
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44)
        return left;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(get32(wav, 24), 48000u);                       // rate
    EXPECT_EQ(get32(wav, 20) & 0xFFFF, 1u);                  // PCM
    EXPECT_EQ(get32(wav, 20) >> 16, 2u);                     // stereo
    EXPECT_EQ(get32(wav, 32) >> 16, 16u);                    // 16 bits
    EXPECT_EQ(get32(wav, 40), wav.size() - 44);
    EXPECT_EQ(get32(wav, 4), wav.size() - 8);
    for (size_t at = 44; at + 4 <= wav.size(); at += 4)
        left.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) |
                                                 static_cast<unsigned char>(wav[at + 1]) << 8));
    return left;
}

long first_heard(const std::vector<std::int16_t> &left) {
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] > 64 || left[i] < -64)
            return static_cast<long>(i);
    return -1;
}

// Two runs give the same samples, as many as the retraces asked span, and
// a click is where the show's clock puts its row: row 70 at sample 403200,
// in retrace 588, which a WAV of retraces 500 on has 60,703 frames later.
TEST(Soundtrack, TheAudioOfTwoRunsIsTheSameAndEachRowIsWhereTheClockPutsIt) {
    const std::string dir = make_temp_dir("audio");
    write_file(dir + "/m.mod", mod_bytes({.patterns = 2, .click_row = 70}));
    std::string wavs[2];
    for (std::string &wav : wavs) {
        const RunResult r = run_kalvora(HEADLESS + "--music m.mod --frames 500-700 --audio a.wav 3", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        wav = read_file(dir + "/a.wav");
    }
    EXPECT_TRUE(wavs[0] == wavs[1]) << "two runs differ";
    const auto left = left_of(wavs[0]);
    EXPECT_EQ(static_cast<long long>(left.size()), music_first_sample(701) - music_first_sample(500));
    const long at = first_heard(left);
    EXPECT_GE(at + music_first_sample(500), 70LL * MOD_ROW_SAMPLES);
    EXPECT_LE(at + music_first_sample(500), 70LL * MOD_ROW_SAMPLES + 4);
    std::filesystem::remove(dir + "/a.wav");
    std::filesystem::remove(dir + "/m.mod");
}

// A show file's music, and --music in place of it or under a selection or
// a scene (which has none of its own); --volume 0 silences the file too.
TEST(Soundtrack, AShowFilesMusicPlaysAndMusicTakesItsPlace) {
    const std::string dir = make_temp_dir("showmusic");
    write_file(dir + "/click.mod", mod_bytes({.patterns = 1, .click_row = 3}));
    write_file(dir + "/late.mod", mod_bytes({.patterns = 1, .click_row = 10}));
    write_file(dir + "/t.show", "music \"click.mod\"\ncredit \"The end\"\n");
    const std::string scene = "--scene '" + DATA + "/solid.def' --hold 2";
    const struct {
        std::string options;
        long heard;   // where the click is: -1 nowhere
    } cases[] = {
        {"--show t.show", 3L * MOD_ROW_SAMPLES},
        {"--show t.show --music late.mod", 10L * MOD_ROW_SAMPLES},
        {"--music late.mod", 10L * MOD_ROW_SAMPLES},
        {"--music late.mod 3", 10L * MOD_ROW_SAMPLES},
        {scene + " --music late.mod", 10L * MOD_ROW_SAMPLES},
        {scene, -1},
        {"--show t.show --volume 0", -1},
    };
    for (const auto &c : cases) {
        const RunResult r = run_kalvora(HEADLESS + c.options + " --frames 0-200 --audio a.wav", dir);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const long at = first_heard(left_of(read_file(dir + "/a.wav")));
        if (c.heard < 0) {
            EXPECT_EQ(at, -1) << c.options;
            continue;
        }
        EXPECT_GE(at, c.heard) << c.options;
        EXPECT_LE(at, c.heard + 4) << c.options;
    }
    for (const char *name : {"a.wav", "click.mod", "late.mod", "t.show"})
        std::filesystem::remove(dir + "/" + name);
}

// The built-in show plays the data's own kalvora.xm when the data has it,
// and is silent and fine without it.
TEST(Soundtrack, TheBuiltInShowPlaysTheDatasOwnWhenItHasIt) {
    const std::string dir = make_temp_dir("builtin");
    const std::string data = dir + "/data";
    std::filesystem::create_directory(data);
    for (const auto &entry : std::filesystem::directory_iterator(DATA))
        if (entry.path().filename() != "kalvora.xm")
            std::filesystem::create_symlink(entry.path(), data / entry.path().filename());
    for (const bool has_it : {false, true}) {
        if (has_it)
            write_file(data + "/kalvora.xm", mod_bytes({.patterns = 1, .click_row = 2}));
        const RunResult r = run_kalvora("--headless --data data --frames 0-100 --audio a.wav", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("music"), std::string::npos) << r.err;
        EXPECT_EQ(first_heard(left_of(read_file(dir + "/a.wav"))) >= 0, has_it);
        std::filesystem::remove(dir + "/a.wav");
    }
    std::filesystem::remove_all(data);
}

// A module that cannot play is reported where the show file names it, in
// both forms, beside every other report of the show (nothing else is
// lost); --music's is said with its name. A named pipe is refused without
// being opened: no writer comes, and nothing waits for one.
TEST(Soundtrack, AModuleThatCannotPlayIsRefusedWhereItIsNamed) {
    const std::string dir = make_temp_dir("badmusic");
    write_file(dir + "/text.xm", "not music at all\n");
    ASSERT_EQ(mkfifo((dir + "/pipe.xm").c_str(), 0600), 0);
    write_file(dir + "/huge.it", "");
    ASSERT_EQ(truncate((dir + "/huge.it").c_str(), (16L << 20) + 1), 0);
    std::filesystem::create_directory(dir + "/folder.mod");
    const struct {
        const char *file, *why;
    } cases[] = {
        {"gone.mod", "No such file or directory"},
        {"text.xm", "not a module the player knows (.mod, .xm, .s3m, .it and their kin)"},
        {"pipe.xm", "a named pipe, not a file"},
        {"huge.it", "larger than 16 MiB"},
        {"folder.mod", "a directory, not a file"},
    };
    for (const auto &c : cases) {
        const std::string file = c.file;
        write_file(dir + "/t.show", "line \"A\" 3\n  music \"" + file + "\"\nlime\n");
        const RunResult gnu = run_kalvora(HEADLESS + "--check t.show --format gnu", dir);
        EXPECT_EQ(gnu.status, 1) << file;
        EXPECT_EQ(gnu.out, "t.show:2:9: error: cannot play music file \"" + file + "\": " + c.why +
                               "\nt.show:3:1: error: unknown statement \"lime\": line, pause, title, scene, credit or music\n")
            << file;
        const RunResult plain = run_kalvora(HEADLESS + "--check t.show", dir);
        EXPECT_NE(plain.out.find("ERROR: cannot play music file \"" + file + "\": " + c.why + " on line 2, column 9.\n"),
                  std::string::npos)
            << plain.out;
        // Played, the show is refused before anything plays.
        write_file(dir + "/t.show", "music \"" + file + "\"\ncredit \"A\"\n");
        const RunResult played = run_kalvora(HEADLESS + "--show t.show --sums", dir);
        EXPECT_EQ(played.status, 1) << file;
        EXPECT_EQ(played.out, "ERROR: cannot play music file \"" + file + "\": " + c.why + " on line 1, column 7.\n");
        const RunResult option = run_kalvora(HEADLESS + "--music " + file + " --sums 3", dir);
        EXPECT_EQ(option.status, 1) << file;
        EXPECT_EQ(option.out, "");
        EXPECT_EQ(option.err, "kalvora: cannot play the music " + file + ": " + c.why + "\n");
    }
    // The music statement's own mistakes.
    write_file(dir + "/t.show", "music \"text.xm\" 3\nmusic\nmusic \"\"\n");
    EXPECT_EQ(run_kalvora(HEADLESS + "--check t.show --format gnu", dir).out,
              "t.show:1:17: error: unexpected \"3\" after the statement\n"
              "t.show:2:6: error: missing the music file: a text in double quotes is wanted here\n"
              "t.show:3:7: error: an empty music file name\n");
    write_file(dir + "/m.mod", mod_bytes({}));
    write_file(dir + "/t.show", "music \"m.mod\"\ncredit \"A\"\nmusic \"m.mod\"\n");
    EXPECT_EQ(run_kalvora(HEADLESS + "--check t.show --format gnu", dir).out,
              "t.show:3:1: error: a second music statement: the show has one soundtrack (the first on line 1)\n");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
}

}  // namespace
