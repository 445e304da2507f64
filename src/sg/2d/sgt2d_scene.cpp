// Scenes: the child list (in place, or references while a scene is assembled), the order list
// sorted by depth, child access and iteration, and destruction.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_base.h"

namespace {

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
GuestAddress child_at(const Sgt2dObject* s, int32_t i) {
  return list_at(s->scene.children)->entries + uint32_t(i) * sizeof(Sgt2dObject);
}
// The children present: the count, within the entries the list holds.
int32_t children_in(const Sgt2dObject* s) {
  const int32_t n = list_at(s->scene.children)->numElementsFilled;
  return s->scene.childCount < n ? s->scene.childCount : n;
}

}  // namespace

GuestAddress func_004ae790(GuestAddress scene) {
  Sgt2dObject* s = t2d_object(scene);
  if (!(s->flags & kSgt2dChildRefs) || !s->scene.children) return scene;
  SgSList* refs = list_at(s->scene.children);
  SgSList* list = qzsg__sgSListCreate(sizeof(Sgt2dObject), kObjectHint);
  if (!list) return scene;  // Mend: without a new list the references stay (the engine reported it).
  for (int32_t i = 0; i < refs->numElementsFilled; ++i) {
    void* entry = qzsg__sgSListGetNewEntry(list, kObjectHint);
    if (!entry) break;  // Mend: the list could not grow (reported by the list); no write past it.
    // Mend: a new entry is cleared (kind 0), so destroy and draw never act on what the array held.
    std::memset(entry, 0, sizeof(Sgt2dObject));
    const GuestAddress ref = qz_guest_read32(refs->entries + 4 * uint32_t(i));
    if (ref) {
      std::memcpy(entry, qz_g2h(ref), sizeof(Sgt2dObject));
      FUN_004adc70(ref);
    }
  }
  qzsg__sgSListDestroy(refs);
  s->scene.children = qz_h2g(list);
  s->flags &= ~kSgt2dChildRefs;
  SgSList* order = qzsg__sgSListCreate(sizeof(Sgt2dOrderEntry), kObjectScratchHint);
  s->scene.orderList = order ? qz_h2g(order) : 0;
  if (order && s->scene.childCount) {
    const int32_t n = children_in(s);
    const GuestAddress first = func_004c1f70(qz_h2g(order), n, kObjectScratchHint);
    if (first) {
      auto* e = qz_guest_ptr<Sgt2dOrderEntry>(first);
      for (int32_t i = 0; i < n; ++i) e[i] = Sgt2dOrderEntry{child_at(s, i), 0};
      func_004ae690(scene);
      s->scene.orderStale = 0;
    }
  }
  return scene;
}
QZ_NATIVE(0x4AE790, func_004ae790, "ii");

GuestAddress func_004ae690(GuestAddress scene) {
  const Sgt2dObject* s = t2d_object(scene);
  if (!s->scene.orderList) return scene;
  const SgSList* order = list_at(s->scene.orderList);
  const int32_t n = s->scene.childCount < order->numElementsFilled ? s->scene.childCount : order->numElementsFilled;
  auto* e = qz_guest_ptr<Sgt2dOrderEntry>(order->entries);
  for (int32_t i = 0; i < n; ++i) e[i].depth = t2d_object(e[i].object)->depth;
  // The exchange sort as the game has it: not stable (depths 2, 2, 1 in order P, Q, R give R, Q, P).
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (e[j].depth < e[i].depth) {
        const Sgt2dOrderEntry t = e[i];
        e[i] = e[j];
        e[j] = t;
      }
  return scene;
}
QZ_NATIVE(0x4AE690, func_004ae690, "ii");

int32_t FUN_004ae8f0(GuestAddress scene) { return t2d_object(scene)->scene.childCount; }
QZ_NATIVE(0x4AE8F0, FUN_004ae8f0, "ii");

GuestAddress FUN_004ae900(GuestAddress scene, int32_t index) {
  const Sgt2dObject* s = t2d_object(scene);
  if (s->flags & kSgt2dChildRefs) return qz_guest_read32(list_at(s->scene.children)->entries + 4 * uint32_t(index));
  return child_at(s, index);
}
QZ_NATIVE(0x4AE900, FUN_004ae900, "iii");

GuestAddress func_004aeb60(GuestAddress scene, GuestAddress fn, uint32_t data) {
  const Sgt2dObject* s = t2d_object(scene);
  auto* call = qz_fn_call_target<uint32_t(GuestAddress, GuestAddress, uint32_t)>(fn, qz_fn_sig_parse("iiii"));
  if (s->scene.children)
    for (int32_t i = 0, n = children_in(s); i < n; ++i) call(child_at(s, i), scene, data);
  return scene;
}
QZ_NATIVE(0x4AEB60, func_004aeb60, "iiii");

int func_004ae4e0(GuestAddress scene) {
  Sgt2dObject* s = t2d_object(scene);
  int result = 1;
  if (s->scene.orderList) {
    result = qzsg__sgSListDestroy(list_at(s->scene.orderList));
    s->scene.orderList = 0;
  }
  if (!s->scene.children) return result;
  // Mend: a scene whose read stopped before its children were laid in place still holds
  // references (4-byte entries): each referenced object is destroyed and freed, then the list (the
  // destroy read the references as objects in place, past the list's block).
  if (s->flags & kSgt2dChildRefs) {
    const SgSList* refs = list_at(s->scene.children);
    for (int32_t i = 0; i < refs->numElementsFilled; ++i) {
      const GuestAddress ref = qz_guest_read32(refs->entries + 4 * uint32_t(i));
      if (!ref) continue;
      if (t2d_object(ref)->kind != kSgt2dPlain && !func_004adbd0(ref)) result = 0;
      FUN_004adc70(ref);
    }
    const int destroyed = qzsg__sgSListDestroy(list_at(s->scene.children));
    s->scene.children = 0;
    s->flags &= ~kSgt2dChildRefs;
    return result ? destroyed : 0;
  }
  // Mend: every child is destroyed and the child list with them; the game stopped at the first
  // child reporting 0 and leaked the rest. A plain object has nothing to destroy and counts as done.
  for (int32_t i = 0, n = children_in(s); i < n; ++i) {
    const GuestAddress child = child_at(s, i);
    if (t2d_object(child)->kind != kSgt2dPlain && !func_004adbd0(child)) result = 0;
  }
  const int destroyed = qzsg__sgSListDestroy(list_at(s->scene.children));
  s->scene.children = 0;
  return result ? destroyed : 0;
}
QZ_NATIVE(0x4AE4E0, func_004ae4e0, "ii");

int func_004ae5a0(GuestAddress scene) {
  if (!scene) return 0;
  const int result = func_004ae4e0(scene);
  FUN_004adc70(scene);
  return result;
}
QZ_NATIVE(0x4AE5A0, func_004ae5a0, "ii");
