/*
 * Both lookups start from the executable's own directory, read afresh through /proc on each call,
 * and join a compile-time relative path to it. A failed file query yields an empty string, not an
 * exception.
 */
#include "front/datadir.h"

#include <filesystem>
#include <system_error>

#include "outputs/video.h"

#ifndef KALVORA_DATA_RELATIVE
#define KALVORA_DATA_RELATIVE "../share/kalvora"
#endif
#ifndef KALVORA_MODULE_RELATIVE
#define KALVORA_MODULE_RELATIVE "../lib/kalvora"
#endif

namespace {

namespace fs = std::filesystem;

// The directory of the running executable; empty when it cannot be located.
fs::path program_dir() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    return program.parent_path();
}

}  // namespace

std::string installed_data_dir() {
    const fs::path program = program_dir();
    if (program.empty())
        return {};
    std::error_code error;
    // Normalising is purely textual: with the default, /opt/k/bin gives /opt/k/share/kalvora, and
    // the disk is consulted only by the test that follows.
    fs::path dir = (program / KALVORA_DATA_RELATIVE).lexically_normal();
    if (!fs::is_directory(dir, error))
        return {};
    return dir.string();
}

std::string video_module_path(std::string *searched) {
    const fs::path program = program_dir();
    const fs::path places[] = {(program / KALVORA_MODULE_RELATIVE).lexically_normal(), program};
    *searched = places[0].string() + " nor " + places[1].string();
    // Tested only after *searched is filled, so a caller's message has its places even when the
    // executable was not located.
    if (program.empty())
        return {};
    for (const fs::path &dir : places) {
        std::error_code error;
        if (fs::is_regular_file(dir / VIDEO_MODULE_NAME, error))
            return (dir / VIDEO_MODULE_NAME).string();
    }
    return {};
}
