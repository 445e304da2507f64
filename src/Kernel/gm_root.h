// The game root: the task that runs the game proper (the boot memory-card check, then the opening
// with its title menu, then the calendar, which runs the days of the game) and counts play time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The game root's work (44 bytes from the engine's allocation, not zero-filled).
struct GmRootWork {
  uint32_t flags;         // kGmRoot* bits
  uint32_t state;         // kGmRootState*
  GuestAddress task;      // the game root's own task
  GuestAddress opening;   // opening task
  GuestAddress calendar;  // calendar task
  uint32_t result;        // result of the last opening: 0 new game, 1 loaded game
  uint8_t unused[16];
  GuestAddress cardCheck;  // boot memory-card check task
};
static_assert(sizeof(GmRootWork) == 44 && offsetof(GmRootWork, result) == 20 &&
              offsetof(GmRootWork, cardCheck) == 40);

constexpr uint32_t kGmRootActive = 1u << 0;
constexpr uint32_t kGmRootOpeningRunning = 1u << 1;
constexpr uint32_t kGmRootCalendarRunning = 1u << 2;

constexpr uint32_t kGmRootStateCardCheck = 0;
constexpr uint32_t kGmRootStateOpening = 1;
constexpr uint32_t kGmRootStateCalendar = 2;

// The opening's result word in the kernel globals block (written by gmRootSetResult).
constexpr GuestAddress kGmRootResultWord = 0x7CE390;
constexpr uint32_t kGmRootNewGame = 0;
constexpr uint32_t kGmRootLoadedGame = 1;

// Event flags and the aux counter the game root uses.
constexpr int32_t kGmRootFlagPlayTimeStopped = 5144;
constexpr int32_t kGmRootFlagRestartCalendar = 5139;
constexpr int32_t kGmRootAuxPlayTime = 47;

KwlnTask* gmRootCreateTask(KwlnTask* parent);
GuestAddress gmRootUpdateTask(KwlnTask* task);
void gmRootDestroyTask(KwlnTask* task);
void gmRootUpdate();
void gmRootStartOpeningTask();
void gmRootStartCalendarTask();
// Called by the title menu: 0 new game, 1 loaded game.
void gmRootSetResult(uint32_t result);
// Guest address of the live game root's work, 0 while none lives.
GuestAddress gmRootWork();

// The calls of the game root into the card check, the opening, the calendar and the data store;
// tests put recording fakes in their place.
struct GmRootCalls {
  KwlnTask* (*bootupCheckMemcardCreateTask)(KwlnTask* parent);
  KwlnTask* (*opRootCreateTask)(KwlnTask* parent);
  KwlnTask* (*clndCreateTask)();
  KwlnTask* (*clndCreateNewGameTask)();
  KwlnTask* (*clndCreateRurezCalendarTask)(int32_t arg);
  int32_t (*func_00188660)();
  void (*func_00188670)();
  void (*func_00188680)();
  void (*func_0017d820)(uint32_t value);
  void (*kwlnInitGameData)();
};
void gmRootUseCalls(const GmRootCalls* calls);  // null: the real calls
