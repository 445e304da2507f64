// The fusion facility's top menu: the root node, which turns the choice into its result, and the
// root list node, which owns the command list, the arc of icons along a large circle and the
// selection flash.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl_combine.h"
#include "platform/runtime/guest_memory.h"

// The root list node's descriptor in the executable's data.
constexpr GuestAddress kFclCombineRootListNodeDesc = 0x6A46E0;
constexpr uint32_t kFclCombineRootListNodeId = 1;

// The root node's work area.
struct FclCombineRootWork {
  int32_t result;         // 0 to 6 once decided
  GuestAddress rootList;  // the root list node's work area; empty once that node is released
};
static_assert(sizeof(FclCombineRootWork) == 8);

// The root list node's work area.
struct FclCombineRootListWork {
  GuestAddress menu;   // NmCmdList
  GuestAddress arc;    // FclCombineArc
  GuestAddress flash;  // FclPanelStream of the selection flash, owner = this work area
};
static_assert(sizeof(FclCombineRootListWork) == 12);

// The arc: the user block of the list of arc items (FclPanel, whose leading word is its
// command-list item node).
struct FclCombineArc {
  GuestAddress menu;
  GuestAddress list;
};
static_assert(sizeof(FclCombineArc) == 8);

// Menu entry ids.
constexpr int32_t kFclCombineEntryNormal = 1, kFclCombineEntryTalk = 6, kFclCombineEntryExit = 7;

GuestAddress fclCombineRootListStart();
int32_t fclCombineRootListNodeInit(void* sequence, void* node);
int32_t fclCombineRootListNodeDestroy(void* sequence, void* node);
void* fclCombineRootListNodeUpdate(void* sequence, void* node);
int32_t fclCombineRootListNodeDraw(void* sequence, void* node);

// Polling of the root list by its handle.
int32_t fclCombineRootListPollConfirm(GuestAddress handle);
int32_t fclCombineRootListPollCancel(GuestAddress handle);
int32_t fclCombine003d3010(void* handle);
int32_t fclCombine003d3280(void* handle);

// ---- The arc ----
GuestAddress fclCombineList003decd0(GuestAddress menu);
int32_t fclCombineList003ded40(void* arc);
int32_t fclCombineList003ded70(void* arc);
GuestAddress fclCombineList003df090(GuestAddress arc, uint32_t extraSize);
void fclCombineArcStartItemMotion(GuestAddress item, GuestAddress menuNode, int32_t mode, int32_t id, int32_t angle,
                                  int32_t delay);
void* fclCombineList003dee80(void* arc, GuestAddress menuNode, int32_t mode, int32_t id, int32_t angle, int32_t delay);
int32_t fclCombineList003def10(int32_t n);
int32_t fclCombineList003def40(int32_t span, int32_t n, int32_t k);
GuestAddress FUN_003dfac0(GuestAddress arc);
int32_t fclCombineList003df010(GuestAddress arc);
int32_t fclCombineArcSwingToSelected(GuestAddress arc);
void fclCombineArcDraw(GuestAddress arc);
void fclCombineArcDrawItem(GuestAddress arc, GuestAddress item);
// The selection flash: started from its record, and one flash panel drawn over the selected item.
void FUN_003d3760(GuestAddress work, int32_t flag, int32_t which);
int32_t FUN_003d38b0(void* stream, void* panel, void* item);

// What the top menu calls of the sound, the event flags and the rules (tests put recording
// doubles here; null restores the system's own).
struct FclCombineRootCalls {
  void (*cue)(int32_t cue);
  int32_t (*flag)(int32_t flag);
  int32_t (*unlockedRecipe)(const FclCombineStockSlot* stock, int32_t set);
};
void fclCombineUseRootCalls(const FclCombineRootCalls* calls);
