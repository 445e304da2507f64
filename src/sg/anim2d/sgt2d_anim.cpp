// Animations: the cue array's position and time queries, the walk over all cues, and the
// destruction of an animation's keyframe lists and cue list.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_anim_cues.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

GuestAddress anim2d_keyframe_pool() { return anim_pool(8); }

GuestAddress anim2d_first_cue(const Sgt2dAnim* anim) { return anim->cues ? func_004c2090(anim->cues) : 0; }

int32_t anim2d_cue_count(const Sgt2dAnim* anim) {
  return anim->cues ? qzsg__sgSListGetNumEntries(qz_g2h(anim->cues)) : 0;
}

int32_t func_004b1a30(Sgt2dAnim* anim) { return anim2d_cue_count(anim); }
QZ_NATIVE(0x4B1A30, func_004b1a30, "ip");

GuestAddress func_004b1a40(Sgt2dAnim* anim, int32_t index) {
  return anim2d_cue(anim2d_first_cue(anim) + 8 * uint32_t(index))->keyFrameList;
}
QZ_NATIVE(0x4B1A40, func_004b1a40, "ipi");

float func_004b1a60(Sgt2dAnim* anim) { return anim->currentTime; }
QZ_NATIVE(0x4B1A60, func_004b1a60, "xp");

// Mend: an animation without cues has no final cue; its final time is 0 (the game read address 0).
float anim2d_final_time(const Sgt2dAnim* anim) { return anim->finalCue ? anim2d_cue(anim->finalCue)->time : 0.0f; }

float func_004b1a70(GuestAddress anim) { return anim2d_final_time(qz_guest_ptr<Sgt2dAnim>(anim)); }
QZ_NATIVE(0x4B1A70, func_004b1a70, "xi");

int32_t anim2d_cue_index(const Sgt2dAnim* anim, GuestAddress cue) {
  return int32_t(cue - anim2d_first_cue(anim)) / 8;
}

int32_t func_004b1a80(Sgt2dAnim* anim) { return anim->prevCue ? anim2d_cue_index(anim, anim->prevCue) : -1; }
QZ_NATIVE(0x4B1A80, func_004b1a80, "ip");

float func_004b1ae0(GuestAddress anim) {
  const Sgt2dAnim* a = qz_guest_ptr<Sgt2dAnim>(anim);
  return a->prevCue ? anim2d_cue(a->prevCue)->time : 0.0f;
}
QZ_NATIVE(0x4B1AE0, func_004b1ae0, "xi");

int32_t func_004b1b00(Sgt2dAnim* anim) {
  return anim->nextCue ? anim2d_cue_index(anim, anim->nextCue) : anim2d_cue_count(anim);
}
QZ_NATIVE(0x4B1B00, func_004b1b00, "ip");

float func_004b1b60(Sgt2dAnim* anim) {
  return anim->nextCue ? anim2d_cue(anim->nextCue)->time : anim2d_final_time(anim);
}
QZ_NATIVE(0x4B1B60, func_004b1b60, "xp");

GuestAddress func_004b1990(Sgt2dAnim* anim, GuestAddress callback, GuestAddress binding, uint32_t data) {
  auto* call = qz_fn_call_target<uint32_t(GuestAddress, GuestAddress, GuestAddress, uint32_t, float)>(
      callback, qz_fn_sig_parse("iiiiix"));
  const GuestAddress self = qz_h2g(anim);
  const GuestAddress first = anim2d_first_cue(anim);
  for (int32_t i = 0, n = anim2d_cue_count(anim); i < n; ++i) {
    const Sgt2dAnimCue* c = anim2d_cue(first + 8 * uint32_t(i));
    call(self, binding, c->keyFrameList, data, c->time);
  }
  return self;
}
QZ_NATIVE(0x4B1990, func_004b1990, "ipiii");

int func_004b1c80(GuestAddress list) {
  if (!list) return 0;
  sg_free_guest(qz_guest_ptr<Sgt2dKeyFrameList>(list)->changes);
  sg_free_list_entry_free(qz_g2h(anim2d_keyframe_pool()), qz_g2h(list));
  return 1;
}
QZ_NATIVE(0x4B1C80, func_004b1c80, "ii");

GuestAddress func_004b11f0(GuestAddress, GuestAddress, GuestAddress list, GuestAddress data) {
  const uint32_t ok = func_004b1c80(list) ? (qz_guest_read32(data) != 0) : 0;
  qz_guest_write32(data, ok);
  return list;
}
QZ_NATIVE(0x4B11F0, func_004b11f0, "iiiii");

GuestAddress func_004b1240(Sgt2dAnim* anim, GuestAddress binding) {
  // The success word the callback keeps; nothing reads it afterwards. It lies in the program's
  // image, which guest addresses reach, since the host stack has no guest address.
  static uint32_t success;
  success = 1;
  func_004b1990(anim, 0x4B11F0, binding, qz_h2g(&success));
  if (anim->cues) qzsg__sgSListDestroy(qz_guest_ptr<SgSList>(anim->cues));
  anim->cues = 0;
  return qz_h2g(anim);
}
QZ_NATIVE(0x4B1240, func_004b1240, "ipi");
