// The follower think task: start, idle, the report player, the action wait and the revive walk,
// and the party-wide operations on the three follower tasks.
#include "Pennick/w_stparts_npc_think.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_npc_think_calls.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Runs one think task per follower, each with an NpcThink record as its work data. A frame's
// update deals with pause, knock-out, report, action wait and revive in that order, and runs the
// mode's own step when none of them applies. The party-wide functions reach into the same records
// through npc_think_of_member, and a shared order byte (0 gathered, 1 dispersed) decides which
// mode a follower takes up after starting, idling or reviving.
constexpr const char* kTaskName = "npc think proc";
constexpr uint32_t kTaskPriority = 10;
constexpr uint32_t kHeroResId = 0x400;
constexpr int kFollowerCount = 3;
constexpr int32_t kIdleBlend = 8;
constexpr float kCellSize = 800.0f;
constexpr float kReviveStandOff = 200.0f;
constexpr float kReviveWalkSpeed = 25.6f;
// Unit indexes run through both tables: 4 is enemy row 0 and 27 is enemy row 23.
constexpr int kFirstEnemyUnit = 4, kLastUnit = 27;
constexpr uint16_t kGenusParty = 0, kGenusEnemies = 1;
constexpr uint32_t kEneThinkModeByte = 2;  // the mode byte of an enemy think task's work

const NpcThinkCalls& c() { return npc_think_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// A row counts as occupied when it has both a unit group and a scene resource; the think task is
// not part of the test.
bool present(const FldUnit* row) { return row && row->genus && row->sceneRes; }

// The row of a unit index (null outside 0 to 27).
FldUnit* unit_row(int32_t unit) {
  if (unit >= 0 && unit < kFldPartyRowCount) return fld_party_row(unit);
  return unit >= kFirstEnemyUnit && unit <= kLastUnit ? fld_enemy_row(unit - kFirstEnemyUnit) : nullptr;
}

// Members count from 1, so member 1 uses the first byte. There is no range check here; callers
// test 1 to 3 first.
uint8_t& follower_slot(int32_t member) { return fld_word<uint8_t>(kFollowerSlots + static_cast<uint32_t>(member - 1)); }
uint8_t& order() { return fld_word<uint8_t>(kFollowerOrder); }

GuestAddress res_model(GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelCharNpc) : 0; }
KwlnTask* res_ctl(GuestAddress res) { return res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr; }

// Changing mode also rewinds every sub-state, so the new mode begins at its state 0. The return
// mode and the pending requests are left alone.
void set_mode(NpcThink* w, uint8_t mode) {
  w->mode = mode;
  w->exploreState = 0;
  w->cleared4641 = 0;
  w->followState = 0;
  w->cleared4644 = 0;
  w->soloState = 0;
}

// Back to work after idling or a revive: follow while gathered, explore while dispersed.
uint8_t working_mode() { return order() == 0 ? kNpcFollow : kNpcExplore; }

// A follower stops walking: its mover suspended, a run turned into the idle animation.
void hold_still(const FldUnit* row, GuestAddress model) {
  if (KwlnTask* mover = task_at(row->moverTask)) Q_FldFrame_SetMoverUpdateMode(mover, 1);
  if (!model) return;
  // Compared with the run animation first, so that any other animation being played is not cut
  // off.
  if (c().anim_id(model) == c().run_anim(row->charId)) c().anim_set(model, c().idle_anim(row->charId), kIdleBlend, 1);
}

void set_mover_mode(const FldUnit* row, int32_t mode) {
  if (KwlnTask* mover = task_at(row->moverTask)) Q_FldFrame_SetMoverUpdateMode(mover, mode);
}

// ---- Per-frame steps ----

void start_mode(NpcThink* w) {
  KwlnTask* heroCtl = res_ctl(w->heroRes);
  // The walk data starts from the hero's grid cell, not the follower's: column 3 gives x = 3 * 800
  // = 2400. Current and next cell are set alike, so no step between cells is under way.
  const int32_t column = Q_FldFrame_CtlGetXGrid(heroCtl), rowIndex = Q_FldFrame_CtlGetZGrid(heroCtl);
  w->current[0] = static_cast<float>(column) * kCellSize;
  w->current[1] = 0.0f;
  w->current[2] = static_cast<float>(rowIndex) * kCellSize;
  w->currentCell[0] = w->nextCell[0] = static_cast<int8_t>(smapWorldToColumn(w->current));
  w->currentCell[1] = w->nextCell[1] = static_cast<int8_t>(smapWorldToRow(w->current));
  const bool dispersed = order() == 1;
  set_mode(w, dispersed ? kNpcExplore : kNpcFollow);
  w->returnMode = dispersed ? 1 : 0;
  const FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  // Checked last so that it overrides the mode chosen above, while the return mode stays set from
  // the order.
  if (c().genus_defeated(row->genus)) set_mode(w, kNpcIdle);
}

void idle_mode(NpcThink* w) {
  const FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  // Polled while idle: once the group is no longer defeated, the follower takes the mode that the
  // present order asks for, not the one it had before.
  if (!c().genus_defeated(row->genus)) set_mode(w, working_mode());
}

// The field's pause set and HUD, frozen (1) or given back (0), around a report of the party.
void freeze_field(int32_t on) {
  const FldState* s = fld_state();
  c().enemies_paused(on);
  c().pad_flags(task_at(s->padTask), on);
  c().reaper_timer_paused(task_at(s->enemyPopTask), on);
  c().interaction_locked(task_at(s->eventTask), on);
  c().encounters_paused(on);
  if (KwlnTask* smap = task_at(s->smapTask))
    if (auto* work = static_cast<uint8_t*>(kwlnTaskGetWorkData(smap))) work[kSmapVisibleByte] = on ? 0 : 1;
  if (s->partyPanelTask) c().panel_visible(task_at(s->partyPanelTask), on ? 0 : 1);
  if (s->areaPanelTask) c().panel_visible(task_at(s->areaPanelTask), on ? 0 : 1);
}

// Called every frame while reportRequested is 1, in place of the mode's step. Numbers above 2
// start a script and finish at once; 0 to 2 freeze the field and the other followers in state 0,
// then wait in state 1 for the script task to end before undoing both.
void report_player(NpcThink* w) {
  FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  if (w->reportState == 0) {
    if (w->reportNumber > 2) {
      // A report of the follower's own doing plays beside normal play.
      KwlnTask* script = c().script_from_memory(row->scriptImage, row->scriptSize, w->reportNumber);
      // Mend: a script that could not be started gets no user data.
      if (script) c().script_user_data(script, w->row);
      w->reportRequested = 0;
      return;
    }
    const FldState* s = fld_state();
    // Nothing has been changed yet, so the request stays up and is tried again next frame.
    if (!s->eventTask || !s->padTask || !s->enemyPopTask) return;  // the field is not up yet
    w->reportTask = 0;
    KwlnTask* script = c().script_from_header(row->scriptImage, row->scriptSize, w->reportNumber);
    if (script) c().script_user_data(script, w->row);
    w->reportTask = g(script);
    hold_still(row, res_model(w->ownRes));
    for (int32_t m = 1; m <= kFollowerCount; ++m) {
      // The reporter must not be paused: its own update has to keep running to notice the end of
      // the script.
      if (m == w->member) continue;
      const FldUnit* other = fld_party_row(m);
      if (!present(other)) continue;
      if (NpcThink* o = npc_think_of_member(m)) o->paused = 1;
      hold_still(other, res_model(other->sceneRes));
    }
    freeze_field(1);
    w->reportState = 1;
    return;
  }
  if (kwlnTaskExists(task_at(w->reportTask))) return;
  // The end of report 0 clears this member's byte. The bytes lie 4 apart, so member 3 has offset
  // 8.
  if (w->reportNumber == 0 && w->member >= 1 && w->member <= kFollowerCount)
    fld_word<uint8_t>(kMemberCollectedItems + 4u * static_cast<uint32_t>(w->member - 1)) = 0;
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (m == w->member) continue;
    const FldUnit* other = fld_party_row(m);
    if (!present(other)) continue;
    if (NpcThink* o = npc_think_of_member(m)) o->paused = 0;
    set_mover_mode(other, 0);
  }
  set_mover_mode(row, 0);
  freeze_field(0);
  w->reportRequested = 0;
}

void action_wait(NpcThink* w) {
  // From a count of 0, two calls raise it to 2 and the third drops the pending action, with 0xFF
  // and -1 standing for no kind and no target.
  if (w->actionWait < 2) {
    ++w->actionWait;
    return;
  }
  w->actionPending = 0;
  w->actionKind = 0xFF;
  w->actionTarget = -1;
}

// Takes three steps over several frames: state 0 sets the walk, state 1 waits for arrival and
// revives, and any later state withdraws the request.
void revive_walk(KwlnTask* task, NpcThink* w) {
  const FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  KwlnTask* mover = task_at(row->moverTask);
  switch (w->reviveState) {
    case 0: {
      // Old points go first, so that the stand point is the single one left and a count of 0 in
      // state 1 means arrival.
      Q_FldFrame_ClearMovePoints(mover);
      Q_FldFrame_SetMovePathMode(mover, 0);
      const GuestAddress model = res_model(w->ownRes);
      const SgV3d p = model ? mdlGetMatrix(qz_g2h(model))->pos : SgV3d{};
      const FldUnit* target = fld_party_row(w->actionTarget);
      float t[3] = {0, 0, 0};
      if (target && target->sceneRes) Q_FldFrame_CtlGetPos(t, res_ctl(target->sceneRes));
      // The direction runs from the target to the follower, so the stop lies on the side it comes
      // from. With the target at x = 0 and the follower at x = 1000, the unit vector is (1, 0, 0)
      // and the stand point x = 200.
      SgV3d away{qzpc_ee_sub(p.x, t[0]), qzpc_ee_sub(p.y, t[1]), qzpc_ee_sub(p.z, t[2])};
      qzsg_SgV3dNormalize(&away, &away);
      const float stand[3] = {qzpc_ee_add(t[0], kReviveStandOff * away.x), qzpc_ee_add(t[1], kReviveStandOff * away.y),
                              qzpc_ee_add(t[2], kReviveStandOff * away.z)};
      Q_FldFrame_AddMovePoint(mover, stand, kReviveWalkSpeed);
      w->reviveState = 1;
      return;
    }
    case 1:
      if (Q_FldFrame_GetMovePointCount(mover) != 0) return;
      c().revive_member(task, w->member, w->actionTarget);
      w->reviveState = 2;
      // The request is still up, so the next update lands in the default branch and clears it; the
      // new mode first runs the frame after that.
      set_mode(w, working_mode());
      return;
    default:
      w->reviveRequested = 0;
      return;
  }
}

// Followers 1 to 3 whose task exists and who are not idle.
template <class F>
void each_working_follower(F f) {
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    NpcThink* w = npc_think_of_member(m);
    // FUN_0043c7f0 also answers kNpcIdle for a row that is not present, so such a follower is
    // skipped too.
    if (w && FUN_0043c7f0(m) != kNpcIdle) f(w);
  }
}

}  // namespace

NpcThink* npc_think(KwlnTask* task) { return task ? static_cast<NpcThink*>(kwlnTaskGetWorkData(task)) : nullptr; }

// The hero (0) and enemy units give null, as does a follower without a task, so callers test the
// result instead of the index.
NpcThink* npc_think_of_member(int32_t member) {
  if (member < 1 || member > kFollowerCount) return nullptr;
  return npc_think(task_at(fld_party_row(member)->thinkTask));
}

// ---- The task ----

KwlnTask* W_Misc_CreateNpcThinkProcTask(KwlnTask* parent, int32_t member, GuestAddress row) {
  // The record comes zeroed, and fields not set below rely on that. Once the task exists it owns
  // the record, and W_Misc_DestroyNpcThinkProcTask frees it.
  auto* w = static_cast<NpcThink*>(sg_calloc(1, sizeof(NpcThink), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTaskPriority, kTaskName, W_Misc_UpdateNpcThinkProcTask,
                                                  W_Misc_DestroyNpcThinkProcTask, w);
  if (!task) {
    // Mend: no work record outlives a task that could not be made.
    sg_free(w);
    return nullptr;
  }
  w->heroRes = c().scene_res(kHeroResId);
  // The member number goes into the low ten bits: member 2 asks for 0x402.
  w->ownRes = c().scene_res(kHeroResId | (static_cast<uint32_t>(member) & 0x3FF));
  w->mode = kNpcStart;
  w->exploreState = 0;
  w->member = member;
  w->row = row;
  if (member >= 1 && member <= kFollowerCount) {
    w->rule = static_cast<uint8_t>(member - 1);
    follower_slot(member) = 0;
  }
  w->heading = 1;
  w->returnMode = w->paused = w->reportRequested = w->followState = w->actionPending = w->cureCalls = 0;
  // A new task takes over the party-wide setting, which FUN_00435370 stores besides writing it to
  // the running records.
  w->avoidCombat = fld_word<uint8_t>(kPartyAvoidCombat);
  if (const FldUnit* u = row ? qz_guest_ptr<FldUnit>(row) : nullptr) {
    // A saved mode other than 0 replaces kNpcStart. start_mode is then skipped, so the return mode
    // has to be worked out from the order here.
    if (u->savedThink[2] != 0) {
      w->mode = u->savedThink[2];
      w->returnMode = order() == 1 ? 1 : 0;
    }
    if (u->savedThink[4] == 1) w->paused = 1;
  }
  return task;
}

// The order of the tests matters: a paused follower does nothing at all, not even its report, and
// a knocked-out one goes idle before any request is looked at. Requests return early, so the
// mode's step waits until they are done.
GuestAddress W_Misc_UpdateNpcThinkProcTask(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  const FldUnit* row = w && w->row ? qz_guest_ptr<FldUnit>(w->row) : nullptr;
  if (!present(row)) return 0;
  if (w->paused == 1) return 0;
  if (FUN_0043c910(w->member) == 0) {
    w->mode = kNpcIdle;  // knocked out or gone; the sub-states stay as they are
    return 0;
  }
  if (w->reportRequested == 1) {
    report_player(w);
    return 0;
  }
  if (w->actionPending == 1) {
    action_wait(w);
    return 0;
  }
  if (w->reviveRequested == 1) {
    revive_walk(task, w);
    return 0;
  }
  switch (w->mode) {
    case kNpcStart:
      start_mode(w);
      break;
    case kNpcFollow:
      c().follow_mode(task);
      // Refreshed on each frame of following or exploring. The solo mode leaves it alone, so
      // during a fight it still tells which mode to go back to.
      w->returnMode = 0;
      break;
    case kNpcExplore:
      c().explore_mode(task);
      w->returnMode = 1;
      break;
    case kNpcSolo:
      c().solo_mode(task);
      break;
    case kNpcIdle:
      idle_mode(w);
      break;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateNpcThinkProcTask, "ip");

void W_Misc_DestroyNpcThinkProcTask(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w) return;
  // Gives the follower's formation slot byte back before the record, which holds the member
  // number, is freed.
  if (w->member >= 1 && w->member <= kFollowerCount) follower_slot(w->member) = 0;
  sg_free(w);
  // Cleared so that npc_think answers null from here on instead of a freed record.
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(W_Misc_DestroyNpcThinkProcTask, "vp");

// ---- Party-wide operations and queries ----

void FUN_0043c7a0(int32_t unit, int32_t mode) {
  if (NpcThink* w = npc_think_of_member(unit)) set_mode(w, static_cast<uint8_t>(mode));
}
QZ_NATIVE(0x43C7A0, FUN_0043c7a0, "vii");

int32_t FUN_0043c910(int32_t unit) {
  // Unit 0 has no row lookup; it answers with the maximum HP of character 1.
  if (unit == 0) return c().max_hp(1);
  const FldUnit* row = unit_row(unit);
  if (!present(row)) return 0;
  const GuestAddress members = qz_guest_read32(row->genus + 4);
  // Mend: a unit group without members reads as gone instead of reading guest address 8.
  return members ? *qz_guest_ptr<uint16_t>(members + 8) : 0;
}
QZ_NATIVE(0x43C910, FUN_0043c910, "ii");

int32_t FUN_0043c7f0(int32_t unit) {
  if (unit == 0) return 0;
  const FldUnit* row = unit_row(unit);
  if (!present(row)) return kNpcIdle;
  KwlnTask* think = task_at(row->thinkTask);
  // Mend: a unit without a think task counts as idle instead of reading a null work.
  if (!think || !kwlnTaskGetWorkData(think)) return kNpcIdle;
  const auto* work = static_cast<const uint8_t*>(kwlnTaskGetWorkData(think));
  // Party and enemy think tasks have different work layouts, so the index decides which byte holds
  // the mode.
  return unit < kFirstEnemyUnit ? work[offsetof(NpcThink, mode)] : work[kEneThinkModeByte];
}
QZ_NATIVE(0x43C7F0, FUN_0043c7f0, "ii");

// Works from a row address instead of an index, so the side comes from the group's first halfword.
// A row without work gives 0, where FUN_0043c7f0 gives kNpcIdle.
uint8_t W_UnitRowMode(GuestAddress rowAddress) {
  const FldUnit* row = rowAddress ? qz_guest_ptr<FldUnit>(rowAddress) : nullptr;
  if (!row || !row->genus) return 0;
  KwlnTask* think = task_at(row->thinkTask);
  // Mend: a row without a think task answers 0 instead of reading a null work.
  const auto* work = think ? static_cast<const uint8_t*>(kwlnTaskGetWorkData(think)) : nullptr;
  if (!work) return 0;
  switch (*qz_guest_ptr<uint16_t>(row->genus)) {
    case kGenusParty: return work[offsetof(NpcThink, mode)];
    case kGenusEnemies: return work[kEneThinkModeByte];
    default: return 0;
  }
}

uint8_t W_Misc_GetUnitThinkMode(uint32_t row) { return W_UnitRowMode(row); }

int32_t FUN_00437e20(int32_t unit) {
  const NpcThink* w = npc_think_of_member(unit);
  // Answers 0 in follow states 7 to 12 and 1 otherwise, including when there is no follower
  // record.
  return w && w->followState >= 7 && w->followState <= 12 ? 0 : 1;
}
QZ_NATIVE(0x437E20, FUN_00437e20, "ii");

void W_Misc_DisperseFollowers() {
  each_working_follower([](NpcThink* w) {
    // A fight is not broken off; just the mode to return to changes. A follower with a treasure in
    // sight also keeps its mode.
    if (w->mode == kNpcSolo)
      w->returnMode = 1;
    else if (w->treasureInSight == 0)
      set_mode(w, kNpcExplore);
  });
  // Idle followers were passed over above; they pick the order up from this byte when they go back
  // to work.
  order() = 1;
  for (int32_t m = 1; m <= kFollowerCount; ++m) follower_slot(m) = 0;
}

void W_Misc_GatherFollowers() {
  // The counterpart of dispersing, with the same exceptions for fights and treasures; the slot
  // bytes are not reset here.
  each_working_follower([](NpcThink* w) {
    if (w->mode == kNpcSolo)
      w->returnMode = 0;
    else if (w->treasureInSight == 0)
      set_mode(w, kNpcFollow);
  });
  order() = 0;
}

void func_00434f60(int32_t kind) { fld_word<uint8_t>(kFollowerFormationKind) = static_cast<uint8_t>(kind); }

void W_Misc_SetFollowersPaused(int32_t paused) {
  // Sets the flag alone; movers and animations are not touched, unlike in
  // W_Misc_SetFollowersPausedExcept.
  for (int32_t m = 1; m <= kFollowerCount; ++m)
    if (present(fld_party_row(m)))
      if (NpcThink* w = npc_think_of_member(m)) w->paused = static_cast<uint8_t>(paused);
}
QZ_NATIVE(0x434F60, func_00434f60, "vi");

void W_Misc_SetFollowersPausedExcept(int32_t member, int32_t paused) {
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (m == member || !present(row)) continue;
    if (NpcThink* w = npc_think_of_member(m)) w->paused = static_cast<uint8_t>(paused);
    // The flag stops just the think step. The mover is a task of its own, so it is suspended and
    // resumed separately.
    if (paused)
      hold_still(row, res_model(row->sceneRes));
    else
      set_mover_mode(row, 0);
  }
}

void FUN_00435370(int32_t avoid) {
  for (int32_t m = 1; m <= kFollowerCount; ++m)
    if (present(fld_party_row(m)))
      if (NpcThink* w = npc_think_of_member(m)) w->avoidCombat = static_cast<uint8_t>(avoid);
  // Stored for the party as well, so that think tasks created later start with the same setting.
  fld_word<uint8_t>(kPartyAvoidCombat) = static_cast<uint8_t>(avoid);
}
QZ_NATIVE(0x435370, FUN_00435370, "vi");

void W_Misc_ResetFollowerAndSmapState() {
  order() = 0;
  fld_word<uint8_t>(kFollowerFormationKind) = 0;
  for (int32_t m = 1; m <= kFollowerCount; ++m) follower_slot(m) = 0;
  // While this flag is set, the 256 bytes of revealed cells survive the reset.
  if (!c().flag(kFlagKeepRevealedCells)) std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  fld_word<int16_t>(kFldTouchedEnemyRow) = -1;
  fld_word<uint8_t>(kFldTouchedPartyMember) = 0;
  fld_word<uint8_t>(kSmapStairsFound) = 0;
  fld_word<uint8_t>(kSmapEscapeFound) = 0;
  // Zeroes the first word of each marker; the rest of the entry stays as it is.
  for (int k = 0; k < kSmapMarkerCount; ++k) qz_guest_write32(kSmapMarkers + kSmapMarkerSize * k, 0);
  // Writes the party byte alone: records already running keep their own value, and tasks created
  // afterwards start with 1.
  fld_word<uint8_t>(kPartyAvoidCombat) = 1;
  c().clear_saved_think_states();
}

// ---- The mini-map's grid rule ----

int32_t smapWorldToColumn(const float* position) { return fld_cell_of(position[0]); }
int32_t smapWorldToRow(const float* position) { return fld_cell_of(position[2]); }
