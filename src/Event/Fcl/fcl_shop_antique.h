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

// ---- Arms-combine node (node kind 7) ----
#include "Main/dat_record.h"

// The smith's order, kept in the game state until it is handed over.
struct FclShopDelivery {
  uint16_t flags;  // kFclDeliveryValid, kFclDeliverySpecial
  uint8_t month, day;  // the ready day
  DatEquipEntry weapon;
  int32_t points;  // social-link points of the hand-over
};
static_assert(sizeof(FclShopDelivery) == 28 && offsetof(FclShopDelivery, weapon) == 4 &&
              offsetof(FclShopDelivery, points) == 24);
constexpr uint16_t kFclDeliveryValid = 0x01, kFclDeliverySpecial = 0x02;

struct FclShopArmsCombineWork {
  int32_t result;
  uint32_t flags;  // kFclShopNodeResultReady, kFclShopNodeHeld, kFclShopNodeMadeSomething
  int32_t state;   // 0-17
  GuestAddress sources;   // NmCmdList
  GuestAddress semblans;  // NmCmdList, 0 while there is none
  GuestAddress confirmed;
  FclShopDelivery order;
  FclShopItem planned;
};
static_assert(sizeof(FclShopArmsCombineWork) == 80 && offsetof(FclShopArmsCombineWork, order) == 24 &&
              offsetof(FclShopArmsCombineWork, planned) == 52);

// The combination tables of the executable's data: {first row, row count} pairs.
constexpr GuestAddress kFclSpecialResultTableWord = 0x7CD8E8, kFclSourceKeyTableWord = 0x7CD8C0;
struct FclShopSpecialResult {
  uint16_t semblan, item;
};
struct FclShopSourceKey {
  int16_t source;
  uint16_t key;
};

int32_t fclShopArmsCombineNodeInit(void* sequence, void* node);
int32_t fclShopArmsCombineNodeDestroy(void* sequence, void* node);
void* fclShopArmsCombineNodeUpdate(void* sequence, void* node);
int32_t fclShopArmsCombineNodeDraw(void* sequence, void* node);
GuestAddress fclShopCreateCombineSourceList(int32_t type);
GuestAddress fclShopCreateFusionSemblanList(int32_t word, const FclShopItem* source);
int32_t fclShopAddCombineSemblanRows(GuestAddress list, const FclShopItem* source);
int32_t fclShopRefreshCombineSemblanRow(GuestAddress ignored, GuestAddress node);
// 2 the Semblan's own weapon, 1 a key rule applies, 0 nothing can be made; the weapon id to `out`.
int32_t fclShopCanCombine(int32_t source, const DatSemblan* semblan, int32_t* out);
int32_t fclShopMakeCombineResult(FclShopDelivery* order, const FclShopItem* source, const DatSemblan* semblan);
int32_t fclShopMakeItemFromSource(const FclShopDelivery* order, FclShopItem* item);
void* FUN_003eb9b0(int32_t request);
