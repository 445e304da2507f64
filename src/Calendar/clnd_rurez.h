// The epilogue calendar "RurezCalenderTask": it walks the epilogue's day table, one event or
// script per day, and shows the date with its reduced panel "GojituDayPartsDraw".
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// A row of the epilogue's day table (40 bytes, row k for day index k).
struct ClndEpilogueDay {
  uint16_t number;     // event major, or the script procedure when `parameter` is 255
  uint8_t minor;       // event minor
  uint8_t parameter;   // 255: run a script procedure; otherwise the event parameter
  uint8_t month, day, slot, unused7;
  int16_t set[10];     // flags to set, -1 none
  int16_t clear[6];    // flags to clear, -1 none
};
static_assert(sizeof(ClndEpilogueDay) == 40 && offsetof(ClndEpilogueDay, set) == 8 &&
              offsetof(ClndEpilogueDay, clear) == 28);
constexpr uint8_t kClndEpilogueScript = 255;

// The reduced panel's work (20 bytes, five words).
struct ClndGojituWork {
  int32_t state;  // 0 load, 1 wait, 2 draw
  int32_t month, day, slot;
  GuestAddress spriteSet;
};
static_assert(sizeof(ClndGojituWork) == 20);
constexpr uint32_t kClndGojituPriority = 6322;

// States of the epilogue calendar besides the requests' (clnd_state).
namespace clnd_rurez_state {
constexpr int32_t kStartDay = 0, kWaitDay = 1, kFieldRuns = 2;
}

GuestAddress clndUpdateRurezCalendarTask(KwlnTask* task);
void clndDestroyRurezCalendarTask(KwlnTask* task);

KwlnTask* clndCreateGojituDayPartsDrawTask(KwlnTask* parent, int32_t month, int32_t day, int32_t slot);
void clndSetGojituDayPartsDate(KwlnTask* display, int32_t month, int32_t day, int32_t slot);
GuestAddress clndUpdateGojituDayPartsDrawTask(KwlnTask* task);
void clndDestroyGojituDayPartsDrawTask(KwlnTask* task);
