// The 2D animation reader: the input is an animation's content (cue count, cues with their 0x1B0
// keyframe lists) read into a node bound to a scene of 4 objects. A read animation has every
// packed record checked against the binding, is played (reset, steps, time changes, jumps,
// refreshes with the apply pass) and destroyed; a refused one is destroyed as it stands. Every
// keyframe list must be back in its pool afterwards.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int32_t kMatrixOffset = 0x1A0;
constexpr int kObjects = 4;

// Builds the scene by hand: one scene object whose child list holds guest addresses of four plain
// objects. The child count must match the list, and both are set before func_004ae791's
// counterpart call below prepares the scene.
GuestAddress make_scene() {
  const GuestAddress s = func_004adca0();
  if (!s) abort();
  func_004adcc0(s, kSgt2dScene);
  SgSList* refs = qzsg__sgSListCreate(4, kObjectScratchHint);
  if (!refs) abort();
  for (int i = 0; i < kObjects; ++i) {
    const GuestAddress c = func_004adca0();
    if (!c) abort();
    func_004adcc0(c, kSgt2dPlain);
    *static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(refs, kObjectScratchHint)) = c;
  }
  Sgt2dObject* o = t2d_object(s);
  o->scene.children = qz_h2g(refs);
  o->scene.childCount = kObjects;
  o->flags |= kSgt2dChildRefs;
  func_004ae790(s);
  return s;
}

// Every record of every list names one of the bound objects, and the block ends inside its
// allocation.
void check_lists(Sgt2dAnim* anim) {
  // Walks each packed block as a 16-byte header followed by its payloads. A record with a
  // transform and an object pair takes 16 + 64 + 16 = 96 bytes; with the 16-byte end record the
  // allocation must be exactly 112.
  const int32_t n = func_004b1a30(anim);
  for (int32_t k = 0; k < n; ++k) {
    const auto* l = qz_guest_ptr<Sgt2dKeyFrameList>(func_004b1a40(anim, k));
    if (!l || !l->changes) abort();
    const uint32_t size = arena_header_word(qz_g2h(l->changes), 0);
    uint32_t at = 0;
    for (;;) {
      // Checked before each header is read, so this also catches a payload of the previous record
      // that ran past the block.
      if (at + 16 > size) abort();
      const auto* r = qz_guest_ptr<Sgt2dKeyFrameChange>(l->changes + at);
      if (r->what == kSgt2dChangeEnd) break;
      if ((r->what & ~kSgt2dChangeKinds) || r->objectIndex >= uint32_t(kObjects)) abort();
      at += 16;
      // Walks the kind bits below the object pair bit. A transform carries 64 bytes and the other
      // kinds 16; the pair is handled separately because its two indices need checking as well.
      for (uint32_t kind = 1; kind < kSgt2dChangeObjectPair; kind <<= 1)
        if (r->what & kind) at += kind == kSgt2dChangeTransform ? 64 : 16;
      if (r->what & kSgt2dChangeObjectPair) {
        if (at + 16 > size) abort();
        const auto* pair = qz_guest_ptr<uint32_t>(l->changes + at);
        if (pair[0] >= uint32_t(kObjects) || pair[1] >= uint32_t(kObjects)) abort();
        at += 16;
      }
    }
    if (at + 16 != size) abort();
  }
  // Holds only for a freshly read animation, before playing moves the next cue. An animation
  // without keyframe lists is exempt.
  if (n > 0 && (anim->nextCue != func_004c2090(anim->cues) || !anim->finalCue)) abort();
}

void play(Sgt2dAnim* anim, GuestAddress binding, const uint8_t* data, size_t size) {
  const GuestAddress a = qz_h2g(anim);
  func_004b1420(anim, binding);
  func_004b1500(anim, binding, 1);
  func_004b1620(a, binding);
  // Covers a frame of about 1/30 second, no movement, a larger step, a step backwards and a long
  // one, with the apply pass after each.
  const float steps[] = {0.033333335f, 0.0f, 0.5f, -0.25f, 7.0f};
  for (float d : steps) {
    func_004b14c0(anim, binding, d);
    func_004b1620(a, binding);
  }
  const int32_t n = func_004b1a30(anim);
  // Valid indices run from 0 to n - 1. With n = 3 this tries 0, 2, 4, -1 and 1, so both
  // out-of-range sides are hit; with n = 0 none is valid.
  for (int32_t k : {0, 2, n + 1, -1, n / 2}) {
    Sgt2dAnimGotoKeyFrameListByIndex(anim, binding, k);
    func_004b1620(a, binding);
  }
  func_004b1700(anim, binding, Sgt2dAnimGetFinalKeyFrameListTime(a));
  // The first input byte picks a time from 0 to 15.9375; an empty input asks for -1 instead.
  func_004b1700(anim, binding, size ? float(data[0]) / 16.0f : -1.0f);
  func_004b1500(anim, binding, -3);
  func_004b1620(a, binding);
  func_004b1a80(anim), func_004b1b00(anim), func_004b1b60(anim), FUN_004b1ae0(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  if (!qzsg__sgMatrixOpen(globals, kMatrixOffset, 24)) abort();
  // The pool sizes are set before the modules open. Eight objects to a block leave room for the
  // scene and its four children in one.
  qz_guest_write32(kObjectEntriesPerBlockWord, 8);
  qz_guest_write32(kObjectPreallocBlocksWord, 1);
  qz_guest_write32(kAnimEntriesPerBlockWord, 4);
  qz_guest_write32(kAnimPreallocBlocksWord, 1);
  func_004adb80();
  func_004b6350();
  const Sgt2dAnimSetters saved = anim2d_setters();

  const GuestAddress scene = make_scene();
  // One block holds both parts: the animation at offset 4 and the binding at 32, with 28 bytes for
  // each.
  auto* node = static_cast<uint8_t*>(arena_alloc(60, 0x301A9));
  if (!node) abort();
  std::memset(node, 0, 60);
  auto* anim = reinterpret_cast<Sgt2dAnim*>(node + 4);
  const GuestAddress binding = qz_h2g(node + 32);
  if (func_004b2ad0(binding, scene) != binding) abort();

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  // If the allocation fails, no stream is opened and the run goes straight to the teardown.
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr;
  if (s) {
    if (func_004b1290(qz_h2g(anim), qz_h2g(s))) {
      check_lists(anim);
      play(anim, binding, data, size);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  // Reached whether the read succeeded, was refused or never began. The order matters: the
  // animation goes while its binding still exists, then the binding, then the block holding both,
  // and last the scene they were bound to.
  func_004b1240(anim, binding);
  func_004b2b40(binding);
  arena_free(node);
  func_004ae5a0(scene);

  // Static so that the captureless callback can reach it and still convert to a plain function
  // pointer; it is reset because it outlives a single input.
  static int used;
  used = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++used; };
  // Counts keyframe lists still in use, which must be done before the animation module closes.
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(anim2d_keyframe_pool()), fn(count, "vpp"), nullptr);
  if (used) abort();

  anim2d_setters() = saved;
  func_004b6500();
  FUN_004adb50();
  qzsg__sgMatrixClose(globals, kMatrixOffset, 24);
  close_engine_base(true);
  return 0;
}
