// kalvora: the command line, the substitute machine, then the show.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/cmdline.h"
#include "front/datadir.h"
#include "front/settings.h"
#include "front/soundtrack_path.h"
#include "outputs/gif_file.h"
#include "outputs/progress.h"
#include "outputs/record.h"
#include "outputs/retrace_file.h"
#include "outputs/sums.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/seek.h"
#include "platform/sysexit.h"
#include "scene/check.h"
#include "screen/web.h"
#include "screen/window.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show/show_check.h"
#include "show/show_watch.h"
#include "outputs/wav_file.h"
#if KALVORA_VIDEO
#include "front/video_loader.h"
#endif
#if KALVORA_SOUND
#include "front/soundtrack.h"
#include "sound/music.h"
#endif

namespace {

ShowFilePtr show_to_play;   // --show: read and checked before anything plays

void display_hint() {
    std::fputs("kalvora: no display could be opened; --headless plays the show without one\n", stderr);
}

// After a run that failed, its one reason is enough.
void report_empty_recording() {
    if (!sys_exit_is_error(sys_exit_status()) && platform_recorded_frames() == 0)
        std::fputs("kalvora: no frame was recorded: the show was not in graphics mode at any retrace asked for\n",
                   stderr);
}

// How reports are printed: --format and --warnings stand only with --check
// or --watch, so a run that neither checks nor watches has the default.
CheckForm form_of(const CommandLine &command) { return CheckForm{command.format_gnu, command.warnings}; }

[[noreturn]] void play(CommandLine &command, char *program) {
    if (!command.scene_file.empty())
        scene_main(command.scene_file.c_str(), command.hold_seconds, command.watch, form_of(command));

    // The show reads its own argument list: the program name, then what is
    // left once the options are taken out.
    std::vector<char *> show_argv;
    show_argv.push_back(program);
    for (std::string &argument : command.arguments)
        show_argv.push_back(argument.data());
    show_argv.push_back(nullptr);
    const int show_argc = static_cast<int>(show_argv.size()) - 1;
    if (show_to_play && command.watch)
        WatchShowFile(show_to_play.get(), command.show_file, form_of(command), show_argc, show_argv.data());
    if (show_to_play)
        show_file_main(*show_to_play, dos_folder_of(command.show_file).c_str(), show_argc, show_argv.data());
    show_main(show_argc, show_argv.data());
    sys_exit(0);
}

// A silent headless pass in a child process, to learn how many frames the
// video or the GIF will hold (the show is deterministic, and a pass costs little).
int count_pipe = -1;
long count_limit = -1;

void report_last_retrace() {
    long last = platform_retrace();
    if (write(count_pipe, &last, sizeof last) != sizeof last)
        _exit(1);
}

void stop_at_limit(long retrace, const byte *, const byte *, void *) {
    if (retrace >= count_limit) {
        if (write(count_pipe, &retrace, sizeof retrace) != sizeof retrace)
            _exit(1);
        _exit(0);
    }
}

// -1 when it cannot be known: a loop or a watched scene, without an end.
long frames_to_write(CommandLine &command, PlatformConfig config, char *program) {
    const bool endless = command.watch || (!command.arguments.empty() && command.arguments[0] == "loop");
    if (endless && command.frames_last < 0)
        return -1;
    // A scene from a pipe can be read only once, and the show reads it.
    struct stat scene;
    if (!command.scene_file.empty() && (stat(command.scene_file.c_str(), &scene) != 0 || !S_ISREG(scene.st_mode)))
        return -1;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        count_pipe = fds[1];
        count_limit = command.frames_last;
        config.record_dir = nullptr;
        config.watchers = {};
        if (count_limit >= 0)
            watchers_join(&config.watchers, {.see = stop_at_limit, .text_too = true});
        dos_atexit(report_last_retrace);
        platform_start(config);
        play(command, program);
    }
    close(fds[1]);
    long last = -1;
    if (child < 0 || read(fds[0], &last, sizeof last) != sizeof last)
        last = -1;
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    if (last < 0)
        return -1;
    if (command.frames_last >= 0)
        last = std::min(last, command.frames_last);
    return std::max(0L, last - command.frames_first + 1);
}

// A file of the run's retraces, made before anything plays and finished on
// every way out; the one that tells its progress on a terminal counts the
// frames to come first. No writer: it could not be had, for the reason in error.
void start_file(const RetraceFileWriter *writer, std::string error, const RetraceFileRequest &asked,
                bool tells_progress, CommandLine &command, PlatformConfig *config, char *program) {
    const bool counted = tells_progress && config->headless && isatty(STDERR_FILENO);
    const long total = counted ? frames_to_write(command, *config, program) : -1;
    if (!writer || !writer->open(asked, &error)) {
        std::fprintf(stderr, "kalvora: %s\n", error.c_str());
        sys_exit(1);
    }
    dos_atexit(writer->finish);
    // A seek cuts the file where the window would cut its picture: its
    // frames go on by one, from the target's.
    watchers_join(&config->watchers, {.see = writer->retrace, .text_too = true, .run_numbers = true});
    if (tells_progress && config->headless)
        progress_start(total, writer->name);
}

#if KALVORA_SOUND
// The files number their frames as the run goes, a seek a cut among them;
// their sound is the show's music at the show's own retrace.
RetraceAudio show_sound = nullptr;
int sound_of_run(long run_number, const std::int16_t **frames) {
    return show_sound(platform_show_number(run_number), frames);
}
#endif

// The video, the GIF and the audio: the first of them tells the progress.
void start_files(CommandLine &command, PlatformConfig *config, char *program) {
    const long first = command.frames_first, last = command.frames_last;
    [[maybe_unused]] RetraceAudio video_sound = nullptr;
    RetraceAudio audio_sound = nullptr;
#if KALVORA_SOUND
    show_sound = soundtrack_for_audio();
    video_sound = soundtrack_for_video() ? sound_of_run : nullptr;
    audio_sound = sound_of_run;
#endif
#if KALVORA_VIDEO
    if (!command.video_file.empty()) {
        std::string error;
        const RetraceFileWriter *writer = video_writer_load(&error);
        start_file(writer, error,
                   {command.video_file, command.video_width, command.video_height, first, last, video_sound}, true,
                   command, config, program);
    }
#endif
    if (!command.gif_file.empty())
        start_file(&gif_writer, "", {command.gif_file, command.gif_width, command.gif_height, first, last},
                   command.video_file.empty(), command, config, program);
    if (!command.audio_file.empty())
        start_file(&wav_writer, "", {command.audio_file, 0, 0, first, last, audio_sound},
                   command.video_file.empty() && command.gif_file.empty(), command, config, program);
}

// A folder for screenshots that is not there, or cannot be written, would
// only fail at the first F12, long after the start: it is refused now, where
// a window is to come (the settings file's stands for every run).
void check_screenshot_dir(const CommandLine &command) {
    if (command.screenshot_dir.empty() || command.headless || command.check)
        return;
    std::string where = "kalvora";
    for (const SettingSource &setting : command.settings)
        if (setting.name == "screenshots" && setting.where != "command line")
            where = setting.where;
    const char *dir = command.screenshot_dir.c_str();
    struct stat st;
    const char *problem = stat(dir, &st) != 0                   ? std::strerror(errno)
                          : !S_ISDIR(st.st_mode)                ? "not a directory"
                          : access(dir, W_OK | X_OK) != 0       ? std::strerror(errno)
                                                                : nullptr;
    if (problem) {
        std::fprintf(stderr, "%s: cannot save screenshots in %s: %s\n", where.c_str(), dir, problem);
        sys_exit(2);
    }
}

// The settings file under the command line: --config's, or the user's
// own unless --no-config. One that cannot be read is said in a line and
// left out; a bad line ends the program as a wrong command line does.
void read_settings(CommandLine *command) {
    if (command->no_config)
        return;
    const std::string path = command->config_file.empty() ? settings_path() : command->config_file;
    if (path.empty())
        return;
    std::string text, why;
    switch (read_settings_file(path, &text, &why)) {
    case SettingsRead::none:
        if (command->config_file.empty())
            return;   // no settings of the user's: the defaults
        why = std::strerror(ENOENT);
        [[fallthrough]];
    case SettingsRead::failed:
        std::fprintf(stderr, "kalvora: cannot read the settings %s: %s; going on with the defaults\n", path.c_str(),
                     why.c_str());
        return;
    case SettingsRead::read:
        break;
    }
    std::string error;
    if (!apply_settings(text, path, command, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        sys_exit(2);
    }
}

// The configuration from the command line and the settings; a wrong line,
// --help, --version and --print-config end here.
CommandLine configuration_from(int argc, char **argv) {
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
    read_settings(&command);
    if (command.print_config) {
        std::fputs(settings_in_force(command).c_str(), stdout);
        sys_exit(0);
    }
#if !KALVORA_VIDEO
    if (!command.video_file.empty()) {
        std::fputs("kalvora: this build cannot write videos\n", stderr);
        sys_exit(2);
    }
#endif
    check_screenshot_dir(command);
    return command;
}

// The show's own files come from the data directory: --data, or the
// install's beside the program (the page has none: its files are in the
// folder it starts in). The program stays in the directory it was started
// in, so the files the user names are read and written from there.
void use_data_directory(CommandLine &command) {
#if !KALVORA_WEB
    if (command.data_dir.empty())
        command.data_dir = installed_data_dir();
#endif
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
    // Without one, the start directory is the data directory: a run that
    // plays is refused now if it lacks the fonts, before any window opens,
    // rather than at their loading.
    if (command.data_dir.empty() && !command.check && !show_fonts_here()) {
        say_no_data_directory();
        sys_exit(1);
    }
    // A show named without a folder may be one of the data directory's.
    if (!command.show_file.empty())
        command.show_file = ShowFilePath(command.show_file);
    for (std::string &file : command.check_files)
        if (IsShowFileName(file))
            file = ShowFilePath(file);
}

// A scene that cannot play is reported at once, before any window. A
// pipe can be read only once: the show itself reads it and reports.
void precheck_scene(const CommandLine &command) {
    struct stat scene_stat;
    if (command.scene_file.empty() ||
        (stat(command.scene_file.c_str(), &scene_stat) == 0 && !S_ISREG(scene_stat.st_mode)))
        return;
    PlatformConfig headless;
    headless.headless = true;
    platform_start(headless);
    if (CheckSceneFiles({command.scene_file}, form_of(command)) != 0)
        sys_exit(1);
}

// So is a show file, with every scene it names; the show plays what was
// read here.
void precheck_show(const CommandLine &command) {
    if (command.show_file.empty())
        return;
    PlatformConfig headless;
    headless.headless = true;
    platform_start(headless);
    show_to_play =
        ShowToPlay(command.show_file, form_of(command));
    if (!show_to_play)
        sys_exit(1);
}

// Once the show is measured: --list prints its entries and ends; a start
// at an entry it does not have is refused.
const CommandLine *measured_command = nullptr;

void show_measured() {
    const std::vector<ShowEntry> &entries = seek_entries();
    if (measured_command->list) {
        for (size_t i = 0; i < entries.size(); ++i)
            std::printf("%zu  %s  %ld  %s\n", i + 1, seek_time_text(entries[i].first).c_str(), entries[i].first,
                        entries[i].what.c_str());
        sys_exit(0);
    }
    const int entry = measured_command->start.entry;
    if (entry > static_cast<int>(entries.size())) {
        const bool one = entries.size() == 1;
        std::fprintf(stderr, "kalvora: --start #%d: the show has %zu %s (--list names %s)\n", entry, entries.size(),
                     one ? "entry" : "entries", one ? "it" : "them");
        sys_exit(2);
    }
}

// A show that can seek is measured before it plays: in a window, with
// seeking keys scripted, started elsewhere or listed. A scene alone has
// no entries to seek in.
void configure_seeking(const CommandLine &command, bool headless) {
    if (!command.scene_file.empty() || command.check)
        return;
    const bool keys_seek = std::any_of(command.keys.begin(), command.keys.end(),
                                       [](const ScriptedKey &key) { return key.code >= SEEK_KEY_CODE; });
    const bool endless = command.watch || (!command.arguments.empty() && command.arguments[0] == "loop");
    measured_command = &command;
    seek_configure(!headless || keys_seek, command.start, endless,
                   command.list || command.start.entry > 0 ? show_measured : nullptr);
}

// The machine as the command line asks for it, with the outputs that will
// carry its frames: a window or the page, PNG frames, sums, a video, a GIF.
void start_machine(CommandLine &command, char *program) {
    PlatformConfig config;
    // --check stands alone: no output, no window, nothing of --record and the rest.
    config.headless = command.headless || command.check || command.list;
    config.record_dir = command.record_dir.empty() ? nullptr : command.record_dir.c_str();
    config.record_first = command.frames_first;
    config.record_last = command.frames_last;
    if (command.sums)
        watchers_join(&config.watchers,
                      {.see = sums_print, .first = command.frames_first, .last = command.frames_last});
    // A window's sums tell how far the show has come while it plays: a line
    // goes out as its retrace passes, not a buffer's worth later.
    if (command.sums && !config.headless)
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    config.keys = command.keys.data();
    config.num_keys = static_cast<int>(command.keys.size());
    config.fullscreen = command.fullscreen;
    config.window_width = command.window_width;
    config.window_height = command.window_height;
    config.square_pixels = command.square_pixels;
    config.vsync = command.vsync;
    config.screenshot_dir = command.screenshot_dir.empty() ? "." : command.screenshot_dir.c_str();
    config.clip_width = command.clip_width;
    config.clip_height = command.clip_height;
#if KALVORA_WINDOW
    config.window = &vid_window;
#endif
#if KALVORA_WEB
    config.window = &vid_web;
#endif
#if KALVORA_PNG
    config.write_frame = record_write_png;
    config.write_picture = record_write_rgb_png;
#endif
    configure_seeking(command, config.headless);
    start_files(command, &config, program);
    if (config.record_dir)
        dos_atexit(report_empty_recording);
#if KALVORA_SOUND
    if (!config.headless)
        soundtrack_join_window(&config);
#endif
    if (!platform_start(config)) {
        dos_atexit(display_hint);
        return;
    }
#if KALVORA_SOUND
    if (!config.headless)
        soundtrack_start_window();
#endif
#if KALVORA_WEB
    // The page's browser plays the soundtrack itself, and the program
    // tells it the module again whenever a watched show's music changes.
    bool own;
    platform_music(soundtrack_path(command, show_to_play.get(), command.show_file, &own));
    if (show_to_play && command.watch && command.music_file.empty())
        show_music_saved = platform_music;
#endif
}

// The run asked for: the scene files' reports, or the show or a scene;
// what it wrote is finished on its way out (sys_exit runs what was
// registered at exit: the video's end, the report of an empty recording).
[[noreturn]] void run(CommandLine &command, char *program) {
    if (command.check)
        sys_exit(CheckFiles(command.check_files, form_of(command)));
    play(command, program);
}

}  // namespace

int main(int argc, char **argv) {
    sys_guard_std_files();
    sys_catch_signals();
#if KALVORA_SOUND
    SetMusicTest(music_probe);
#endif
    CommandLine command = configuration_from(argc, argv);
    use_data_directory(command);
    precheck_scene(command);
    precheck_show(command);
#if KALVORA_SOUND
    choose_soundtrack(command, show_to_play.get(), command.show_file);
#endif
    start_machine(command, argv[0]);
    run(command, argv[0]);
}
