// The time-slot process "comuTimerProcess": the daily routine of a slot without a scheduled event
// (morning scenes, holiday meetings and invitations, classes, the lunch invitation, the afternoon
// and after-school routines, the walk back to the dormitory) as a chain of task update steps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The process's work (88 bytes, zeroed, owned by the task).
struct ComuTimerWork {
  int32_t state;
  int32_t count;
  int32_t wait;
  uint8_t clearedWithStep[12];
  GuestAddress task;  // the task's own guest address
  uint8_t unused[60];
};
static_assert(sizeof(ComuTimerWork) == 88 && offsetof(ComuTimerWork, task) == 24);
constexpr uint32_t kComuTimerStepBytes = 24;  // cleared whenever the process moves to another step
constexpr uint32_t kComuTimerPriority = 14;
constexpr int32_t kComuTimerWait = 2;

// Guest words: the link (or link + 30) of the appointment-cancel scene, the link picked for a
// holiday invitation.
constexpr GuestAddress kComuCancelLinkWord = 0x7CE674;
constexpr GuestAddress kComuPickedLinkWord = 0x7CE678;
// The 56-byte event record that the event scene loader reads for scene (822, 1); never filled here.
constexpr GuestAddress kComuAfterSchoolRecord = 0x95B750;
// The data store's invitation and pending-event records.
constexpr GuestAddress kComuInvitationRecord = 0x8364BC;
constexpr GuestAddress kComuPendingEventRecord = 0x836458;
// The {table 125, rows} pair of the class scenes.
constexpr GuestAddress kComuClassEventPair = 0x95B6D0;

// A class-scene row of table 125 (12 bytes).
struct ComuClassEvent {
  uint8_t month, day, unused2[2];
  uint32_t slotSelector;  // 0 forenoon, else afternoon
  uint16_t major;
  uint8_t minor, kind;
};
static_assert(sizeof(ComuClassEvent) == 12 && offsetof(ComuClassEvent, major) == 8);

namespace comu_timer_flag {
constexpr int32_t kInvitationHeld = 2435, kForenoonClassPlayed = 2444, kSchoolMorningScene = 3038,
                  kDormEntry = 3028, kFirstAssembly = 36, kSecondAssembly = 266;
}  // namespace comu_timer_flag

// Every call of the process into other subsystems (a seam that tests fill with stand-ins).
struct ComuTimerCalls {
  void (*change_seq)(int32_t id, const void* parameters, uint32_t size);  // adminiChangeSeq(..., 0)
  int32_t (*now_seq)();                                                  // adminiGetNowSeqId
  int32_t (*next_seq)();                                                 // adminiGetNextSeqId
  void (*daily_decay)();                                                 // FUN_003bdde0
  void (*clear_call_flags)();                                            // FUN_003bec50
  uint8_t* (*build_invitation)(int32_t link);                            // FUN_003c3050
  int32_t (*commit_invitation)();                                        // FUN_003c3120
  int32_t (*random_invitation)(int32_t* link);                           // FUN_003c3190
  int32_t (*lunch_candidates)(int32_t mode, const int32_t* exclusions, int32_t count);  // FUN_003c2630
  int32_t (*run_record)(uint8_t* record);                                // func_003c3e80
  int32_t (*cut_flag)(int32_t n);                                        // evtGetCutFlag
  int32_t (*date_in_range)(int32_t month, int32_t day, int32_t m1, int32_t d1, int32_t m2, int32_t d2);  // FUN_003bf270
  int32_t (*random_below)(int32_t n);                                    // FUN_00395200
  void (*report)(const char* source, int line);                          // Q_Assert
};
void comuUseTimerCalls(const ComuTimerCalls* calls);  // null: the real calls

// comuTimerCreateProcessTask: Calendar/calendar.h.
void comuTimerDestroyProcessTask(KwlnTask* task);
// FUN_003bffa0, today's morning scene: Calendar/comu_table.h.
// Today's class scene for the current slot: 1 with it stored, or 0.
int32_t comuTimerFindClassEvent(int32_t* major, int32_t* minor, int32_t* kind);
GuestAddress FUN_003c1430();

// The steps: each returns 0 to stay, the next step, or -1 to end the process.
GuestAddress comuTimerStepAsaHoliday(KwlnTask* task);
GuestAddress FUN_003bfdb0(KwlnTask* task);
GuestAddress comuTimerStepAppointmentCancelEvent(KwlnTask* task);
GuestAddress comuTimerStepAsaHolidayMeeting(KwlnTask* task);
GuestAddress FUN_003bf950(KwlnTask* task);
GuestAddress FUN_003bf8e0(KwlnTask* task);
GuestAddress comuTimerStepStartInvitation(KwlnTask* task);
GuestAddress comuTimerStepAsaSchoolDay(KwlnTask* task);
GuestAddress FUN_003c0b30(KwlnTask* task);
GuestAddress FUN_003c09a0(KwlnTask* task);
GuestAddress FUN_003c07c0(KwlnTask* task);
GuestAddress comuTimerStepAsaAprilAssemblies(KwlnTask* task);
GuestAddress FUN_003c03f0(KwlnTask* task);
GuestAddress comuTimerStepClass(KwlnTask* task);
GuestAddress FUN_003c1300(KwlnTask* task);
GuestAddress comuTimerStepHiruSasoi(KwlnTask* task);
GuestAddress comuTimerStepGogoHoliday(KwlnTask* task);
GuestAddress FUN_003bf510(KwlnTask* task);
GuestAddress comuTimerStepEnterYourRoom(KwlnTask* task);
GuestAddress FUN_003c1810(KwlnTask* task);
GuestAddress FUN_003c15d0(KwlnTask* task);
GuestAddress FUN_003c1440(KwlnTask* task);
GuestAddress comuTimerStepEnterClassroom2F(KwlnTask* task);
GuestAddress FUN_003bf370(KwlnTask* task);
GuestAddress comuTimerStepYoruEnterDorm(KwlnTask* task);
GuestAddress FUN_003bf610(KwlnTask* task);
