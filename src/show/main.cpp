// kalvora: the command line, the substitute machine, then the show.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/datadir.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/record.h"
#include "platform/sysexit.h"
#include "platform/vid.h"
#include "scene/check.h"
#include "show/driver.h"
#include "show/sequences.h"

namespace {

void display_hint() {
    std::fputs("kalvora: no display could be opened; --headless plays the show without one\n", stderr);
}

}  // namespace

int main(int argc, char **argv) {
    sys_guard_std_files();
    sys_catch_signals();
    CommandLine command;
    std::string error;
    if (!parse_command_line(argc, argv, &command, &error)) {
        std::fprintf(stderr, "kalvora: %s\nTry 'kalvora --help' for more information.\n", error.c_str());
        sys_exit(2);
    }
    if (command.help) {
        std::fputs(usage_text(), stdout);
        sys_exit(0);
    }
    if (command.version) {
        std::printf("kalvora %s\n", KALVORA_VERSION);
        sys_exit(0);
    }
    // Installed, the show's files are found beside the program; the user's
    // own files are still read where the user named them.
    if (command.data_dir.empty() && !(command.data_dir = installed_data_dir()).empty())
        for (std::string *file : {&command.check_file, &command.scene_file})
            if (!file->empty())
                *file = std::filesystem::absolute(*file).string();
    // The frames go where the user asked from, not into the data directory.
    if (!command.record_dir.empty() && command.record_dir[0] != '/' && !command.data_dir.empty())
        command.record_dir = std::filesystem::absolute(command.record_dir).string();
    if (!command.data_dir.empty() && chdir(command.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "kalvora: cannot use %s as the data directory: %s\n",
                     command.data_dir.c_str(), std::strerror(errno));
        sys_exit(1);
    }

    const bool checking = !command.check_file.empty();
    PlatformConfig config;
    config.headless = command.headless || checking;
    config.record_dir = checking || command.record_dir.empty() ? nullptr : command.record_dir.c_str();
    config.record_first = command.frames_first;
    config.record_last = command.frames_last;
    config.keys = command.keys.data();
    config.num_keys = static_cast<int>(command.keys.size());
#if KALVORA_WINDOW
    config.window = &vid_window;
#endif
#if KALVORA_PNG
    config.write_frame = record_write_png;
#endif
    if (!platform_start(config))
        dos_atexit(display_hint);

    if (checking)
        CheckSceneFile(command.check_file.c_str());
    if (!command.scene_file.empty())
        scene_main(command.scene_file.c_str(), command.hold_seconds);

    // The show reads its own argument list: the program name, then what is
    // left once the options are taken out.
    std::vector<char *> show_argv;
    show_argv.push_back(argv[0]);
    for (std::string &argument : command.arguments)
        show_argv.push_back(argument.data());
    show_argv.push_back(nullptr);
    show_main(static_cast<int>(show_argv.size()) - 1, show_argv.data());
}
