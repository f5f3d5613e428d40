// kalvora: the command line, the substitute machine, then the show.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The show's own files come from the data directory: --data, or the
    // install's beside the program. The program stays in the directory it
    // was started in, so the files the user names are read and written
    // from there.
    if (command.data_dir.empty())
        command.data_dir = installed_data_dir();
    if (!command.data_dir.empty()) {
        struct stat st;
        const char *problem = stat(command.data_dir.c_str(), &st) != 0 ? std::strerror(errno)
                              : !S_ISDIR(st.st_mode)                     ? "not a directory"
                                                                         : nullptr;
        if (problem) {
            std::fprintf(stderr, "kalvora: cannot use %s as the data directory: %s\n", command.data_dir.c_str(),
                         problem);
            sys_exit(1);
        }
    }
    dos_set_folder(command.data_dir);
    dos_set_data_folder(command.data_dir);

    const bool checking = !command.check_file.empty();
    // A scene that cannot play is reported at once, before any window.
    if (!command.scene_file.empty()) {
        PlatformConfig headless;
        headless.headless = true;
        platform_start(headless);
        const CheckForm form{command.watch && command.format_gnu, command.watch && command.warnings};
        if (CheckSceneFiles({command.scene_file}, form) != 0)
            sys_exit(1);
    }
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
        sys_exit(CheckSceneFiles(command.check_files, CheckForm{command.format_gnu, command.warnings}));
    if (!command.scene_file.empty())
        scene_main(command.scene_file.c_str(), command.hold_seconds, command.watch,
                   CheckForm{command.format_gnu, command.warnings});

    // The show reads its own argument list: the program name, then what is
    // left once the options are taken out.
    std::vector<char *> show_argv;
    show_argv.push_back(argv[0]);
    for (std::string &argument : command.arguments)
        show_argv.push_back(argument.data());
    show_argv.push_back(nullptr);
    show_main(static_cast<int>(show_argv.size()) - 1, show_argv.data());
}
