// What every shop item list shares: the list's work area, the open and close animation of its
// panel, the quantity readers of the quantity panel, the rows made from the hero's equipment bag,
// the sell order and hidden ids, the party list and a member's equipment list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_shop_item.h"
#include "platform/runtime/guest_memory.h"

// The 88-byte user area of every shop item list.
struct FclShopListWork {
  uint32_t flags;
  int16_t type;  // shop type; in a member equipment list the layout
  int16_t mode;  // buy list: the shop type; kFclListSell ... kFclListSemblan otherwise
  uint8_t reserved8[32];
  int16_t panelX, panelY;
  uint8_t reserved44[8];
  int16_t panelAlpha;
  uint8_t reserved54[2];
  int16_t headerX, headerY;
  uint8_t reserved60[8];
  int16_t headerAlpha;
  uint8_t reserved70[2];
  int16_t barX, barY;
  uint8_t reserved76[4];
  float barScale;
  int16_t barAlpha;
  uint8_t reserved86[2];
};
static_assert(sizeof(FclShopListWork) == 88 && offsetof(FclShopListWork, panelX) == 40 &&
              offsetof(FclShopListWork, panelAlpha) == 52 && offsetof(FclShopListWork, headerX) == 56 &&
              offsetof(FclShopListWork, headerAlpha) == 68 && offsetof(FclShopListWork, barX) == 72 &&
              offsetof(FclShopListWork, barScale) == 80 && offsetof(FclShopListWork, barAlpha) == 84);
constexpr uint32_t kFclListInactive = 0x01, kFclListHasSale = 0x02;
constexpr int16_t kFclListSell = -1, kFclListTrade69 = -2, kFclListTrade71 = -3, kFclListCombine = -4,
                  kFclListSemblan = -5;
// Row flags beyond those of the catalogue rules.
constexpr uint32_t kFclShopRowEquipped = 0x40, kFclShopRowNew = 0x80;
// User class code bits.
constexpr uint32_t kFclClassEquipment = 0x1000, kFclClassCounted = 0x4000;
constexpr int32_t fclShopClassSlot(uint32_t userClass) { return static_cast<int32_t>((userClass >> 8) & 0xF); }

// The display states of a command list.
constexpr int32_t kFclListOpen = 1, kFclListClosed = 2, kFclListOpening = 12, kFclListClosing = 20;

// The quantity panel's record.
struct FclShopQuantity {
  uint32_t flags;  // kFclQuantity*
  int16_t state;   // 1-8
  int16_t counter;  // steps of the slide and the fade
  int32_t quantity;
  FclShopItem item;
  uint8_t reserved40[2];
  int16_t alpha;
  int16_t upGlow, downGlow;  // 32-255
  int16_t x, y;
};
static_assert(sizeof(FclShopQuantity) == 52 && offsetof(FclShopQuantity, quantity) == 8 &&
              offsetof(FclShopQuantity, item) == 12 && offsetof(FclShopQuantity, alpha) == 42 &&
              offsetof(FclShopQuantity, x) == 48);
constexpr uint32_t kFclQuantityOpen = 0x01, kFclQuantityBuy = 0x02, kFclQuantitySell = 0x04, kFclQuantityAtMax = 0x08,
                   kFclQuantityAtOne = 0x10, kFclQuantityAccepted = 0x400, kFclQuantityBackedOut = 0x800;

// One node of the party list: its 12-byte payload.
struct FclShopPartyMember {
  int32_t member;
  GuestAddress equipList;  // NmCmdList
  GuestAddress panels;     // FclPanelStream
};
static_assert(sizeof(FclShopPartyMember) == 12);
// The party equipment view's record: the user area of its member list.
struct FclShopPartyView {
  GuestAddress list;  // the member list (the context of this area)
  int32_t layout;     // the shop type: 0 weapons, 1 protective gear
  GuestAddress panels;  // the party panel stream (FclPanelStream)
};
static_assert(sizeof(FclShopPartyView) == 12);

// The work area of a shop list (its command list's user area).
FclShopListWork* fclShopListWorkOf(GuestAddress list);

// Update callbacks (list).
void fclShopListUpdateWeapon(void* list);
void fclShopListUpdateAccessory(void* list);
void fclShopListUpdateDrugstore(void* list);
void fclShopListUpdateCompany(void* list);
void fclShopListUpdateAntique(void* list);

// The most the hero may buy of the panel's item: by money, by the 99 a bag holds, by the shop's
// limited stock.
int32_t fclShopQuantityBuyLimit(const FclShopQuantity* panel);
// The quantity panel's pad readers: 0 no change, 1 up, 2 down.
int32_t fclShopQuantityReadBuyInput(FclShopQuantity* panel);
int32_t fclShopQuantityReadSellInput(FclShopQuantity* panel);

int32_t fclShopAddOwnedEquipRows(GuestAddress list, uint32_t mask);
// The sell order of two rows (addresses of two node-address words).
int32_t FUN_003f9cb0(const GuestAddress* a, const GuestAddress* b);
// 0 for an id the sell list leaves out, else 1.
int32_t FUN_003f98f0(int32_t id);
int32_t FUN_003fd570(int32_t layout, GuestAddress partyList);
GuestAddress fclShopCreateEquipList(int32_t layout, int32_t member);
// 1 once the list's update reports it closed, else 0.
int32_t FUN_003fa1e0(GuestAddress list);

// Guest function addresses of the list callbacks by shop type (0 to 7), for the list creators.
struct FclShopListCallbacks {
  GuestAddress update, panel, row;
};
FclShopListCallbacks fclShopBuyListCallbacks(int32_t type);
FclShopListCallbacks fclShopSellListCallbacks(int32_t type);
