// The 2D object record: the object free list, initialisation, copy, destruction by kind and the
// accessors the 2D animation player calls.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_text.h"

namespace {


// Runs the life of the 2D object record: a free list supplies it, initialisation by kind makes it
// usable, accessors change it, and its contents are destroyed by kind before the record goes back
// to the list. The list must be opened first; without it, allocation gives 0. Accessors that touch
// localMatrix only set kSgt2dMatrixDirty, and the next t2d_push_object recomputes finalMatrix from
// the transformation stack.
SgFreeList* object_list() {
  const GuestAddress l = t2d().objectFreeList;
  return l ? qz_guest_ptr<SgFreeList>(l) : nullptr;
}

}  // namespace

int func_004adb80() {
  Toolkit2dState& s = t2d();
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      sizeof(Sgt2dObject), static_cast<int32_t>(qz_guest_read32(kObjectEntriesPerBlockWord)), 16,
      static_cast<int32_t>(qz_guest_read32(kObjectPreallocBlocksWord)), &s.objectFreeListHeader, kObjectListHint);
  // A failed creation still returns 1; it shows later as 0 from func_004adca0.
  s.objectFreeList = list ? qz_h2g(list) : 0;
  return 1;
}
QZ_NATIVE(0x4ADB80, func_004adb80, "i");

int FUN_004adb50() {
  // A list that was never made is not destroyed (its record is not linked anywhere).
  if (SgFreeList* l = object_list()) qzsg_SgFreeListDestroy(l);
  t2d().objectFreeList = 0;
  return 1;
}
QZ_NATIVE(0x4ADB50, FUN_004adb50, "i");

GuestAddress func_004adca0() {
  SgFreeList* l = object_list();
  void* r = l ? sg_free_list_entry_alloc(l, kObjectHint) : nullptr;
  return r ? qz_h2g(r) : 0;
}
QZ_NATIVE(0x4ADCA0, func_004adca0, "i");

int FUN_004adc70(GuestAddress object) {
  if (SgFreeList* l = object_list(); l && object) sg_free_list_entry_free(l, qz_g2h(object));
  return 1;
}
QZ_NATIVE(0x4ADC70, FUN_004adc70, "ii");

// The copy is shallow: addresses in the kind block are duplicated, so both records then refer to
// the same children, path or text.
GuestAddress FUN_004adc90(GuestAddress to, GuestAddress from) {
  std::memmove(qz_g2h(to), qz_g2h(from), sizeof(Sgt2dObject));
  return to;
}
QZ_NATIVE(0x4ADC90, FUN_004adc90, "iii");

GuestAddress func_004adcc0(GuestAddress object, int32_t kind) {
  Sgt2dObject* o = t2d_object(object);
  o->kind = kind;
  o->depth = kSgt2dDefaultDepth;
  // Assigned, not or-ed, so bits such as kSgt2dChildRefs from an earlier use are dropped. The
  // dirty bit makes the first push compute finalMatrix.
  o->flags = kSgt2dVisible | kSgt2dMatrixDirty;
  t2d_set_identity(&o->localMatrix);
  t2d_set_identity(&o->finalMatrix);
  for (int c = 0; c < 4; ++c) {
    o->colourMult[c] = 1.0f;
    o->colourOffset[c] = 0.0f;
  }
  // Zeroes the addresses and counts of whichever kind the union holds, releasing nothing; contents
  // of a live object must be destroyed first.
  std::memset(o->block, 0, sizeof o->block);
  return object;
}
QZ_NATIVE(0x4ADCC0, func_004adcc0, "iii");

bool t2d_push_object(GuestAddress object) {
  Sgt2dObject* o = t2d_object(object);
  // finalMatrix already includes the parent transformation from when it was computed, so after a
  // parent moves, the child must be marked dirty too (func_004ae060) or it keeps its old place.
  if (o->flags & kSgt2dMatrixDirty) {
    const int pushed = func_004aab40(object + offsetof(Sgt2dObject, localMatrix));
    std::memmove(&o->finalMatrix, qz_g2h(FUN_004ab0c0()), sizeof(SgMatrix));
    o->flags &= ~kSgt2dMatrixDirty;
    return pushed != 0;
  }
  return func_004aac70(object + offsetof(Sgt2dObject, finalMatrix)) != 0;
}

// Returned by reference, so a replaced entry takes effect at the next func_004adbd0. Scenes do not
// go through this table.
Sgt2dKindDestroyers& t2d_kind_destroyers() {
  static Sgt2dKindDestroyers d{func_004af940, FUN_004ae1e0, func_004ad6a0};
  return d;
}

// Leaves the record itself allocated; FUN_004adc70 frees it afterwards. Plain and unknown kinds
// have nothing to destroy and give 0.
int func_004adbd0(GuestAddress object) {
  switch (t2d_object(object)->kind) {
    case kSgt2dScene: return func_004ae4e0(object);
    case kSgt2dShape: return t2d_kind_destroyers().shape(object);
    case kSgt2dRegion: return t2d_kind_destroyers().region(object);
    case kSgt2dLabel: return t2d_kind_destroyers().label(object);
    default: return 0;
  }
}
QZ_NATIVE(0x4ADBD0, func_004adbd0, "ii");

// ---- Accessors ----

GuestAddress func_004adfd0(GuestAddress object, int32_t value) {
  Sgt2dObject* o = t2d_object(object);
  // Only exactly 1 shows the object; any other value hides it.
  if (value == 1) o->flags |= kSgt2dVisible;
  else o->flags &= ~kSgt2dVisible;
  return object;
}
QZ_NATIVE(0x4ADFD0, func_004adfd0, "iii");

// Gives 4 or 0, not 1, so the result cannot be passed straight back to func_004adfd0: 4 would hide
// the object.
uint32_t FUN_004ae010(GuestAddress object) { return t2d_object(object)->flags & kSgt2dVisible; }
QZ_NATIVE(0x4AE010, FUN_004ae010, "ii");

GuestAddress func_004ae020(GuestAddress object, GuestAddress matrix) {
  Sgt2dObject* o = t2d_object(object);
  std::memmove(&o->localMatrix, qz_g2h(matrix), sizeof(SgMatrix));
  o->flags |= kSgt2dMatrixDirty;
  return object;
}
QZ_NATIVE(0x4AE020, func_004ae020, "iii");

void func_004ae060(GuestAddress object) { t2d_object(object)->flags |= kSgt2dMatrixDirty; }
QZ_NATIVE(0x4AE060, func_004ae060, "vi");

GuestAddress func_004ae070(GuestAddress object, float sx, float sy) {
  Sgt2dObject* o = t2d_object(object);
  const SgV3d scale{sx, sy, 1.0f};
  qzsg_SgMatrixScale(&o->localMatrix, &scale, CombinePreConcat);
  o->flags |= kSgt2dMatrixDirty;
  return object;
}
QZ_NATIVE(0x4AE070, func_004ae070, "iixx");

GuestAddress func_004ae0c0(GuestAddress object, float tx, float ty) {
  Sgt2dObject* o = t2d_object(object);
  const SgV3d move{tx, ty, 0.0f};
  // Pre-concatenated, so the move is in the object's own space: with a scale of 2 already in
  // localMatrix, tx = 10 shifts it by 20 in the parent's space.
  qzsg_SgMatrixTranslate(&o->localMatrix, &move, CombinePreConcat);
  o->flags |= kSgt2dMatrixDirty;
  return object;
}
QZ_NATIVE(0x4AE0C0, func_004ae0c0, "iixx");

GuestAddress func_004ae110(GuestAddress object, GuestAddress colour) {
  Sgt2dObject* o = t2d_object(object);
  std::memmove(o->colourMult, qz_g2h(colour), 16);
  o->flags |= kSgt2dColourChanged;
  return object;
}
QZ_NATIVE(0x4AE110, func_004ae110, "iii");

GuestAddress func_004ae150(GuestAddress object, GuestAddress colour) {
  Sgt2dObject* o = t2d_object(object);
  std::memmove(o->colourOffset, qz_g2h(colour), 16);
  // The caller gives offsets in 1.0 units and the record keeps 1/255 units, so 0.5 becomes 127.5.
  // The copy above replaces the old values first, so repeated calls do not compound.
  for (float& c : o->colourOffset) c = c * 255.0f;
  o->flags |= kSgt2dColourChanged;
  return object;
}
QZ_NATIVE(0x4AE150, func_004ae150, "iii");

// Changes the record alone; a scene's order entries hold their own depth, and FUN_004aef50 is what
// marks that order stale.
GuestAddress FUN_004ae1d0(GuestAddress object, int32_t depth) {
  t2d_object(object)->depth = depth;
  return object;
}
QZ_NATIVE(0x4AE1D0, FUN_004ae1d0, "iii");
