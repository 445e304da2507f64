// The selection quad: one picture of the battle panels that fades in at a screen position, stays,
// and fades out on request (boss scenes use it as an on-screen prompt).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBpSelectWorkWord = 0x7CE3E4;  // the bound block, 0 while not initialised
constexpr uint32_t kBpSelectActive = 0x1, kBpSelectHiding = 0x2;
constexpr int32_t kBpSelectSet = 2, kBpSelectFrame = 58;
constexpr int32_t kBpSelectFadeFrames = 20;

struct BpSelectWork {
  uint32_t flags;
  BpQuad quad;
  int32_t counter;  // updates since the last show or hide, 0..20
  float position[2];
};
static_assert(sizeof(BpSelectWork) == 272 && offsetof(BpSelectWork, counter) == 260);

void bpSelectInit(void* work);
void bpSelectShutdown();
void bpSelectShow();
void bpSelectHide();
void bpSelectSetPosition(const float* position);
void bpSelectUpdate();
void bpSelectUpdateQuad();
void bpSelectDraw();

// Seam for tests: the panel texture sets (null: the panel resources' own).
void bpSelectUseTextures(BpTexSet* (*texture)(int32_t index));
