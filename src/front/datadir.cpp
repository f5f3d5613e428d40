#include "front/datadir.h"

#include <filesystem>
#include <system_error>

#ifndef KALVORA_DATA_RELATIVE
#define KALVORA_DATA_RELATIVE "../share/kalvora"
#endif

std::string installed_data_dir() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    fs::path dir = (program.parent_path() / KALVORA_DATA_RELATIVE).lexically_normal();
    if (!fs::is_directory(dir, error))
        return {};
    return dir.string();
}
