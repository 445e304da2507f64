// The rush overlay: the rush-mode mark in the lower left corner with a ring of seven dots that
// spins about it while rush mode runs. It fades out while the command menu or the battle core
// asks for a clear screen and fades back in afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBpRushWorkWord = 0x7CE36C;  // the bound record, 0 while none

// Flag bits.
constexpr uint32_t kBpRushLaidOut = 0x1;        // update and draw act only when set
constexpr uint32_t kBpRushHide = 0x10;          // the command menu's hide request
constexpr uint32_t kBpRushSecondaryHide = 0x20;  // the battle core's hide request
constexpr uint32_t kBpRushSpinner = 0x40;       // rush mode runs: the ring shows

constexpr int32_t kBpRushDots = 7;
constexpr int32_t kBpRushFadeSteps = 16, kBpRushSpinSteps = 10, kBpRushPhases = 10;

struct BpRushWork {
  uint32_t flags;
  uint32_t reserved0[3];
  BpQuad markQuad;             // frame 0 of the rush set
  BpQuad dotQuads[kBpRushDots];  // frame 1 of the rush set
  int32_t fade;   // 0..16: visibility of the whole overlay
  int32_t spin;   // 0..10: visibility and radius of the ring
  int32_t phase;  // 0..9: rotation step of the ring
  uint32_t reserved1;
};
static_assert(sizeof(BpRushWork) == 2080 && offsetof(BpRushWork, markQuad) == 16 &&
              offsetof(BpRushWork, dotQuads) == 272 && offsetof(BpRushWork, fade) == 2064 &&
              offsetof(BpRushWork, phase) == 2072);

void bpRushUpdateGeometry();
BpRushWork* bpRushWork();  // the bound record (null when none)
