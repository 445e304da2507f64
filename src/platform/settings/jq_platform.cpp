// The platform step of the game's console-systems start-up, and the random-draw logging hooks that
// the engine's, the effects' and the battle rolls' generators call.
#include "platform/settings/jq_platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/disc/console_files.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"

// Traces random draws to standard error and applies the settings at game start. The generators
// call the hooks with each seed or value, and a hook prints when its own environment variable or
// the general log switch asks for it. Those switches are read from the environment at first use
// and then kept in the statics below. One hook also changes the game: a battle roll can be
// replaced by an injected one.
uint32_t qzpc_rng_draws = 0;

namespace {

uint32_t sLastNoteDraws = 0;  // qzpc_rng_note.last
uint32_t sEffDraws = 0;
// -1 means not decided yet, here and in the three limits and flags below.
int sRngLog = -1;
long sRandomLimit = -1;
long sEffLimit = -1;
int sRandomSet = -1;

int rng_log() {
  if (sRngLog < 0) {
    const char* v = getenv("QZPC_LOG_RNG");
    sRngLog = v && strtol(v, nullptr, 10) > 0;
  }
  return sRngLog;
}

// The variable as an integer with automatic base, 0 when unset.
long limit_of(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, nullptr, 0) : 0;
}

}  // namespace

void qzpc_rng_note(uint32_t seed) {
  if (sRandomSet < 0) sRandomSet = getenv("QZPC_LOG_RANDOM") != nullptr;
  if (sRandomSet)
    fprintf(stderr, "qzpc: RngSeed seed=%08x draws=%u since_last=%u flip=%u\n", seed, qzpc_rng_draws,
            qzpc_rng_draws - sLastNoteDraws, qzpc_flip_count());
  sLastNoteDraws = qzpc_rng_draws;
}

// QZPC_LOG_RANDOM=400 prints draws 311 to 400; a value of 1 prints seed lines only.
void qzpc_rng_value(uint32_t n, uint32_t value) {
  if (sRandomLimit < 0) sRandomLimit = limit_of("QZPC_LOG_RANDOM");
  // The seed function itself draws 310 times to warm up.
  if ((sRandomLimit > 1 && n >= 311 && n <= uint64_t(sRandomLimit)) || rng_log() == 1)
    fprintf(stderr, "qzpc: RngDraw %u %08x flip=%u\n", n, value, qzpc_flip_count());
}

void qzpc_effrng_value(uint32_t value) {
  if (sEffLimit < 0) sEffLimit = limit_of("QZPC_LOG_EFFRNG");
  // Counted even when nothing is printed, because the DatRand line reports this count.
  ++sEffDraws;
  if ((sEffLimit > 0 && sEffDraws <= uint64_t(sEffLimit)) || rng_log() == 1)
    fprintf(stderr, "qzpc: EffRng %u %08x flip=%u\n", sEffDraws, value, qzpc_flip_count());
}

uint32_t qzpc_dcr_value(uint32_t request, uint32_t value) {
  const int injected = qzpc_dcr_inject(request);
  if (rng_log() == 1)
    fprintf(stderr, "qzpc: DatRand %u %u %d eff=%u flip=%u caller=%08lx\n", request, value, injected, sEffDraws,
            qzpc_flip_count(), 0ul);
  // A negative injected value means none, so an injected 0 still replaces the roll.
  return injected >= 0 ? uint32_t(injected) : value;
}

// Only exactly 1 turns the log on; a negative value makes the next use read QZPC_LOG_RNG again.
void qzpc_rng_log_set(int on) { sRngLog = on; }

void jq_platform_init() {
  qzcfg_load();
  qzsnd_set_user_volume(static_cast<float>(qzcfg_float("audio.volume", 100)) / 100.0f);
  qzsnd_set_latency(qzcfg_get("audio.latency"));
  qzpc_vblank_period_hook = qzsnd_virtual_tick;
  qzpc_pace_audio_hook = qzsnd_set_frame_driven;
  sceCdInit(0);
  qzpc_pad_autopress_set_clock(qzdt_input_clock);
}

QZ_HOSTFN(qzpc_rng_note, "vi");
QZ_HOSTFN(qzpc_rng_value, "vii");
QZ_HOSTFN(qzpc_rng_log_set, "vi");
