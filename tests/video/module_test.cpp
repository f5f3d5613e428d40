// The video writer is a module the program loads only for --video: a run
// that writes no video maps none of FFmpeg's libraries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The libraries mapped by the program midway through a headless run with
// --sums. Its sums fill standard output, a pipe read only 4096 bytes into it:
// with more than a pipe's 64 KB still to write, the program cannot have
// ended when its map is read. It is killed after.
std::string maps_midway(std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0)
        return "";
    arguments.insert(arguments.begin(), {"--headless", "--data", KALVORA_DATA_DIR, "--sums"});
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv{const_cast<char *>(KALVORA_BINARY)};
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(KALVORA_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    char first[4096];
    size_t got = 0;
    while (got < sizeof first) {
        const ssize_t n = read(out[0], first + got, sizeof first - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    const std::string maps = got == sizeof first ? read_file("/proc/" + std::to_string(child) + "/maps") : "";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(out[0]);
    return maps;
}

const char *const FFMPEG_PARTS[] = {"libavcodec", "libavformat", "libavutil", "kalvora-video.so"};

TEST(VideoModule, ARunWithoutVideoMapsNoneOfFFmpeg) {
    const std::string maps = maps_midway({});
    ASSERT_NE(maps.find("kalvora"), std::string::npos) << "no map was read";
    for (const char *part : FFMPEG_PARTS)
        EXPECT_EQ(maps.find(part), std::string::npos) << part << " is mapped:\n" << maps;
}

TEST(VideoModule, ARunWithVideoLoadsTheWriterAndFFmpeg) {
    const std::string dir = make_temp_dir("module");
    const std::string maps = maps_midway({"--video-size", "320x200", "--video", dir + "/show.mkv"});
    for (const char *part : FFMPEG_PARTS)
        EXPECT_NE(maps.find(part), std::string::npos) << part << " is not mapped:\n" << maps;
}

// A program moved away from its module says so, and writes nothing.
TEST(VideoModule, AMissingModuleIsReportedAndNothingIsWritten) {
    const std::string dir = make_temp_dir("alone");
    std::filesystem::copy_file(KALVORA_BINARY, dir + "/kalvora");
    const std::string said =
        command_output("cd '" + dir + "' && ./kalvora --headless --data '" KALVORA_DATA_DIR "' --video show.mkv 2>&1; echo status $?");
    const std::string lib = (std::filesystem::path(dir).parent_path() / "lib/kalvora").string();
    EXPECT_EQ(said.rfind("kalvora: cannot write videos: the video writer kalvora-video.so is in neither " + lib +
                             " nor " + dir + "\n",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("\nstatus 1\n"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir + "/show.mkv"));
}

// A writer that cannot be loaded (FFmpeg's libraries missing, as where the
// package's recommendations were not installed) says what to install.
TEST(VideoModule, AWriterThatCannotBeLoadedNamesWhatToInstall) {
    const std::string dir = make_temp_dir("unloadable");
    std::filesystem::copy_file(KALVORA_BINARY, dir + "/kalvora");
    write_file(dir + "/kalvora-video.so", "not a library");
    const std::string said =
        command_output("cd '" + dir + "' && ./kalvora --headless --data '" KALVORA_DATA_DIR "' --video show.mkv 2>&1; echo status $?");
    EXPECT_EQ(said.rfind("kalvora: cannot load the video writer " + dir + "/kalvora-video.so: ", 0), 0u) << said;
    EXPECT_NE(said.find("; it needs FFmpeg's libraries (Debian's packages libavcodec"), std::string::npos) << said;
    EXPECT_NE(said.find("\nstatus 1\n"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir + "/show.mkv"));
    std::filesystem::remove_all(dir);
}

}  // namespace
