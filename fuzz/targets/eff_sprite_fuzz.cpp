// Sprite-track sources and effect texture-set sources of effect data (byte 0 odd: a texture set),
// built into their records over the engine's textures, played and looked up, shared and released.
// A source carries no size of its own, so the input is placed against the end of the guest block:
// every read the checks let through must stay inside it. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Model/mdl_calls.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg_object_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

GuestAddress small_raster(GuestAddress) { return qz_h2g(qzsg_SgRasterCreate(8, 4, 32, 0x9004)); }

void play_track(GuestAddress source) {
  EffTrackInstance* i = FUN_00322530(source);
  if (!i) return;
  EffTrackInstance* j = FUN_003225d0(i);
  EffTrackQuad quad;
  for (int32_t k = -1; k < 40; ++k) {
    FUN_003226b0(i, k);
    auto* states = qz_guest_ptr<EffTrackKeyState>(i->states);
    for (int step = 0; step < 4; ++step)
      for (int32_t s = 0; s < i->activeStates; ++s) mdlEffectAdvanceTrackQuad(i, &states[s], &quad);
    mdlEffectWrapTrackFrames(i, 7);
    mdlEffectEvalSubPose(i, &quad);
    FUN_00322da0(i, k);
  }
  if (j) FUN_00322660(j);
  FUN_00322660(i);
}

void look_up_set(GuestAddress source) {
  EffTextureSet* s = FUN_00322dc0(source);
  if (!s) return;
  uint32_t out[5];
  for (int32_t c : {-7, -1, 0, 1, 2, 3, 5, 7, 100, 0x7FFFFFFF}) FUN_00322fd0(s, out, c);
  FUN_00322fb0(s);
  FUN_00322f20(s);
  FUN_00322f20(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  if (!open_object_modules(true, false)) abort();
  const MdlCalls saved = mdl_calls();
  mdl_calls().tmx_raster = small_raster;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  // Word-aligned, as effect data is; the up to three bytes after the input are zero.
  const GuestAddress source = (kGportEnd - n) & ~3u;
  const uint32_t span = kGportEnd - source;
  // Guest bytes outside the arena's blocks are marked unreadable in fuzz builds: open the input's.
  FUZZ_UNPOISON(qz_g2h(source), span);
  std::memset(qz_g2h(source), 0, span);
  if (n) std::memcpy(qz_g2h(source), data + 1, n);
  if (data[0] & 1) look_up_set(source);
  else play_track(source);
  FUZZ_POISON(qz_g2h(source), span);
  mdl_calls() = saved;
  close_object_modules(true, false);
  if (arena().live != 0 || arena().bad_frees != 0) abort();
  close_engine_base(false);
  return 0;
}
