// Field music, ambience and the "death se" task: ordered decision lists, the first rule that
// matches decides.
#include "Harlow/Field/q_epl.h"

#include <initializer_list>

#include "Calendar/calendar.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_memory.h"

namespace {

// Chooses the field's music and ambience and repeats a cue for the "death se" task. A floor above
// 0 picks the music by floor; otherwise scene field, time, flags and date go through a rule list,
// and the start functions pass the result to the sound service. The rules and the task's distance
// test read the game through the sInputs table, while the scene comes straight from
// MT_Scene_GetScene. Specific rules stand before broader ones, so moving a line can change the
// result.
const FldSoundInputs kDefaultInputs = {Q_FldDungeon_GetCurrentFloor, datGetScenarioMode, datGetAuxData, datGetTime,
                                       datGetFlag, clndIsDateInRange, Q_FldEvent_IsUnitWithinDistOfHero};
// Never null, because passing null to Q_FldFrame_UseSoundInputs puts the defaults back. Only the
// pointer is kept, so a replacement table must outlive its use.
const FldSoundInputs* sInputs = &kDefaultInputs;

constexpr int32_t kFlagBgm19 = 0xE00, kFlagQuiet = 0xE60, kFlagBgm20 = 0xEEF;
constexpr int32_t kAmbienceChannel = 4;
constexpr int32_t kBgmStopFade = 20;
constexpr uint32_t kDeathSePriority = 10;

struct Id {
  int32_t major, minor;
};
struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
  bool any(std::initializer_list<Id> ids) const {
    for (const Id& i : ids)
      if (is(i.major, i.minor)) return true;
    return false;
  }
  bool major_in(std::initializer_list<int32_t> majors) const {
    for (int32_t m : majors)
      if (major == m) return true;
    return false;
  }
};
bool one_of(int32_t v, std::initializer_list<int32_t> values) {
  for (int32_t x : values)
    if (v == x) return true;
  return false;
}
bool date(int32_t m1, int32_t d1, int32_t m2, int32_t d2) { return sInputs->date_in_range(m1, d1, m2, d2) != 0; }
bool flag(int32_t f) { return sInputs->flag(f) != 0; }

// Without a scene the pair is -1, -1, which matches no field rule: the music can then come only
// from the flag rules, and the ambience is null.
Field scene_field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

constexpr FldBgmChoice play(int32_t track) { return {FldBgmChoice::kPlay, track}; }
constexpr FldBgmChoice kStop = {FldBgmChoice::kStop, 0};
constexpr FldBgmChoice kNothing = {FldBgmChoice::kNothing, 0};

// Each ladder runs from the highest threshold down, so the first one reached gives the band. With
// scenario mode 0 and no aux value, floor 100 fails every test down to 115, passes 65 and gives
// track 81; with a non-zero mode it passes 71 and gives 97.
int32_t floor_track(int32_t f) {
  const bool epilogue = sInputs->scenario_mode() != 0;
  if (f == 1) return epilogue ? 101 : 71;
  // A positive value is itself the track and overrides the bands of both ladders, but not floor 1,
  // which is settled above.
  const int32_t aux = sInputs->aux_data(1);
  if (aux > 0) return aux;
  if (epilogue) {
    if (f >= 161) return 100;
    if (f >= 131) return 99;
    if (f >= 101) return 98;
    if (f >= 71) return 97;
    if (f >= 41) return 96;
    if (f >= 21) return 95;
    return 94;
  }
  if (f >= 401) return 70;
  if (f == 400 || f >= 290) return 1;
  if (f >= 255) return 75;
  if (f >= 215) return 74;
  if (f >= 165) return 73;
  if (f >= 115) return 72;
  if (f >= 65) return 81;
  if (f >= 17) return 70;
  return 1;
}

FldBgmChoice field_bgm(const Field& id, int32_t t) {
  // Stands before the flag rules, so at time 8 these three fields play 71 whatever the flags say.
  if (id.any({{7, 6}, {8, 1}, {9, 1}}) && t == 8) return play(71);
  if (flag(kFlagBgm19)) return play(19);
  if (flag(kFlagQuiet)) return kStop;
  if (id.major == 31 || flag(kFlagBgm20)) return play(20);
  if (id.major == 33) return kStop;
  if (id.major == 34) return play(22);
  if (id.major == 35) return play(21);
  if (id.major == 37) return play(71);
  // Has to precede the rule for major 14, which would otherwise play 32 here.
  if (id.is(14, 5)) return kStop;
  if (id.any({{8, 3}, {5, 3}})) return play(54);
  if (id.is(8, 9)) return kStop;
  // At times 2 to 6 field 7, 1 falls through to the date rules of major 7; on a day in May it then
  // plays 53.
  if (id.is(7, 1) && (t < 2 || t >= 7)) return kStop;
  if (id.any({{8, 2}, {5, 2}})) return play(87);
  // A date outside the listed ranges, such as 20 March, ends the search with kNothing instead of
  // trying the later rules.
  if (id.major_in({8, 9, 10, 12}) || id.is(7, 9)) {
    if (date(4, 5, 12, 31) || date(3, 1, 3, 5)) return play(25);
    if (date(1, 1, 2, 28)) return play(80);
    return kNothing;
  }
  if (id.is(5, 1)) return play(25);
  if (id.major == 14) return play(32);
  if (id.major == 6) {
    if (date(4, 5, 8, 31) || date(3, 1, 3, 5)) return play(50);
    if (date(9, 1, 12, 31)) return play(51);
    if (date(1, 1, 2, 28)) return play(52);
    return kNothing;
  }
  if (id.major == 7) {
    if (date(4, 5, 12, 31)) return play(53);
    if (date(1, 1, 2, 28)) return play(77);
    if (date(3, 1, 3, 5)) return play(92);
    return kNothing;
  }
  if (id.major == 4) return play(77);
  if (id.is(39, 1)) return play(101);
  return kNothing;
}

bool summer() { return date(7, 18, 9, 20); }

}  // namespace

const FldSoundInputs& fld_sound_inputs() { return *sInputs; }
void Q_FldFrame_UseSoundInputs(const FldSoundInputs* inputs) { sInputs = inputs ? inputs : &kDefaultInputs; }

// A floor above 0 bypasses field_bgm altogether, so its flag and stop rules have no effect there.
FldBgmChoice Q_FldFrame_ChooseFieldBgm() {
  const int32_t f = sInputs->current_floor();
  if (f > 0) return play(floor_track(f));
  return field_bgm(scene_field(), sInputs->time_of_day());
}

const char* Q_FldFrame_ChooseFieldAmbience() {
  const Field id = scene_field();
  const int32_t t = sInputs->time_of_day();
  if (id.any({{6, 1}, {6, 3}, {6, 4}, {6, 7}, {6, 11}, {6, 20}}) && one_of(t, {1, 3, 5})) return "ENV_001.ADX";
  if (id.any({{6, 2}, {6, 5}, {6, 16}}) && one_of(t, {5, 3}) && summer()) return "ENV_003.ADX";
  // 18 September also lies within summer(), so this rule must come first: at time 4 it gives
  // ENV_007 where the next rule would give ENV_003, and at time 7 it wins over ENV_008.
  if (id.is(7, 1) && one_of(t, {4, 5, 6, 7}) && date(9, 18, 9, 18)) return "ENV_007.ADX";
  if (id.is(7, 1) && t == 4 && summer()) return "ENV_003.ADX";
  if (id.is(7, 1) && t == 7) return "ENV_008.ADX";
  if (id.is(7, 1) && t == 1) return "ENV_005.ADX";
  if (id.any({{7, 9}, {9, 1}, {9, 2}, {9, 7}, {12, 1}}) && one_of(t, {5, 4}) && summer()) return "ENV_003.ADX";
  if (id.any({{6, 2}, {6, 16}, {7, 9}, {12, 1}}) && one_of(t, {4, 5, 6, 7}) && date(10, 16, 11, 25))
    return "ENV_004.ADX";
  if (id.major == 6 && flag(kFlagQuiet)) return "ENV_008.ADX";
  if (id.is(14, 1)) return "ENV_050.ADX";
  if (id.is(14, 5)) return "ENV_011.ADX";
  if (id.is(33, 1)) return "ENV_010.ADX";
  if (id.major == 33) return "ENV_054.ADX";
  return nullptr;
}

void Q_FldFrame_StartFieldBgm() {
  // kNothing passes both tests below, so no sound call is made and the current music is left
  // alone.
  const FldBgmChoice c = Q_FldFrame_ChooseFieldBgm();
  // The console's second argument (1) has no counterpart in the sound service's BGM call.
  if (c.kind == FldBgmChoice::kPlay) H_Snd_PlayBgm(c.track);
  else if (c.kind == FldBgmChoice::kStop) H_Snd_StopBgmFade(kBgmStopFade);
}

void Q_FldFrame_StartFieldAmbience() {
  if (const char* name = Q_FldFrame_ChooseFieldAmbience()) func_0010a410(kAmbienceChannel, name);
  else func_00109f60(kAmbienceChannel, 0);
}

void Q_FldMusic_Start(int32_t bgm) {
  if (bgm) Q_FldFrame_StartFieldBgm();
  Q_FldFrame_StartFieldAmbience();
}

// ---- "death se" ----

KwlnTask* Q_FldFrame_CreateDeathSeTask(KwlnTask* parent, GuestAddress unit) {
  // Zeroed memory starts the task with counter 0 and the distance-based cues. From its creation
  // the task owns the work, which its destroy function frees.
  auto* w = static_cast<FldDeathSeWork*>(sg_calloc(1, sizeof(FldDeathSeWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kDeathSePriority, "death se", Q_FldFrame_UpdateDeathSeTask,
                                                  Q_FldFrame_DestroyDeathSeTask, w);
  if (!task) {
    sg_free(w);  // no task to own the work
    return nullptr;
  }
  w->unit = unit;
  return task;
}

// The value 1 selects cue 34 whatever the distance; other values return to the distance test. The
// task must still hold its work, as the pointer is not tested.
void Q_FldFrame_SetDeathSeRunning(KwlnTask* task, int32_t value) {
  static_cast<FldDeathSeWork*>(kwlnTaskGetWorkData(task))->running = value;
}

GuestAddress Q_FldFrame_UpdateDeathSeTask(KwlnTask* task) {
  if (qz_dt_ticks == 0) return 0;  // the period counts game ticks only
  auto* w = static_cast<FldDeathSeWork*>(kwlnTaskGetWorkData(task));
  int32_t cue = 34;
  uint32_t limit = 150;
  if (w->running != 1) {
    const bool near = sInputs->unit_near_hero(w->unit, float(kFldDeathSeNearDistance)) != 0;
    cue = near ? 33 : 32;
    limit = near ? 150 : 180;
  }
  // The test comes before the increment. With limit 150 the first cue starts on the 152nd counted
  // update, and the counter leaves that update at 1, so the next follows 151 updates later. The
  // count survives a change of limit: at 160 a far unit is still silent, but coming near starts
  // cue 33 at once.
  if (w->counter > limit) {
    sdkSndStartStream(0, 5, 1, cue);
    w->counter = 0;
  }
  w->counter += 1;
  return 0;
}

void Q_FldFrame_DestroyDeathSeTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
