// The "automatic dungeon " task, the floor table's records, the run's resources (dungeon script,
// block scripts, battle-effect tasks, floor effect file) and the floor effect roll.
#include "Harlow/Field/q_fldDungeon.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kTaskPriority = 10;
constexpr const char* kTaskName = "automatic dungeon ";
constexpr uint16_t kObjModelType = 4;
// The same model word the field's loader fills on boss floors, under the id it uses.
constexpr int16_t kObjModelId = -1;
constexpr const char* kObjModelPath = "field/grmd/fobj000.RMD";
constexpr const char* kBtlEffectArchivePath = "field/btl_effect/btl_eff.pac";
constexpr uint32_t kForever = 0xFFFFFFFFu;  // play length -1: until stopped
// Floors on which create_floor_root starts the stratum task, but only while the scenario mode is
// 0.
constexpr int32_t kStratumFloors[] = {2, 17, 65, 115, 165, 215};
constexpr int32_t kFirstExplorableFloor = 2, kLastExplorableFloor = 399;

// Aux counters of the game data the roll reads.
constexpr int32_t kAuxEffectFloorLimit = 12, kAuxWeight4 = 54, kAuxWeight3 = 55, kAuxReload = 58,
                  kAuxCountdown = 59, kAuxPercent = 60, kAuxWeight1 = 61, kAuxWeight2 = 62;

// One battle effect: its path, the play length handed to create_epl, and whether it is left out
// while the scenario mode is 0.
struct BtlEffectFile {
  const char* path;
  uint32_t length;
  bool secondScenarioOnly;
};
// The row index is the slot in FldState's battleEffectTasks, so the order matters: slot 0 stands
// for the whole set in Q_FldDungeon_RequestBattleEffectArchive, and slot 3 is stopped by number in
// Q_FldDungeon_BeginNextFloor.
constexpr BtlEffectFile kBtlEffects[kFldBtlEffectSlots] = {
    {"field/btl_effect/ENCONT_N.EPL", 30, false}, {"field/btl_effect/F_MOUDOK.EPL", kForever, false},
    {"field/btl_effect/F_SAISEI.EPL", 60, false}, {"field/btl_effect/F_DAMEJI.EPL", kForever, false},
    {"field/btl_effect/F_SIBOU.EPL", 40, false},  {"field/btl_effect/F_HAKEN.EPL", 30, false},
    {"field/btl_effect/F_KAIFKU.EPL", 40, false}, {"field/btl_effect/DEREZ_MAZ.EPL", 8, true},
    {"field/btl_effect/DEREZ_R.EPL", 20, true},   {"field/btl_effect/IMPACT_F.EPL", 50, true},
};

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

KwlnTask* create_epl(KwlnTask* parent, const char* path, uint32_t length, GuestAddress archive) {
  return Q_FldFrame_CreateEplTask(parent, path, length, archive);
}
KwlnTask* create_root(KwlnTask* parent, int32_t major, int32_t minor, int32_t arrival, uint32_t flags, int32_t least,
                      int32_t most, int32_t chance) {
  return Q_Field_CreateRootTask(parent, major, minor, arrival, 0, 0, static_cast<int32_t>(flags), least, most, chance,
                                -1, -1, -1, -1);
}

// The entries are positional and must stay in the member order of FldDungeonTaskCalls. The lambdas
// adapt guest addresses, fixed arguments or bool results to the table's signatures.
const FldDungeonTaskCalls kDefaultCalls = {
    mdlCreateFromPath,
    mdlStreamRead,
    [](GuestAddress model) { mdlDestroy(qz_g2h(model)); },
    create_epl,
    Q_FldFrame_IsEplLoaded,
    Q_FldFrame_StartEplSlot,
    Q_FldFrame_StopEplSlot,
    Q_FldFrame_StopAllEplSlots,
    create_root,
    Q_Field_SetShouldShutdown,
    Q_Field_SetFadeInHold,
    [](KwlnTask* parent) { return W_StParts_CreateStratumPartsProcTask(parent, 0, 0); },
    datSetFlag,
    datGetAuxData,
    datSetAuxData,
    datGetScenarioMode,
    datGetPartyId,
    qzsg_SgpRandom,
    [] { return Q_Scene_IsRandomDungeonFloor() || Q_Scene_IsBossFloor() ? 1 : 0; },
    [](GuestAddress record) { FldRc_Destroy(qz_g2h(record)); },
    Q_FldUnit_DestroyPcBadstatTasks,
};
// Never null, because Q_FldDungeon_UseCalls turns a null table into the default one; c() therefore
// dereferences it without a test.
const FldDungeonTaskCalls* sCalls = &kDefaultCalls;
const FldDungeonTaskCalls& c() { return *sCalls; }

KwlnTask* dungeon_task() { return task_at(word(kFldDungeonTaskWord)); }
FldDungeonWork* work_of(const KwlnTask* task) {
  return task ? static_cast<FldDungeonWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
// The work record of the task held in the guest word, or null between runs. The functions that
// reach the run through it test for null first.
FldDungeonWork* run() { return work_of(dungeon_task()); }

// Returns a reference into FldState, so callers both read the slot and assign to it.
GuestAddress& btl_effect_task(int32_t slot) { return fld_state()->battleEffectTasks[slot]; }

// A request that has ended: loaded, or (mend: polled for ever before) its read failed.
bool request_ended(GuestAddress request) {
  const HCdvdRequest* r = request_at(request);
  return r && (r->state == kCdvdDone || r->state == kCdvdFailed);
}

void ensure_obj_model() {
  if (!word(kFldDungeonFloorModel))
    set_word(kFldDungeonFloorModel, c().create_model(kObjModelType, kObjModelId, kObjModelPath, 0));
}

// Runs at the start of a run and again at each advance. Each step does nothing when its resource
// is already held or pending, so repeating it does not load anything twice.
void request_run_resources() {
  ensure_obj_model();
  Q_FldDungeon_RequestScript();
  Q_FldDungeon_RequestBattleEffectArchive();
}

// Destroys the room records and clears their words, so a later pass does not destroy a record
// twice. The slots are 4-byte guest words: index 3 lies at kFldDungeonResources + 12.
void destroy_kept_rooms() {
  for (int32_t i = 0; i < kFldDungeonResourceCount; ++i) {
    const GuestAddress slot = kFldDungeonResources + 4 * static_cast<GuestAddress>(i);
    if (const GuestAddress record = word(slot)) c().destroy_room(record);
    set_word(slot, 0);
  }
}

KwlnTask* create_floor_effect(KwlnTask* parent, int32_t number) {
  char path[64];
  fld_dungeon_effect_path(path, sizeof path, number);
  return c().create_epl(parent, path, kForever, 0);
}

void clear_pad_state() { qz_guest_ptr<FldTeleportPad>(kFldTeleportPad)->state = 0; }

// What states 0 and 7 wait for: the shared model, the script image and the battle-effect tasks.
bool run_resources_ready(FldDungeonWork* w) {
  const GuestAddress model = word(kFldDungeonFloorModel);
  if (model && !c().model_streamed(model)) return false;
  if (!Q_FldDungeon_CreateScrMemory(w->scriptRequest)) return false;
  if (!Q_FldDungeon_CreateBattleEffectTasks()) return false;
  if (!Q_FldDungeon_AreBattleEffectTasksLoaded()) return false;
  w->floorTable = kFldFloorTable;
  return true;
}

void start_floor_effect(FldDungeonWork* w) {
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  // The slot number is kept because stopping the effect later needs it together with the task.
  w->effectSlot = c().start_epl_slot(w->effectTask, kOrigin);
}

void create_floor_root(KwlnTask* task, FldDungeonWork* w, const FldDungeonFloor* r) {
  KwlnTask* root = c().create_root(task, r->major, r->minor, w->arrival, w->nextFlags, r->leastRoomCells,
                                   r->mostRoomCells, r->padChance);
  w->rootTask = g(root);
  // The flags are used up by this root. Clearing them lets the next advance collect its own from
  // zero.
  w->nextFlags = 0;
  bool stratum = false;
  // Exact matches only: floor 65 starts the stratum task, floor 66 does not.
  for (int32_t f : kStratumFloors) stratum = stratum || f == w->floor;
  // The root is null only when its work could not be had; there is nothing to hold then.
  if (c().scenario_mode() == 0 && stratum && root) {
    // The hold on the root's fade and the stratum flag are set together here, and the
    // kFldDungeonStratum state undoes both once the stratum task is gone.
    c().root_fade_hold(root, 1);
    c().set_flag(kFldFlagStratum, 1);
    w->stratumTask = g(c().create_stratum(task));
    w->state = kFldDungeonStratum;
    return;
  }
  w->state = kFldDungeonRunning;
}

// Mend: a floor outside the table (a bad floor number or the table's last record) would read past
// the 8,192-byte buffer; the run ends with one line instead.
const FldDungeonFloor* record_or_end(FldDungeonWork* w) {
  // On a null result the state is already kFldDungeonEnd, so the caller must return at once
  // without setting another state; the next update then ends the task.
  const FldDungeonFloor* r = fld_dungeon_floor(w->floor);
  if (!r) {
    std::fprintf(stderr, "jqpc: dungeon: floor %d is outside the floor table; the run ends\n", w->floor);
    w->state = kFldDungeonEnd;
  }
  return r;
}

}  // namespace

// ---- Records and paths ----

const FldDungeonFloor* fld_dungeon_floor(int32_t floor) {
  // Returns null for a negative floor as well as for one past the end. The result points straight
  // into the guest table and is not a copy.
  if (floor < 0 || floor >= kFldDungeonFloorCount) return nullptr;
  return qz_guest_ptr<FldDungeonFloor>(kFldFloorTable + static_cast<GuestAddress>(floor) * sizeof(FldDungeonFloor));
}

void fld_dungeon_block_script_path(char* out, size_t size, int32_t block, uint32_t scenarioMode) {
  // Block 3 gives dungeonat03.bf in scenario mode 0 and dungeonat03_derez.bf in any other mode.
  std::snprintf(out, size, scenarioMode ? "field/script/dungeonat%02d_derez.bf" : "field/script/dungeonat%02d.bf",
                block);
}

void fld_dungeon_effect_path(char* out, size_t size, int32_t number) {
  std::snprintf(out, size, "field/effect/DNG%02d.EPL", number);
}

// ---- The task ----

KwlnTask* Q_FldDungeon_CreateTask(KwlnTask* parent, int32_t floor, int32_t arrival) {
  // The record is zeroed, which makes kFldDungeonStart the first state. The task owns it once
  // created, and Q_FldDungeon_DestroyTask frees it; only a failed creation frees it here.
  auto* w = static_cast<FldDungeonWork*>(sg_calloc(1, sizeof(FldDungeonWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTaskPriority, kTaskName, Q_FldDungeon_UpdateTask,
                                                  Q_FldDungeon_DestroyTask, w);
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  // The word must be set before the requests below, because Q_FldDungeon_RequestScript finds the
  // work record through it and would otherwise request nothing.
  set_word(kFldDungeonTaskWord, g(task));
  w->floor = floor;
  w->arrival = static_cast<uint16_t>(arrival);
  // Below floor 2 nothing is requested here, and the start state does not wait for a script.
  // Q_FldDungeon_BeginNextFloor makes the requests when the run moves up to floor 2.
  if (floor >= 2) request_run_resources();
  return task;
}

// The run's state machine. The first floor goes through start, effect and root creation to
// running, with the stratum state in between on some floors. Q_FldDungeon_BeginNextFloor moves it
// to the advance states, which lead to kFldDungeonNextFloor and back to running. Returning 0 keeps
// the task for the next update; kKwlnTaskEnd ends it.
GuestAddress Q_FldDungeon_UpdateTask(KwlnTask* task) {
  FldDungeonWork* w = work_of(task);
  switch (w->state) {
    case kFldDungeonStart: {
      if (!run_resources_ready(w)) return 0;
      const FldDungeonFloor* r = record_or_end(w);
      if (!r) return 0;
      if (r->effectFile != kFldDungeonNoEffectFile) w->effectTask = g(create_floor_effect(task, r->effectFile));
      // The state moves on before the wait for the effect, so later updates resume there and do
      // not create the effect a second time.
      w->state = kFldDungeonStartEffect;
    }
      [[fallthrough]];
    case kFldDungeonStartEffect:
      if (w->effectTask) {
        if (!c().epl_loaded(w->effectTask)) return 0;
        start_floor_effect(w);
      }
      w->state = kFldDungeonCreateRoot;
      [[fallthrough]];
    case kFldDungeonCreateRoot: {
      const FldDungeonFloor* r = record_or_end(w);
      if (!r) return 0;
      w->floorEffect = Q_FldDungeon_RollFloorEffect(r);
      clear_pad_state();
      // Assigned rather than joined: the first floor always counts as a fresh field, whatever the
      // record's flags say.
      w->nextFlags = r->flags | kFldDungeonFreshField;
      create_floor_root(task, w, r);
      return 0;
    }
    case kFldDungeonRunning:
      // The shutdown request is read only in this state. One made while a floor is being built or
      // the stratum task is up stays set until the run is running again.
      if (w->shutdown == 1) w->state = kFldDungeonEnd;
      return 0;
    case kFldDungeonAdvance1:
    case kFldDungeonAdvance2:
    case kFldDungeonAdvance3:
      // Relies on the advance states and kFldDungeonNextFloor having consecutive values. Each pass
      // takes one update, so the next floor is built on the fourth update after the advance at the
      // earliest.
      ++w->state;
      return 0;
    case kFldDungeonNextFloor: {
      if (!run_resources_ready(w)) return 0;
      // Mend: a floor effect created by the advance may still be loading, and a start before it has
      // loaded plays nothing; the floor waits for it as the first floor does.
      if (w->effectTask && !c().epl_loaded(w->effectTask)) return 0;
      const FldDungeonFloor* r = record_or_end(w);
      if (!r) return 0;
      // Also restarts an effect carried over from the previous floor, whose slot
      // Q_FldDungeon_BeginNextFloor stopped.
      if (w->effectTask) start_floor_effect(w);
      w->floorEffect = Q_FldDungeon_RollFloorEffect(r);
      clear_pad_state();
      // The collected flags (bit 31 from the advance) joined with the record's.
      w->nextFlags |= r->flags;
      create_floor_root(task, w, r);
      return 0;
    }
    case kFldDungeonStratum:
      if (w->stratumTask && kwlnTaskExists(task_at(w->stratumTask))) return 0;
      w->stratumTask = 0;
      c().set_flag(kFldFlagStratum, 0);
      // The root may have ended while the stratum task was up, so its existence is checked before
      // the hold is lifted.
      if (KwlnTask* root = task_at(w->rootTask); root && kwlnTaskExists(root)) c().root_fade_hold(root, 0);
      w->state = kFldDungeonRunning;
      return 0;
    default:
      // Reached in kFldDungeonEnd, and in any state without a case above.
      return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_FldDungeon_UpdateTask, "ip");

void Q_FldDungeon_DestroyTask(KwlnTask* task) {
  FldDungeonWork* w = work_of(task);
  // The battle-effect tasks have no parent, so destroying this task's hierarchy would not remove
  // them; they are destroyed by hand.
  Q_FldDungeon_DestroyBattleEffectTasks();
  if (w) {
    if (w->scriptImage) sg_free(qz_g2h(w->scriptImage));
    w->scriptImage = 0;
    w->scriptSize = 0;
    // A script request still loading is dropped with the run.
    if (HCdvdRequest* r = request_at(w->scriptRequest)) H_Cdvd_Destroy(r);
    w->scriptRequest = 0;
  }
  // Cleared only while it still names this task, so a newer task that has taken the word keeps it.
  if (word(kFldDungeonTaskWord) == g(task)) set_word(kFldDungeonTaskWord, 0);
  // The current field id's major word: the scene record's, so the next scene loads anew.
  if (const GuestAddress scene = word(kSceneInfoWord)) qz_guest_ptr<SceneInfo>(scene)->major = 0;
  destroy_kept_rooms();
  if (const GuestAddress model = word(kFldDungeonFloorModel)) c().destroy_model(model);
  set_word(kFldDungeonFloorModel, 0);
  set_word(kFldDungeonObjModelCompanion, 0);
  // The task lets go of the record before it is freed, so it never points at freed memory.
  kwlnTaskSetWorkData(task, nullptr);
  if (w) sg_free(w);
}
QZ_HOSTFN(Q_FldDungeon_DestroyTask, "vp");

// Prepares the move to the next floor while the old root still exists: it swaps or stops the floor
// effect, requests what is missing, collects flags, then tells the root to shut down. The update
// builds the new floor afterwards. Without a run it does nothing.
void Q_FldDungeon_BeginNextFloor() {
  KwlnTask* task = dungeon_task();
  FldDungeonWork* w = work_of(task);
  if (!w) return;
  const FldDungeonFloor* cur = fld_dungeon_floor(w->floor);
  const FldDungeonFloor* next = fld_dungeon_floor(w->floor + 1);
  // Mend: past the table's last record there is no next floor to read; the advance is refused.
  if (!cur || !next) {
    std::fprintf(stderr, "jqpc: dungeon: no floor after %d in the floor table; the run stays\n", w->floor);
    return;
  }
  w->arrival = 0;
  if (const GuestAddress damage = btl_effect_task(3)) c().stop_all_epl_slots(damage);
  c().destroy_pc_badstat();
  // An effect file shared by both floors keeps its loaded task and only has its slot stopped. A
  // different file replaces the task, or leaves none when the next floor has no effect.
  if (next->effectFile != cur->effectFile) {
    if (KwlnTask* effect = task_at(w->effectTask)) kwlnTaskDestroyWithHierarchy(effect);
    w->effectTask = 0;
    if (next->effectFile != kFldDungeonNoEffectFile) w->effectTask = g(create_floor_effect(task, next->effectFile));
  } else if (w->effectTask) {
    c().stop_epl_slot(w->effectTask, w->effectSlot);
  }
  // The floor number has not moved yet, so this is the same limit as in Q_FldDungeon_CreateTask:
  // leaving floor 1 means entering floor 2.
  if (w->floor >= 1) request_run_resources();
  // Floors with the same major and minor continue in the same field, without the fresh flag and
  // with their rooms kept.
  if (next->major != cur->major || next->minor != cur->minor) {
    w->nextFlags |= kFldDungeonFreshField;
    if (c().random_or_boss_floor()) destroy_kept_rooms();
  }
  ++w->floor;
  if (KwlnTask* root = task_at(w->rootTask); root && kwlnTaskExists(root)) c().root_shutdown(root, 1);
  w->state = kFldDungeonAdvance1;
}

void Q_FldDungeon_ResumeFollowers() { W_Misc_SetFollowersPaused(0); }

int32_t Q_FldDungeon_RequestShutdown() {
  FldDungeonWork* w = run();
  if (!w) return 0;
  w->shutdown = 1;
  return 1;
}

// ---- Queries ----

int32_t Q_FldDungeon_GetCurrentFloor() {
  // Without a run the answer is 0, the same as for floor 0, so callers cannot tell the two apart.
  const FldDungeonWork* w = run();
  return w ? w->floor : 0;
}

int32_t Q_FldDungeon_IsCurrentFloorExplorable() {
  const int32_t floor = Q_FldDungeon_GetCurrentFloor();
  // Both ends are included: floors 2 and 399 give 1, floors 1 and 400 give 0.
  return floor >= kFirstExplorableFloor && floor <= kLastExplorableFloor ? 1 : 0;
}

const FldDungeonFloor* Q_FldDungeon_GetCurrentFloorData() {
  const FldDungeonWork* w = run();
  return w ? fld_dungeon_floor(w->floor) : nullptr;
}

// The run keeps ownership of the image. The address is good until Q_FldDungeon_DestroyScrMemory or
// the end of the task.
GuestAddress Q_FldDungeon_GetScrMemory() {
  const FldDungeonWork* w = run();
  return w ? w->scriptImage : 0;
}

uint32_t Q_FldDungeon_GetScrSize() {
  const FldDungeonWork* w = run();
  return w ? w->scriptSize : 0;
}

GuestAddress Q_FldDungeon_GetScriptMemory(uint32_t* size) {
  if (size) *size = Q_FldDungeon_GetScrSize();
  return Q_FldDungeon_GetScrMemory();
}

int32_t Q_FldDungeon_GetFloorEffect() {
  const FldDungeonWork* w = run();
  return w ? w->floorEffect : 0;
}

float Q_FldDungeon_GetExpMultiplier() {
  const FldDungeonWork* w = run();
  if (!w) return 1.0f;
  return w->floorEffect == 1 || w->floorEffect == 3 ? 2.0f : 1.0f;
}

// Draws the floor effect, 1 to 4, or 0 for none. Floors at or past the limit counter leave
// everything untouched. Otherwise a countdown spaces the draws: only floors whose record has minor
// 0 lower it, so from 3 it goes to 2, then 1, and the third such floor draws. A countdown of 0 or
// less is only reloaded.
int32_t Q_FldDungeon_RollFloorEffect(const FldDungeonFloor* record) {
  const FldDungeonTaskCalls& k = c();
  const int32_t countdown = k.aux(kAuxCountdown);
  const uint32_t floor = static_cast<uint32_t>(Q_FldDungeon_GetCurrentFloor());
  if (!(floor < static_cast<uint32_t>(k.aux(kAuxEffectFloorLimit)))) return 0;
  if (countdown - 1 < 0) {
    k.set_aux(kAuxCountdown, k.aux(kAuxReload));
    return 0;
  }
  if (!record || record->minor != 0) return 0;
  if (countdown - 1 != 0) {
    k.set_aux(kAuxCountdown, countdown - 1);
    return 0;
  }
  // With a percentage of 25, remainders 0 to 24 pass. A failed roll leaves the countdown at 1, so
  // the next floor with minor 0 rolls again.
  if (!(static_cast<int32_t>(k.random() % 100u) < k.aux(kAuxPercent))) return 0;
  const uint32_t w1 = static_cast<uint32_t>(k.aux(kAuxWeight1)), w2 = static_cast<uint32_t>(k.aux(kAuxWeight2)),
                 w3 = static_cast<uint32_t>(k.aux(kAuxWeight3)), w4 = static_cast<uint32_t>(k.aux(kAuxWeight4));
  const uint32_t total = w1 + w2 + w3 + w4;
  // Mend: with all four weights 0 the remainder divided by zero; no effect is drawn.
  const uint32_t t = total ? k.random() % total : 0;
  k.set_aux(kAuxCountdown, k.aux(kAuxReload));
  if (!total) return 0;
  // The weights split the range from 0 to total - 1 into consecutive bands. With weights 10, 20,
  // 30 and 40, t of 0 to 9 gives effect 1, 10 to 29 gives 2, 30 to 59 gives 3, and 60 to 99 goes
  // on to the party check.
  if (t < w1) return 1;
  if (t < w1 + w2) return 2;
  if (t < w1 + w2 + w3) return 3;
  // Effect 4 needs a party member in one of the first three slots. Without one the result is 0,
  // though the countdown has already been reloaded.
  for (int32_t slot = 0; slot < 3; ++slot)
    if (k.party_id(slot) > 0) return 4;
  return 0;
}

// ---- Run resources ----

void Q_FldDungeon_RequestScript() {
  FldDungeonWork* w = run();
  // A request already pending is kept (another would hold a second reference that nothing drops).
  if (!w || w->scriptImage || w->scriptRequest) return;
  const char* path = c().scenario_mode() ? "field/script/dungeonat_derez.bf" : "field/script/dungeonat.bf";
  w->scriptRequest = g(H_Cdvd_Request(path, 0));
}

// Returns 0 only while the read is under way. It returns 1 when there is nothing left to wait for,
// which includes no run, no request and a failed read, so the caller must look at the image
// itself. An ended request is destroyed here and must not be used again.
int32_t Q_FldDungeon_CreateScrMemory(GuestAddress request) {
  FldDungeonWork* w = run();
  if (!w || !request) return 1;
  HCdvdRequest* r = request_at(request);
  if (!request_ended(request)) return 0;
  if (r->state == kCdvdDone && r->data && r->size) {
    // The run takes its own copy because the request that holds the data is destroyed below.
    if (void* image = sg_calloc(1, r->size, 0)) {
      std::memcpy(image, qz_g2h(r->data), r->size);
      w->scriptImage = g(image);
      w->scriptSize = r->size;
    }
  } else {
    std::fprintf(stderr, "jqpc: dungeon: the dungeon script could not be read; the floors run without it\n");
  }
  H_Cdvd_Destroy(r);
  if (w->scriptRequest == request) w->scriptRequest = 0;
  return 1;
}

void Q_FldDungeon_DestroyScrMemory() {
  FldDungeonWork* w = run();
  if (!w) return;
  if (w->scriptImage) sg_free(qz_g2h(w->scriptImage));
  w->scriptImage = 0;
  w->scriptSize = 0;
}

void Q_FldDungeon_RequestBattleEffectArchive() {
  // Slot 0 is filled in every scenario mode, so its task shows that the set has already been
  // created.
  if (btl_effect_task(0) || word(kFldBtlEffectArchive)) return;
  set_word(kFldBtlEffectArchive, g(H_Cdvd_Request(kBtlEffectArchivePath, 1)));
}

int32_t Q_FldDungeon_CreateBattleEffectTasks() {
  const GuestAddress archive = word(kFldBtlEffectArchive);
  if (!archive) return 1;
  if (!request_ended(archive)) return 0;
  const bool second = c().scenario_mode() != 0;
  for (int32_t slot = 0; slot < kFldBtlEffectSlots; ++slot) {
    // Filled slots are skipped because the archive word stays set while the effects load, and this
    // function is called again on each of those updates.
    if (btl_effect_task(slot) || (kBtlEffects[slot].secondScenarioOnly && !second)) continue;
    btl_effect_task(slot) = g(c().create_epl(nullptr, kBtlEffects[slot].path, kBtlEffects[slot].length, archive));
  }
  return 1;
}

// Empty slots count as loaded. The archive is released only after the last effect has loaded, and
// clearing its word makes Q_FldDungeon_CreateBattleEffectTasks return 1 at once from then on.
int32_t Q_FldDungeon_AreBattleEffectTasksLoaded() {
  for (int32_t slot = 0; slot < kFldBtlEffectSlots; ++slot)
    if (const GuestAddress t = btl_effect_task(slot); t && !c().epl_loaded(t)) return 0;
  if (HCdvdRequest* r = request_at(word(kFldBtlEffectArchive))) H_Cdvd_Destroy(r);
  set_word(kFldBtlEffectArchive, 0);
  return 1;
}

void Q_FldDungeon_DestroyBattleEffectTasks() {
  for (int32_t slot = 0; slot < kFldBtlEffectSlots; ++slot) {
    if (KwlnTask* t = task_at(btl_effect_task(slot))) kwlnTaskDestroyWithHierarchy(t);
    // An empty slot 0 also lets the next run request the archive again.
    btl_effect_task(slot) = 0;
  }
}

GuestAddress Q_FldDungeon_RequestBlockScript(int32_t block) {
  char path[64];
  fld_dungeon_block_script_path(path, sizeof path, block, c().scenario_mode());
  // The request belongs to the caller, who releases it with Q_FldDungeon_DestroyBlockScript.
  return g(H_Cdvd_Request(path, 0));
}

// A failed read also gives 1; Q_FldDungeon_GetBlockScript then returns 0 with size 0. A zero
// request gives 0 however often it is polled.
int32_t Q_FldDungeon_IsRequestLoaded(GuestAddress request) { return request_ended(request) ? 1 : 0; }

void Q_FldDungeon_StartEffectEpl() {
  FldDungeonWork* w = run();
  if (w && w->effectTask) start_floor_effect(w);
}

void Q_FldDungeon_StopEffectEpl() {
  FldDungeonWork* w = run();
  if (w && w->effectTask) c().stop_epl_slot(w->effectTask, w->effectSlot);
}

// ---- The field root's forms ----

GuestAddress Q_FldDungeon_RequestBlockScript() {
  const FldDungeonFloor* r = Q_FldDungeon_GetCurrentFloorData();
  return r ? Q_FldDungeon_RequestBlockScript(r->blockScript) : 0;
}

int32_t Q_FldDungeon_IsBlockScriptLoaded(GuestAddress request) { return Q_FldDungeon_IsRequestLoaded(request); }

GuestAddress Q_FldDungeon_GetBlockScript(GuestAddress request, uint32_t* size) {
  const HCdvdRequest* r = request_at(request);
  const bool read = r && r->state == kCdvdDone && r->data;
  if (size) *size = read ? r->size : 0;
  // The script still belongs to the request, so it must not be used after
  // Q_FldDungeon_DestroyBlockScript.
  return read ? r->data : 0;
}

void Q_FldDungeon_DestroyBlockScript(GuestAddress request) {
  if (HCdvdRequest* r = request_at(request)) H_Cdvd_Destroy(r);
}

void Q_FldDungeon_RequestBattleEffects() { Q_FldDungeon_RequestBattleEffectArchive(); }

int32_t Q_FldDungeon_AreBattleEffectsReady() {
  // The order is needed: while the archive is loading the first call returns 0 and the second is
  // not reached. Run first with empty slots, the second would release the archive before any task
  // was made from it.
  return Q_FldDungeon_CreateBattleEffectTasks() && Q_FldDungeon_AreBattleEffectTasksLoaded() ? 1 : 0;
}

void Q_FldDungeon_DestroyBattleEffects() { Q_FldDungeon_DestroyBattleEffectTasks(); }

// Only the pointer is kept, so the table must outlive its use. Null brings back the default calls.
void Q_FldDungeon_UseCalls(const FldDungeonTaskCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
