// The day-change display "h_DayChgDraw": black bars slide in, the year and month caption and a
// strip of day cells fade in, the strip scrolls one day at a time from the old date to the new
// one, the new date holds, the morning's condition message shows when there is one, and all of it
// fades out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The display's work (28 bytes, zeroed).
struct ClndDayChgWork {
  int32_t state;
  GuestAddress spriteSet;  // "camp/i_date_change01.spr"
  int16_t oldMonth, oldDay;
  int16_t counter;  // updates of the current state
  int16_t unused14;
  int16_t stripMonth, stripDay;  // the date the strip shows while it scrolls
  int16_t newMonth, newDay;
  GuestAddress message;  // the condition message task
};
static_assert(sizeof(ClndDayChgWork) == 28 && offsetof(ClndDayChgWork, oldMonth) == 8 &&
              offsetof(ClndDayChgWork, counter) == 12 && offsetof(ClndDayChgWork, stripMonth) == 16 &&
              offsetof(ClndDayChgWork, newMonth) == 20 && offsetof(ClndDayChgWork, message) == 24);

constexpr int32_t kClndDayChgLoad = 0, kClndDayChgLoading = 1, kClndDayChgPause = 2, kClndDayChgBars = 3,
                  kClndDayChgFadeIn = 4, kClndDayChgScroll = 5, kClndDayChgHold = 6, kClndDayChgFadeOut = 7,
                  kClndDayChgMessage = 8, kClndDayChgMessageWait = 9;
constexpr uint32_t kClndDayChgPriority = 6336;
constexpr int16_t kClndDayChgFadeType = 5;
constexpr const char* kClndDayChgSpriteFile = "camp/i_date_change01.spr";

// The day-change sequence from the old to the new date under `parent`, or null.
KwlnTask* clndCreateDayChgDrawTask(KwlnTask* parent, int32_t old_month, int32_t old_day, int32_t new_month,
                                   int32_t new_day);
GuestAddress clndUpdateDayChgDrawTask(KwlnTask* task);
void clndDestroyDayChgDrawTask(KwlnTask* task);

// Its pictures, each at the position (x, y) with the alpha reduction `fade`.
void clndDrawDayChgYearAndMonth(GuestAddress set, float x, float y, int32_t fade, int32_t month);
void clndDrawDayChgDayStrip(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day);
