// The list cursor of the battle menus: one step of a scrolling list's cursor and visible window by
// this frame's pad, with wraps, paging, an end latch against auto-repeat and the record's own
// sound cues. The record (BpList) is embedded in its owner; the card game keeps one too.
#pragma once
#include <cstdint>

#include "Main/Battle/Cmd/bcm_main.h"

// Flag bits of a BpList.
constexpr uint32_t kBpListMoved = 0x1;     // the cursor moved or wrapped in this call (the owner clears it first)
constexpr uint32_t kBpListEndLatch = 0x2;  // the last step left the cursor on the end row of its direction
constexpr uint32_t kBpListCues = 0x4;      // cues enabled

// Cue record indexes.
enum : int32_t {
  kBpListCueDown = 0,
  kBpListCueUp = 1,
  kBpListCuePageDown = 3,
  kBpListCueWrapToFirst = 4,
  kBpListCueWrapToLast = 5,
  kBpListCuePageUp = 7,
};

// Plays cue record `index` of the list when its cues are enabled and the record's kind is 0 or 1.
void func_0024a630(BpList* list, int32_t index);

// Seam for tests: the sound cue call (null: the sound service's sdkSndStartStream).
void bpListUseCue(void (*cue)(int32_t kind, int32_t first, int32_t second, int32_t third));
