// Animation playback (stepping over cues, setting and advancing the time, reset and jumps) and the
// application of keyframe lists to a binding's object states, with the per-node refresh.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_anim_cues.h"
#include "sg/sg_base.h"

namespace {

// Payload bytes that one change kind adds after a record's 16-byte header. Both the pair check and
// the apply loop advance by this size, so a wrong value would shift every later block and record.
uint32_t block_size(uint32_t kind) { return kind == kSgt2dChangeTransform ? 64 : 16; }

// Whether a packed record's indices name entries of the binding.
bool record_fits(const Sgt2dKeyFrameChange* r, const Sgt2dAnimBinding* b) {
  // The header's counts are 0 for a missing list, so a binding without states refuses every record
  // here.
  if (r->objectIndex >= anim2d_state_count(b)) return false;
  if (!(r->what & kSgt2dChangeObjectPair)) return true;
  uint32_t offset = sizeof(Sgt2dKeyFrameChange);
  // The pair block comes after the blocks of all lower bits that are set, so its offset is summed.
  // For what = 0x13 it is 16 + 64 + 16 = 96.
  for (uint32_t kind = kSgt2dChangeTransform; kind < kSgt2dChangeObjectPair; kind <<= 1)
    if (r->what & kind) offset += block_size(kind);
  const auto* pair = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(r) + offset);
  const uint32_t n = anim2d_object_count(b);
  return pair[0] < n && pair[1] < n;
}

// A cue may carry no keyframe list; it still counts as a step but changes no state.
void apply(const Sgt2dAnimCue* cue, GuestAddress binding) {
  if (cue->keyFrameList) anim2d_apply_list()(qz_guest_ptr<Sgt2dKeyFrameList>(cue->keyFrameList), binding);
}

// The first reset step shared by reset and the rewinding jump.
void rewind(Sgt2dAnim* anim, GuestAddress binding) {
  // Time restarts at 0 whatever the first cue's own time is. The first cue is applied below yet
  // stays nextCue, so the next forward step applies it again.
  anim->currentTime = 0.0f;
  const int32_t n = anim2d_cue_count(anim);
  if (n <= 0) {
    anim->prevCue = anim->nextCue = anim->finalCue = 0;
    return;
  }
  const GuestAddress first = anim2d_first_cue(anim);
  anim->prevCue = 0;
  anim->nextCue = first;
  anim->finalCue = first + 8 * uint32_t(n - 1);
  apply(anim2d_cue(first), binding);
}

}  // namespace

// Returned by reference, so assigning to it replaces the function used for every later cue.
Sgt2dAnimApplyList& anim2d_apply_list() {
  static Sgt2dAnimApplyList apply = func_004b2300;
  return apply;
}

// Walks the packed records until one carries the end bit and copies each block into the object's
// state, setting that kind's mark and the overall one. Scene objects are not touched here;
// func_004b26a0 does that.
GuestAddress func_004b2300(Sgt2dKeyFrameList* list, GuestAddress binding) {
  if (!list->changes) return qz_h2g(list);
  const auto* b = qz_guest_ptr<Sgt2dAnimBinding>(binding);
  GuestAddress at = list->changes;
  for (;;) {
    const auto* r = qz_guest_ptr<Sgt2dKeyFrameChange>(at);
    if (r->what & kSgt2dChangeEnd) break;
    GuestAddress block = at + sizeof(Sgt2dKeyFrameChange);
    // Mend: a record whose object or pair indices lie outside the binding is passed over (the
    // game wrote past the state list); the reader refuses such records already.
    const bool fits = record_fits(r, b);
    auto* s = fits ? static_cast<Sgt2dAnimObjectState*>(
                         qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(b->states), int32_t(r->objectIndex)))
                   : nullptr;
    // Kinds are visited from the lowest bit up, the order in which their blocks are packed. The
    // block address advances even when the record does not fit, since that is how the next header
    // is found.
    for (uint32_t kind = kSgt2dChangeTransform; kind <= kSgt2dChangeObjectPair; kind <<= 1) {
      if (!(r->what & kind)) continue;
      if (s) {
        const void* from = qz_g2h(block);
        switch (kind) {
          case kSgt2dChangeTransform:
            std::memcpy(&s->transform, from, 64);
            s->transformPending = 1;
            break;
          case kSgt2dChangeColourOffset:
            std::memcpy(s->colourOffset, from, 16);
            s->colourOffsetPending = 1;
            break;
          case kSgt2dChangeColourMult:
            std::memcpy(s->colourMult, from, 16);
            s->colourMultPending = 1;
            break;
          case kSgt2dChangeShow:
            // The 16 bytes fill visible, depth and both showSpare words, so these fields must stay
            // adjacent and in this order.
            std::memcpy(&s->visible, from, 16);
            s->showPending = 1;
            break;
          default:
            std::memcpy(&s->pairFirst, from, 16);
            // The copied words are object indices; each is replaced in place by its FUN_004b2ba0
            // result, while pairData stays as read.
            s->pairFirst = FUN_004b2ba0(binding, int32_t(s->pairFirst));
            s->pairSecond = FUN_004b2ba0(binding, int32_t(s->pairSecond));
            s->pairPending = 1;
            break;
        }
        s->pending = 1;
      }
      block += block_size(kind);
    }
    at = block;
  }
  return qz_h2g(list);
}
QZ_NATIVE(0x4B2300, func_004b2300, "ipi");

int func_004b1b90(GuestAddress anim) { return int((qz_guest_ptr<Sgt2dAnim>(anim)->options >> 1) & 1); }
QZ_NATIVE(0x4B1B90, func_004b1b90, "ii");

GuestAddress func_004b2810(GuestAddress list, GuestAddress binding, float) {
  func_004b26a0(binding);
  return list;
}
QZ_NATIVE(0x4B2810, func_004b2810, "iiix");

GuestAddress func_004b1620(GuestAddress anim, GuestAddress binding) {
  const float factor = func_004b1b90(anim) ? 1.0f : 0.0f;
  const Sgt2dAnim* a = qz_guest_ptr<Sgt2dAnim>(anim);
  const GuestAddress cue = a->nextCue ? a->nextCue : a->finalCue;
  if (!cue) return 0;
  // The list serves only as a success value: a cue with a null list gives 0 even though the apply
  // pass has run.
  return func_004b2810(anim2d_cue(cue)->keyFrameList, binding, factor) ? anim : 0;
}
QZ_NATIVE(0x4B1620, func_004b1620, "iii");

// Moves over up to |count| cues, forward when positive and backward when negative, stopping early
// at either end. A backward step applies the cue being crossed, not the one before it: with
// prevCue 2, a step of -1 applies cue 2, then leaves nextCue 2 and prevCue 1.
GuestAddress func_004b1500(Sgt2dAnim* anim, GuestAddress binding, int32_t count) {
  const GuestAddress first = anim2d_first_cue(anim);
  for (; count > 0 && anim->nextCue; --count) {
    const GuestAddress c = anim->nextCue;
    anim->currentTime = anim2d_cue(c)->time;
    apply(anim2d_cue(c), binding);
    anim->prevCue = c;
    anim->nextCue = c < anim->finalCue ? c + 8 : 0;
  }
  for (; count < 0 && anim->prevCue; ++count) {
    const GuestAddress c = anim->prevCue;
    anim->currentTime = anim2d_cue(c)->time;
    apply(anim2d_cue(c), binding);
    anim->nextCue = c;
    anim->prevCue = c > first ? c - 8 : 0;
  }
  return qz_h2g(anim);
}
QZ_NATIVE(0x4B1500, func_004b1500, "ipii");

GuestAddress func_004b1700(Sgt2dAnim* anim, GuestAddress binding, float t) {
  if (t == anim->currentTime) return qz_h2g(anim);
  const int32_t direction = t < anim->currentTime ? -1 : 1;
  const float final = anim2d_final_time(anim);
  // Clamps to 0 through the final cue's time: with a final time of 2, a request for 5 becomes 2.
  const float target = t < 0.0f ? 0.0f : (t <= final ? t : final);
  for (;;) {
    // A cue exactly at the target counts as passed: >= takes it going forward and < keeps it going
    // back, so the two tests cannot undo each other's step.
    const bool forward = anim->nextCue && target >= anim2d_cue(anim->nextCue)->time;
    const bool backward = !forward && anim->prevCue && target < anim2d_cue(anim->prevCue)->time;
    if (!forward && !backward) break;
    // Without a cue on the side of travel a step would change nothing and the loop would not end.
    if (!(direction > 0 ? anim->nextCue : anim->prevCue)) break;
    func_004b1500(anim, binding, direction);
  }
  // Each step left currentTime at a cue's time, so the target has to be stored last.
  anim->currentTime = target;
  return qz_h2g(anim);
}
QZ_NATIVE(0x4B1700, func_004b1700, "ipix");

GuestAddress func_004b14c0(Sgt2dAnim* anim, GuestAddress binding, float delta) {
  return func_004b1700(anim, binding, qzpc_ee_add(anim->currentTime, delta * anim->timeScale));
}
QZ_NATIVE(0x4B14C0, func_004b14c0, "ipix");

GuestAddress func_004b1420(Sgt2dAnim* anim, GuestAddress binding) {
  rewind(anim, binding);
  return qz_h2g(anim);
}
QZ_NATIVE(0x4B1420, func_004b1420, "ipi");

GuestAddress Sgt2dAnimGotoKeyFrameListByIndex(Sgt2dAnim* anim, GuestAddress binding, int32_t index) {
  const GuestAddress target = anim2d_first_cue(anim) + 8 * uint32_t(index);
  // Going back replays from the start instead of stepping backward. The single step makes cue 0
  // prevCue, which the distance below is measured from.
  if (anim->prevCue && target < anim->prevCue) {
    rewind(anim, binding);
    func_004b1500(anim, binding, 1);
  }
  const int32_t steps = anim->prevCue ? int32_t(target - anim->prevCue) / 8 : index;
  return func_004b1500(anim, binding, steps);
}
QZ_NATIVE(0x4B1870, Sgt2dAnimGotoKeyFrameListByIndex, "ipii");
