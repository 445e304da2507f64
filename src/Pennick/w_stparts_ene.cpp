// The enemy think task: creation with the restore of saved think states, the per-frame dispatch,
// the engage mode, pausing and grace, the think states saved into and cleared from the unit rows,
// the touch words and the point helpers.
#include "Pennick/w_stparts_ene.h"

#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// The spawn marker's position in its record.
constexpr uint32_t kMarkerPos = 256;
// The ground test's vertical cast and the highest ground it accepts.
constexpr float kGroundCastAbove = 400.0f, kGroundCastBelow = -400.0f, kGroundMaxHeight = 50.0f;

const EneThinkCalls& c() { return ene_think_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress task_word(KwlnTask* t) { return t ? qz_h2g(t) : 0; }

bool present(const FldUnit* u) { return u && u->genus && u->sceneRes; }

FldUnit* row_of(const EneThink* w) { return fld_enemy_row(w->row); }

EneThink* work_of_row(const FldUnit* u) { return u ? ene_think(task_at(u->thinkTask)) : nullptr; }

void set_pursuit_flag(const EneThink* w, uint8_t value) {
  if (w->row >= 0 && w->row < kFldEnemyRowCount)
    fld_word<uint8_t>(kEnePursuitFlags + static_cast<uint32_t>(w->row)) = value;
}

// The mode with the three sub-states cleared (the one 32-bit store of the behaviours).
void set_mode(EneThink* w, uint8_t mode) {
  w->mode = mode;
  w->pursuitState = 0;
  w->wanderState = 0;
  w->engageState = 0;
}

bool is_reaper(const EneThink* w) {
  const FldUnit* u = row_of(w);
  return u && u->kind == kEnemyReaper;
}

// The end of a fight: back to wander with the pursuit flag 0, the reaper to pursuit with its death
// sound stopped.
void end_fight(EneThink* w) {
  if (is_reaper(w)) {
    c().set_death_se_running(task_at(w->deathSeTask), 0);
    set_mode(w, kEneModePursuit);
    return;
  }
  set_mode(w, kEneModeWander);
  set_pursuit_flag(w, 0);
}

// Mend: an enemy whose row was emptied while it engaged left the touched-enemy word naming the
// empty row (and could write it again); it goes inactive and a touch word naming it is reset.
void row_emptied(EneThink* w) {
  w->mode = kEneModeInactive;
  if (fld_word<int16_t>(kFldTouchedEnemyRow) == w->row) fld_word<int16_t>(kFldTouchedEnemyRow) = -1;
}

// Engage sub-states 1 and 3: wait for the stored task to end.
void wait_for_fight(EneThink* w) {
  if (!row_of(w)->genus) {
    row_emptied(w);
    return;
  }
  if (kwlnTaskExists(task_at(w->skirmish))) return;
  if (!present(row_of(w))) {
    w->mode = kEneModeInactive;
    return;
  }
  end_fight(w);
}

void touch(KwlnTask* task, EneThink* w) {
  FldUnit* self = row_of(w);
  if (!self->genus) {
    row_emptied(w);
    return;
  }
  KwlnTask* mover = task_at(self->moverTask);
  c().clear_move_points(mover);
  c().set_path_mode(mover, 0);
  w->skirmish = 0;
  const int32_t member = w->target;
  FldUnit* m = fld_party_row(member);
  // Mended: a target outside the party rows names no unit; the step waits rather than read past them.
  if (!m) return;
  const GuestAddress memberRow = qz_h2g(m);
  if (member == 0) {
    if (c().skirmish_of(memberRow)) return;  // retried until the hero's skirmish is over
    fld_word<int16_t>(kFldTouchedEnemyRow) = w->row;
    fld_word<uint8_t>(kFldTouchedPartyMember) = 0;
    w->engageState = 1;
    W_StParts_SetEnemiesPaused(1);
    c().set_followers_paused(1);
    return;
  }
  if (KwlnTask* s = c().skirmish_of(memberRow)) {
    c().skirmish_add(s, 0, qz_h2g(self));
    w->skirmish = task_word(s);
    w->engageState = 1;
    return;
  }
  if (c().genus_defeated(m->genus)) {
    set_mode(w, kEneModeWander);
    set_pursuit_flag(w, 0);
    return;
  }
  w->skirmish = task_word(c().skirmish_start(task, memberRow, qz_h2g(self)));
  w->engageState = 1;
  // Mend: with the three skirmish slots taken no skirmish starts: the follower is not sent into a
  // solo battle, and the wait ends the engagement at the next update.
  if (w->skirmish) c().follower_engage(member, w->row);
}

float distance3(const float* a, const float* b) {
  SgV3d d = {qzpc_ee_sub(a[0], b[0]), qzpc_ee_sub(a[1], b[1]), qzpc_ee_sub(a[2], b[2])};
  return qzsg_SgV3dLength(&d);
}

const float* spawn_position(const FldUnit* u) {
  return u && u->marker ? qz_guest_ptr<float>(u->marker + kMarkerPos) : nullptr;
}

}  // namespace

EneThink* ene_think(KwlnTask* task) { return task ? static_cast<EneThink*>(kwlnTaskGetWorkData(task)) : nullptr; }

const EneThinkParams* ene_think_params(int32_t kind) {
  const GuestAddress table = qz_guest_read32(kFldEnemyTable);
  if (!table || kind < 0 || kind >= kEneThinkKinds) return nullptr;
  return qz_guest_ptr<EneThinkParams>(table + sizeof(EneThinkParams) * static_cast<uint32_t>(kind));
}

// ---- The task ----

KwlnTask* W_StParts_CreateEneThinkProcTask(KwlnTask* parent, int32_t row) {
  FldUnit* u = fld_enemy_row(row);
  // Mended: a row index outside the 24 enemy rows gets no task rather than a work on no row.
  if (!u) return nullptr;
  auto* w = static_cast<EneThink*>(sg_calloc(1, sizeof(EneThink), kSgHintEngine));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreateWithAutoPriority(parent, kEneThinkPriority, kEneThinkTaskName, W_StParts_UpdateEneThinkProcTask,
                                     W_StParts_DestroyEneThinkProcTask, w);
  if (!task) {
    // Mended: no work block outlives a task that could not be made.
    sg_free(w);
    return nullptr;
  }
  w->status = 0;
  w->mode = kEneModeWander;
  if (u->kind == kEnemyReaper) {
    w->mode = kEneModePursuit;
    w->deathSeTask = task_word(c().create_death_se(task, qz_h2g(u)));
  }
  w->pursuitState = 0;
  w->wanderState = 0;
  w->engageState = 0;
  w->row = static_cast<int8_t>(row);
  w->paused = 0;
  const uint8_t* saved = u->savedThink;
  if (saved[kSavedMode] != 0) {
    w->target = static_cast<int8_t>(saved[kSavedTarget]);
    w->goalRow = static_cast<int8_t>(saved[kSavedGoal] >> 4);
    w->goalColumn = static_cast<int8_t>(saved[kSavedGoal] & 0xF);
    w->mode = saved[kSavedMode];
    if (w->mode == kEneModePursuit) {
      if (u->kind == kEnemyStrong) {
        w->pursuitState = 17;  // resume the flight
      } else {
        w->noticeCountdown = 0;
        w->pursuitState = 1;  // past the noticed mark and its sound
      }
    }
  }
  if (saved[kSavedPaused] == 1) w->paused = 1;
  if (u->kind == kEnemyReaper) {
    float outside[3] = {0, 0, 0};
    c().find_refuge(outside, task);
    std::memcpy(w->refugeOutside, outside, sizeof outside);
  }
  return task;
}

GuestAddress W_StParts_UpdateEneThinkProcTask(KwlnTask* task) {
  EneThink* w = ene_think(task);
  if (!w) return 0;
  if (!W_UnitCtl_IsUnitActive(w)) {
    if (w->mode == kEneModeEngage) row_emptied(w);
    w->mode = kEneModeInactive;
  }
  if (w->paused) return 0;
  if (!c().is_random_dungeon_floor() && !c().is_boss_floor()) {
    c().open_field(task);
    return 0;
  }
  FldUnit* u = row_of(w);
  if (!u) return 0;
  if (u->kind == kEnemyReaper || c().units_within_dist(qz_h2g(u), qz_h2g(fld_party_row(0)), kEneActivationDistance)) {
    switch (w->mode) {
      case kEneModeEngage:
        W_StParts_UpdateEneEngageMode(task);
        break;
      case kEneModeWander:
        c().wander(task);
        break;
      case kEneModePursuit:
        c().pursuit(task);
        set_pursuit_flag(w, 1);
        break;
      default:
        break;
    }
    return 0;
  }
  c().clear_move_points(task_at(u->moverTask));
  return 0;
}
QZ_HOSTFN(W_StParts_UpdateEneThinkProcTask, "ip");

void W_StParts_DestroyEneThinkProcTask(KwlnTask* task) {
  if (EneThink* w = ene_think(task)) sg_free(w);
}
QZ_HOSTFN(W_StParts_DestroyEneThinkProcTask, "vp");

void W_StParts_SetEneMode(int32_t row, uint8_t mode) {
  if (EneThink* w = work_of_row(fld_enemy_row(row))) set_mode(w, mode);
}

int32_t W_UnitCtl_IsUnitActive(const EneThink* work) { return work && present(row_of(work)) ? 1 : 0; }

void W_StParts_UpdateEneEngageMode(KwlnTask* task) {
  EneThink* w = ene_think(task);
  if (!w || !row_of(w)) return;
  switch (w->engageState) {
    case 0:
      touch(task, w);
      break;
    case 1:
    case 3:
      wait_for_fight(w);
      break;
    case 2: {
      w->skirmish = 0;
      const FldUnit* m = fld_party_row(w->target);
      KwlnTask* s = m ? c().skirmish_of(qz_h2g(const_cast<FldUnit*>(m))) : nullptr;
      if (s) {
        w->skirmish = task_word(s);
        w->engageState = 3;
      } else {
        end_fight(w);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Pausing and grace ----

void W_StParts_SetEnemiesPaused(int32_t paused) {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* u = fld_enemy_row(e);
    if (!present(u)) continue;
    // Mended: a present row whose think task is gone (or never made) has no work to write.
    if (EneThink* w = work_of_row(u)) w->paused = static_cast<uint8_t>(paused);
    c().set_mover_update_mode(task_at(u->moverTask), paused ? 1 : 0);
  }
}

void FUN_004533e0(int32_t grace) {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* u = fld_enemy_row(e);
    if (!present(u)) continue;
    if (EneThink* w = work_of_row(u)) w->grace = static_cast<uint8_t>(grace);
  }
}
QZ_NATIVE(0x4533E0, FUN_004533e0, "vi");

// ---- Think states across a battle ----

void W_StParts_SaveThinkStates() {
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    FldUnit* u = fld_party_row(m);
    if (!present(u)) continue;
    const KwlnTask* think = task_at(u->thinkTask);
    // Mended: a follower with no think task saves as not paused in mode 0 (nothing to restore).
    const uint8_t* npc = think ? static_cast<const uint8_t*>(kwlnTaskGetWorkData(think)) : nullptr;
    const uint8_t mode = npc ? npc[kNpcThinkMode] : 0;
    u->savedThink[kSavedPaused] = npc && npc[kNpcThinkPaused] == 1 ? 1 : 0;
    u->savedThink[kSavedMode] = mode;
    u->savedThink[kSavedSolo] = mode == kNpcModeSolo ? 1 : 0;
  }
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* u = fld_enemy_row(e);
    if (!present(u)) continue;
    const EneThink* w = work_of_row(u);
    // Mended: an enemy with no think task has no state to save.
    if (!w) continue;
    u->savedThink[kSavedTarget] = static_cast<uint8_t>(w->target);
    u->savedThink[kSavedGoal] = static_cast<uint8_t>(w->goalRow * 16 + w->goalColumn);
    u->savedThink[kSavedMode] = w->mode;
    u->savedThink[kSavedSolo] = 0;
    u->savedThink[kSavedPaused] = w->paused == 1 ? 1 : 0;
  }
}

void W_StParts_ClearSavedThinkStates() {
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    FldUnit* u = fld_party_row(m);
    if (!present(u)) continue;
    u->savedThink[kSavedMode] = 0;
    u->savedThink[kSavedPaused] = 0;
  }
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* u = fld_enemy_row(e);
    if (present(u)) std::memset(u->savedThink, 0, sizeof u->savedThink);
  }
}

// ---- Small operations of the other actors ----

void FUN_0044e530(int32_t row, int32_t member) {
  EneThink* w = work_of_row(fld_enemy_row(row));
  if (!w) return;
  w->mode = kEneModeEngage;
  w->engageState = 2;
  w->target = static_cast<int8_t>(member);
}
QZ_NATIVE(0x44E530, FUN_0044e530, "vii");

void FUN_00453490(KwlnTask* task) {
  if (EneThink* w = ene_think(task)) w->status = 6;
}
QZ_NATIVE(0x453490, FUN_00453490, "vp");

int32_t FUN_00453460() { return fld_word<int16_t>(kFldTouchedEnemyRow); }
QZ_NATIVE(0x453460, FUN_00453460, "i");
void FUN_00453470(int16_t row) { fld_word<int16_t>(kFldTouchedEnemyRow) = row; }
QZ_NATIVE(0x453470, FUN_00453470, "vi");
int32_t FUN_00453480() { return fld_word<uint8_t>(kFldTouchedPartyMember); }
QZ_NATIVE(0x453480, FUN_00453480, "i");

// ---- Point helpers ----

float W_StParts_GetDistance(const float* a, const float* b) { return distance3(a, b); }

int32_t W_StParts_IsWithinDistance(const float* a, const float* b, float distance) {
  return distance > distance3(a, b) ? 1 : 0;
}

int32_t W_StParts_IsWithinSpawnRadius(const float* point, int32_t row) {
  const FldUnit* u = fld_enemy_row(row);
  const float* spawn = spawn_position(u);
  const EneThinkParams* p = u ? ene_think_params(u->kind) : nullptr;
  // Mended: with no spawn marker or no table there is no territory, so no point lies inside it.
  if (!spawn || !p) return 0;
  return distance3(spawn, point) < p->territoryRadius ? 1 : 0;
}

int32_t FUN_0044f060(KwlnTask* task, float distance, const float* point) {
  const EneThink* w = ene_think(task);
  const float* spawn = w ? spawn_position(row_of(w)) : nullptr;
  if (!spawn) return 0;  // Mended: as above, no spawn marker, no territory
  return distance3(spawn, point) < distance ? 1 : 0;
}
QZ_NATIVE(0x44F060, FUN_0044f060, "ipxp");

int32_t FUN_00454400(float* point, int32_t row) {
  const FldUnit* u = fld_enemy_row(row);
  if (u && u->kind == kEnemyReaper) return 1;
  const float segment[6] = {point[0], kGroundCastAbove, point[2], point[0], kGroundCastBelow, point[2]};
  if (!c().raycast(segment, point)) return 0;
  return point[1] <= kGroundMaxHeight ? 1 : 0;
}
QZ_NATIVE(0x454400, FUN_00454400, "ipi");
