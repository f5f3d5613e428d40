/*
 * Works out where the user's settings file lies and reads it whole into memory, within a size
 * limit. The path comes from the environment alone; whether a file is there shows only when the
 * read tries to open it. A missing file is kept apart from an unreadable one, so the caller can
 * treat the two differently.
 */
#include "front/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace {

// A file this large holds more than settings: a device, or a wrong name.
constexpr long SETTINGS_LIMIT = 65536;

bool absolute(const char *path) { return path && path[0] == '/'; }

}  // namespace

std::string settings_path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (absolute(config))
        return std::string(config) + "/kalvora/kalvora.conf";
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return "";
    return std::string(home) + "/.config/kalvora/kalvora.conf";
}

SettingsRead read_settings_file(const std::string &path, std::string *text, std::string *why) {
    errno = 0;
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (errno == ENOENT)
            return SettingsRead::none;
        *why = std::strerror(errno);
        return SettingsRead::failed;
    }
    switch (dos_file_bound(file.get(), SETTINGS_LIMIT)) {
    case FileBound::device:
        *why = "a device, not a file";
        return SettingsRead::failed;
    case FileBound::larger:
        *why = "larger than " + std::to_string(SETTINGS_LIMIT) + " bytes";
        return SettingsRead::failed;
    case FileBound::within:
        break;
    }
    text->clear();
    char buffer[4096];
    // Sixteen full buffers, 65536 bytes, still pass; one byte more fails, with *text left holding
    // what was read, so its content counts only after SettingsRead::read.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        text->append(buffer, got);
        if (text->size() > SETTINGS_LIMIT) {   // a pipe, measured as it is read
            *why = "larger than " + std::to_string(SETTINGS_LIMIT) + " bytes";
            return SettingsRead::failed;
        }
    }
    // fread gives 0 at the end and on an error alike; only ferror tells a cut-off file from a
    // whole one.
    if (std::ferror(file.get())) {
        *why = std::strerror(errno ? errno : EIO);
        return SettingsRead::failed;
    }
    return SettingsRead::read;
}
