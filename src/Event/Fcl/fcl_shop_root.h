// The shop's root node (node 1): the keeper's menu of commands (a command list built per shop type,
// or the request counter's row menu), the availability of its commands, and the drawing of the
// command labels with their pop and pulse.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct FclShopContext;

// Menu row ids (the root node's results).
enum FclShopMenuRowId : int32_t {
  kFclRowBuy = 1,
  kFclRowSell = 2,
  kFclRowTalk = 3,
  kFclRowLeave = 4,
  kFclRowBuySecond = 5,
  kFclRowBuyThird = 6,
  kFclRowArmsCombine = 7,
  kFclRowTradeFirst = 8,
  kFclRowTradeSecond = 9,
  kFclRowTakeRequest = 10,
  kFclRowCancelRequest = 11,
  kFclRowCompendium = 12,
  kFclRowRegistration = 13,
};

// The shop menu record: the command list's 12-byte user area.
struct FclShopMenu {
  GuestAddress list;     // NmCmdList
  GuestAddress effects;  // NmList of FclShopMenuEffect; its 4-byte extra area holds the shop type
  int32_t type;
};
static_assert(sizeof(FclShopMenu) == 12);
// A menu row item's payload.
struct FclShopMenuRow {
  uint32_t flags;  // bit 0: the command is unavailable
  int32_t id;
};
static_assert(sizeof(FclShopMenuRow) == 8);
constexpr uint32_t kFclRowUnavailable = 0x01;
// A press effect: the payload of the press-effect queue's nodes.
struct FclShopMenuEffect {
  uint8_t unused0[4];
  int16_t x, y;  // the first two words of the cursor item's header
  int16_t id;
  int16_t counter;
  int16_t duration;
  int16_t kind;  // 0 chosen or cancelled (pop), else cursor move (pulse)
  int32_t type;
};
static_assert(sizeof(FclShopMenuEffect) == 20 && offsetof(FclShopMenuEffect, id) == 8 &&
              offsetof(FclShopMenuEffect, duration) == 12 && offsetof(FclShopMenuEffect, type) == 16);

// The root node's work area.
struct FclShopRootWork {
  int32_t result;
  uint32_t flags;  // kFclShopNodeResultReady, kFclShopNodeHeld
  int32_t opened;  // request counter: 0 until the row menu has opened
  GuestAddress menu;     // FclShopMenu (types other than 8)
  GuestAddress rowMenu;  // FclRowMenu (type 8)
};
static_assert(sizeof(FclShopRootWork) == 20);

// The facility row menu record (the row menu's command-list user area) and its row payload.
struct FclRowMenu {
  uint32_t unused0;
  int32_t kind;
  GuestAddress panels;  // FclPanelStream
  GuestAddress list;    // NmCmdList
};
static_assert(sizeof(FclRowMenu) == 16);
struct FclRowMenuRow {
  uint32_t flags;  // bit 0: unavailable
  GuestAddress topic;
  GuestAddress panels;
};
static_assert(sizeof(FclRowMenuRow) == 12);

// ---- Node kind bodies (descriptor at guest 0x6A7040) ----
int32_t fclShopRootNodeInit(void* context, void* node);
int32_t fclShopRootNodeDestroy(void* context, void* node);
int32_t fclShopRootNodeUpdate(void* context, void* node);
int32_t fclShopRootNodeDraw(void* context, void* node);
int32_t fclShopAttendantMenuUpdate(void* context, void* node);
int32_t fclShopReleaseRootNode(int32_t flag);

// ---- The shop menu ----
void* fclShopMenuCreate(int32_t type);
int32_t fclShopMenuDestroy(void* menu);
int32_t fclShopMenuUpdate(void* menu);
int32_t fclShopDrawMenu(void* menu);
int32_t fclShopCheckMenuRows(void* list);
int32_t fclShopRefreshAttendantRows(void* rowMenu);
int32_t fclShopPlayAttendantMenuIn(void* rowMenu);
int32_t fclShopPlayAttendantMenuOut(void* rowMenu);

// ---- Command states and labels ----
// Updates bit 0 of every row item from `node` to the end of its command list.
void FUN_003ffbb0(int32_t ignored, GuestAddress node);
// 1 when one of the hero's stock Semblans could be registered in the compendium.
int32_t FUN_00409e90();
int32_t fclShopDrawMenuLabel(int32_t x, int32_t y, int32_t ignored, int32_t alpha, float scale, int32_t type,
                             int32_t index, uint32_t flags);
int32_t fclShopDrawMenuLabelPop(int32_t x, int32_t y, FclShopMenuEffect* effect);

// ---- Neighbours: the menu callbacks, the stock test and the row menu ----
// The menu's panel and row callbacks (guest functions 0x4006C0, 0x400740, 0x4008F0, 0x400B90).
int32_t fclShopMenuDrawPanelDefault(int32_t x, int32_t y, int32_t alpha, void* list);
int32_t fclShopMenuDrawPanelDrugstore(int32_t x, int32_t y, int32_t alpha, void* list);
int32_t fclShopMenuDrawPanelAntique(int32_t x, int32_t y, int32_t alpha, void* list);
int32_t fclShopMenuDrawRow(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
// The stock test: 1 when the shop offers at least one item passing the filter.
int32_t FUN_003f2f70(GuestAddress list, int32_t type, int32_t filter);
// The facility row menu.
GuestAddress fclRowMenuCreate(int32_t kind);
void fclRowMenuDestroy(GuestAddress menu);
int32_t fclRowMenuUpdate(GuestAddress menu);
void fclRowMenuDraw(GuestAddress menu);
void fclRowMenuPlayPanel(GuestAddress menu, int32_t panel, int32_t phase);
void fclRowMenuStartPanel(GuestAddress stream, int32_t id, int32_t which, int16_t delay);

// What the root node and its menu call of the list layer, the row menu, the scene, the sprite
// pack and the stock rules (tests put recording doubles here; null restores these). Sounds and
// screen panels go through the shop's own calls (fclShopCalls).
struct FclShopRootCalls {
  int32_t (*listUpdate)(GuestAddress list);
  int32_t (*stockTest)(GuestAddress list, int32_t type, int32_t filter);
  GuestAddress (*rowMenuCreate)(int32_t kind);
  void (*rowMenuDestroy)(GuestAddress menu);
  int32_t (*rowMenuUpdate)(GuestAddress menu);
  void (*rowMenuDraw)(GuestAddress menu);
  void (*rowMenuPlayPanel)(GuestAddress menu, int32_t panel, int32_t phase);
  void (*rowMenuStartPanel)(GuestAddress stream, int32_t id, int32_t which, int16_t delay);
  int32_t (*panelsSettled)(GuestAddress stream);
  void (*fieldResVisible)(int32_t visible, int32_t alsoObjects);
  void (*sceneResVisible)(uint32_t res, int32_t visible);
  void (*drawSprite)(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack,
                     int32_t centre_x, int32_t centre_y, float rotation, float scale_x, float scale_y);
};
void fclShopUseRootCalls(const FclShopRootCalls* calls);
