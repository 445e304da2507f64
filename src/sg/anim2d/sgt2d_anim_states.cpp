// Animated object states: a node's binding to its scene object's children, the state list with
// one 160-byte record per child, and the apply pass that pushes pending states into the objects.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/sg_base.h"

namespace {

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
Sgt2dAnimBinding* binding_at(GuestAddress a) { return qz_guest_ptr<Sgt2dAnimBinding>(a); }

uint32_t entries_in(GuestAddress list) {
  if (!list) return 0;
  const int32_t n = list_at(list)->numElementsFilled;
  return n > 0 ? uint32_t(n) : 0;
}

}  // namespace

Sgt2dAnimSetters& anim2d_setters() {
  static Sgt2dAnimSetters setters{func_004ae020, func_004ae150, func_004ae110, FUN_004ae1d0, FUN_004aef50,
                                  func_004adfd0};
  return setters;
}

uint32_t anim2d_object_count(const Sgt2dAnimBinding* binding) { return entries_in(binding->objects); }
uint32_t anim2d_state_count(const Sgt2dAnimBinding* binding) { return entries_in(binding->states); }

GuestAddress FUN_004b2a90(GuestAddress child, GuestAddress, GuestAddress objects) {
  auto* entry = static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(list_at(objects), kAnimListHint));
  if (entry) *entry = child;
  return child;
}
QZ_NATIVE(0x4B2A90, FUN_004b2a90, "iiii");

GuestAddress func_004b1ba0(GuestAddress binding) {
  SgSList* states = qzsg__sgSListCreate(sizeof(Sgt2dAnimObjectState), kAnimListHint);
  if (!states) return 0;
  const Sgt2dAnimBinding* b = binding_at(binding);
  const uint32_t n = entries_in(b->objects);
  if (n) {
    const GuestAddress first = func_004c1f70(qz_h2g(states), int32_t(n), kAnimListHint);
    // Mend: a list that could not take its n entries is no state list (the game used it short).
    if (!first) {
      qzsg__sgSListDestroy(states);
      return 0;
    }
    auto* s = qz_guest_ptr<Sgt2dAnimObjectState>(first);
    const auto* objects = qz_guest_ptr<GuestAddress>(list_at(b->objects)->entries);
    for (uint32_t i = 0; i < n; ++i) {
      s[i].pending = s[i].transformPending = s[i].colourOffsetPending = s[i].colourMultPending = 0;
      s[i].showPending = s[i].pairPending = 0;
      s[i].object = objects[i];
    }
  }
  return qz_h2g(states);
}
QZ_NATIVE(0x4B1BA0, func_004b1ba0, "ii");

GuestAddress func_004b2ad0(GuestAddress binding, GuestAddress root) {
  Sgt2dAnimBinding* b = binding_at(binding);
  b->root = root;
  SgSList* objects = qzsg__sgSListCreate(4, kAnimListHint);
  if (!objects) return 0;
  b->objects = qz_h2g(objects);
  // A node without a scene object (a file without a scene), or whose object is no scene, binds
  // no children: there is nothing to walk.
  if (root && t2d_object(root)->kind == kSgt2dScene && !(t2d_object(root)->flags & kSgt2dChildRefs))
    func_004aeb60(root, 0x4B2A90, b->objects);
  b->states = func_004b1ba0(binding);
  return binding;
}
QZ_NATIVE(0x4B2AD0, func_004b2ad0, "iii");

GuestAddress func_004b2b40(GuestAddress binding) {
  const Sgt2dAnimBinding* b = binding_at(binding);
  if (b->objects) qzsg__sgSListDestroy(list_at(b->objects));
  if (b->states) qzsg__sgSListDestroy(list_at(b->states));
  return binding;
}
QZ_NATIVE(0x4B2B40, func_004b2b40, "ii");

GuestAddress FUN_004b2ba0(GuestAddress binding, int32_t index) {
  return qz_guest_read32(list_at(binding_at(binding)->objects)->entries + 4 * uint32_t(index));
}
QZ_NATIVE(0x4B2BA0, FUN_004b2ba0, "iii");

GuestAddress func_004b26a0(GuestAddress binding) {
  const Sgt2dAnimBinding* b = binding_at(binding);
  const uint32_t n = entries_in(b->states);  // a binding without a state list has nothing to push
  if (!n) return binding;
  const Sgt2dAnimSetters& set = anim2d_setters();
  auto* states = qz_guest_ptr<Sgt2dAnimObjectState>(list_at(b->states)->entries);
  for (uint32_t i = 0; i < n; ++i) {
    Sgt2dAnimObjectState& s = states[i];
    if (s.pending != 1) continue;
    const GuestAddress at = qz_h2g(&s);
    if (s.transformPending) {
      set.matrix(s.object, at + offsetof(Sgt2dAnimObjectState, transform));
      s.transformPending = 0;
    }
    if (s.colourOffsetPending) {
      set.colourOffset(s.object, at + offsetof(Sgt2dAnimObjectState, colourOffset));
      s.colourOffsetPending = 0;
    }
    if (s.colourMultPending) {
      set.colourMult(s.object, at + offsetof(Sgt2dAnimObjectState, colourMult));
      s.colourMultPending = 0;
    }
    if (s.showPending) {
      if (t2d_object(s.object)->depth != s.depth) {
        set.depth(s.object, s.depth);
        set.orderStale(b->root);
      }
      set.visible(s.object, int32_t(s.visible));
      s.showPending = 0;
    }
    if (s.pairPending && s.pairFirst) s.pairPending = 0;
    s.pending = 0;
  }
  return binding;
}
QZ_NATIVE(0x4B26A0, func_004b26a0, "ii");
