// The Antique shop's own nodes: the trade of items for items (two offer sets) and the smith's
// arms-combine order of a weapon from a material and a Semblan.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_shop_item.h"
#include "platform/runtime/guest_memory.h"

// ---- Trade node (node kind 6) ----
struct FclShopOffer {
  int16_t item;
  int16_t unused2;
  int16_t flag;  // event flag that must be set; 0 always
  int16_t itemA, countA, itemB, countB;
};
static_assert(sizeof(FclShopOffer) == 14);
struct FclShopOfferSet {
  GuestAddress offers;
  int32_t count;
};
static_assert(sizeof(FclShopOfferSet) == 8);
// The offer tables of the executable's data.
constexpr GuestAddress kFclOfferSetFirst = 0x6AD4A0, kFclOfferSetSecond = 0x6AD4A8, kFclOfferRankTable = 0x6AD4B0,
                       kFclOfferRankCount = 0x6AD4B4;

struct FclShopTradeWork {
  int32_t result;
  uint32_t flags;  // kFclShopNodeResultReady, kFclShopNodeHeld
  int32_t state;   // 0-6
  GuestAddress list;
  GuestAddress confirmed;
};
static_assert(sizeof(FclShopTradeWork) == 20);

int32_t fclShopTradeNodeInit(void* sequence, void* node);
int32_t fclShopTradeNodeDestroy(void* sequence, void* node);
void* fclShopTradeNodeUpdate(void* sequence, void* node);
int32_t fclShopTradeNodeDraw(void* sequence, void* node);
GuestAddress fclShopCreateTradeList(int32_t type, int32_t second);
int32_t fclShopAddOfferRows(GuestAddress list, const FclShopOfferSet* set);
int32_t fclShopRefreshOfferRow(GuestAddress ignored, GuestAddress node);
int32_t fclShopRefreshOfferRows(GuestAddress list);
GuestAddress fclShopCreatePreviousTradeList(int32_t type, int32_t second);
void fclShopMarkNewOffers(GuestAddress fresh, GuestAddress old);
void* FUN_003ec030(int32_t request);
