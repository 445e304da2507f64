// The fusion facility's ingredient and recipe lists: command-list menus whose rows and frames are
// animated panels, the picks and previews they keep, the confirmation and detail operations around
// them, and the spread node that runs one fusion from the list to the stock and the ritual.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_combine.h"
#include "Event/Fcl/fcl_core.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The confirmation dialog's record.
struct FclCombineConfirm {
  uint32_t flags;  // kFclConfirm*
  int32_t state;
  uint32_t reserved;
  int32_t page;  // 0 .. count - 1 an ingredient, count the result
  GuestAddress picked;
  int32_t count;
  FclCombineResult result;
  DatSemblan shown;
  GuestAddress statusPreview;
  int32_t bonusExp;
};
static_assert(sizeof(FclCombineConfirm) == 168 && offsetof(FclCombineConfirm, result) == 24 &&
              offsetof(FclCombineConfirm, shown) == 108 && offsetof(FclCombineConfirm, statusPreview) == 160);
constexpr uint32_t kFclConfirmActive = 0x1, kFclConfirmAccepted = 0x2, kFclConfirmOverLevelShown = 0x4,
                   kFclConfirmOwnedShown = 0x8;

// The user block of a list's command list; `slotCount` picked addresses follow it.
struct FclCombinePickList {
  uint32_t flags;  // kFclList*
  int32_t mode;
  uint16_t state;
  uint16_t reserved;
  int32_t slotCount;
  int32_t pickedCount;
  GuestAddress menu;
  GuestAddress picked;  // address of pickedSlots
  FclCombineResult result;
  GuestAddress statusPreview;
  FclCombineConfirm confirm;
  FclCombineStockSlot stock[kFclCombineStockSlots];
  GuestAddress panels;
  GuestAddress pickedSlots[1];  // slotCount entries
};
constexpr uint32_t kFclCombinePickListSize = 432;
static_assert(offsetof(FclCombinePickList, result) == 28 && offsetof(FclCombinePickList, statusPreview) == 112 &&
              offsetof(FclCombinePickList, confirm) == 116 && offsetof(FclCombinePickList, stock) == 284 &&
              offsetof(FclCombinePickList, panels) == 428 &&
              offsetof(FclCombinePickList, pickedSlots) == kFclCombinePickListSize);
constexpr uint32_t kFclListLastSlot = 0x1, kFclListPreviewBuilt = 0x8, kFclListConfirmed = 0x10,
                   kFclListDetail = 0x20, kFclListAccident = 0x40, kFclListWildCard = 0x80,
                   kFclListRowPass = 0x10000;
enum : uint16_t {
  kFclCombineListClosing = 2,
  kFclListPicking = 3,
  kFclListClosingForConfirm = 4,
  kFclListConfirming = 5,
  kFclListClosingForDetail = 6,
  kFclListDetailView = 7,
};

// One row of a list (the command-list item's payload).
struct FclCombinePickRow {
  uint32_t reserved;
  uint32_t partnerMask;
  GuestAddress semblan;
  FclCombineResult preview;
  GuestAddress panels;
  FclCombineRecipeMatch recipe;
};
static_assert(sizeof(FclCombinePickRow) == 140 && offsetof(FclCombinePickRow, preview) == 12 &&
              offsetof(FclCombinePickRow, panels) == 96 && offsetof(FclCombinePickRow, recipe) == 100);

// The row of a command-list item node (0: none), and a Semblan's arcana from its base row.
FclCombinePickRow* fclCombineListRowOf(GuestAddress node);
int32_t fclCombineArcanaOf(int32_t semblanId);

// What a row's item callback hands to its panels.
struct FclCombineRowDrawArgs {
  int32_t x, y;
  int16_t alpha;
  uint16_t flags;  // kFclCombineRowCursor, kFclCombineRowGreyed
  GuestAddress list, row, menu, node;
};
static_assert(sizeof(FclCombineRowDrawArgs) == 28);
constexpr uint16_t kFclCombineRowCursor = 0x1, kFclCombineRowGreyed = 0x2;

// What the fusion ritual is told about the fusion.
struct FclCombineEffectSummary {
  uint32_t flags;  // bit 0: accident
  uint16_t mode;
  uint16_t resultId;
  uint16_t ingredientIds[8];
};
static_assert(sizeof(FclCombineEffectSummary) == 24);

// The spread node's work area.
struct FclCombineSpreadWork {
  uint32_t flags;  // kFclSpreadAccident, kFclSpreadWildCard
  int32_t state;
  int32_t fusionMode;
  uint8_t area[912];
  GuestAddress list;
  DatSemblan result;
  uint32_t reserved980;
  GuestAddress growData;
  int32_t bonusExp;
  int32_t reserved992;
  int32_t expStart;
  int32_t expTarget;
  int32_t frame;
  int32_t expStep;
  GuestAddress effect;
  FclCombineEffectSummary effectSummary;
};
static_assert(sizeof(FclCombineSpreadWork) == 1040 && offsetof(FclCombineSpreadWork, list) == 924 &&
              offsetof(FclCombineSpreadWork, result) == 928 && offsetof(FclCombineSpreadWork, growData) == 984 &&
              offsetof(FclCombineSpreadWork, effect) == 1012 && offsetof(FclCombineSpreadWork, effectSummary) == 1016);
constexpr uint32_t kFclSpreadAccident = 0x2, kFclSpreadWildCard = 0x4;

// ---- Lists (typed as they are bound; a list is its FclCombinePickList) ----
void* fclCombineListCreateIngredientList(void* stock, int32_t mode, int32_t unused);
void* fclCombineListCreateRecipeList(void* stock, int32_t mode, int32_t unused);
// 0 running, 1 a fusion was confirmed and the list has closed, 2 the list was left.
int32_t fclCombineListUpdateIngredientList(void* list);
int32_t fclCombineListUpdateRecipeList(void* list);
int32_t fclCombineListDestroy(void* list);
int32_t fclCombineListPlayPanelGroup(void* list, int32_t group, int32_t phase);
void* fclCombineListStartPanel(void* stream, int32_t id, int32_t phase, int32_t delay);
int32_t fclCombineListBuildIngredientRows(void* list);
int32_t fclCombineListBuildRecipeRows(void* list);
int32_t fclCombineListSetPartnerMasks(void* list);
void* fclCombineListGetPicked(void* list, int32_t index);
void* fclCombineListFindPicked(void* list, void* semblan);
int32_t fclCombineListCopyRecipeIngredients(void* list);
// Command-list callbacks.
int32_t fclCombineListUpdateCallback(void* menu);
int32_t fclCombineListDrawCallback(int32_t x, int32_t y, int32_t alpha, void* menu);
int32_t fclCombineListItemCallback(int32_t x, int32_t y, int32_t alpha, void* menu, void* node);
int32_t fclCombineListRecipeDrawCallback(int32_t x, int32_t y, int32_t alpha, void* menu);
int32_t fclCombineListRecipeItemCallback(int32_t x, int32_t y, int32_t alpha, void* menu, void* node);
int32_t fclCombineListItemExit(int32_t menu, void* node);

// ---- Panels and rows ----
int32_t fclCombineListDrawPanel(void* stream, void* panel, void* menu);
int32_t fclCombineListDrawRowPanel(void* stream, void* panel, void* args);
void fclCombineListDrawStockRow(int32_t x, int32_t y, int32_t alpha, GuestAddress unused, GuestAddress node,
                                int32_t cursor, int32_t greyed);
void fclCombineListDrawRecipeRow(int32_t x, int32_t y, int32_t alpha, GuestAddress menu, GuestAddress node,
                                 int32_t zero);
int32_t fclCombineListDrawSlotMask(int32_t x, int32_t y, int32_t alpha, void* menu, void* node, int32_t cursor);
int32_t fclCombineListDrawResult(int32_t x, int32_t y, int32_t alpha, void* unused, void* node, int32_t cursor);
int32_t fclCombineList003dcfb0(void* stream, void* panel, void* args, int32_t cursor);
// Dimming floats and the emblem scale step in the executable's data.
constexpr GuestAddress kFclCombineDimFactor = 0x7CADD0, kFclCombineRowDimFactor = 0x7CAD74,
                       kFclCombineEmblemStep = 0x7CAFEC;

// ---- Previews, detail view, confirmation, commit ----
void fclCombineListPreviewResults(FclCombinePickList* list);
int32_t fclCombineListFindLastMaterialRow(const FclCombinePickList* list);
int32_t fclCombineConfirmInit(FclCombinePickList* list, FclCombineConfirm* confirm);
int32_t fclCombineConfirmUpdate(FclCombineConfirm* confirm);
void fclCombineConfirmRefresh(FclCombineConfirm* confirm);
void fclCombineListShowDetail(FclCombinePickList* list);
int32_t fclCombineListPollDetailClose(FclCombinePickList* list);
void fclCombineListRefreshDetail(FclCombinePickList* list);
int32_t fclCombineList003db580(void* list);
int32_t fclCombineCalcSocialLinkBonusExp(int32_t link, int32_t level);
int32_t fclCombineCommitResult(const FclCombineResult* result, const GuestAddress* ingredients, int32_t count);
void fclCombineBuildEffectSummary(const FclCombineSpreadWork* work, FclCombineEffectSummary* summary);

// ---- The fusion ritual effect ----
KwlnTask* FUN_00417160(const FclCombineEffectSummary* summary);  // creates it
int32_t FUN_00417330(KwlnTask* effect, int32_t phase);           // queues a phase; 1
int32_t FUN_00417380(KwlnTask* effect);                          // 1 while busy
GuestAddress FUN_004173e0(KwlnTask* effect);                     // its model viewer task

// What the lists call of the sound, the screen panels and the pad (tests put recording doubles
// here; null restores the system's own).
struct FclCombineListCalls {
  void (*cue)(int32_t cue);
  void (*screenPanel)(int32_t panel, int32_t direction);
  uint16_t (*triggered)();  // the pressed and direction-pressed words of pad 0, or-ed
  uint32_t (*random)();     // the engine generator
};
void fclCombineListUseCalls(const FclCombineListCalls* calls);
