// The card game's shuffle command script: a byte buffer of commands written when a round starts
// and played frame by frame; each command drives the card actions or waits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Command ids.
enum SflScriptCommand : uint16_t {
  kSflCmdEnd = 0,
  kSflCmdSwap = 1,
  kSflCmdWait = 2,
  kSflCmdClose = 3,
  kSflCmdOpen = 4,
  kSflCmdWaitAct = 5,
  kSflCmdStartAct = 6,
  kSflCmdSetCardValue = 7,
  kSflCmdShuffle = 8,
};
constexpr int kSflScriptCommands = 9;

constexpr uint32_t kSflScriptRunning = 0x1;
constexpr uint32_t kSflScriptWaiting = 0x2;

struct SflScriptWork {
  uint32_t flags;
  GuestAddress start;
  GuestAddress read;
  GuestAddress write;
  int32_t capacity;
  int32_t waitCounter;
};
static_assert(sizeof(SflScriptWork) == 24);

void sflScriptInit(void* work);
void sflScriptClearWork();
void sflScriptConfigureCommandBuffer(GuestAddress start, int32_t capacity);
void sflScriptAppendCommand(uint16_t id, const void* arguments);
void sflScriptQueueEndCommand();
void sflScriptQueueSwapCommand(int32_t first, int32_t second);
void sflScriptQueueWaitCommand(int32_t frames);
void sflScriptQueueCloseCommand(int32_t first, int32_t count);
void sflScriptQueueOpenCommand(int32_t pile);
void sflScriptQueueWaitForActionsCommand();
void sflScriptQueueStartActionsCommand();
void sflScriptQueueSetCardValueCommand(int32_t value);
void sflScriptQueueShuffleCommand();
void sflScriptStartQueuedCommands();
int32_t sflScriptIsRunning();
void sflScriptDispatchCommands();
// The argument block length of a command (0 for an unknown id).
int32_t sflScriptArgumentLength(uint16_t id);

// What the handlers call of the card actions (tests put recording stand-ins here).
struct SflScriptCalls {
  void (*queue_pair)(int32_t first, int32_t second);  // sflCardQueueNodePair
  void (*queue_range)(int32_t first, int32_t count);  // sflCardQueueNodeRange
  void (*remove_at)(int32_t pile);                    // sflCardRemoveNodeAt
  int32_t (*has_pending)();                           // sflCardHasPendingNode
  void (*apply_actions)();                            // sflCardApplyActions
  void (*set_speed)(int32_t frames);                  // sflCard002584e0
  void (*shuffle)();                                  // sflCardShuffleNodes
  int32_t (*shuffle_active)();                        // sflCardIsShuffleActive
};
// Replaces the calls (null: the card module's own again).
void sflScriptUseCalls(const SflScriptCalls* calls);
