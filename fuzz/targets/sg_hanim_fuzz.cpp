// The animation chunk (27) body with the standard or the compressed bone scheme, and the hierarchy frame
// extension. The first byte picks the reader (even: chunk 27, odd: the extension), the rest is
// the body in a memory stream. A read animation is set on an interpolator, stepped both ways and
// written back against its size; a read hierarchy is updated, written back against its size and
// destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_anim.h"
#include "sg/sg_engine.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

int used_records() {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++n; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgHAnimFreeListWord)), fn(count, "vpp"), nullptr);
  return n;
}

int32_t written_length(void (*write)(SgStream*)) {
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  if (!w) abort();
  write(w);
  SgMemory out{};
  qzsg_SgStreamClose(w, &out);
  if (out.start) sg_free_guest(out.start);
  return static_cast<int32_t>(out.length);
}

GuestAddress sAnimation = 0, sFrame = 0;

void clip(SgStream* s) {
  const GuestAddress a = qzsg_func_003d53c0(s);
  if (!a) return;
  sAnimation = a;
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
  const int32_t length = written_length([](SgStream* w) { qzsg_func_003d5600(sAnimation, qz_h2g(w)); });
  if (length != qzsg_func_003d5710(a) + 12) abort();
  sg_free_guest(a);
}

void extension(SgStream* s, uint32_t size) {
  if (!qzsg_func_00396c00(s, static_cast<int32_t>(size), qz_g2h(sFrame), 0, 0)) {
    if (SgpHAnimFrameGetHierarchy(sFrame)) abort();  // a failed read attaches nothing
    return;
  }
  if (const GuestAddress h = SgpHAnimFrameGetHierarchy(sFrame)) {
    auto& r = *qz_guest_ptr<SgtAnimInterpolator>(qz_guest_ptr<SgpHAnimHierarchy>(h)->interpolator);
    r.apply = qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_003954b0), "vii");
    for (int32_t k = 0; k < r.node_count && r.max_slot_size >= 36; ++k) {
      // Slots of an odd stride are not aligned: written as bytes.
      const SgpHAnimKey pose{0, 0, {0, 0, 0, 1}, {1, 2, 3}};
      std::memcpy(qz_g2h(sg_anim_slot(qz_h2g(&r), k)), &pose, sizeof pose);
    }
    if (r.max_slot_size >= 36) qzsg_func_00397c40(h);
  }
  static bool answered;
  const int32_t length =
      written_length([](SgStream* w) { answered = qzsg_func_00396a40(w, 0, qz_g2h(sFrame), 0, 0) == w; });
  // Mend: a write that failed (its memory stream could not grow in an arena the hierarchy filled)
  // reported it; only a write that answered its stream has the size to compare.
  if (answered && length != qzsg_func_00396e80(qz_g2h(sFrame), 0, 0) && qzsg_func_00396e80(qz_g2h(sFrame), 0, 0) != 0)
    abort();
  HAnimDestructor(qz_g2h(sFrame), 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 1) return 0;
  QzpcEeFloatModeScope mode;
  qz_guest_write32(kSgHAnimEntriesPerBlock, 8);
  qz_guest_write32(kSgHAnimBlocksAtOnce, 1);
  if (!qzsg_func_00396750(globals, 0, 0)) abort();
  // The compressed bone keyframe scheme (id 2) beside the standard one.
  if (!qzsg_func_00417470()) abort();
  // The update's scratch matrix.
  const GuestAddress scratch = qz_h2g(arena_alloc(0x200, 0));
  qz_guest_write32(0x7CEB38, scratch + 0x200);
  qz_guest_write32(0x7CEB3C, scratch);
  // A stand-in frame with no parent, its extension after the frame record.
  sFrame = qz_h2g(arena_alloc(sizeof(SgFrame) + 8, 0));
  std::memset(qz_g2h(sFrame), 0, sizeof(SgFrame) + 8);
  qz_guest_write32(kSgHAnimFrameOffsetWord, sizeof(SgFrame));
  HAnimConstructor(qz_g2h(sFrame), 0, 0);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (!input) abort();
  std::memcpy(input, data + 1, size - 1);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size - 1)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (data[0] & 1) {
      extension(s, static_cast<uint32_t>(size - 1));
    } else {
      clip(s);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  if (arena_live_with_hint(kSgAnimHint) != 0 || used_records() != 0) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  HAnimClose(globals, 0, 0);
  AnimClose(globals, 0, 0);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
