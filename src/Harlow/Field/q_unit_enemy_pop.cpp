// The enemy pop scheduler task: places a floor's first enemies, sets placed enemies up, puts new
// ones on the floor when enemies have been beaten, and runs the reaper's countdown.
#include <cstring>

#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// Runs a floor's enemy population as a task with three states held in a zeroed work block. State 0
// places the first enemies, state 1 waits until every placed enemy is set up, and state 2 refills
// the floor and counts frames towards the reaper. Placing anything in state 2 leads back to state
// 1. A pause stops the whole update, and the countdown with it.
constexpr uint32_t kPopTaskPriority = 10;
constexpr int32_t kFramesPerSecond = 30;
constexpr int32_t kRoomCell = 1;

const FldEnemyUnitCalls& c() { return fld_enemy_unit_calls(); }

FldEnemyPopWork* work_of(KwlnTask* task) {
  return task ? static_cast<FldEnemyPopWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

bool on_field(int32_t major, int32_t minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  return s && s->major == major && s->minor == minor;
}
void field_ids(int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  *major = s ? s->major : -1;
  *minor = s ? s->minor : -1;
}

bool random_floor() { return fld_unit_calls().is_random_dungeon_floor() != 0; }

uint32_t room_cells() {
  uint32_t n = 0;
  for (int32_t r = 0; r < kFldDungeonGridSide; ++r)
    for (int32_t col = 0; col < kFldDungeonGridSide; ++col) n += fld_dungeon_cell(col, r)->type == kRoomCell;
  return n;
}

// The count rises whether or not a row was made, so the timer does not summon again. State 1 then
// gives the new row its resource and tasks.
void summon_reaper(FldEnemyPopWork* w) {
  float position[3] = {};
  c().reaper_position(position);
  Q_FldUnit_CreateReaper(0, position);
  ++w->reapers;
  w->state = 1;
}

void place_first(KwlnTask* task, FldEnemyPopWork* w) {
  // Ten seconds per room cell: 12 cells give 120. Must precede the shortening below, which only
  // lowers a limit already set.
  if (random_floor()) w->reaperLimit = 10 * room_cells();
  // Reset before spawning, since each enemy made adds to it and the marker pick on random floors
  // compares it with the limit.
  fld_word<int32_t>(kFldEnemyCount) = 0;
  int32_t major, minor;
  field_ids(&major, &minor);
  int32_t n = c().floor_enemy_count(major, minor, c().current_floor());
  const int32_t effect = c().floor_effect();
  if (effect == 1 || effect == 3) {
    // Doubled but capped at 18: 7 becomes 14, 10 becomes 18.
    n = 2 * n < 18 ? 2 * n : 18;
    Q_FldUnit_ShortenReaperLimit(task, 2);
  } else if (effect == 2) {
    // On a random floor a limit of 0 makes the marker pick stop at once; elsewhere the pick
    // ignores the limit.
    n = 0;
    Q_FldUnit_ShortenReaperLimit(task, 2);
  }
  Q_FldUnit_SpawnEnemies(n);
  w->state = 1;
}

void set_up(FldEnemyPopWork* w) {
  // A 0 means a model is still streaming; the next update starts again at row 0, and rows that
  // already have a resource pass straight through.
  for (int32_t e = 0; e < kFldEnemyRowCount; ++e)
    if (!Q_FldUnit_SetupEcUnit(e)) return;
  Q_FldUnit_RebuildEventGrid();
  w->state = 2;
}

void run(FldEnemyPopWork* w) {
  int32_t major, minor;
  field_ids(&major, &minor);
  const int32_t effect = c().floor_effect();
  // A target of 0 switches refilling off under these effects.
  const int32_t target =
      effect == 1 || effect == 2 || effect == 3 ? 0 : c().floor_keep_count(major, minor, c().current_floor());
  // The target is a total, not an addition: with 3 enemies and a target of 5, a random floor gains
  // at most 2.
  if (fld_word<int32_t>(kFldEnemyCount) < target && Q_FldUnit_SpawnEnemies(target) > 0) w->state = 1;
  // Whole seconds and a strict comparison: a limit of 120 fires at frame 3630, when the quotient
  // reaches 121. A reaper summoned by other means also keeps the timer from firing.
  if (w->reaperLimit != 0 && w->reaperLimit < w->frames / kFramesPerSecond && w->reapers == 0) {
    summon_reaper(w);
    c().set_flag(kFlagReaperByTimer, 1);
    return;
  }
  ++w->frames;
}

}  // namespace

KwlnTask* Q_FldUnit_CreateEnemyPopSchedulerTask(KwlnTask* parent) {
  // Zeroing matters: it starts the task in state 0, unpaused and without a reaper limit.
  auto* w = static_cast<FldEnemyPopWork*>(sg_calloc(1, sizeof(FldEnemyPopWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kPopTaskPriority, qz_guest_ptr<const char>(kFldEnemyPopTaskName),
                                                  Q_FldUnit_UpdateEnemyPopSchedulerTask,
                                                  Q_FldUnit_DestroyEnemyPopSchedulerTask, w);
  // Mend: no work block outlives a task that could not be made.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  c().set_flag(kFlagReaperByTimer, 0);
  return task;
}

GuestAddress Q_FldUnit_UpdateEnemyPopSchedulerTask(KwlnTask* task) {
  FldEnemyPopWork* w = work_of(task);
  // Only the exact value 1 pauses, and either pause is enough to hold the task.
  if (!w || on_field(14, 5) || w->pausedA == 1 || w->pausedB == 1) return 0;
  switch (w->state) {
    case 0: place_first(task, w); break;
    case 1: set_up(w); break;
    case 2: run(w); break;
    default: break;
  }
  return 0;
}
QZ_HOSTFN(Q_FldUnit_UpdateEnemyPopSchedulerTask, "ip");

void Q_FldUnit_DestroyEnemyPopSchedulerTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldUnit_DestroyEnemyPopSchedulerTask, "vp");

int32_t Q_FldUnit_IsEnemyPopReady(KwlnTask* task) {
  // The update does nothing on this field, so waiting for state 2 would never end.
  if (on_field(14, 5)) return 1;
  const FldEnemyPopWork* w = work_of(task);
  return w && w->state == 2 ? 1 : 0;
}

void Q_FldUnit_SetEnemyPopPaused(KwlnTask* task, int32_t value) {
  if (FldEnemyPopWork* w = work_of(task)) w->pausedA = value;
}

void func_001d3810(KwlnTask* task, int32_t value) {
  if (FldEnemyPopWork* w = work_of(task)) w->pausedB = value;
}

void Q_FldUnit_ShortenReaperLimit(KwlnTask* task, uint32_t factor) {
  FldEnemyPopWork* w = work_of(task);
  if (!w || !random_floor()) return;
  const uint32_t product = factor * room_cells();
  // Only ever lowers the limit: with 12 room cells and factor 2, 120 becomes 24, while 0 stays 0.
  if (product < w->reaperLimit) w->reaperLimit = product;
}

int32_t Q_FldUnit_GetReaperCountdownStage(KwlnTask* task) {
  const FldEnemyPopWork* w = work_of(task);
  if (!w || w->reaperLimit == 0) return -1;
  // The unsigned difference wraps once time is past the limit, and the cast makes it negative: 120
  // less 121 gives -1, so stage 2.
  const int32_t remaining = static_cast<int32_t>(w->reaperLimit - w->frames / kFramesPerSecond);
  if (remaining <= 0) return 2;
  return remaining < 60 ? 1 : -1;
}

int32_t Q_FldUnit_GetReaperSecondsRemaining(KwlnTask* task) {
  const FldEnemyPopWork* w = work_of(task);
  if (!w) return 0;
  const int32_t remaining = static_cast<int32_t>(w->reaperLimit - w->frames / kFramesPerSecond);
  return remaining > 0 ? remaining : 0;
}

void Q_FldUnit_SummonReaperNow(KwlnTask* task) {
  // Skips the limit and the count check, and leaves the by-timer flag alone.
  if (FldEnemyPopWork* w = work_of(task)) summon_reaper(w);
}
