// Selection request: the command menu's hand-over record for a target selection that the battle
// carries out. The menu posts a request through the battle panel facade and polls the record; the
// facade's completion calls answer it with a chosen unit or a cancel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The record's guest address (0 while no battle panel exists).
constexpr GuestAddress kBseWorkPointer = 0x7CE300;

// BseWork::flags
constexpr uint32_t kBsePending = 0x1;
constexpr uint32_t kBseCancelled = 0x2;

struct BseWork {
  uint32_t flags;
  int32_t kind;    // 0 or 1, as posted
  int32_t result;  // the unit id chosen
};
static_assert(sizeof(BseWork) == 12 && offsetof(BseWork, result) == 8);

// bseInit, bseShutdown, bseCompleteSelection and bseCancelSelection are declared in bp_cmd.h,
// bseRequestSelection in bcm_main.h.
void bseRequestSelection(int32_t kind);
int32_t bseIsSelectionPending();
int32_t bseWasSelectionCancelled();  // read once no longer pending
int32_t bseGetSelectionResult();     // read once no longer pending

// The bound record, null when none.
BseWork* bseWork();

// What the record calls outside itself; tests put recording stand-ins in their place.
struct BseCalls {
  void (*post)(int32_t kind);                                   // bpRoot001fe510
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
};
void bseUseCalls(const BseCalls* calls);  // null: the program's own
