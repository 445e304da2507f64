// The boot memory-card check "BootupCheckMemcard" that the game root runs before the opening: a
// memory-card message, a one-second wait, the boot area check over the save folders, and on a
// problem the question whether to try again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The check's work (16 bytes, zeroed, from the engine's allocation).
struct BootupMemcardWork {
  int32_t state;        // 0 to 5
  int32_t result;       // of the boot area check
  int32_t counter;      // frames left of the wait
  GuestAddress window;  // the memory-card window task
};
static_assert(sizeof(BootupMemcardWork) == 16 && offsetof(BootupMemcardWork, window) == 12);

constexpr uint32_t kBootupMemcardBasePriority = 4207;
constexpr int32_t kBootupMemcardWait = 60;
// Memory-card messages: checking the card, the check failed, no room for the save folders.
constexpr int32_t kBootupMemcardMsgChecking = 15, kBootupMemcardMsgFailed = 16, kBootupMemcardMsgNoSpace = 21;
// Results of the boot area check: done, and the failure shown with its own message.
constexpr int32_t kBootupMemcardCheckDone = 100, kBootupMemcardCheckNoSpace = -6;

GuestAddress bootupCheckMemcardUpdateTask(KwlnTask* task);
void bootupCheckMemcardDestroyTask(KwlnTask* task);

// The memory-card services the check uses; tests put recording stand-ins in their place.
struct BootupMemcardCalls {
  KwlnTask* (*createWindow)(KwlnTask* parent, int32_t variant);
  void (*showMessage)(KwlnTask* window, int32_t id);
  int32_t (*pollAnswer)(KwlnTask* window);  // 0 none yet, else 1 or 2
  void (*closeMessage)(KwlnTask* window);
  void (*resetCheck)();
  int32_t (*stepBootAreaCheck)();  // 0 running, 100 done, else a failure
};
void bootupMemcardUseCalls(const BootupMemcardCalls* calls);  // null: the real services
