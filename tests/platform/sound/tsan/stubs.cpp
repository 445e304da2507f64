// What the mixer calls outside the sound engine, for the sanitizer build of its sources alone:
// no audio device (the mixer runs offline), no frame window, no reverb.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/os/crash.h"
#include "platform/os/exit_handlers.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/sound/mixer.h"

void qz_os_report(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}
int qz_os_at_exit(void (*handler)(), const char*) { return atexit(handler); }
void qzpc_pending_probe_begin() {}
bool qzpc_pending_probe_end() { return false; }
uint32_t qzpc_flip_count() { return 0; }
int qzrev_active() { return 0; }
void qzrev_process(const float*, float*, int) {}
void qzrev_reset_for_test() {}
const char* qz_sdl_error() { return "no SDL in this build"; }
void qz_sdl_set_hint(const char*, const char*) {}
int qz_sdl_audio_init() { return -1; }
void qz_sdl_audio_quit() {}
uint32_t qz_sdl_audio_open(int, int, int, QzSdlAudioFn, void*, QzSdlAudioSpec*) { return 0; }
void qz_sdl_audio_pause(uint32_t, bool) {}
void qz_sdl_audio_close(uint32_t) {}
int qz_sdl_audio_queue(uint32_t, const void*, uint32_t) { return -1; }
const char* qz_sdl_audio_driver() { return nullptr; }
bool qz_sdl_audio_default_name(char*, size_t) { return false; }
