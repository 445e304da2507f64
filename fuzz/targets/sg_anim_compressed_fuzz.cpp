// The animation chunk (27) body with the compressed rotation-translation scheme (id 2). The input
// is the body in a memory stream. A read animation is set on an interpolator, stepped both ways
// and written back against its size; each keyframe is then re-expressed against the first
// (multiply by reciprocal), compressing its values again. Every keyframe's link must stay inside
// the keyframe array, and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_anim.h"
#include "sg/sg_anim_compressed.h"
#include "sg/sg_engine.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

GuestAddress sAnimation = 0;

int32_t written_length() {
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  if (!w) abort();
  qzsg_func_003d5600(sAnimation, qz_h2g(w));
  SgMemory out{};
  qzsg_SgStreamClose(w, &out);
  if (out.start) sg_free_guest(out.start);
  return static_cast<int32_t>(out.length);
}

void clip(SgStream* s) {
  const GuestAddress a = qzsg_func_003d53c0(s);
  if (!a) return;
  sAnimation = a;
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (int32_t k = 0; k < c.keyframe_count; ++k) {
    const GuestAddress previous = qz_guest_read32(c.keyframes + 24 * static_cast<uint32_t>(k));
    if (previous < c.keyframes || previous >= c.keyframes + 24 * static_cast<uint32_t>(c.keyframe_count) ||
        (previous - c.keyframes) % 24)
      abort();
  }
  int32_t n = qzsg_func_003d5750(a);
  if (n > 64) n = 64;
  const GuestAddress i = func_004b6e10(n, 36);
  if (i && qzsg_func_003d5840(i, a)) {
    qzsg_func_003d5bc0(i, 0.3f);
    qzsg_func_003d59d0(i, 0.7f);
    qzsg_func_003d5e40(i, 5.0f);
    qzsg_func_003d5bc0(i, 100.0f);
  }
  if (i) qzsg_func_003d5830(i);
  if (written_length() != qzsg_func_003d5710(a) + 12) abort();
  for (int32_t k = 1; k < c.keyframe_count; ++k)
    qzsg_func_00416e10(c.keyframes + 24 * static_cast<uint32_t>(k), c.keyframes);
  sg_free_guest(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  if (qzsg_func_00417470() != 1) abort();
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    clip(s);
    qzsg_SgStreamClose(s, nullptr);
  }
  if (arena_live_with_hint(kSgAnimHint) != 0) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  AnimClose(globals, 0, 0);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
