// The calendar task "CalenderDraw": its work record, the calendar handle, and the calls it makes
// into the other subsystems (a seam that tests fill with recording stand-ins).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The calendar's work (44 bytes, zeroed, owned by the task): eleven signed words.
struct ClndWork {
  int32_t state;
  GuestAddress reservedA;  // word 1: ended and cleared on the first display wait
  GuestAddress reservedB;  // word 2
  GuestAddress slotTask;   // word 3: the task the current slot sequence started
  GuestAddress display;    // word 4: the day-parts display task
  int32_t unused5[3];
  int32_t stopCount;       // word 8: updates left after a stop request
  int32_t advance;         // word 9: 1 when the finished slot may be advanced past
  int32_t unused10;
};
static_assert(sizeof(ClndWork) == 44 && offsetof(ClndWork, slotTask) == 12 && offsetof(ClndWork, display) == 16 &&
              offsetof(ClndWork, stopCount) == 32 && offsetof(ClndWork, advance) == 36);

// The epilogue calendar's words that the requests write (state 0, countdown 2, day task 3).
struct ClndEpilogueWork {
  int32_t state;
  int32_t unused1;
  int32_t stopCount;
  GuestAddress dayTask;
  int32_t devSwitch;
  GuestAddress display;
};
static_assert(sizeof(ClndEpilogueWork) == 24);

// The guest word that names the running calendar task (main or epilogue), 0 for none.
constexpr GuestAddress kClndHandleWord = 0x7CDFEC;
// Saved location of a loaded game.
constexpr GuestAddress kClndSavedFieldMajorWord = 0x83A6EC;
constexpr GuestAddress kClndSavedFieldMinorWord = 0x83A6F0;
constexpr GuestAddress kClndSavedInDungeonWord = 0x83A6F4;
constexpr int32_t kClndAuxSavedFloor = 53;

constexpr uint32_t kClndTaskBasePriority = 4207;
constexpr uint32_t kClndAllocHint = 0x40000;

// Calendar states that are part of the interface.
namespace clnd_state {
constexpr int32_t kStart = 3, kDelay = 4, kDelayFromStart = 5, kRunSlot = 13, kWaitField = 14, kWaitTask = 15,
                  kRefreshIdle = 16, kIdle = 17, kSkip = 18, kAdvance = 22, kReenter = 23, kStop = 24;
constexpr int32_t kEpilogueWait = 3, kEpilogueWaiting = 4, kEpilogueSkip = 5, kEpilogueStop = 8;
}  // namespace clnd_state
constexpr int32_t kClndStopUpdates = 60;

// Sequence ids of the administrator.
constexpr int32_t kClndSeqNone = 0, kClndSeqField = 2, kClndSeqField2 = 3, kClndSeqDungeon = 5;

// Event flags of the calendar spine.
namespace clnd_flag {
constexpr int32_t kSlotMarkerFirst = 2688, kSlotMarkerLast = 2695;
constexpr int32_t kEarlyMorningBlock = 2560, kEveningBlock = 2561, kLateNightBlock = 2562, kHour25Process = 2563,
                  kHour25Dungeon = 2565;
constexpr int32_t kClearedOnDayOpen = 3026, kEarlyMorningEvent = 3039;
constexpr int32_t kDayOpened = 5122, kEarlyMorningSecondPass = 5123, kGuard5124 = 5124, kScheduledConditions = 5125,
                  kPartyConditions = 5126;
constexpr int32_t kSlotChanging = 5136;
}  // namespace clnd_flag

// Every call of the calendar into another subsystem.
struct ClndCalls {
  void (*change_seq)(int32_t id, const void* parameters, uint32_t size);  // adminiChangeSeq(..., 0)
  int32_t (*now_seq)();                                                  // adminiGetNowSeqId
  KwlnTask* (*create_movie_idle)(KwlnTask* parent);                      // H_SfdPlay_CreateTaskIdle
  KwlnTask* (*create_day_parts)(KwlnTask* parent);                       // clndCreateDayPartsDrawTask
  void (*day_parts_reset)(KwlnTask* display, int32_t active);            // func_00184c80
  void (*day_parts_update)(KwlnTask* display, int32_t active);           // func_001848f0
  void (*console)(const char* line);                                     // the game's printf
  void (*debug_log)(const char* line);                                   // H_Dbprt_FmtLog
  int32_t (*find_due_event)();                                           // clndFindAndExecSiteibiEvents
  KwlnTask* (*exec_event)(KwlnTask* calendar, int32_t index);            // clndExecSiteibiEvent
  KwlnTask* (*create_slot_process)(KwlnTask* parent, int32_t slot);      // comuTimerCreateProcessTask
  KwlnTask* (*create_field_root)(KwlnTask* parent, int32_t eventMajor, int32_t eventMinor);  // Q_Field_CreateRootTask
  void (*roll_fatigue)();                                                // btlRollPartyFatigue
  void (*update_friend_equip)();                                         // brfUpdateFriendEquip
  KwlnTask* (*start_day)(KwlnTask* calendar);                            // clndStartDay
  void (*update_party_conditions)();                                     // clndUpdatePartyConditions
  void (*set_holiday_flags)();                                           // func_001a5cd0
  void (*apply_scheduled_conditions)();                                  // clndApplyScheduledConditions
};
void clndUseCalls(const ClndCalls* calls);  // null: the real calls

namespace clnd {
const ClndCalls& calls();
// The calendar task the handle names, or null.
KwlnTask* handle_task();
ClndWork* work_of(KwlnTask* calendar);
// Update when the slot is not 0, reset when it is 0.
void refresh_display(ClndWork* w);
}  // namespace clnd
