// The shop's money and subtitle nodes: the money box with its count-up and the price box, and
// the caption graphics that slide in and fade out on request.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The money node's work. Flag bits: 0 bring box A in, 1 take it out, 2 bring box B in, 3 take it out.
struct FclShopMoneyWork {
  int32_t result;
  int32_t flags;
  int32_t shown;
  int32_t previous;
  int32_t countdown;
  int32_t price;
  int16_t slideA, slideB;  // 0 off screen, 255 in place
  int16_t stepA, stepB;
};
static_assert(sizeof(FclShopMoneyWork) == 32 && offsetof(FclShopMoneyWork, shown) == 8 &&
              offsetof(FclShopMoneyWork, price) == 20 && offsetof(FclShopMoneyWork, slideA) == 24);
constexpr int32_t kFclMoneyBoxAIn = 0x1, kFclMoneyBoxAOut = 0x2, kFclMoneyBoxBIn = 0x4, kFclMoneyBoxBOut = 0x8;

// The subtitle node's work: caption c is shown by flag bit 2c and hidden by bit 2c + 1.
struct FclShopSubtitleSlot {
  int16_t x, y;
  uint8_t caption, alpha;
  int16_t step;
};
static_assert(sizeof(FclShopSubtitleSlot) == 8);
constexpr int kFclSubtitleSlots = 6;
struct FclShopSubtitleWork {
  int32_t result;
  uint32_t flags;
  FclShopSubtitleSlot slots[kFclSubtitleSlots];
};
static_assert(sizeof(FclShopSubtitleWork) == 56 && offsetof(FclShopSubtitleWork, slots) == 8);

// Node functions (sequence, node), bound to the node kinds' descriptors.
int32_t fclShopMoneyNodeInit(void* sequence, void* node);
int32_t fclShopMoneyNodeDestroy(int32_t sequence, void* node, int32_t unused);
int32_t fclShopMoneyNodeUpdate(int32_t sequence, void* node);
int32_t fclShopMoneyNodeDraw(void* sequence, void* node);
int32_t fclShopSubtitleNodeInit(void* sequence, void* node);
int32_t fclShopSubtitleNodeDestroy(int32_t sequence, void* node, int32_t unused);
int32_t fclShopSubtitleNodeUpdate(void* sequence, void* node);
int32_t fclShopSubtitleNodeDraw(void* sequence, void* node);
