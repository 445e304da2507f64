// The field's music and ambience, chosen by floor, field, time of day, flags and date, and the
// "death se" task that repeats an enemy's warning cue.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// What the choices read; the program uses the neighbours' own functions, tests their answers.
struct FldSoundInputs {
  int32_t (*current_floor)();  // 0 or less outside the dungeon
  uint32_t (*scenario_mode)();  // non-zero in the epilogue
  int32_t (*aux_data)(int32_t n);
  int32_t (*time_of_day)();
  int32_t (*flag)(int32_t flag);
  int32_t (*date_in_range)(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
  int32_t (*unit_near_hero)(GuestAddress unit, float distance);
};
const FldSoundInputs& fld_sound_inputs();
// Replaces the inputs (null: the neighbours' own functions again).
void Q_FldFrame_UseSoundInputs(const FldSoundInputs* inputs);

// The music rules' decision: a track, a stop with a fade, or nothing.
struct FldBgmChoice {
  enum Kind : int32_t { kNothing, kPlay, kStop } kind;
  int32_t track;
};
FldBgmChoice Q_FldFrame_ChooseFieldBgm();
// The ambience rules' file, or null for "stop channel 4".
const char* Q_FldFrame_ChooseFieldAmbience();

void Q_FldFrame_StartFieldBgm();
void Q_FldFrame_StartFieldAmbience();
// Q_FldMusic_Start (bgm), declared in field.h, is the field root's music start: the BGM when
// asked, then the ambience.

// ---- "death se" ----
struct FldDeathSeWork {
  GuestAddress unit;
  int32_t running;
  uint32_t counter;
};
static_assert(sizeof(FldDeathSeWork) == 12);
constexpr int32_t kFldDeathSeNearDistance = 2600;
KwlnTask* Q_FldFrame_CreateDeathSeTask(KwlnTask* parent, GuestAddress unit);
void Q_FldFrame_SetDeathSeRunning(KwlnTask* task, int32_t value);
GuestAddress Q_FldFrame_UpdateDeathSeTask(KwlnTask* task);
void Q_FldFrame_DestroyDeathSeTask(KwlnTask* task);

// The field units' distance test (the units build it).
int32_t Q_FldEvent_IsUnitWithinDistOfHero(GuestAddress unit, float distance);
