// The sequence administrator: the "admini" task that switches the game's large modes (field,
// second field, town map, dungeon, battle, shop facility), each a sequence of {call, exit, check}
// functions in the sequence table of the executable's data, with an eight-entry return history.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The administrator's work (36 bytes from the engine's allocation).
struct AdminiWork {
  uint32_t flags;       // kAdmini* bits
  uint32_t polls;       // check polls of the current sequence
  int8_t current;       // current sequence id, -1 none
  int8_t requested;     // requested sequence id, -1 none
  uint8_t position;     // history position, 0 to 7
  uint8_t unused;
  int8_t history[8];    // sequence ids, -1 empty
  uint8_t marks[8];     // bit 0: return here when the next sequence is done
  GuestAddress params;  // copy of the request's parameter block, 0 none
  uint8_t paramSize;    // low 8 bits of the requested size
  uint8_t callDelay;    // updates before the call
  uint8_t pad[2];
};
static_assert(sizeof(AdminiWork) == 36 && offsetof(AdminiWork, history) == 12 &&
              offsetof(AdminiWork, marks) == 20 && offsetof(AdminiWork, params) == 28 &&
              offsetof(AdminiWork, paramSize) == 32 && offsetof(AdminiWork, callDelay) == 33);

// Work flag bits.
constexpr uint32_t kAdminiChangePending = 1u << 0;
constexpr uint32_t kAdminiCheckPassed = 1u << 1;
constexpr uint32_t kAdminiMarkForReturn = 1u << 2;
constexpr uint32_t kAdminiStepBack = 1u << 16;

// The sequence table in the executable's data: 8 entries of {call, exit, check} guest function
// addresses (entry 0, "none", holds no functions). A call takes (restoring flag, parameter
// block) and returns nothing ("vip"); exit and check take nothing and return an int ("i").
constexpr GuestAddress kAdminiSeqTable = 0x68F020;
constexpr uint32_t kAdminiSeqCount = 8;
constexpr uint32_t kAdminiSeqEntrySize = 12;

// Sequence ids.
constexpr int32_t kAdminiSeqNone = 0;
constexpr int32_t kAdminiSeqTest = 1;
constexpr int32_t kAdminiSeqField = 2;
constexpr int32_t kAdminiSeqField2 = 3;
constexpr int32_t kAdminiSeqMap = 4;
constexpr int32_t kAdminiSeqDungeon = 5;
constexpr int32_t kAdminiSeqBattle = 6;
constexpr int32_t kAdminiSeqFacility = 7;

// The "admini" task, or null when one exists.
KwlnTask* adminiCreateTask();
void adminiDestroyTask(KwlnTask* task);
// The task's three update functions (Check is the initial one).
GuestAddress adminiUpdateTask_Check(KwlnTask* task);
GuestAddress adminiUpdateTask_Exit(KwlnTask* task);
GuestAddress adminiUpdateTask_Call(KwlnTask* task);

// Requests sequence `id` with a copy of `size` bytes at `parameters` (null for none); a non-zero
// low byte of `markForReturn` returns to the sequence left when the requested one is done.
void adminiChangeSeq(int32_t id, const void* parameters, uint32_t size, int32_t markForReturn);
// Marks the current sequence as done (the check-passed bit).
void adminiForcePassedCheck();
// The current and the requested sequence id (-1 for none).
int32_t adminiGetNowSeqId();
int32_t adminiGetNextSeqId();

// The sequences of the administrator itself: Test (1), Battle (6) and Facility (7).
void adminiSeqCallTest(int32_t restoring, void* parameters);
int32_t adminiSeqExitTest();
int32_t adminiSeqCheckTest();
void adminiSeqCallBtl(int32_t restoring, void* parameters);
int32_t adminiSeqExitBtl();
int32_t adminiSeqCheckBtl();
void adminiSeqCallFacility(int32_t restoring, void* parameters);
int32_t adminiSeqExitFacility();
int32_t adminiSeqCheckFacility();
