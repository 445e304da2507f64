// The buy and sell nodes: the buy list built from the shop's catalogue, the purchase of counted
// items and single pieces with the offer to wear a new piece and the comparison panel, and the
// sell list of what the hero owns with its payment.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_shop_item.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "platform/runtime/guest_memory.h"

// The buy node's comparison of a new piece with the piece the hero wears in its slot.
struct FclShopComparison {
  int16_t fade;  // 0 idle, 1 start showing, 2 showing, 3 start hiding, 4 hiding, 5 shown
  uint8_t reserved2[2];
  uint32_t flags;  // kFclComparisonVisible
  int32_t counter;
  uint8_t reserved12[68];
  FclShopItem worn;
  FclShopItem item;
  uint8_t reserved136[12];
  int16_t alpha;
  uint8_t reserved150[2];
};
static_assert(sizeof(FclShopComparison) == 152 && offsetof(FclShopComparison, worn) == 80 &&
              offsetof(FclShopComparison, item) == 108 && offsetof(FclShopComparison, alpha) == 148);
constexpr uint32_t kFclComparisonVisible = 0x01;

struct FclShopBuyWork {
  int32_t result;
  uint32_t flags;  // kFclShopNodeResultReady, kFclShopNodeHeld, kFclBuyComparing
  int32_t state;
  int32_t bagSlot;
  GuestAddress list;
  GuestAddress confirmed;
  FclShopQuantity quantity;
  FclShopComparison comparison;
  GuestAddress party;
};
static_assert(sizeof(FclShopBuyWork) == 232 && offsetof(FclShopBuyWork, quantity) == 24 &&
              offsetof(FclShopBuyWork, comparison) == 76 && offsetof(FclShopBuyWork, party) == 228);
constexpr uint32_t kFclBuyComparing = 0x04;

struct FclShopSellWork {
  int32_t result;
  uint32_t flags;  // kFclShopNodeResultReady, kFclShopNodeHeld
  int32_t state;
  GuestAddress list;
  GuestAddress confirmed;
  FclShopQuantity quantity;
};
static_assert(sizeof(FclShopSellWork) == 72 && offsetof(FclShopSellWork, quantity) == 20);

// ---- Buy node (node kind 2) ----
int32_t fclShopBuyNodeInit(void* sequence, void* node);
int32_t fclShopBuyNodeDestroy(void* sequence, void* node);
void* fclShopBuyNodeUpdate(void* sequence, void* node);
int32_t fclShopBuyNodeDraw(void* sequence, void* node);
void fclShopComparisonStart(FclShopComparison* record, const FclShopItem* item);
void fclShopComparisonUpdate(FclShopComparison* record);
void fclShopComparisonDraw(FclShopComparison* record);
int32_t fclShopGetBoughtGradeMessage(int32_t type, int32_t item);
int32_t FUN_003ea560(int32_t request);
void FUN_003fbf10(FclShopComparison* record);

// ---- Sell node (node kind 3) ----
int32_t fclShopSellNodeInit(void* sequence, void* node);
int32_t fclShopSellNodeDestroy(void* sequence, void* node);
void* fclShopSellNodeUpdate(void* sequence, void* node);
int32_t fclShopSellNodeDraw(void* sequence, void* node);
GuestAddress fclShopCreateSellList(int32_t type);
int32_t fclShopRefreshSellRow(GuestAddress list, GuestAddress node);
void* FUN_003eacb0(int32_t request);

// The comparison panels (comparison record) and the backdrop of the Weapon shop's.
void fclShopComparisonDrawWeapon(FclShopComparison* record);
void FUN_003fc540(FclShopComparison* record);
void FUN_003fca00(int32_t ignored, int32_t ignored2, int32_t alpha);

// ---- Neighbours: the quantity panel and transactions, the party view, stock snapshots ----
uint32_t fclShopQuantityOpen(FclShopQuantity* panel, int32_t mode);
int32_t fclShopQuantityPanelUpdate(FclShopQuantity* panel);
int32_t fclShopQuantityPanelDraw(FclShopQuantity* panel);
void fclShopQuantitySetItem(FclShopQuantity* panel, const FclShopItem* item);
// The change applied to the money (kept within 0 to 9,999,999).
int32_t fclShopAddMoney(int32_t amount, int32_t count);
int32_t fclShopAddItem(int32_t item, int32_t count);
int32_t fclShopRemoveItem(FclShopItem* item, int32_t count);
int32_t fclShopRefreshRowStates(GuestAddress list);
void fclShopMoneyNodeSetPrice(int32_t price);
void fclShopMoneyNodeFade(int32_t request);
void fclShopSubtitleRequest(int32_t request);
void fclShopListSetInactive(GuestAddress list);
void fclShopListSetActive(GuestAddress list);
GuestAddress fclShopPartyListCreate(int32_t layout);
void fclShopPartyListDestroy(GuestAddress party);
void fclShopPartyListOpen(GuestAddress party);
int32_t fclShopPartyListUpdate(GuestAddress party);
int32_t fclShopPartyListDraw(GuestAddress party);
void fclShopPartyListRefreshMember(int32_t member, GuestAddress payload);
// One panel of the party view (a panel stream's callback: stream area, panel, view record).
void fclShopPartyListDrawPanel(GuestAddress stream, GuestAddress panel, GuestAddress party);
// The member list's item-destroy callback: the member's panel stream and equipment list.
int32_t fclShopPartyMemberDestroy(GuestAddress list, GuestAddress node);
// One step of a list with cursor and page sounds; 1 when the list has closed for good.
int32_t fclShopStepList(GuestAddress list);
// The list of a stored snapshot of a shop (which: 0 previous, 1 current), or 0.
GuestAddress FUN_003f39a0(int32_t type, int32_t which, int32_t variant);
GuestAddress FUN_003f3970(int32_t type, int32_t filter);  // the previous snapshot's list
// 1 when the buy list holds an item the snapshot list lacks.
int32_t FUN_003f3e60(GuestAddress list, GuestAddress snapshot);
// Marks the rows of the buy list that the snapshot list lacks as new.
int32_t FUN_003f3dc0(GuestAddress list, GuestAddress snapshot);

// What the nodes call of their neighbours (tests put recording doubles here; null restores
// these). Sounds, messages, panels and the link rules go through the shop's calls (fclShopCalls).
struct FclShopTradeCalls {
  int32_t (*listUpdate)(GuestAddress list);
  uint32_t (*quantityOpen)(FclShopQuantity* panel, int32_t mode);
  int32_t (*quantityUpdate)(FclShopQuantity* panel);
  int32_t (*quantityDraw)(FclShopQuantity* panel);
  int32_t (*addMoney)(int32_t amount, int32_t count);
  int32_t (*addItem)(int32_t item, int32_t count);
  int32_t (*removeItem)(FclShopItem* item, int32_t count);
  int32_t (*refreshRows)(GuestAddress list);
  void (*setPrice)(int32_t price);
  void (*moneyFade)(int32_t request);
  void (*subtitle)(int32_t request);
  void (*listInactive)(GuestAddress list);
  void (*listActive)(GuestAddress list);
  GuestAddress (*partyCreate)(int32_t layout);
  void (*partyDestroy)(GuestAddress party);
  void (*partyOpen)(GuestAddress party);
  int32_t (*partyUpdate)(GuestAddress party);
  int32_t (*partyDraw)(GuestAddress party);
  void (*partyRefresh)(int32_t member, GuestAddress payload);
  GuestAddress (*snapshotList)(int32_t type, int32_t which, int32_t variant);
  int32_t (*snapshotHasNew)(GuestAddress list, GuestAddress snapshot);
  int32_t (*snapshotMarkNew)(GuestAddress list, GuestAddress snapshot);
  int32_t (*rollSnapshots)(int32_t type);
};
void fclShopUseTradeCalls(const FclShopTradeCalls* calls);
const FclShopTradeCalls& fclShopTradeCalls();
