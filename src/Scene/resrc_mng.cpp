// The scene resource manager: typed lists of resource records in engine memory.
#include "Scene/resrc_mng.h"

#include <cstring>

#include "Kernel/process.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Keeps scene resources in one doubly linked list per type, with links stored as guest addresses
// and the list heads in the manager. An ID contains its type, so lookup and creation go straight
// to one list. Creation appends a zeroed record at the tail and refuses duplicates; destruction
// unlinks and frees it. Models, trees and tasks named in a record are not released here, so
// MT_Scene_DestroyRes must do that first.
constexpr const char* kSourceName = "Scene/resrcMng.c";

// Bytes by type: type 3 takes 544. Size 0 marks types without records, 0 and 9, which
// resrcMngCreateRes refuses.
constexpr uint32_t kRecordSize[kSceneResTypeCount] = {
    0, 496, 464, 544, 432, 432, 264, 272, 256, 0, 304, 264, 368, 336, 272, 272, 272, 272, 272, 272, 288, 336,
};

// The list head word of a type taken as its low 8 bits; null for 22 or more.
GuestAddress* head_of(ResrcManager* manager, uint32_t type) {
  // Type 0x101 therefore picks list 1, while 22 gives null.
  const uint32_t t = type & 0xFF;
  return t < kSceneResTypeCount ? &manager->head[t] : nullptr;
}

}  // namespace

using scene::engine_alloc;
using scene::engine_free;

uint32_t resrcMngRecordSize(int type) {
  return type >= 0 && type < kSceneResTypeCount ? kRecordSize[type] : 0;
}

ResrcManager* resrcMngCreate() {
  auto* manager = static_cast<ResrcManager*>(engine_alloc(sizeof(ResrcManager)));
  // Zeroed heads are what marks the lists as empty.
  if (manager) std::memset(manager, 0, sizeof(ResrcManager));
  return manager;
}
QZ_NATIVE(0x3B4FC0, resrcMngCreate, "p");

void resrcMngDestroy(ResrcManager* manager) {
  if (!manager) return;
  // Destroying the head moves its successor into the head word, so the inner loop ends once the
  // list is empty.
  for (int t = 0; t < kSceneResTypeCount; ++t)
    while (manager->head[t]) resrcMngDestroyRes(manager, scene_res_at(manager->head[t]));
  engine_free(manager);
}
QZ_NATIVE(0x3B5020, resrcMngDestroy, "vp");

SceneRes* resrcMngCreateRes(ResrcManager* manager, uint32_t resId) {
  // IDs are 16 bits wide: 0x12345 is treated as 0x2345.
  resId &= 0xFFFF;
  if (resId >= kSceneResIdLimit) {
    qzpf_printf("warning!! not known resrc!! %s\n", 0, kSourceName);
    return nullptr;
  }
  const int type = scene_res_type(resId);
  const uint32_t size = resrcMngRecordSize(type);
  if (size == 0) return nullptr;
  auto* record = static_cast<SceneRes*>(engine_alloc(size));
  // Departure: a failed allocation gives null instead of writing through a null block.
  if (!record) return nullptr;
  std::memset(record, 0, size);
  record->resID = static_cast<uint16_t>(resId);
  // Scale starts at 1, since the zeroed block would otherwise shrink the resource to nothing.
  record->scale[0] = record->scale[1] = record->scale[2] = 1.0f;

  GuestAddress& head = manager->head[type];
  if (!head) {
    head = qz_h2g(record);
    return record;
  }
  for (SceneRes* r = scene_res_at(head); r; r = scene_res_at(r->next)) {
    if (r->resID == resId) {
      // The new record is not linked yet, so it can simply be freed; the registered one stays.
      engine_free(record);
      qzpf_printf("warning!! duplicate resID!! not regist!%s\n", 0, kSourceName);
      Q_Assert(kSourceName, 168);
      return nullptr;
    }
  }
  SceneRes* last = scene_res_at(head);
  while (last->next) last = scene_res_at(last->next);
  last->next = qz_h2g(record);
  record->prev = qz_h2g(last);
  record->next = 0;
  return record;
}
QZ_NATIVE(0x3B50D0, resrcMngCreateRes, "ppi");

void resrcMngDestroyRes(ResrcManager* manager, SceneRes* record) {
  if (!manager || !record) return;
  GuestAddress* head = head_of(manager, static_cast<uint32_t>(scene_res_type(record->resID)));
  if (!head) return;
  const GuestAddress self = qz_h2g(record);
  // Walks the list to make sure the record is in it; one that is not found is left alone.
  SceneRes* r = scene_res_at(*head);
  while (r && qz_h2g(r) != self) r = scene_res_at(r->next);
  if (!r) return;
  // Removing B from A, B, C leaves the head at A, sets C's prev to A and A's next to C. Removing A
  // makes B the head with prev 0.
  if (!record->prev) *head = record->next;
  if (record->next) scene_res_at(record->next)->prev = record->prev;
  if (record->prev) scene_res_at(record->prev)->next = record->next;
  if (record->path) {
    // The record owns its path block, which must go first because its address is stored in the
    // record.
    engine_free(qz_g2h(record->path));
    record->path = 0;
  }
  engine_free(record);
}
QZ_NATIVE(0x3B5360, resrcMngDestroyRes, "vpp");

SceneRes* resrcMngGetListHead(ResrcManager* manager, uint32_t type) {
  GuestAddress* head = head_of(manager, type);
  return head ? scene_res_at(*head) : nullptr;
}
QZ_NATIVE(0x3B5430, resrcMngGetListHead, "ppi");

SceneRes* resrcMngGetListTail(ResrcManager* manager, uint32_t type) {
  SceneRes* r = resrcMngGetListHead(manager, type);
  while (r && r->next) r = scene_res_at(r->next);
  return r;
}
QZ_NATIVE(0x3B5460, resrcMngGetListTail, "ppi");

SceneRes* resrcMngGetRes(ResrcManager* manager, uint32_t resId) {
  resId &= 0xFFFF;
  // Tested first because the type indexes the head array directly below, without the range check
  // of head_of.
  if (resId >= kSceneResIdLimit || scene_res_type(resId) == 0) return nullptr;
  for (SceneRes* r = scene_res_at(manager->head[scene_res_type(resId)]); r; r = scene_res_at(r->next))
    if (r->resID == resId) return r;
  return nullptr;
}
QZ_NATIVE(0x3B54C0, resrcMngGetRes, "ppi");

int32_t resrcMngGetTotalResInList(ResrcManager* manager, uint32_t type) {
  int32_t n = 0;
  for (SceneRes* r = resrcMngGetListHead(manager, type); r; r = scene_res_at(r->next)) ++n;
  return n;
}
QZ_NATIVE(0x3B5550, resrcMngGetTotalResInList, "ipi");
