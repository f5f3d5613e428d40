#include "front/soundtrack.h"

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/sysexit.h"
#include "show/show_check.h"
#include "show/show_watch.h"
#include "sound/feed.h"
#include "sound/music.h"
#include "sound/snd.h"

namespace {

const SoundDriver *card = nullptr;
std::string playing;   // the module's bytes, to tell a save of it from a save of another file

void stop_card() {
    if (card)
        card->stop();
    card = nullptr;
}

// Under --watch a saved module (or a changed music line) takes the place
// of the one playing, at the show's moment.
void music_saved(const std::string &path) {
    std::string bytes, why;
    if (path.empty()) {
        music_close();
        playing.clear();
    } else if (CheckMusicFile(path, &bytes).empty() && bytes != playing && music_open(bytes, &why, platform_retrace())) {
        playing = bytes;
    }
}

// A watched show may be given its music by a save: its window has a card all along.
bool window_sounds() { return music_playing() || show_music_saved; }

}  // namespace

void choose_soundtrack(const CommandLine &command, const ShowFile *show, const std::string &show_file) {
    const bool heard = (!command.headless && !command.check) || !command.audio_file.empty() ||
                       !command.video_file.empty();
    music_set_volume(command.volume);
    platform_set_muted(command.mute);
    bool own;
    const std::string path = soundtrack_path(command, show, show_file, &own);
    if (show && command.watch && command.music_file.empty() && heard)
        show_music_saved = music_saved;
    // --music is looked at in every run, as a show file's music is checked.
    if (path.empty() || (!heard && command.music_file.empty()))
        return;
    std::string bytes;
    if (const std::string why = CheckMusicFile(path, &bytes); !why.empty()) {
        std::fprintf(stderr, "kalvora: cannot play the music %s: %s%s\n", path.c_str(), why.c_str(),
                     own ? "; the show plays silent" : "");
        if (!own)
            sys_exit(1);
        return;
    }
    std::string why;
    if (heard && music_open(bytes, &why))
        playing = bytes;
}

RetraceAudio soundtrack_for_video() { return music_playing() ? music_retrace : nullptr; }
RetraceAudio soundtrack_for_audio() { return music_retrace; }

void soundtrack_join_window(PlatformConfig *config) {
    if (!window_sounds())
        return;
    feed_reset();
    watchers_join(&config->watchers, {.see = feed_retrace, .text_too = true});
}

void soundtrack_start_window() {
    if (!window_sounds())
        return;
    std::string why;
#if KALVORA_WINDOW
    card = &snd_sdl;
#else
    card = &snd_null;
#endif
    if (!card->start(&why)) {
        std::fprintf(stderr, "kalvora: no sound device (%s); the show plays silent\n", why.c_str());
        card = nullptr;
        return;
    }
    dos_atexit(stop_card);
}
