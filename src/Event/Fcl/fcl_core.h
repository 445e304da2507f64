// The fusion facility's frame: its context record, the three tasks, the node sequence that runs
// loading, the greeting, the top menu, a fusion and the talk pages, the fixed screen panels and
// the release of everything when the facility closes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_combine.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The guest word holding the facility's node sequence; 0 while the facility is closed.
constexpr GuestAddress kFclCombineSequenceWord = 0x7CE684;

// Node descriptors in the executable's data, with their node ids.
constexpr GuestAddress kFclCombineLoadNodeDesc = 0x6A4620, kFclCombineRootNodeDesc = 0x6A46B0,
                       kFclCombineSpreadNodeDesc = 0x6A4870, kFclCombineHelpNodeDesc = 0x6A48A0;
constexpr uint32_t kFclCombineLoadNodeId = 6, kFclCombineRootNodeId = 1, kFclCombineSpreadNodeId = 2,
                   kFclCombineHelpNodeId = 4;
constexpr uint16_t kFclCombineNodeEndDelay = 2;

// The sequence's extra area.
struct FclCombineContext {
  uint32_t flags;  // kFclCombineNodeOwnsMessage, kFclCombineFrontPass
  uint32_t reserved4;
  int32_t state;       // FclCombineState
  int32_t fusionMode;  // 0 normal, 1 triangle, 2 Cross, 3 Pentagon, 4 Hexagon
  int32_t rootCursor;  // 1-based serial of the top-menu entry last confirmed
  GuestAddress rootNode;
  GuestAddress spreadNode;
  uint32_t reserved28;
  GuestAddress helpNode;
  GuestAddress backgroundNode;
  GuestAddress loadNode;
  FclCombineStockSlot stockSlots[kFclCombineStockSlots];
  GuestAddress packRequest;
  GuestAddress packData;
  GuestAddress messageRequest;
  GuestAddress messageData;
  GuestAddress task;
  GuestAddress statusPreview;
  GuestAddress panelStream;
  GuestAddress growRequest;
  GuestAddress growData;
};
static_assert(sizeof(FclCombineContext) == 224 && offsetof(FclCombineContext, rootNode) == 20 &&
              offsetof(FclCombineContext, helpNode) == 32 && offsetof(FclCombineContext, backgroundNode) == 36 &&
              offsetof(FclCombineContext, loadNode) == 40 && offsetof(FclCombineContext, stockSlots) == 44 &&
              offsetof(FclCombineContext, packRequest) == 188 && offsetof(FclCombineContext, task) == 204 &&
              offsetof(FclCombineContext, panelStream) == 212 && offsetof(FclCombineContext, growData) == 220);
constexpr uint32_t kFclCombineNodeOwnsMessage = 0x1, kFclCombineFrontPass = 0x2;

enum FclCombineState : int32_t {
  kFclCombineBegin = 1,
  kFclCombineFinish = 2,
  kFclCombineStartLoad = 3,
  kFclCombineWaitLoad = 4,
  kFclCombineOpenMessages = 5,
  kFclCombineGreet = 6,
  kFclCombineWaitGreeting = 7,
  kFclCombineStartRoot = 8,
  kFclCombineWaitRoot = 9,
  kFclCombineAnnounceSpread = 10,
  kFclCombineWaitAnnouncement = 11,
  kFclCombineStartSpread = 12,
  kFclCombineWaitSpread = 13,
  kFclCombineStartHelp = 16,
  kFclCombineWaitHelp = 17,
};
// Greeting and announcement messages of the fusion message file; the flag that opens the spreads.
constexpr int32_t kFclCombineRecipeGreeting = 12, kFclCombineSpreadAnnouncement = 13;
constexpr int32_t kFclCombineSpreadFlag = 4617;
constexpr int32_t kFclCombineFacilityType = 7;

// One step of the load node's program.
struct FclCombineLoadStep {
  uint16_t kind;
  int8_t sceneMajor, sceneMinor;
  GuestAddress name;
};
static_assert(sizeof(FclCombineLoadStep) == 8);
constexpr int32_t kFclCombineLoadStepCount = 6;
extern FclCombineLoadStep sFclCombineLoadSteps[kFclCombineLoadStepCount];

// ---- Opening and tasks ----
KwlnTask* fclCombineCreateTasks();
FclCombineContext* fclCombineCreateContext();
void* fclCombineGetContext();  // the node sequence
int32_t fclCombineIsActive();
int32_t fclCombineFillStockSlots(FclCombineStockSlot* slots);
// The context of the open facility, or null.
FclCombineContext* fclCombineGetExtra();

// ---- Nodes ----
GuestAddress fclCombineLoadNodeStart(FclCombineContext* ctx);
int32_t fclCombineLoadNodeTakeResult(FclCombineContext* ctx);
GuestAddress fclCombineRootNodeStart(FclCombineContext* ctx);
int32_t fclCombineRootNodeTakeResult(FclCombineContext* ctx);
GuestAddress fclCombineSpreadNodeStart(FclCombineContext* ctx, int32_t mode);
int32_t fclCombineSpreadNodeTakeResult(FclCombineContext* ctx);
GuestAddress fclCombineHelpNodeStart(FclCombineContext* ctx);
int32_t fclCombineHelpNodeTakeResult(FclCombineContext* ctx);
GuestAddress fclCombineGetSpreadName(int32_t mode);

// ---- Per frame ----
int32_t fclCombineUpdateSequence(void* sequence);
int32_t fclCombineUpdateTask();
int32_t fclCombineUpdateContext();
int32_t fclCombineUpdateDrawTask();
int32_t fclCombineUpdateDraw2Task();
int32_t fclCombineDrawContext();
int32_t fclCombineDrawScreenPanel(void* stream, void* panel, void* user);
// Starts the fixed screen panels of a type (0 to 10) in (0) or out (1).
int32_t fclCombinePlayScreenPanel(void* ctx, int32_t type, int32_t direction);

// ---- The node bodies reached through the descriptors ----
int32_t fclCombineLoadNodeInit(void* sequence, void* node);
int32_t fclCombineLoadNodeDestroy(int32_t sequence, void* node, int32_t unused);
void* fclCombineLoadNodeUpdate(void* sequence, void* node);
int32_t fclCombineLoadNodeDraw();
int32_t fclCombineRootNodeInit(void* sequence, void* node);
int32_t fclCombineRootNodeDestroy(int32_t sequence, void* node, int32_t unused);
void* fclCombineRootNodeUpdate(void* sequence, void* node);
int32_t fclCombineRootNodeDraw();
int32_t fclCombineSpreadNodeInit(void* sequence, void* node);
int32_t fclCombineSpreadNodeDestroy(void* sequence, void* node);
void* fclCombineSpreadNodeUpdate(void* sequence, void* node);
int32_t fclCombineSpreadNodeDraw(void* sequence, void* node);
int32_t fclCombineHelpNodeInit(void* sequence, void* node);
int32_t fclCombineHelpNodeDestroy(void* sequence, void* node);
void* fclCombineHelpNodeUpdate(void* sequence, void* node);
int32_t fclCombineHelpNodeDraw(void* sequence, void* node);

// What the frame calls of the message layer (tests put recording doubles here; null restores the
// text system's own).
struct FclCombineMessageCalls {
  int32_t (*open)(void* image);
  int32_t (*request)(int32_t record);
  void (*setString)(int32_t slot, const char* text);
  int32_t (*openState)();
  int32_t (*release)();
  void (*updateAndRelease)();
  int32_t (*destroy)();
};
void fclCombineUseMessageCalls(const FclCombineMessageCalls* calls);

// ---- Shopkeeper lines and background-layout helpers (shared with the shops) ----
// The entry and talk line's message id of a facility type, or -1.
int32_t FUN_003f0830(int32_t type);
int32_t FUN_003f0ac0(int32_t type);
void fclShopMiscBgManagerSetLayout(GuestAddress manager, GuestAddress layout);
// 1 once every track of the manager has started, else 0.
int32_t FUN_004014e0(GuestAddress manager);

// What the line helpers read of the shops' unit: the row of the shop definitions (18 rows of 36
// bytes, nine types and then the same nine for the epilogue scenario), the first line of a line
// list {count, first line} whose conditions hold in the mode (0 when none), and the tier row of
// the link's current rank in a shop's line data (rank 0 when it has none).
GuestAddress fclShopEntriesRow(int32_t row);
GuestAddress fclShopPickLine(GuestAddress lineList, int32_t mode);
GuestAddress fclShopGetTier(GuestAddress data, int32_t link);
// Tests put stand-ins here; null restores the shops' own.
struct FclShopLineCalls {
  GuestAddress (*entriesRow)(int32_t row);
  GuestAddress (*pickLine)(GuestAddress lineList, int32_t mode);
  GuestAddress (*getTier)(GuestAddress lineData, int32_t link);
};
void fclShopUseLineCalls(const FclShopLineCalls* calls);
