#include <SDL.h>

#include <cstdint>
#include <string>

#include "sound/feed.h"
#include "sound/music.h"
#include "sound/snd.h"

namespace {

SDL_AudioDeviceID device = 0;

// On SDL's audio thread: takes what the feed has, never waits for the show.
void card_wants(void *, Uint8 *stream, int length) {
    feed_pull(reinterpret_cast<std::int16_t *>(stream), length / static_cast<int>(sizeof(std::int16_t) * MUSIC_CHANNELS));
}

bool sdl_start(std::string *why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = MUSIC_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = MUSIC_CHANNELS;
    want.samples = FEED_CARD_FRAMES;
    want.callback = card_wants;
    // No changes allowed: SDL converts to what the card takes, so the feed
    // is always 48 kHz stereo 16-bit.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    feed_reset();
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void sdl_stop() {
    if (device == 0)
        return;
    SDL_CloseAudioDevice(device);   // waits for a callback under way
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

const SoundDriver snd_sdl{sdl_start, sdl_stop};
