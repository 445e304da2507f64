// The shops' help node (node 12: a row menu of kind 1 whose topics explain the shop) and talk node
// (node 4: one line of the keeper's talk). The calls they make go through fclHelpNodeUseCalls.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl_combine_help.h"

// The shop help node's work area: the take reads the result word, which stays 0.
struct FclShopHelpWork {
  int32_t result;
  int32_t state;      // 0..6
  GuestAddress menu;  // FclRowMenu of kind 1
};
static_assert(sizeof(FclShopHelpWork) == 12);

int32_t fclShopHelpNodeInit(void* sequence, void* node);
int32_t fclShopHelpNodeDestroy(void* sequence, void* node);
void* fclShopHelpNodeUpdate(void* sequence, void* node);
int32_t fclShopHelpNodeDraw(void* sequence, void* node);
int32_t fclShopTalkNodeInit(void* sequence, void* node);
int32_t fclShopTalkNodeDestroy(int32_t sequence, void* node, int32_t unused);
void* fclShopTalkNodeUpdate();
int32_t fclShopTalkNodeDraw();
