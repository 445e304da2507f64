// The party support on the field: the "supporter proc" task, which every 900 game ticks looks at
// the party and starts the navigator's support messages; the animation choosers of the party
// characters for the field being played; the footsteps of walking and running party models; and
// the "traest proc" escape effect over the hero.
#include "Harlow/Field/q_support.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_main.h"
#include "Calendar/comu_table.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

// Runs three field services that share the replaceable SupportCalls table. The supporter task
// watches the party, fills a member list in a script slot, starts a script with it and then waits
// until its slots have emptied before watching again. The animation choosers turn the field,
// calendar and flags into animation ids, and the footstep code compares a model's current
// animation with such ids to pick the frames that sound. The escape task waits for its effect to
// load, then counts updates to hide the party and finish. Each task's work block is freed by its
// destroy function.
constexpr int32_t kHero = 1;
constexpr int32_t kFlagIdleLong = 3125;  // set by the pad task after 60 idle ticks
constexpr uint32_t kBadStatusOnly = 0x80;

enum class Place { Relaxed, Dungeon, Special, Major33 };

struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};

// Without a scene both numbers are -1, which matches none of the number rules below, so the
// choosers fall through to tests that do not depend on the field and then to their defaults.
Field field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

bool dungeon_field(const Field& f) {
  if (func_001a01c0()) return true;
  // Minor 50 counts for majors 21 to 27 and 41 to 47, but minor 51 counts just for 22 to 24: field
  // 25, 50 passes here, while 25, 51 does not.
  if (f.minor == 50 && ((f.major >= 21 && f.major <= 27) || (f.major >= 41 && f.major <= 47))) return true;
  return f.is(22, 51) || f.is(23, 51) || f.is(24, 51) || (f.major == 39 && f.minor >= 1 && f.minor <= 3);
}

// The hero's place class by the first matching rule; `fidget` adds the November rule after rule 4.
Place hero_place(bool fidget) {
  const Field f = field();
  if (datGetScenarioMode() == 1 && (f.major == 4 || f.major == 5)) return Place::Relaxed;
  if (func_001a0310()) return Place::Relaxed;
  if ((f.is(7, 6) || f.is(8, 1) || f.is(9, 1)) && datGetTime() == 8) return Place::Relaxed;
  // This must stay ahead of the major 14 rule below. Field 14, 5 remains Special even when the
  // November dates and time match, while the other minors of major 14 become Relaxed for a fidget.
  if (f.is(14, 5)) return Place::Special;
  if (fidget && f.major == 14 && datGetTime() == 6 && clndGetCurrentMonth() == 11 &&
      (clndGetCurrentDay() == 18 || clndGetCurrentDay() == 19))
    return Place::Relaxed;
  if (f.major == 33) return Place::Major33;
  if (f.major == 7 && datGetFlag(3584)) return Place::Special;
  if (f.major == 6 && datGetFlag(3680)) return Place::Relaxed;
  if (dungeon_field(f)) return Place::Dungeon;
  return Place::Relaxed;
}

int32_t idle_long() { return datGetFlag(kFlagIdleLong) ? 1 : 0; }
// B: 1 when the character's bad-status bits are exactly 0x80.
int32_t b_of(int32_t character) { return datGetBadStatusNoDown(character) == kBadStatusOnly ? 1 : 0; }

int32_t hero_idle(Place p) {
  switch (p) {
    case Place::Dungeon: return b_of(kHero);
    case Place::Special: return 0;
    // Relaxed and Major33 both land here: id 1 normally, 0 while the long-idle flag is set.
    default: return 1 - idle_long();
  }
}


int32_t hero_walk(Place p) {
  switch (p) {
    case Place::Dungeon: return 3;
    case Place::Special: return 1;
    default: return 3 - idle_long();
  }
}

// Relaxed alone has a run id that differs from its walk id: 5 against 3, or 4 against 2 while the
// long-idle flag is set. In the other places the two ids are equal, so an animation can match both
// walk and run, and hero_step depends on the order of its tests.
int32_t hero_run(Place p) {
  switch (p) {
    case Place::Dungeon: return 3;
    case Place::Special: return 1;
    case Place::Major33: return 3 - idle_long();
    default: return 5 - idle_long();
  }
}

}  // namespace

// The hero's id comes from his place class. For the others, the listed fields and flag force 0,
// and outside them the id is 1 or 0 by the bad-status test in b_of.
int32_t Q_Support_GetIdleAnimId(int32_t character) {
  if (character == kHero) return hero_idle(hero_place(false));
  const Field f = field();
  const bool s145 = f.is(14, 5);
  switch (character) {
    case 2: return f.major == 6 || f.major == 7 || s145 ? 0 : b_of(character);
    case 5: return s145 || datGetFlag(3119) || f.major == 33 ? 0 : b_of(character);
    case 7: return s145 || f.major == 33 ? 0 : b_of(character);
    case 10:
    case 13: return s145 ? 0 : b_of(character);
    default: return b_of(character);
  }
}

int32_t Q_Support_GetFidgetAnimId(int32_t character) {
  if (character != kHero) return Q_Support_GetIdleAnimId(character);
  switch (const Place p = hero_place(true)) {
    // The remainder picks one of three neighbouring ids; a remainder of 2, for example, gives id
    // 8.
    case Place::Relaxed: return 6 + static_cast<int32_t>(fld_unit_calls().random() % 3);
    case Place::Dungeon: return 15;
    // Special and Major33 have no fidget of their own and keep the hero's idle id.
    default: return hero_idle(p);
  }
}

int32_t Q_Support_GetWalkAnimId(int32_t character) {
  if (character == kHero) return hero_walk(hero_place(false));
  const Field f = field();
  const bool s145 = f.is(14, 5);
  switch (character) {
    case 2: return f.major == 6 || f.major == 7 || s145 ? 1 : 3;
    case 5: return s145 || datGetFlag(3119) || f.major == 33 ? 1 : 3;
    case 6: return s145 ? 1 : 0;
    case 7: return f.major == 33 || s145 ? 1 : 3;
    case 10:
    case 13: return s145 ? 1 : 3;
    default: return 3;
  }
}

// Follows the walk chooser's cases, but some places get the separate run id 2: character 2 in
// majors 6 and 7, and character 5 under flag 3119. member_step compares against this result, so a
// changed id here also changes which animation makes footsteps for the characters it asks about.
int32_t Q_Support_GetRunAnimId(int32_t character) {
  if (character == kHero) return hero_run(hero_place(false));
  const Field f = field();
  const bool s145 = f.is(14, 5);
  switch (character) {
    case 2: return f.major == 6 || f.major == 7 ? 2 : s145 ? 1 : 3;
    // The order decides overlapping cases. Field 14, 5 gives 1 even with flag 3119 set, and the
    // flag gives 2 even in major 33, where the id would otherwise be 1.
    case 5: return s145 ? 1 : datGetFlag(3119) ? 2 : f.major == 33 ? 1 : 3;
    case 6: return s145 ? 1 : 0;
    case 7: return f.major == 33 || s145 ? 1 : 3;
    case 10:
    case 13: return s145 ? 1 : 3;
    default: return 3;
  }
}

// ---- The neighbours ----

namespace {

// Support scripts run as script processes of kind 10.
constexpr uint32_t kSupportScriptKind = 10;

KwlnTask* start_support_script(int32_t procedure, SupportMemberList* list) {
  const GuestAddress image = qz_guest_read32(kFldDivaScript);
  // Mend: without a loaded support script there is nothing to start.
  if (!image) return nullptr;
  KwlnTask* task =
      scrCreateTaskFromHeader(kSupportScriptKind, qz_g2h(image), qz_guest_read32(kFldDivaScriptSize), procedure);
  // The script is handed a pointer into the supporter's work block, not a list of its own. That is
  // why each slot has a separate list, and why a list is refilled just when its slot is free.
  if (task) scrSetUserData(task, list);
  return task;
}

// The entries are matched to the SupportCalls fields by position. The three list functions have
// the same type, so swapping them would still compile but would start the wrong support messages.
const SupportCalls kDefaultCalls = {
    Q_FldUnit_GetReaperCountdownStage,
    start_support_script,
    Q_Encount_ListPartyBelow30PercentHp,
    func_001d94d0,
    Q_Encount_ListPartyBetween30And60PercentHp,
    sdkSndStartStream,
    mdlAnimGetId,
    mdlAnimGetCurrentFrame,
    [](KwlnTask* parent, const char* path, uint32_t limit) { return Q_FldFrame_CreateEplTask(parent, path, limit, 0); },
    Q_FldFrame_IsEplLoaded,
    Q_FldFrame_StartEplSlot,
    Q_FldFrame_SetEplSlotStatus,
    Q_FldUnit_DestroyPcBadstatTasks,
    [](int16_t duration, int16_t type) {
      // Duration and type are set before the fade is started, so the fade begins with these values
      // and not with earlier ones.
      H_Fade_SetDuration(duration);
      H_Fade_SetType(type);
      H_Fade_FadeOut();
    },
};

const SupportCalls* sCalls = &kDefaultCalls;

}  // namespace

const SupportCalls& support_calls() { return *sCalls; }
const SupportCalls& support_default_calls() { return kDefaultCalls; }
// The pointer is kept, not the table's contents, so a replacement must stay alive until another
// call swaps it out. The supporter, footstep and escape code are all affected at once.
void Q_Support_UseCalls(const SupportCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- "supporter proc" ----

namespace {

constexpr const char* kSupporterTaskName = "supporter proc";
constexpr uint32_t kSupportTaskPriority = 10;
constexpr uint32_t kCheckInterval = 900;  // game ticks between the periodic checks

enum : int32_t {
  kProcDown = 0,
  kProcReaperNear = 1,
  kProcReaperHere = 2,
  kProcBelow30 = 4,
  kProcBadStatus = 5,
  kProcBelow60 = 6,
};

uint32_t frame_counter() { return qz_guest_read32(kwln::kFrameCounter); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

SupporterWork* supporter_work(KwlnTask* task) {
  return task ? static_cast<SupporterWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// The first free script slot, or -1 (the assertion hook is told).
int first_free_slot(SupporterWork* w) {
  for (int i = 0; i < kSupportSlotCount; ++i)
    if (!w->scriptTasks[i]) return i;
  Q_Assert("q_support", 0);
  // Addition: the support messages that find no slot are skipped; the task says so once.
  if (!w->slotsFullReported) {
    std::fprintf(stderr, "qzpc: supporter: all %d support script slots are busy; a support message is skipped\n",
                 kSupportSlotCount);
    w->slotsFullReported = 1;
  }
  return -1;
}

// Starts a procedure into a slot with the slot's member list; the task then waits for it.
void start_into(SupporterWork* w, int slot, int32_t procedure) {
  w->scriptTasks[slot] = qz_h2g(support_calls().start_script(procedure, &w->lists[slot]));
  w->state = kSupporterWait;
}

int32_t reaper_stage() {
  KwlnTask* pop = task_at(fld_state()->enemyPopTask);
  // Without a pop task the stage is -1, which matches neither the near test (1) nor the here test
  // (2).
  return pop ? support_calls().reaper_stage(pop) : -1;
}

// The followers in use on the field whose unit group is defeated, into the list.
bool list_defeated_followers(SupportMemberList* list) {
  std::memset(list, 0, sizeof(*list));
  // Row 0 is the hero, so the walk starts at 1. The list has room for three ids, which limits
  // kFldPartyRowCount to 4 unless SupportMemberList grows with it.
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (!row->genus || !row->sceneRes || !fld_unit_calls().genus_defeated(row->genus)) continue;
    list->ids[list->count++] = row->charId;
  }
  return list->count > 0;
}

// A check of the condition lists: each takes the first free slot at that moment.
void check_lists(SupporterWork* w) {
  const SupportCalls& c = support_calls();
  int slot = first_free_slot(w);
  if (slot >= 0 && list_defeated_followers(&w->lists[slot])) start_into(w, slot, kProcDown);
  // The slot is looked up again because the previous condition may have taken the last one found.
  // If it did not start a script, the same slot comes back.
  slot = first_free_slot(w);
  if (slot >= 0 && reaper_stage() == 1) start_into(w, slot, kProcReaperNear);
  using ListFn = int32_t (*)(SupportMemberList*);
  const struct {
    ListFn list;
    int32_t procedure;
  } lists[] = {{c.list_below30, kProcBelow30}, {c.list_bad_status, kProcBadStatus}, {c.list_30to60, kProcBelow60}};
  // Table order is also the order in which scripts are started. A nonzero result means that the
  // slot's list has members, and just then is the matching procedure started.
  for (const auto& l : lists) {
    slot = first_free_slot(w);
    if (slot >= 0 && l.list(&w->lists[slot])) start_into(w, slot, l.procedure);
  }
}

void watch(SupporterWork* w) {
  // The time-up message is tested on each watching update, without waiting for the interval, and
  // reaperTold limits it to one start for the life of the work block.
  if (!w->reaperTold) {
    const int slot = first_free_slot(w);
    if (slot >= 0 && reaper_stage() == 2) {
      start_into(w, slot, kProcReaperHere);
      w->reaperTold = 1;
    }
  }
  // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to 0x300 it is
  // 0x400, or 1024, and the check runs. The comparison is strict, so a difference of exactly 900
  // still waits.
  if (frame_counter() - w->lastCheck > kCheckInterval) {
    check_lists(w);
    w->lastCheck = frame_counter();
  }
}

void wait_for_scripts(SupporterWork* w) {
  for (GuestAddress& t : w->scriptTasks) {
    // The first script still running ends the pass, after the finished slots before it have been
    // cleared. Later slots are looked at in a following update, so watching resumes when the whole
    // array is 0.
    if (t && kwlnTaskExists(task_at(t))) return;
    t = 0;
  }
  // The interval restarts when the last script is gone, so the time spent on messages does not
  // count towards the next periodic check.
  w->lastCheck = frame_counter();
  w->state = kSupporterWatch;
}

}  // namespace

KwlnTask* Q_Support_CreateSupporterProcTask(KwlnTask* parent) {
  const SceneInfo* s = MT_Scene_GetScene();
  // The task exists just where func_001a01c0 holds, and not in major 33. Callers must therefore
  // accept null as a normal result and not as a sign of a full heap alone.
  if (!func_001a01c0() || (s && s->major == 33)) return nullptr;
  // Zeroed memory is a valid starting record: state 0 is kSupporterStart, the slots are empty and
  // no message has been told.
  auto* w = static_cast<SupporterWork*>(sg_calloc(1, sizeof(SupporterWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kSupportTaskPriority, kSupporterTaskName,
                                                  Q_Support_UpdateSupporterProcTask,
                                                  Q_Support_DestroySupporterProcTask, w);
  // Mend: a task the game heap cannot hold leaves no work block behind.
  if (!task) sg_free(w);
  return task;
}

GuestAddress Q_Support_UpdateSupporterProcTask(KwlnTask* task) {
  SupporterWork* w = supporter_work(task);
  // A value of exactly 1 stops the whole state machine, including the wait for scripts already
  // started, which is then taken up again where it stood.
  if (!w || w->periodicDisabled == 1) return 0;
  switch (w->state) {
    case kSupporterStart:
      // The first update goes straight on to watching. The periodic check does not run yet, as the
      // difference is about 0, but the time-up message can already start.
      w->lastCheck = frame_counter();
      w->state = kSupporterWatch;
      [[fallthrough]];
    case kSupporterWatch: watch(w); return 0;
    case kSupporterWait: wait_for_scripts(w); return 0;
    case kSupporterEnd: return kKwlnTaskEnd;
    default: return 0;
  }
}
QZ_HOSTFN(Q_Support_UpdateSupporterProcTask, "ip");

void Q_Support_DestroySupporterProcTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_Support_DestroySupporterProcTask, "vp");

void Q_Support_SetPeriodicDisabled(KwlnTask* supporter, int32_t disabled) {
  SupporterWork* w = supporter_work(supporter);
  if (!w) return;
  w->periodicDisabled = disabled;
  // The interval restarts on enabling as well as on disabling, so a pause does not lead to an
  // immediate check when it ends.
  w->lastCheck = frame_counter();
}

int32_t func_001d9fd0(KwlnTask* supporter) {
  const SupporterWork* w = supporter_work(supporter);
  // A null task gives 1, while a task that has no work block or is still in state 0 gives 0.
  return !supporter || (w && w->state > 0) ? 1 : 0;
}

// ---- Footsteps ----

namespace {

constexpr int32_t kModelParty = 1, kModelField = 9;
constexpr float kNearHero = 1600.0f;
constexpr float kSurfaceBand = 100.0f;
constexpr int32_t kMaxFootstepMajor = 199;
// Byte offsets into a floor quad's resource. Four corners of 12 bytes from 284 end at 332, exactly
// where the surface word begins.
constexpr uint32_t kQuadCorners = 284, kQuadCornerStride = 12, kQuadSurface = 332, kQuadNext = 248;
constexpr int32_t kHeroCue = 1, kPartyCue = 5;

const float* corner(SceneRes* quad, int k) {
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(quad) + kQuadCorners +
                                        kQuadCornerStride * k);
}

bool in_triangle(const float* p, const float* a, const float* b, const float* c) {
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  if (!Q_FldFrame_IsPointInTriangle(p, a, b, c, kUp)) return false;
  // The height is measured from the triangle's first corner alone, with both limits excluded. With
  // that corner at height 50, a point must lie above -50 and below 150, which keeps floors at
  // other levels from matching.
  return qzpc_ee_sub(a[1], kSurfaceBand) < p[1] && p[1] < qzpc_ee_add(a[1], kSurfaceBand);
}

int32_t default_surface(int32_t major, int32_t minor) {
  if (major < 0 || minor < 0) return 0;
  // For majors 20 to 28, minors from 50 up are moved down to index the table from 1: minor 50
  // reads byte 1 and minor 51 reads byte 2.
  if (major >= 20 && major <= 28 && minor > 49) minor -= 49;
  const GuestAddress table = qz_guest_read32(kFootstepSurfaceTable + 4 * static_cast<uint32_t>(major));
  const GuestAddress at = table + static_cast<uint32_t>(minor);
  // Mend: a table entry that points outside guest memory reads as surface 0, not as a fault.
  return table && qz_guest_range_ok(at, 1) ? qz_guest_ptr<uint8_t>(at)[0] : 0;
}

int32_t surface_at(const float* p, int32_t major, int32_t minor) {
  for (SceneRes* q = MT_Scene_GetResListHead(kResFloorMaterial); q; q = scene_res_at(res_word(q, kQuadNext))) {
    // Corners 0, 1, 2 and 1, 2, 3 form two triangles that share the edge 1 to 2 and together cover
    // the quad. The first quad in the list that holds the point decides; the field's table is the
    // fallback.
    if (in_triangle(p, corner(q, 0), corner(q, 1), corner(q, 2)) ||
        in_triangle(p, corner(q, 1), corner(q, 2), corner(q, 3)))
      return static_cast<int32_t>(res_word(q, kQuadSurface));
  }
  return default_surface(major, minor);
}

// A window (a, b): the step sounds when a < t < a + 1 or b < t < b + 1.
struct Step {
  bool sounds = false;
  float a = 0, b = 0;
  int32_t cue = 0;
};
Step step(float a, float b, int32_t cue) { return Step{true, a, b, cue}; }

bool in_window(const Step& s, float t) {
  // Both ends are excluded: for a window at 8, frame 8.5 sounds, while 8.0 and 9.0 do not. The two
  // starts stand for the two steps of one animation cycle.
  return (s.a < t && t < qzpc_ee_add(s.a, 1.0f)) || (s.b < t && t < qzpc_ee_add(s.b, 1.0f));
}

bool near_hero(const float* p) {
  const FldUnit* hero = fld_party_row(0);
  if (!hero->model) return false;
  const SgV3d& h = mdlGetMatrix(qz_g2h(hero->model))->pos;
  const float hp[3] = {h.x, h.y, h.z};
  return Q_FldEvent_ArePosWithinDist(p, hp, kNearHero) != 0;
}

Step hero_step(int32_t type, int32_t id, int32_t anim) {
  // Both tests can hold at once where the hero's walk and run ids are equal. For field models
  // walking is tested first below, so the walk timing wins there.
  const bool walking = anim == Q_Support_GetWalkAnimId(kHero);
  const bool running = anim == Q_Support_GetRunAnimId(kHero);
  if (type == kModelField && id > 8) return {};
  if (datGetScenarioMode() == 1) {
    if (type == kModelField && walking) return step(12, 24, kHeroCue);
    if ((type == kModelParty || type == kModelField) && running) return step(5, 13, kHeroCue);
    return {};
  }
  if (type == kModelParty) return running ? step(8, 18, kHeroCue) : Step{};
  if (type != kModelField || id < 0) return {};
  if (id == 6) return running ? step(9, 19, kHeroCue) : Step{};
  if (walking) return id == 4 ? step(8, 23, kHeroCue) : step(10, 25, kHeroCue);
  return running ? step(8, 18, kHeroCue) : Step{};
}

Step member_step(int32_t character, int32_t type, int32_t anim, bool near) {
  // Models of the party type sound just near the hero, while field-type models sound at whatever
  // distance they are.
  const bool party = type == kModelParty && near, field = type == kModelField;
  const bool epilogue = datGetScenarioMode() == 1;
  switch (character) {
    case 2: case 5: case 6: case 7: case 10: case 13:
      return (party || field) && anim == Q_Support_GetRunAnimId(character) ? step(8, 18, kPartyCue) : Step{};
    // These characters use the default case of the run chooser, which is 3, so the literal here
    // must change together with that default.
    case 3: case 4: case 11: case 12:
      return (party || field) && anim == 3 ? step(8, 18, kPartyCue) : Step{};
    case 8:
      return (party || field) && anim == 3 ? step(6, 14, kPartyCue) : Step{};
    case 9:
      if (anim != 3) return {};
      if (!epilogue) return party || field ? step(8, 18, kPartyCue) : Step{};
      return party ? step(6, 14, kPartyCue) : field ? step(8, 18, kPartyCue) : Step{};
    default: return {};
  }
}

}  // namespace

void Q_Footstep_Update(void* model, int16_t charId, uint16_t resId) {
  const SceneInfo* s = MT_Scene_GetScene();
  // Mend: with no scene loaded there is no field to walk on.
  if (!s || !model || s->major > kMaxFootstepMajor) return;
  const SgV3d& pos = mdlGetMatrix(model)->pos;
  const float p[3] = {pos.x, pos.y, pos.z};
  const int32_t surface = surface_at(p, s->major, s->minor);
  const auto* m = static_cast<const MdlModel*>(model);
  const int32_t type = static_cast<int16_t>(m->type), id = m->id;
  const SupportCalls& c = support_calls();
  const int32_t anim = c.anim_id(model, 0);
  // The distance to the hero is worked out just for party-type models of other characters, since
  // nothing else uses it.
  const Step st = charId == kHero ? hero_step(type, id, anim)
                                  : member_step(charId, type, anim, type == kModelParty && near_hero(p));
  if (!st.sounds || !in_window(st, c.anim_frame(model, 0))) return;
  Q_Footstep_Play(resId, surface, st.cue);
}

int32_t Q_Footstep_Play(uint32_t resId, int32_t surface, int32_t cue) {
  const uint32_t i = resId & 0x3FF;
  // A choice: the counter table has four entries, so a resource index above 3 makes no sound.
  if (i >= kFootstepCounterCount) return 0;
  int32_t* counters = qz_guest_ptr<int32_t>(kFootstepCounters);
  const int32_t n = counters[i];
  // Each surface owns four consecutive numbers and the counter steps through them. Surface 2 with
  // counter 3 plays number 11, after which the counter returns to 0. The voice is the resource
  // index plus 1.
  support_calls().start_stream(0, static_cast<int32_t>(i) + 1, cue, n + 4 * surface);
  counters[i] = n >= 3 ? 0 : n + 1;
  return counters[i];
}

// ---- "traest proc" ----

namespace {

constexpr const char* kTraestTaskName = "traest proc";
constexpr const char* kTraestEffect = "field/btl_effect/TRAEST.EPL";
constexpr float kTraestRaise = 240.0f;
constexpr int32_t kTraestSlotStatus = 5;
constexpr int32_t kTraestHideFrom = 40;  // the party vanishes above this count
constexpr int32_t kTraestLast = 83;
enum : int32_t { kTraestLoad = 0, kTraestPlay = 1, kTraestDone = 2 };

void hide_party() {
  support_calls().destroy_pc_badstat_tasks();
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (!row->genus || !row->sceneRes) continue;
    // Just the active bit is cleared and the other flags are kept. Row 0 is included, so the hero
    // vanishes with the followers.
    qz_guest_ptr<SceneRes>(row->sceneRes)->flags &= ~kResFlagActive;
  }
}

void start_effect(TraestWork* w) {
  const SupportCalls& c = support_calls();
  // The state stays at loading until the effect is ready, so the next update tries again and the
  // counter does not run in the meantime.
  if (!c.epl_loaded(w->eplTask)) return;
  float p[3] = {0, 0, 0};
  if (const FldUnit* hero = fld_party_row(0); hero->model) {
    const SgV3d& h = mdlGetMatrix(qz_g2h(hero->model))->pos;
    // The effect sits 240 above the hero: a hero at height 10 puts it at 250. Without a hero model
    // the position stays at the origin, with no raise.
    p[0] = h.x, p[1] = qzpc_ee_add(h.y, kTraestRaise), p[2] = h.z;
  }
  const int32_t slot = c.start_epl_slot(w->eplTask, p);
  c.set_epl_slot_status(w->eplTask, slot, kTraestSlotStatus);
  w->counter = 0;
  w->state = kTraestPlay;
}

// Counts updates, not ticks. Variant 0 hides the party again on each count from 41 to 83 and is
// done at 84. Variant 1 hides it once at 41, starts the fade and is done at once.
void play(TraestWork* w) {
  if (w->counter > kTraestLast) {
    w->state = kTraestDone;
  } else if (w->counter > kTraestHideFrom) {
    hide_party();
    if (w->variant == 1) {
      support_calls().fade_out(1, 6);
      w->state = kTraestDone;
    }
  }
  ++w->counter;
}

}  // namespace

KwlnTask* Q_Support_CreateTraestProcTask(KwlnTask* parent, int32_t variant) {
  auto* w = static_cast<TraestWork*>(sg_calloc(1, sizeof(TraestWork), 0));
  if (!w) return nullptr;
  w->variant = variant;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kSupportTaskPriority, kTraestTaskName,
                                                  Q_Support_UpdateTraestProcTask, Q_Support_DestroyTraestProcTask, w);
  // Mend: a task the game heap cannot hold leaves no work block behind.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  // The effect task is made a child of this one. Other variants leave eplTask at 0, which the
  // update takes as the sign to count without an effect.
  if (variant == 0 || variant == 1)
    w->eplTask = qz_h2g(support_calls().create_epl(task, kTraestEffect, variant == 1 ? 50 : 83));
  return task;
}

GuestAddress Q_Support_UpdateTraestProcTask(KwlnTask* task) {
  auto* w = static_cast<TraestWork*>(kwlnTaskGetWorkData(task));
  if (!w) return kKwlnTaskEnd;
  switch (w->state) {
    case kTraestLoad:
      // Mend: a variant with no effect file ended at its first update, though the command waiting
      // for it expects the escape's length; it runs the counter as variant 0 does, with no effect.
      if (!w->eplTask) {
        w->counter = 0;
        w->state = kTraestPlay;
        return 0;
      }
      start_effect(w);
      return 0;
    case kTraestPlay: play(w); return 0;
    // The done state reaches this case one update after play sets it, and the task ends then.
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_Support_UpdateTraestProcTask, "ip");

void Q_Support_DestroyTraestProcTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_Support_DestroyTraestProcTask, "vp");
