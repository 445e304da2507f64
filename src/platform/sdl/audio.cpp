// SDL2's audio device behind the layer of sdl.h.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl.h"

namespace {

// SDL3's names of the sample formats, which the output line prints.
const char* format_name(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_U8: return "SDL_AUDIO_U8";
    case AUDIO_S8: return "SDL_AUDIO_S8";
    case AUDIO_S16LSB: return "SDL_AUDIO_S16LE";
    case AUDIO_S16MSB: return "SDL_AUDIO_S16BE";
    case AUDIO_S32LSB: return "SDL_AUDIO_S32LE";
    case AUDIO_S32MSB: return "SDL_AUDIO_S32BE";
    case AUDIO_F32LSB: return "SDL_AUDIO_F32LE";
    case AUDIO_F32MSB: return "SDL_AUDIO_F32BE";
    default: return "SDL_AUDIO_UNKNOWN";
  }
}

}  // namespace

// SDL counts the users of a subsystem, so each successful init needs its own quit.
int qz_sdl_audio_init() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 0 : -1; }
void qz_sdl_audio_quit() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// Returns 0 on failure. SDL opens a device paused, so nothing plays until qz_sdl_audio_pause is
// called with false. `frames` has to fit in 16 bits.
uint32_t qz_sdl_audio_open(int rate, int channels, int frames, QzSdlAudioFn fn, void* user, QzSdlAudioSpec* obtained) {
  SDL_AudioSpec want, have;
  SDL_zero(want);
  SDL_zero(have);
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = static_cast<Uint16>(frames);
  // SDL calls this on its own audio thread. A null `fn` selects queueing instead, which
  // qz_sdl_audio_queue needs.
  want.callback = reinterpret_cast<SDL_AudioCallback>(fn);
  want.userdata = user;
  // No changes allowed: SDL converts to whatever the device takes, so the callback always gets
  // the mixer's own format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return 0;
  if (obtained) {
    obtained->rate = have.freq;
    obtained->channels = have.channels;
    obtained->buffer_frames = have.samples;
    obtained->format = format_name(have.format);
  }
  return id;
}

void qz_sdl_audio_pause(uint32_t device, bool pause) { SDL_PauseAudioDevice(device, pause ? 1 : 0); }
// Accepts the 0 that a failed open returns.
void qz_sdl_audio_close(uint32_t device) {
  if (device) SDL_CloseAudioDevice(device);
}
int qz_sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes) {
  return SDL_QueueAudio(device, data, bytes) == 0 ? 0 : -1;
}
// Counts bytes, not frames: in stereo float, 4096 bytes are 4096 / 8 = 512 frames.
uint32_t qz_sdl_audio_queued(uint32_t device) { return SDL_GetQueuedAudioSize(device); }
const char* qz_sdl_audio_driver() { return SDL_GetCurrentAudioDriver(); }

bool qz_sdl_audio_default_name(char* out, size_t size) {
  char* name = nullptr;
  SDL_AudioSpec spec;
  // SDL allocates the name, hence the SDL_free below; the 0 asks for the playback device.
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || !name) return false;
  snprintf(out, size, "%s", name);
  SDL_free(name);
  return true;
}

// Adds `src` onto what `dst` already holds. Volume 128 is full, so a sample of 0.5 at volume 64
// adds 0.25.
void qz_sdl_mix_audio_f32(uint8_t* dst, const uint8_t* src, uint32_t bytes, int volume) {
  SDL_MixAudioFormat(dst, src, AUDIO_F32SYS, bytes, volume);
}
