// The calendar's corner panel "H_DayPartsDraw": moon phase, date and weekday, the time slot's
// caption and the days until the next full moon. The calendar keeps it in step through a reset and
// an update request; a change of date or slot hands over to the day-change or slot-change display
// and fades the panel back in afterwards. Its child "H_DayPartsPos" slides the panel off to the
// right while a full-screen scene or the stratum presentation runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The panel's work (416 bytes, zeroed).
struct ClndDayPartsWork {
  int32_t state;   // word 0: kClndDayParts*
  int32_t active;  // word 1: the states run while non-zero (or below the idle state)
  int32_t content;  // word 2: 1 once a date and slot are taken in
  int32_t changeMark;  // word 3: 640 when a change animation is asked for
  int32_t unused4;
  int32_t refresh;  // word 5
  int32_t month, day, slot;  // words 6 to 8: shown
  int32_t unused9;
  int32_t fade;     // word 10: 0 to 60 (60 fully shown)
  int32_t counter;  // word 11: +1 each update, modulo 360
  int32_t oldMonth, oldDay, oldSlot;  // words 12 to 14: before the change
  int32_t unused15;
  int32_t newMonth, newDay, newSlot;  // words 16 to 18: after it
  int32_t unused19[83];
  GuestAddress spriteSet;  // word 102: "camp/i_moon_00.spr"
  GuestAddress change;     // word 103: the running change display
};
static_assert(sizeof(ClndDayPartsWork) == 416 && offsetof(ClndDayPartsWork, month) == 24 &&
              offsetof(ClndDayPartsWork, fade) == 40 && offsetof(ClndDayPartsWork, oldMonth) == 48 &&
              offsetof(ClndDayPartsWork, newMonth) == 64 && offsetof(ClndDayPartsWork, spriteSet) == 408 &&
              offsetof(ClndDayPartsWork, change) == 412);

// The position task's work (36 bytes, nine words).
struct ClndDayPartsPosWork {
  int32_t unused0;
  int32_t steps;  // word 1: steps left
  float offset;   // word 2: current x offset
  int32_t unused3;
  float target;   // word 4
  int32_t unused5;
  float start;    // word 6
  int32_t unused7;
  int32_t shown;  // word 8: 1 shown, 0 hidden
};
static_assert(sizeof(ClndDayPartsPosWork) == 36 && offsetof(ClndDayPartsPosWork, offset) == 8 &&
              offsetof(ClndDayPartsPosWork, target) == 16 && offsetof(ClndDayPartsPosWork, start) == 24 &&
              offsetof(ClndDayPartsPosWork, shown) == 32);

constexpr int32_t kClndDayPartsLoad = 0, kClndDayPartsLoading = 1, kClndDayPartsIdle = 2, kClndDayPartsDayChange = 4,
                  kClndDayPartsDayChanging = 5, kClndDayPartsSlotChange = 6, kClndDayPartsSlotChanging = 7,
                  kClndDayPartsFadeBack = 8;
constexpr int32_t kClndDayPartsFull = 60;
constexpr int32_t kClndDayPartsChangeMark = 640;
constexpr uint32_t kClndDayPartsPriority = 7381;
constexpr float kClndDayPartsHidden = 400.0f;
constexpr const char* kClndDayPartsSpriteFile = "camp/i_moon_00.spr";

// Shared guest words: the loaded sprite set (other calendar displays draw from it), the moon glow
// counter and the panel's current x offset (f32).
constexpr GuestAddress kClndDayPartsSetWord = 0x7CDFF0;
constexpr GuestAddress kClndMoonGlowWord = 0x7CDFF4;
constexpr GuestAddress kClndDayPartsOffsetWord = 0x7CDFF8;

namespace clnd_day_parts_flag {
constexpr int32_t kImmediate = 335, kFullScreen = 5127, kSlotChanging = 5136, kStratum = 5149,
                  kNoCountdown = 5152, kAnimating = 5153;
}

// clndCreateDayPartsDrawTask, func_00184c80 and func_001848f0: Calendar/calendar.h.
GuestAddress clndUpdateDayPartsDrawTask(KwlnTask* task);
void clndDestroyDayPartsDrawTask(KwlnTask* task);
GuestAddress clndUpdateDayPartsPosTask(KwlnTask* task);
void clndDestroyDayPartsPosTask(KwlnTask* task);
// 1 when the panel rests in its idle state.
int32_t clndDayPartsIsIdle(KwlnTask* task);

// The panel with the date's slot caption at the fade level.
void clndDrawDayParts(KwlnTask* task, int32_t month, int32_t day, int32_t slot, int32_t fade);
void clndDrawMoonPhase(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day);
void clndDrawDateAndWeekday(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day);
void clndDrawTimeOfDay(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day, int32_t slot);
