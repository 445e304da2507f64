// Field script commands that change the sequence (fields, events, dungeon floors) or skip the
// calendar, and the dungeon-floor-change word the field root's destroy reads.
#include <cstring>

#include "Calendar/calendar.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kTaskSkipUpdate = 0x20;
constexpr int32_t kNoSocialLink = 255;
constexpr int32_t kEventMinTimer = 10;
constexpr int32_t kDarkHourSlot = 8;

int32_t& release_scene_on_exit() { return fld_word<int32_t>(kFldReleaseSceneOnExit); }

// Ends the field root, builds the Field block from the four parameters and switches to it.
// The parameters are read before the field root ends: ending it may end the running script.
int32_t change_field() {
  FldSeqParams p{};
  p.major = static_cast<uint16_t>(scrGetIntPara(0));
  p.minor = static_cast<uint16_t>(scrGetIntPara(1));
  p.startPosition = static_cast<uint16_t>(scrGetIntPara(2));
  p.altMinor = static_cast<uint16_t>(scrGetIntPara(3));
  func_0017f8d0();
  adminiChangeSeq(kAdminiSeqField, &p, sizeof p, 0);
  Q_FldUnit_SuspendThinkTasks();
  return 1;
}

// CALL_EVENT and CALL_LINK_EVENT: the event sequence on the first call, then the wait for it.
bool call_event() {
  if (scrGetCmdTimer() == 0) {
    FldSeq2Params p{};
    p.eventMajor = scrGetIntPara(0);
    p.eventMinor = scrGetIntPara(1);
    p.eventVariant = scrGetIntPara(2);
    adminiChangeSeq(kAdminiSeqField2, &p, sizeof p, 0);
    return false;
  }
  return scrGetCmdTimer() > kEventMinTimer && adminiGetNowSeqId() == 0 && adminiGetNextSeqId() == -1;
}

// The Dungeon block {floor, entry}; floor 1 makes the root's destroy release the scene.
void change_dungeon_floor(int32_t entry) {
  FldSeqDungeonParams p{};
  p.floor = scrGetIntPara(0);
  p.arrival = entry;
  func_0017f8d0();
  if (p.floor == 1) release_scene_on_exit() = 1;
  adminiChangeSeq(kAdminiSeqDungeon, &p, sizeof p, 0);
}

}  // namespace

int32_t Q_FldDungeon_GetFloorChangeWord() { return release_scene_on_exit(); }
void Q_FldDungeon_ClearFloorChangeWord() { release_scene_on_exit() = 0; }

int32_t Q_Cmd_CHANGE_FIELD() { return change_field(); }
QZ_PATCH(0x7B93B8, Q_Cmd_CHANGE_FIELD, "i");

int32_t FUN_001c20b0() {
  // The scene record's 16-bit variant word is the NPC set the Field block's variant selects.
  if (SceneInfo* s = MT_Scene_GetScene()) s->npcSet = -1;
  return change_field();
}
QZ_PATCH(0x7BA148, FUN_001c20b0, "i");

int32_t Q_Cmd_CALL_EVENT() {
  datSetActiveSocialLink(kNoSocialLink);
  return call_event() ? 1 : 0;
}
QZ_PATCH(0x7B9660, Q_Cmd_CALL_EVENT, "i");

int32_t Q_Cmd_CALL_LINK_EVENT() {
  datSetActiveSocialLink(scrGetIntPara(3));
  if (!call_event()) return 0;
  datResetSocialLinkDaysToReverse(scrGetIntPara(3));
  return 1;
}
QZ_PATCH(0x7B9F38, Q_Cmd_CALL_LINK_EVENT, "i");

int32_t Q_Cmd_CHANGE_DUNGEON_FLOOR() {
  change_dungeon_floor(0);
  Q_FldUnit_SuspendThinkTasks();
  return 1;
}
QZ_PATCH(0x7B9670, Q_Cmd_CHANGE_DUNGEON_FLOOR, "i");

int32_t Q_Cmd_CHANGE_DUNGEON_FLOOR_AT_ENTRY() {
  change_dungeon_floor(scrGetIntPara(1));
  for (int m = 0; m < kFldPartyRowCount; ++m)
    if (const GuestAddress think = fld_party_row(m)->thinkTask)
      kwlnTaskEnableFlags(qz_guest_ptr<KwlnTask>(think), kTaskSkipUpdate, 0);
  return 1;
}
QZ_PATCH(0x7B9BF0, Q_Cmd_CHANGE_DUNGEON_FLOOR_AT_ENTRY, "i");

int32_t Q_Cmd_ADVANCE_DUNGEON_FLOOR() {
  Q_FldUnit_SuspendThinkTasks();
  Q_FldDungeon_BeginNextFloor();
  return 1;
}
QZ_PATCH(0x7B96A0, Q_Cmd_ADVANCE_DUNGEON_FLOOR, "i");

int32_t Q_Cmd_SKIP_TO_DARK_HOUR() {
  if (const GuestAddress root = fld_state()->rootTask) {
    datSetTimeSkipTarget(kDarkHourSlot);
    datSetSkipToTarget(1);
    datSetDaysSkipTarget(datGetDaysSinceApr5());
    Q_Field_SetShouldShutdown(qz_guest_ptr<KwlnTask>(root), 1);
    clndReqSkip();
  }
  return 1;
}
QZ_PATCH(0x7B9960, Q_Cmd_SKIP_TO_DARK_HOUR, "i");

int32_t Q_Cmd_REQ_CLND_SKIP() {
  clndReqSkip();
  return 1;
}
QZ_PATCH(0x7B9680, Q_Cmd_REQ_CLND_SKIP, "i");
