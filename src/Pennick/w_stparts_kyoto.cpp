// The school-trip patrol characters: loader, think task, detection, pause and tear-down.
#include "Pennick/w_stparts_kyoto.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_fldSight.h"
#include "Pennick/w_stparts_ene.h"  // the strict distance test
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_support.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Scene/mt_scene_func.h"
#include "Script/scrScriptProcess.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// Puts four characters into the patrol unit rows one after another, then gives each row a think
// task that looks for party members while its character walks a route, stands guard or
// investigates a noise. Two bytes of the think work steer a tick: alertState chooses between
// patrolling, investigating and holding still, and patrolState gives the phase of the lap. The
// rows act on one another, so a detection by one character, or the end of a lap on row 0, stops
// and releases the others. Calls to movers, controllers, scripts and sight tests go through the
// table that c() returns. A row must be set up before its think task is made, and walking begins
// only after W_StParts_StartKyotoNpcPatrol.
const KyotoNpcFxConfig sUnitFxConfigs[kKyotoNpcCount] = {
    {300.0f, 300.0f, 30.0f, 164.0f, {30, 60, 60, 60, 20}, {}},
    {450.0f, 750.0f, 40.0f, 164.0f, {30, 60, 60, 60, 20}, {}},
    {300.0f, 300.0f, 30.0f, 164.0f, {30, 60, 60, 60, 20}, {}},
    {600.0f, 750.0f, 40.0f, 164.0f, {30, 60, 60, 60, 20}, {}},
};

namespace {

// Null selects kDefaultCalls. Only the pointer is kept, so a table put in its place must outlive
// its use here.
const KyotoNpcCalls* sCalls = nullptr;
const KyotoNpcCalls& c() { return kyoto_npc_calls(); }

// sProbeRadiusByType: per lap, the speed (units per tick) of the walkers' route points.
constexpr int32_t sProbeRadiusByType[4] = {3, 3, 3, 0};
// sAcceptedValueLists: per row ten values, the stop markers ended by -1.
constexpr int32_t sAcceptedValueLists[kKyotoNpcCount][10] = {
    {15, 31, -1}, {0, -1}, {4, 5, 6, 7, 12, 13, 14, 15, 29, -1}, {0, -1}};

// The four characters.
struct KyotoNpcCharacter {
  int32_t charId;
  int16_t modelId;   // field model, type 9
  uint32_t markerType, markerIndex;  // the start marker
  uint8_t kind;
  // Played once, without looping, when this character catches the party.
  int32_t caughtAnim;  // -1 none
  // Script procedure number handed to the wait task that caught() starts.
  int32_t caughtProcedure;
};
constexpr KyotoNpcCharacter kCharacters[kKyotoNpcCount] = {
    {2, 0x201, 15, 0, 0, 2, 13},
    {4, 0x400, 17, 0, kPatrolKindGuard, 1, 15},
    {6, 0x600, 16, 0, 1, 2, 14},
    {3, 0x300, 17, 1, kPatrolKindGuard, -1, 16},
};

constexpr uint16_t kFieldModelType = 9;
constexpr uint32_t kResIndexBase = 10;
// The yaw follows the three position floats directly: 256 + 3 * 4 = 268.
constexpr uint32_t kMarkerPos = 256, kMarkerYaw = 268;
constexpr uint32_t kThinkPriority = 10, kLoaderPriority = 10;
constexpr float kContactDistance = 164.0f;
constexpr int32_t kWaitCaught = 30, kWaitLong = 60, kWaitShort = 20, kTurnTicks = 60, kStopFrames = 60;
// Turn ticks given to the mover for the bends between route markers; the turns of an investigation
// use kTurnTicks instead.
constexpr int32_t kLegTurnTicks = 5;
// The lap is added to this: laps 0 and 1 run procedures 17 and 18 as interludes, lap 2 runs 19 as
// the final script.
constexpr int32_t kLapProcedure = 17;
constexpr float kMarkerHeight = 50.0f;
// Colour words of the ground displays: bytes R, G, B, A.
constexpr uint32_t kViewColour = 0x800000FFu, kHearColour = 0x8000FF00u;
// Returned by the loader's update once it has nothing left to do; returning 0 keeps a task
// running.
constexpr GuestAddress kEnd = 0xFFFFFFFFu;

FldUnit* row_of(int r) { return fld_patrol_row(r); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
// A stored task address can outlast its task, so the task system is asked whether it still exists.
// An address of 0 counts as ended, which also lets a step move on when its task could not be
// created.
bool running(GuestAddress t) { return t && kwlnTaskExists(task_at(t)); }
// The id is the first 16-bit word of the resource record, so sceneRes must not be 0 here.
uint16_t res_id_of(GuestAddress sceneRes) { return *qz_guest_ptr<uint16_t>(sceneRes); }
// The controller belongs to the scene resource, so a row has none until W_StParts_SetupKyotoNpcRow
// has created that resource.
KwlnTask* controller_of(const FldUnit* u) {
  return u->sceneRes ? task_at(res_word(qz_guest_ptr<SceneRes>(u->sceneRes), scene_res::kCharCtlTask)) : nullptr;
}
KwlnTask* mover_of(int r) { return task_at(row_of(r)->moverTask); }
KyotoNpcThink* work_of(KwlnTask* t) { return t ? static_cast<KyotoNpcThink*>(kwlnTaskGetWorkData(t)) : nullptr; }

// A resource id carries the type above a 10-bit index: type 17, index 1 gives 17 * 1024 + 1 =
// 17409. The mask keeps a large or negative index from spilling into the type bits.
GuestAddress marker_res(uint32_t type, int32_t index) {
  return c().get_res(type << 10 | static_cast<uint32_t>(index & 0x3FF));
}
const float* marker_pos(GuestAddress marker) { return qz_guest_ptr<float>(marker + kMarkerPos); }

// Mode 1 holds the movers with their points kept, mode 0 lets them run. Rows without a mover are
// passed over.
void set_all_movers(int32_t mode) {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (KwlnTask* m = mover_of(r)) c().mover_update_mode(m, mode);
}
void set_all_alert(uint8_t v) {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (KyotoNpcThink* w = kyoto_npc_think(r)) w->alertState = v;
}
void idle_anim(int r) {
  const FldUnit* u = row_of(r);
  if (u->model) c().anim_set(u->model, c().idle_anim(u->charId), 8, 1);
}
void set_icon(int r, int32_t icon) {
  const FldUnit* u = row_of(r);
  if (u->sceneRes) c().set_icon(res_id_of(u->sceneRes), icon);
}
// The wait task is a child of the think task. If it can't be created, waitTask becomes 0 and
// investigate() takes its next step on the following tick.
void wait(KwlnTask* think, KyotoNpcThink* w, int32_t frames, int32_t procedure) {
  KwlnTask* t = c().create_wait(think, frames, procedure);
  w->waitTask = t ? qz_h2g(t) : 0;
}

// The field lock on the three tasks the field state holds (a task word of 0 is passed over).
void lock_field(int32_t on) {
  const FldState* f = fld_state();
  if (f->padTask) c().pad_flags(task_at(f->padTask), on);
  if (f->enemyPopTask) c().pop_pause(task_at(f->enemyPopTask), on);
  if (f->eventTask) c().interaction_lock(task_at(f->eventTask), on);
}

// The row's character is put on the field by the loader: genus, model, level, start marker.
void fill_row(int k) {
  const KyotoNpcCharacter& s = kCharacters[k];
  const GuestAddress marker = marker_res(s.markerType, static_cast<int32_t>(s.markerIndex));
  FldUnit* u = FUN_00457410();
  if (!u) return;
  u->genus = c().create_genus(s.charId);
  u->model = c().create_model(kFieldModelType, s.modelId);
  u->charId = static_cast<uint16_t>(s.charId);
  u->level = c().level_of(s.charId);
  u->marker = marker;
}

// Loader step for row k: true when the row is set up and its think task made.
bool setup_and_think(int k) {
  if (W_StParts_SetupKyotoNpcRow(k) != 1) return false;
  KwlnTask* t = W_StParts_CreateKyotoNpcThinkProcTask(nullptr, k, kCharacters[k].kind);
  row_of(k)->thinkTask = t ? qz_h2g(t) : 0;
  return true;
}

// Row r caught the party.
void caught(KwlnTask* task, KyotoNpcThink* w, int r) {
  const FldUnit* u = row_of(r);
  w->alertState = kAlertCaught;
  if (kCharacters[r].caughtAnim >= 0 && u->model) c().anim_set(u->model, kCharacters[r].caughtAnim, 8, 0);
  // The ground displays of all four rows go, not just those of the catcher.
  W_StParts_DestroyKyotoNpcFxTasks();
  set_icon(r, 1);
  wait(task, w, kWaitCaught, kCharacters[r].caughtProcedure);
  lock_field(1);
  set_all_movers(1);
  // The other rows drop whatever they were doing, an investigation included, and stand in their
  // idle animation.
  for (int o = 0; o < kKyotoNpcCount; ++o) {
    if (o == r) continue;
    idle_anim(o);
    if (KyotoNpcThink* other = kyoto_npc_think(o)) other->alertState = kAlertCaught;
  }
}

// Row r heard the member at q: it turns there while the others hold still.
void heard(KwlnTask* task, KyotoNpcThink* w, int r, const float* q) {
  set_icon(r, 0);
  wait(task, w, kWaitLong, 0);
  w->alertState = kAlertHeard;
  set_all_movers(1);
  for (int o = 0; o < kKyotoNpcCount; ++o) {
    idle_anim(o);
    KyotoNpcThink* other = o == r ? nullptr : kyoto_npc_think(o);
    // Only patrolling or holding rows are set to hold; a row in another state keeps it.
    if (other && (other->alertState == kAlertPatrolling || other->alertState == kAlertHolding))
      other->alertState = kAlertHolding;
  }
  std::memcpy(w->suspectPos, q, 12);
  KwlnTask* mover = mover_of(r);
  // The count and points must be read before mover_clear below, which would otherwise lose the
  // rest of the route.
  int32_t n = mover ? c().mover_count(mover) : 0;
  // Mend: no more points are put aside than the saved list holds.
  if (n > kFldMoverSlots) n = kFldMoverSlots;
  if (n < 0) n = 0;
  w->savedPointCount = static_cast<int16_t>(n);
  // With nothing queued there is still a direction to face afterwards, so slot 0 gets a position
  // only. savedPointCount stays 0, so that slot is never put back into the mover as a point to
  // walk to.
  if (n == 0) {
    const GuestAddress marker = marker_res(15, w->routeIndex);
    std::memcpy(w->savedPoints[0].pos, marker ? marker_pos(marker) : q, 12);
  }
  for (int i = 0; i < n; ++i) std::memcpy(&w->savedPoints[i], c().mover_point(mover, i), sizeof(FldMovePoint));
  if (mover) {
    c().mover_clear(mover);
    // set_all_movers(1) stopped this mover too; it has to run again or the turns queued by
    // investigate() would not be carried out.
    c().mover_update_mode(mover, 0);
  }
}

// The rows of the list are padded with zeros after -1, so the search must end at -1 or marker 0
// would match in every row.
bool in_stop_list(int r, int32_t marker) {
  if (r < 0 || r >= kKyotoNpcCount) return false;
  for (int32_t v : sAcceptedValueLists[r]) {
    if (v == -1) break;
    if (v == marker) return true;
  }
  return false;
}

// patrolState 2: the walkers queue their route markers one by one.
void walk(KyotoNpcThink* w, int r) {
  const uint32_t type = r == 0 ? 15 : r == 2 ? 16 : 0;
  const GuestAddress marker = type ? marker_res(type, w->routeIndex) : 0;
  KwlnTask* mover = mover_of(r);
  // routeIndex carries on from lap to lap: lap 0 covers markers 0 to 7, lap 1 covers 8 to 15, and
  // lap 2 covers 16 to 31, twice as many.
  const int32_t lapEnd = w->lap < 2 ? 8 * w->lap + 8 : 32;
  if (type && !marker && w->routeIndex < lapEnd) {
    // Mend: a walker whose next route marker the scene lacks stood still for ever, silently; it
    // stops (patrol state 6) and says so once.
    std::fprintf(stderr, "qzpc: patrol: row %d has no route marker %d (type %u); the walker stops\n", r,
                 w->routeIndex, type);
    w->patrolState = kPatrolFinished;
    return;
  }
  if (marker) {
    if (w->atStop == 1) {
      // The stop marker was only queued when atStop was set, so the standing time starts once the
      // mover has used up its points, that is, on arrival.
      if (c().mover_count(mover) == 0) {
        if (w->stopFrames < kStopFrames) {
          // Only updates with a non-zero qz_dt_ticks count. stopFrames goes from 0 to 60 in 60
          // such updates, the next update clears atStop, and the one after that queues the next
          // marker.
          if (qz_dt_ticks) w->stopFrames = static_cast<int16_t>(w->stopFrames + 1);
        } else {
          w->atStop = 0;
        }
      }
    } else {
      c().mover_turn_mode(mover, kLegTurnTicks);
      const float speed = static_cast<float>(sProbeRadiusByType[w->lap & 3]);
      // When the mover doesn't take the point, routeIndex stays as it is and the same marker is
      // tried again on the next tick.
      if (c().mover_add_move(mover, marker_pos(marker), speed)) {
        // Tested before routeIndex moves on, so it is the marker just queued that counts. Row 0
        // queues marker 15 on lap 1, sets atStop and reaches lapEnd 16 in the same tick; the stop
        // is then still pending when lap 2 starts.
        if (in_stop_list(r, w->routeIndex)) {
          w->atStop = 1;
          w->stopFrames = 0;
        }
        w->routeIndex = static_cast<int16_t>(w->routeIndex + 1);
      }
    }
  }
  if (w->routeIndex >= lapEnd) w->patrolState = kPatrolLapDone;
}

// patrolState 3 to 4, on row 0: the lap-end interlude or the final script.
void lap_end(KyotoNpcThink* w) {
  // Waits, tick by tick, until no mover has points left and no character is alert, so the script
  // doesn't start while someone is still walking or investigating.
  if (!FUN_004589e0()) return;
  w->scriptTask = 0;
  FldState* f = fld_state();
  void* image = f->scriptImage ? qz_g2h(f->scriptImage) : nullptr;
  if (w->lap >= 2) {
    W_StParts_DestroyKyotoNpcFxTasks();
    set_all_movers(1);
    // Not a catch: the state is used here because it makes the think updates idle while the final
    // script runs.
    set_all_alert(kAlertCaught);
    KwlnTask* s = c().script_copy(image, f->scriptSize, kLapProcedure + w->lap);
    w->scriptTask = s ? qz_h2g(s) : 0;
    lock_field(1);
    w->patrolState = kPatrolFinal;
    return;
  }
  // Row 0 is left out because its own think task must keep running to notice the end of the script
  // in interlude().
  for (int o = 1; o < kKyotoNpcCount; ++o) {
    if (KwlnTask* m = mover_of(o)) c().mover_update_mode(m, 1);
    if (KyotoNpcThink* other = kyoto_npc_think(o)) other->paused = 1;
  }
  KwlnTask* s = c().script_in_place(image, f->scriptSize, kLapProcedure + w->lap);
  w->scriptTask = s ? qz_h2g(s) : 0;
  lock_field(1);
  w->patrolState = kPatrolInterlude;
}

// Runs on row 0 only, the one row that lap_end() puts into this state. A script that could not be
// started counts as ended, so the patrol goes on instead of staying locked.
void interlude(KyotoNpcThink* w) {
  if (running(w->scriptTask)) return;
  w->scriptTask = 0;
  lock_field(0);
  // Moves all rows to the next lap before they are released, so their first tick already uses the
  // new lap's end and speed.
  FUN_00458b00();
  for (int o = 1; o < kKyotoNpcCount; ++o) {
    if (KwlnTask* m = mover_of(o)) c().mover_update_mode(m, 0);
    if (KyotoNpcThink* other = kyoto_npc_think(o)) other->paused = 0;
  }
}

void patrol(KwlnTask* task, KyotoNpcThink* w, int r) {
  // Detection comes before the patrol step and runs in any patrolState, including before the start
  // and after the finish. It is off while row 0's script runs. A detection ends the tick, so no
  // marker is queued after the mover was stopped or cleared.
  if (!running(w->scriptTask) && FUN_00458cb0(task, r, 1)) return;
  switch (w->patrolState) {
    case kPatrolStarting:
      // Guards stay in the starting state, where they only detect, until the first lap ends.
      if (w->patrolKind != kPatrolKindGuard) {
        w->routeIndex = 0;
        if (KwlnTask* m = mover_of(r)) c().mover_path_mode(m, 1);
        w->patrolState = kPatrolWalking;
      }
      break;
    case kPatrolWalking:
      walk(w, r);
      break;
    case kPatrolLapDone:
      if (r == 0) lap_end(w);
      break;
    case kPatrolInterlude:
      interlude(w);
      break;
    default:
      break;
  }
}

// alertState 2 to 7: the steps of an investigation, one per ended wait.
void investigate(KwlnTask* task, KyotoNpcThink* w, int r) {
  // Hearing is off, so a second noise can't restart the investigation, but contact or sight still
  // catches the party at any step.
  if (FUN_00458cb0(task, r, 0)) return;
  if (running(w->waitTask)) return;
  w->waitTask = 0;
  KwlnTask* mover = mover_of(r);
  switch (w->alertState) {
    case 2:
      if (mover) c().mover_add_turn(mover, w->suspectPos, kTurnTicks);
      w->alertState = 3;
      // As long as kTurnTicks, so the turn has time to finish before the next step.
      wait(task, w, kWaitLong, 0);
      break;
    case 3:
      w->alertState = 4;
      wait(task, w, kWaitShort, 0);
      break;
    case 4:
      set_icon(r, 2);
      w->alertState = 5;
      wait(task, w, kWaitShort, 0);
      break;
    case 5:
      w->alertState = 6;
      wait(task, w, kWaitLong, 0);
      break;
    case 6: {
      const float* to = w->savedPoints[0].pos;
      // Guards have no route to look back to, so they face a fixed marker of type 17: index 2 for
      // row 1, index 3 for row 3. Walkers face their next saved point.
      if (r == 1 || r == 3) {
        const GuestAddress m = marker_res(17, r == 3 ? 3 : 2);
        // Mend: a missing turn-back marker queues no turn instead of reading address 0.
        to = m ? marker_pos(m) : nullptr;
      }
      if (mover && to) c().mover_add_turn(mover, to, kTurnTicks);
      w->alertState = 7;
      wait(task, w, kWaitLong, 0);
      break;
    }
    case 7:
      if (mover) {
        for (int i = 0; i < w->savedPointCount && i < kFldMoverSlots; ++i)
          c().mover_set_point(mover, i, &w->savedPoints[i]);
        // Setting the count after the points restores the queue as it was when the noise was
        // heard, and a count of 0 leaves it empty.
        c().mover_set_count(mover, w->savedPointCount);
        // Held for now; the mover is released below only when the other rows are ready too.
        c().mover_update_mode(mover, 1);
      }
      // This row is still in state 7 here, which is why the check leaves it out. Patrolling
      // resumes for all rows together.
      if (FUN_00459e00(r)) {
        set_all_movers(0);
        set_all_alert(kAlertPatrolling);
      } else {
        w->alertState = kAlertHolding;
      }
      break;
    default:
      break;
  }
}

GuestAddress res_or_zero(SceneRes* r) { return r ? qz_h2g(r) : 0; }

// The ground display: a sector marker following the model 50 units up, hidden.
KwlnTask* create_marker(KwlnTask* parent, GuestAddress model, float angle, float radius, uint32_t colour) {
  KwlnTask* t = func_001a5320(parent);
  if (!t) return nullptr;
  func_001a56c0(t, model);
  const float centre[3] = {0.0f, kMarkerHeight, 0.0f};
  func_001a56d0(t, centre);
  func_001a57a0(t, angle, radius);
  func_001a5700(t, &colour);
  func_001a56b0(t, 0);
  return t;
}

}  // namespace

// Gives null for a row without a think task, which lets the loops over all rows work while the
// loader has made only some of them.
KyotoNpcThink* kyoto_npc_think(int row) {
  const FldUnit* u = row_of(row);
  return u && u->thinkTask ? work_of(task_at(u->thinkTask)) : nullptr;
}

// ---- The loader ----

KwlnTask* W_StParts_CreateKyotoNpcModeReadProcTask(KwlnTask* parent) {
  auto* state = static_cast<uint8_t*>(sg_calloc(1, 1, 0));
  if (!state) return nullptr;
  KwlnTask* t = kwlnTaskCreateWithAutoPriority(parent, kLoaderPriority, "Kyoto_NpcModeRead proc",
                                               W_StParts_UpdateKyotoNpcModeReadProcTask,
                                               W_StParts_DestroyKyotoNpcModeReadProcTask, state);
  if (!t) sg_free(state);  // Mend: no task to own the work, so it is freed here.
  return t;
}

// Odd steps fill a row, even steps from 2 on wait for its model and then make its think task, so
// one model is loaded at a time. Steps 1, 3 and 5 fall through and try the setup in the same tick;
// step 7 returns first, so row 3 is tried one tick later.
GuestAddress W_StParts_UpdateKyotoNpcModeReadProcTask(KwlnTask* task) {
  auto* state = static_cast<uint8_t*>(kwlnTaskGetWorkData(task));
  if (!state) return kEnd;
  switch (*state) {
    case 0:
      *state = 1;
      return 0;
    case 1:
      fill_row(0);
      *state = 2;
      [[fallthrough]];
    case 2:
      if (setup_and_think(0)) *state = 3;
      return 0;
    case 3:
      fill_row(1);
      *state = 4;
      [[fallthrough]];
    case 4:
      if (setup_and_think(1)) *state = 5;
      return 0;
    case 5:
      fill_row(2);
      *state = 6;
      [[fallthrough]];
    case 6:
      if (setup_and_think(2)) *state = 7;
      return 0;
    case 7:
      fill_row(3);
      *state = 8;
      return 0;
    case 8:
      if (setup_and_think(3)) *state = 9;
      return 0;
    default:
      return kEnd;
  }
}
QZ_HOSTFN(W_StParts_UpdateKyotoNpcModeReadProcTask, "ip");

void W_StParts_DestroyKyotoNpcModeReadProcTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
}
QZ_HOSTFN(W_StParts_DestroyKyotoNpcModeReadProcTask, "vp");

// A row counts as taken as soon as its genus is set. Null when all four are taken.
FldUnit* FUN_00457410() {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (!row_of(r)->genus) return row_of(r);
  return nullptr;
}

// Returns 0 only while the model is still loading. A row with no genus, or one that already has
// its resource, reports 1 so that the loader moves on and never builds a second resource.
int32_t W_StParts_SetupKyotoNpcRow(int32_t row) {
  FldUnit* u = row_of(row);
  if (!u || !u->genus || u->sceneRes) return 1;
  if (!c().model_loaded(u->model)) return 0;
  // Rows 0 to 3 get the resource indices 10 to 13.
  u->sceneRes = c().create_char_res(static_cast<uint32_t>(row) + kResIndexBase, u->model);
  // Mend: without a resource there is no controller to place; the row stays off the field.
  if (!u->sceneRes) return 1;
  c().anim_set(u->model, 0, 16, 1);
  KwlnTask* ctl = controller_of(u);
  // Mend: a start marker the scene lacks leaves the character where its controller stands.
  if (u->marker) {
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    c().ctl_rotate(ctl, axis, *qz_guest_ptr<float>(u->marker + kMarkerYaw));
    c().ctl_set_position(ctl, marker_pos(u->marker));
  }
  c().set_res_visible(res_id_of(u->sceneRes));
  c().ctl_set_flags(ctl, CTL_GROUND_SNAP);
  KwlnTask* mover = c().create_mover(u->sceneRes);
  u->moverTask = mover ? qz_h2g(mover) : 0;
  return 1;
}

// ---- The think task ----

KwlnTask* W_StParts_CreateKyotoNpcThinkProcTask(KwlnTask* parent, int32_t row, int32_t kind) {
  if (row < 0 || row >= kKyotoNpcCount) return nullptr;
  auto* w = static_cast<KyotoNpcThink*>(sg_calloc(1, sizeof(KyotoNpcThink), 0));
  if (!w) return nullptr;
  w->patrolKind = static_cast<uint8_t>(kind);
  w->npcRow = static_cast<uint8_t>(row);
  KwlnTask* t = kwlnTaskCreateWithAutoPriority(parent, kThinkPriority, "Kyoto_NpcThink proc",
                                               W_StParts_UpdateKyotoNpcThinkProcTask,
                                               W_StParts_DestroyKyotoNpcThinkProcTask, w);
  if (!t) {
    sg_free(w);  // Mend: no task to own the work, so it is freed here.
    return nullptr;
  }
  const KyotoNpcFxConfig& fx = sUnitFxConfigs[row];
  const GuestAddress model = row_of(row)->model;
  // Both displays are children of the think task, so destroying that task with its hierarchy
  // removes them too. The view cone is red and the hearing circle green, both with alpha 0x80.
  KwlnTask* view = c().create_marker(t, model, fx.viewAngle, fx.viewRange, kViewColour);
  KwlnTask* hear = c().create_marker(t, model, 360.0f, fx.hearingRadius, kHearColour);
  w->viewSectorTask = view ? qz_h2g(view) : 0;
  w->hearCircleTask = hear ? qz_h2g(hear) : 0;
  return t;
}

GuestAddress W_StParts_UpdateKyotoNpcThinkProcTask(KwlnTask* task) {
  KyotoNpcThink* w = work_of(task);
  // Only the value 1 pauses. Detection stops as well, so a paused character can't catch anyone.
  if (!w || w->paused == 1) return 0;
  const int r = w->npcRow;
  if (r >= kKyotoNpcCount) return 0;
  if (w->alertState == kAlertPatrolling) {
    patrol(task, w, r);
  } else if (w->alertState >= 2 && w->alertState <= 7) {
    investigate(task, w, r);
  } else if (w->alertState == kAlertHolding) {
    // A holding character doesn't move or hear, but it still catches a party member it touches or
    // sees.
    FUN_00459790(task, r);
  }
  return 0;
}
QZ_HOSTFN(W_StParts_UpdateKyotoNpcThinkProcTask, "ip");

void W_StParts_DestroyKyotoNpcThinkProcTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
}
QZ_HOSTFN(W_StParts_DestroyKyotoNpcThinkProcTask, "vp");

// For each party member, contact is tried first, then sight, then hearing, and the first hit ends
// the check. For row 1, a member 400 units away is caught if line_of_sight reports 1 for angle 40
// and range 750; otherwise it is heard, since 400 is below 450. At 150 units it is caught even
// from behind. Returns 1 when the row's state was changed.
int32_t FUN_00458cb0(KwlnTask* task, int32_t row, int32_t hearing) {
  const FldUnit* u = row_of(row);
  KyotoNpcThink* w = work_of(task);
  if (!u || !w || !u->genus || !u->sceneRes || !u->model) return 0;
  SgMatrix* matrix = mdlGetMatrix(qz_g2h(u->model));
  const float p[3] = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
  const KyotoNpcFxConfig& fx = sUnitFxConfigs[row];
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* member = fld_party_row(m);
    // A party row without a scene resource has no controller to read a position from.
    if (!member->genus || !member->sceneRes) continue;
    float q[3] = {};
    c().ctl_get_pos(controller_of(member), q);
    if (c().within_distance(p, q, kContactDistance) ||
        (c().within_distance(p, q, fx.viewRange) &&
         c().line_of_sight(qz_h2g(matrix), q, fx.viewAngle, fx.viewRange) == 1)) {
      caught(task, w, row);
      return 1;
    }
    if (hearing == 1 && c().within_distance(p, q, fx.hearingRadius)) {
      heard(task, w, row, q);
      return 1;
    }
  }
  return 0;
}
QZ_NATIVE(0x458CB0, FUN_00458cb0, "ipii");

int32_t FUN_00459790(KwlnTask* task, int32_t row) { return FUN_00458cb0(task, row, 0); }
QZ_NATIVE(0x459790, FUN_00459790, "ipi");

// Rows without a mover or think task don't hold up the lap end.
int32_t FUN_004589e0() {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    if (KwlnTask* m = mover_of(r); m && c().mover_count(m) > 0) return 0;
    if (const KyotoNpcThink* w = kyoto_npc_think(r); w && w->alertState != kAlertPatrolling) return 0;
  }
  return 1;
}
QZ_NATIVE(0x4589E0, FUN_004589e0, "i");

// Rows without a think task count as holding, so they can't keep the others from resuming.
int32_t FUN_00459e00(int32_t row) {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    if (r == row) continue;
    if (const KyotoNpcThink* w = kyoto_npc_think(r); w && w->alertState != kAlertHolding) return 0;
  }
  return 1;
}
QZ_NATIVE(0x459E00, FUN_00459e00, "ii");

// routeIndex is left alone, so the walkers go on from the marker after the last one queued.
void FUN_00458b00() {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (KyotoNpcThink* w = kyoto_npc_think(r)) {
      w->lap = static_cast<uint8_t>(w->lap + 1);
      w->patrolState = kPatrolWalking;
    }
}
QZ_NATIVE(0x458B00, FUN_00458b00, "v");

void FUN_00458b60() {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (KyotoNpcThink* w = kyoto_npc_think(r)) w->patrolState = kPatrolFinished;
}
QZ_NATIVE(0x458B60, FUN_00458b60, "v");

void W_StParts_DestroyKyotoNpcFxTasks() {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    KyotoNpcThink* w = kyoto_npc_think(r);
    if (!w) continue;
    for (GuestAddress* t : {&w->viewSectorTask, &w->hearCircleTask}) {
      // The stored address is set to 0 right after the destroy, so a second call, for example a
      // catch after an earlier one, finds nothing to destroy.
      if (*t) kwlnTaskDestroyWithHierarchy(task_at(*t));
      *t = 0;
    }
  }
}

// ---- Start, pause, resume, tear-down ----

void W_StParts_StartKyotoNpcPatrol(KwlnTask* think) {
  if (KyotoNpcThink* w = work_of(think)) w->patrolState = kPatrolStarting;
}

// Stops the mover as well as the think task, since a mover left running would go on walking
// through its queued points.
void W_StParts_PauseKyotoNpcs() {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    if (!row_of(r)->genus) continue;
    if (KwlnTask* m = mover_of(r)) c().mover_update_mode(m, 1);
    if (KyotoNpcThink* w = kyoto_npc_think(r)) w->paused = 1;
  }
}

void W_StParts_ResumeKyotoNpcs() {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    if (!row_of(r)->genus) continue;
    KyotoNpcThink* w = kyoto_npc_think(r);
    KwlnTask* m = mover_of(r);
    // A holding character's mover was stopped because of another row's investigation, so it stays
    // stopped until state 7 of investigate() releases all rows. An investigating character's mover
    // does run again, as it has to carry out its turns.
    if (m && !(w && w->alertState == kAlertHolding)) c().mover_update_mode(m, 0);
    if (w) w->paused = 0;
  }
}

void W_StParts_DestroyKyotoNpcRows() {
  for (int r = 0; r < kKyotoNpcCount; ++r) {
    FldUnit* u = row_of(r);
    if (!u->genus || !u->sceneRes) continue;
    c().destroy_genus(u->genus);
    if (u->model) c().destroy_model(u->model);
    // The id is read out of the resource record, so this must come before sceneRes is cleared.
    c().destroy_res(res_id_of(u->sceneRes));
    if (u->moverTask) kwlnTaskDestroyWithHierarchy(task_at(u->moverTask));
    if (u->thinkTask) kwlnTaskDestroyWithHierarchy(task_at(u->thinkTask));
    // Clearing the genus makes the row available to FUN_00457410 again, so the loader can fill it
    // once more.
    u->model = u->sceneRes = u->thinkTask = u->moverTask = u->genus = 0;
  }
}

void FUN_00458920(KwlnTask* think) {
  if (KyotoNpcThink* w = work_of(think)) w->alertState = kAlertPatrolling;
}
QZ_NATIVE(0x458920, FUN_00458920, "vp");
void FUN_00458870(KwlnTask* think) {
  if (KyotoNpcThink* w = work_of(think)) w->alertState = kAlertCaught;
}
QZ_NATIVE(0x458870, FUN_00458870, "vp");
void FUN_004589d0(KwlnTask* think, uint8_t paused) {
  if (KyotoNpcThink* w = work_of(think)) w->paused = paused;
}
int32_t FUN_00458a80(int32_t row, int32_t marker) { return in_stop_list(row, marker) ? 1 : 0; }
QZ_NATIVE(0x458A80, FUN_00458a80, "iii");

// ---- The neighbours ----

namespace {
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// The entries are matched to the fields of KyotoNpcCalls by position alone. Several neighbours
// share a signature, such as the three mover mode setters or the last three lock calls, so
// swapping two of them would still compile and call the wrong function.
const KyotoNpcCalls kDefaultCalls = {
    [](uint32_t resId) { return res_or_zero(MT_Scene_GetRes(resId)); },
    // The patrol's field is (14, 5): its character resources carry no shadow.
    [](uint32_t index, GuestAddress model) {
      const uint32_t id = MT_Scene_CreateResModelChar(index, 0, host(model));
      return id ? res_or_zero(MT_Scene_GetRes(id)) : GuestAddress{0};
    },
    [](uint32_t resId) { SceneDraw_SetResVisibleChecked(resId, 1); },
    [](uint32_t resId, int32_t icon) { MT_Scene_SetModelIconById(resId, icon); },
    MT_Scene_DestroyRes,
    datUnitCreatePc,
    datUnitDestroyGenus,
    datSemblanGetLevelByPcId,
    [](uint16_t type, int16_t id) {
      const GuestAddress model = mdlCreateAndResolvePath(type, id, 0);
      if (model) mdlFileAttachBtlCharWeapons(model);
      return model;
    },
    mdlStreamRead,
    [](GuestAddress model, int32_t motion, int32_t blend, int32_t loop) {
      mdlAnimSet(host(model), 0, motion, blend, loop);
    },
    [](GuestAddress model) { mdlDestroy(host(model)); },
    Q_Support_GetIdleAnimId,
    Q_FldFrame_CtlRotate,
    Q_FldFrame_CtlSetPosition,
    Q_FldFrame_CtlSetFlags,
    [](KwlnTask* ctl, float* out) { Q_FldFrame_CtlGetPos(out, ctl); },
    [](GuestAddress sceneRes) { return Q_FldFrame_CreateCollisMoverTask(nullptr, sceneRes); },
    Q_FldFrame_GetMovePointCount,
    Q_FldFrame_AddMovePoint,
    Q_FldFrame_AddTurnPoint,
    Q_FldFrame_GetMovePoint,
    Q_FldFrame_SetMovePoint,
    Q_FldFrame_SetMovePointCount,
    Q_FldFrame_ClearMovePoints,
    Q_FldFrame_SetMovePathMode,
    Q_FldFrame_SetMoveTurnMode,
    Q_FldFrame_SetMoverUpdateMode,
    W_StParts_IsWithinDistance,
    FldEvent_HasLineOfSight,
    W_StParts_CreateWaitTask,
    // Field scripts run as script processes of kind 10.
    [](const void* image, uint32_t size, int32_t procedure) {
      return scrCreateTaskFromScriptMemory(10, image, size, procedure);
    },
    [](void* image, uint32_t size, int32_t procedure) { return scrCreateTaskFromHeader(10, image, size, procedure); },
    create_marker,
    Q_VPad_SetControlFlags,
    func_001d3810,
    Q_FldEvent_SetInteractionLocked,
};
}  // namespace

// Looked up anew on each call, so a replaced table takes effect at once, even for tasks that are
// already running.
const KyotoNpcCalls& kyoto_npc_calls() { return sCalls ? *sCalls : kDefaultCalls; }
const KyotoNpcCalls& kyoto_npc_default_calls() { return kDefaultCalls; }
void W_StParts_UseKyotoNpcCalls(const KyotoNpcCalls* calls) { sCalls = calls; }
