// The event effect table: the effect files of one event, loaded one a frame at scene read, and the
// sixteen effect slots through which effect nodes create, find and delete effect resources; and
// the removal of the event's placed npc models.
#include <cstring>
#include <initializer_list>

#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Walks an event's effect table through its load states and ties images already in memory to scene
// resources. The load pass reads no data, it only counts through the entries. A slot keeps a
// resource id rather than a pointer, so the id is looked up in the scene before anything is
// destroyed. Slot calls do nothing without a scene, so slots have to be cleared while it still
// exists.
constexpr const char* kSource = "mt_evtEffect";
constexpr uint32_t kSlotResourceBase = 200;

bool slot_ok(int32_t slot) { return slot >= 0 && slot < kEvtEffectSlots; }

// Deletes a slot's resource when it still exists and empties the slot.
void clear_slot(EvtEffectTable* table, int32_t slot) {
  const uint16_t id = table->slots[slot];
  // The resource may already be gone from the scene, so only a live one is destroyed; the slot is
  // emptied either way.
  if (MT_Scene_GetRes(id)) {
    func_005225a8("MT_RegEff_Delete()  delete effect Resrc\n");
    MT_Scene_DestroyRes(id);
  }
  table->slots[slot] = 0;
}

}  // namespace

EvtEffectTable* evtEffectTableCreate() {
  auto* table = static_cast<EvtEffectTable*>(evtAllocPooled(sizeof(EvtEffectTable), kEvtPoolEffect));
  if (!table) Q_Assert(kSource, 52);
  return table;
}

void evtEffectSequenceReset(EvtEffectTable* table) {
  table->state = 1;
  table->current = 0;
}

// Returns 0 while entries remain and 1 otherwise, also when no load was started. With two entries
// the calls give 0, 0, 1, and the third sets state 2.
int32_t evtEffectTableUpdateLoad(EvtEffectTable* table) {
  if (table->state != 1) return 1;
  if (table->current == table->count) {
    table->state = 2;
    return 1;
  }
  func_005225a8("reg effect [no %d]= from memory\n", table->current);
  ++table->current;
  return 0;
}

void evtEffectTableRelease(EvtEffectTable* table) {
  if (table) evtFreePooled(table, kEvtPoolEffect, sizeof(EvtEffectTable));
}

void mtMiscSetSlotRes(EvtEffectTable* table, int32_t slot, int32_t entry, int32_t flag) {
  if (!slot_ok(slot) || entry < 0 || entry >= table->count || !MT_Scene_GetScene()) return;
  const uint16_t old = table->slots[slot];
  if (MT_Scene_GetRes(old)) MT_Scene_DestroyRes(old);
  const GuestAddress image = table->entries[entry].image;
  if (!image) return;
  // Slots 0 to 15 pass 200 to 215, so slot 3 passes 203; the slot stores the id that comes back.
  const uint32_t id = MT_Scene_CreateResType06(kSlotResourceBase + static_cast<uint32_t>(slot), qz_g2h(image), flag);
  MT_Scene_SetResActiveById(id, 1);
  table->slots[slot] = static_cast<uint16_t>(id);
  func_005225a8("create effect resource =%x\n", id);
}

uint32_t mtMiscGetSlotRes(EvtEffectTable* table, int32_t slot) {
  if (!slot_ok(slot) || !MT_Scene_GetScene()) return 0;
  return table->slots[slot];
}

void mtMiscClearSlotRes(EvtEffectTable* table, int32_t slot) {
  if (!slot_ok(slot) || !MT_Scene_GetScene()) return;
  clear_slot(table, slot);
}

void mtMiscClearAllSlotRes(EvtEffectTable* table) {
  for (int32_t slot = 0; slot < kEvtEffectSlots; ++slot) mtMiscClearSlotRes(table, slot);
}

void FUN_00397450() {
  if (!MT_Scene_GetScene()) return;
  // These ids are 0xC00 plus the model number: 0xC00 + 900 = 0xF84.
  for (uint32_t id : {0xF84u, 0xF85u, 0xF86u}) {
    func_005225a8("haiti npc id=%x\n", id);
    if (MT_Scene_GetRes(id)) {
      MT_Scene_DestroyRes(id);
      func_005225a8("haiti npc delete\n");
    }
  }
}
QZ_NATIVE(0x397450, FUN_00397450, "v");
