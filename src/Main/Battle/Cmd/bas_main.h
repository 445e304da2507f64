// Analyze request: the command menu's hand-over record for the analysis of one unit. The menu
// posts it through the battle panel facade and polls the record; the facade's completion clears it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The record's guest address (0 while no battle panel exists).
constexpr GuestAddress kBasWorkPointer = 0x7CE32C;

// BasWork::flags
constexpr uint32_t kBasPending = 0x1;

struct BasWork {
  uint32_t flags;
  int32_t unitId;
  uint32_t reserved[2];
};
static_assert(sizeof(BasWork) == 16 && offsetof(BasWork, unitId) == 4);

// basInit, basShutdown and basClearAnalyzePending are declared in bp_cmd.h.
void basRequestAnalyze(int32_t unitId);
int32_t basIsAnalyzePending();

// The bound record, null when none.
BasWork* basWork();

// What the record calls outside itself; tests put a recording stand-in in its place.
struct BasCalls {
  void (*post)(int32_t unitId);  // bpRootRequestAnalyze
};
void basUseCalls(const BasCalls* calls);  // null: the program's own
