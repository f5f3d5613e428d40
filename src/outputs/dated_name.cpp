/*
 * Turns a time into a base path, and reserves a finished name by creating its file empty.
 */
#include "outputs/dated_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int dated_claim(const std::string &path) {
    // O_EXCL makes the check and the creation one step, so two claimants cannot both get 1.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    close(fd);
    return 1;
}

std::string dated_base(const char *dir, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "kalvora-%Y%m%d-%H%M%S", &local);
    // A null dir counts as empty too.
    return std::string(dir && *dir ? dir : ".") + "/" + stamp;
}

std::string dated_suffix(int n) {
    char suffix[16] = "";
    if (n > 1)
        std::snprintf(suffix, sizeof suffix, "-%d", n);
    return suffix;
}
