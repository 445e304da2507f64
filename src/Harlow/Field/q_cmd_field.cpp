// Field script commands over the field object in reach, the camera, the field and dungeon
// queries, the followers and the start of the status check.
#include <algorithm>
#include <cstdio>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Harlow/Field/q_unit_object.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "q_command";
// Lies inside the item range, so GET_FIELD_OBJECT_KIND still answers 1 for it. ADD_FIELD_OBJECT
// gives nothing for it, and GET_FIELD_OBJECT_PARAM answers for this id alone.
constexpr int32_t kSpecialKind = 4021;
// Ids below the first bound are equipment, whose data the object carries in its item field. Ids
// from the bound up are handled as counted items.
constexpr int32_t kFirstItem = 4000, kLastItem = 4999;
// Owner argument of the item count calls: picked-up items are counted here, not under a character.
constexpr int32_t kShared = -1;
// Cap on an item's count after a pickup.
constexpr int32_t kMaxItemCount = 99;
constexpr int kDamageEffectTask = 3;  // FldState byte 4608, "field/btl_effect/F_DAMEJI.EPL"

int32_t answer(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}

// Reads the in-reach word afresh on each call, so nothing is cached between commands. Null means
// no object is in reach, and callers must test for it.
FldObject* in_reach() {
  const GuestAddress a = qz_guest_read32(kFldObjectInReach);
  return a ? qz_guest_ptr<FldObject>(a) : nullptr;
}
// Accepts null, so it can be chained directly onto in_reach(). A non-null result also proves that
// the object itself is non-null.
const FldObjectEntry* entry_of(const FldObject* o) {
  return o && o->entry ? qz_guest_ptr<const FldObjectEntry>(o->entry) : nullptr;
}
// Mend: with no object in reach (or one without an entry) the queries answer 0 rather than read
// through a null address.
int32_t entry_type() {
  const FldObjectEntry* e = entry_of(in_reach());
  return e ? e->id : 0;
}

}  // namespace

// ---- Field object in reach ----

int32_t Q_Cmd_GET_FIELD_OBJECT_ID() {
  // Needs only the object, not its entry. The id is answered as an unsigned 16-bit number.
  const FldObject* o = in_reach();
  return answer(o ? static_cast<uint16_t>(o->resId) : 0);
}
QZ_PATCH(0x7B99C0, Q_Cmd_GET_FIELD_OBJECT_ID, "i");

int32_t Q_Cmd_GET_FIELD_OBJECT_KIND() {
  // This test has to come first: entry_type() gives 0 for a missing entry, and 0 is below 4000, so
  // it would be answered as equipment.
  if (!entry_of(in_reach())) return answer(0);
  const int32_t type = entry_type();
  // For example, 3999 answers 2, 4000 and 4999 answer 1, and 5000 answers 0.
  return answer(type < kFirstItem ? 2 : type <= kLastItem ? 1 : 0);
}
QZ_PATCH(0x7B99C8, Q_Cmd_GET_FIELD_OBJECT_KIND, "i");

int32_t Q_Cmd_GET_FIELD_OBJECT_TYPE() { return answer(entry_type()); }
QZ_PATCH(0x7B99D0, Q_Cmd_GET_FIELD_OBJECT_TYPE, "i");

// Gives the same answer as GET_FIELD_OBJECT_TYPE under the next command id, 229 after 228.
int32_t Q_Cmd_GET_FIELD_OBJECT_TYPE_COPY() { return answer(entry_type()); }
QZ_PATCH(0x7B99D8, Q_Cmd_GET_FIELD_OBJECT_TYPE_COPY, "i");

int32_t Q_Cmd_GET_FIELD_OBJECT_COUNT() {
  const FldObjectEntry* e = entry_of(in_reach());
  return answer(e ? e->count : 0);
}
QZ_PATCH(0x7B99E0, Q_Cmd_GET_FIELD_OBJECT_COUNT, "i");

// Answers bit 0 of the entry's flags; the other bits are masked off.
int32_t Q_Cmd_GET_FIELD_OBJECT_ACTIVE() {
  const FldObjectEntry* e = entry_of(in_reach());
  return answer(e ? e->flags & 1 : 0);
}
QZ_PATCH(0x7B9DF8, Q_Cmd_GET_FIELD_OBJECT_ACTIVE, "i");

int32_t Q_Cmd_GET_FIELD_OBJECT_PARAM() {
  const FldObjectEntry* e = entry_of(in_reach());
  return answer(e && e->id == kSpecialKind ? e->parameter : 0);
}
QZ_PATCH(0x7B9FB0, Q_Cmd_GET_FIELD_OBJECT_PARAM, "i");

// The item field is read as a DatEquipEntry only for ids below 4000, so the id test must stay
// ahead of the cast.
int32_t Q_Cmd_GET_FIELD_OBJECT_VARIANT() {
  const FldObject* o = in_reach();
  const FldObjectEntry* e = entry_of(o);
  return answer(e && e->id < kFirstItem ? reinterpret_cast<const DatEquipEntry*>(o->item)->rank : 0);
}
QZ_PATCH(0x7B9B60, Q_Cmd_GET_FIELD_OBJECT_VARIANT, "i");

// Destroys the object in reach, or does nothing without one. ADD_FIELD_OBJECT reads that same
// object and leaves it standing, so a script that wants its contents has to add before it resets.
int32_t Q_Cmd_RESET_FIELD_OBJECT() {
  if (FldObject* o = in_reach()) Q_FldObject_Destroy(o);
  return 1;
}
QZ_PATCH(0x7B99E8, Q_Cmd_RESET_FIELD_OBJECT, "i");

// Gives the party what the object holds. The answer is 0 only when equipment finds no place; no
// object, no entry and the special kind all answer 1 with nothing added.
int32_t Q_Cmd_ADD_FIELD_OBJECT() {
  const FldObject* o = in_reach();
  if (const FldObjectEntry* e = entry_of(o); e && e->id != kSpecialKind) {
    if (e->id >= kFirstItem) {
      // Holding 97 and finding 5 gives min(102, 99) = 99. The surplus 3 are dropped, and the
      // answer is still 1.
      const int32_t n = std::min(datGetItemCount(kShared, e->id) + e->count, kMaxItemCount);
      datSetItemCount(kShared, e->id, n);
    } else if (!fld_cmd_put_shared_equipment(reinterpret_cast<const DatEquipEntry*>(o->item))) {
      Q_Assert(kSource, 1);  // the shared equipment list is full: the equipment finds no place
      // Mend: the party was told it got the object though it found no place; the answer is 0.
      std::fprintf(stderr, "qzpc: ADD_FIELD_OBJECT: the shared equipment list is full; item %d finds no place\n",
                   e->id);
      return answer(0);
    }
  }
  return answer(1);
}
QZ_PATCH(0x7B99F0, Q_Cmd_ADD_FIELD_OBJECT, "i");

// ---- Camera, field and dungeon queries ----

int32_t Q_Cmd_SET_CAMERA_FOCUS() {
  // The script's two parameters are handed over in reverse order. The turn is left to a task, so
  // the command returns 1 without waiting for it.
  Q_FldCamera_CreateRotationToPlayerHeadingTask(nullptr, scrGetIntPara(1), scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9970, Q_Cmd_SET_CAMERA_FOCUS, "i");

int32_t Q_Cmd_SET_CAMERA_HEADING() {
  Q_FldCamera_CreateRotationToHeadingTask(nullptr, scrGetIntPara(1), scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9978, Q_Cmd_SET_CAMERA_HEADING, "i");

int32_t Q_Cmd_GET_FIELD_SCRIPT_PHASE() { return answer(Q_Field_GetScriptPhase()); }
QZ_PATCH(0x7B9968, Q_Cmd_GET_FIELD_SCRIPT_PHASE, "i");

int32_t Q_Cmd_GET_DUNGEON_FLOOR() { return answer(Q_FldDungeon_GetCurrentFloor()); }
QZ_PATCH(0x7B9700, Q_Cmd_GET_DUNGEON_FLOOR, "i");

// Despite the name, the value answered is the dungeon's current floor effect.
int32_t Q_Cmd_GET_ENCOUNTER_RESULT() { return answer(Q_FldDungeon_GetFloorEffect()); }
QZ_PATCH(0x7B9E50, Q_Cmd_GET_ENCOUNTER_RESULT, "i");

// ---- Party and followers ----

int32_t Q_Cmd_SET_PARTY_SPREAD_OUT() {
  // Any nonzero value disperses the followers and 0 gathers them. The parameter is answered
  // unchanged, so 5 answers 5.
  const int32_t on = scrGetIntPara(0);
  if (on)
    W_Misc_DisperseFollowers();
  else
    W_Misc_GatherFollowers();
  return answer(on);
}
QZ_PATCH(0x7B9BA8, Q_Cmd_SET_PARTY_SPREAD_OUT, "i");

int32_t Q_Cmd_SET_PARTY_AVOID_COMBAT() {
  const int32_t value = scrGetIntPara(0);
  FUN_00435370(value);
  return answer(value);
}
QZ_PATCH(0x7B9BB0, Q_Cmd_SET_PARTY_AVOID_COMBAT, "i");

// The script counts followers from 0 and the check counts from 1, so parameter 0 asks about
// follower 1.
int32_t Q_Cmd_IS_FOLLOWER_IN_BATTLE() { return answer(W_Misc_IsFollowerInSoloBattle(scrGetIntPara(0) + 1) ? 1 : 0); }
QZ_PATCH(0x7B9E48, Q_Cmd_IS_FOLLOWER_IN_BATTLE, "i");

// ---- Status check ----

int32_t Q_Cmd_BEGIN_STATUS_CHECK() {
  (void)fld_party_unit_calls().int_param(0);  // read and ignored
  // Clears the field's own display before the check: player shadows are paused, both sets of
  // models are hidden and the bad status tasks are destroyed.
  Q_FldUnit_SetPcShadowsPaused(1);
  Q_FldUnit_HidePcModels();
  Q_FldUnit_HideEcModels();
  Q_FldUnit_DestroyPcBadstatTasks();
  // The field's effect-slot task: the damage effect's, as the pause menu stops it.
  if (const GuestAddress epl = fld_state()->battleEffectTasks[kDamageEffectTask]) Q_FldFrame_StopAllEplSlots(epl);
  // Starts each check from stage 0, whatever stage an earlier one left in the word.
  fld_word<int32_t>(kFldStatusCheckStage) = 0;
  return 1;
}
QZ_PATCH(0x7BA158, Q_Cmd_BEGIN_STATUS_CHECK, "i");

// Command 470, directly after BEGIN_STATUS_CHECK at 469: (0x7BA160 - 0x7B92B0) / 8.
QZ_PATCH(0x7BA160, Q_Cmd_END_STATUS_CHECK, "i");
