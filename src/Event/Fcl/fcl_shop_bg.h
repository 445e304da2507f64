// The shop background: a list of rows played by timed events of a track (the cue), advanced once
// per shop update and drawn in five layers around the shop's own drawing. The manager record is
// the extra area of the row list; the shop's background node owns it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct FclShopBgManager {
  uint32_t flags;  // kFclShopBg*
  int32_t frame;   // updates since the current track started
  GuestAddress rows;
  GuestAddress lowTask;  // "fclShopDrawBGLow": the other draw tasks and the rows' animations are below it
  GuestAddress layout;
  int32_t currentTrack;
  int32_t requestedCue;  // -1 after creation
  int32_t owner;         // word 0 of the owning sequence's extra record (the shop type)
};
static_assert(sizeof(FclShopBgManager) == 32 && offsetof(FclShopBgManager, rows) == 8 &&
              offsetof(FclShopBgManager, layout) == 16 && offsetof(FclShopBgManager, requestedCue) == 24 &&
              offsetof(FclShopBgManager, owner) == 28);
constexpr uint32_t kFclShopBgStarted = 0x1, kFclShopBgCueRunning = 0x2, kFclShopBgChangePending = 0x4;

// The payload of one row node; the work area follows.
struct FclShopBgRow {
  uint32_t flags;  // kFclShopBgRow*
  int32_t frames;
  GuestAddress definition;
  GuestAddress work;  // 0 when the definition's work size is 0
};
static_assert(sizeof(FclShopBgRow) == 16);
constexpr uint32_t kFclShopBgRowActive = 0x1, kFclShopBgRowFresh = 0x2, kFclShopBgRowPrepared = 0x4;

struct FclShopBgRowDef {
  GuestAddress advance;  // "ippp" (manager, row, event or null)
  GuestAddress draw;     // "ipp", or 0
  int32_t workSize;
  uint32_t maestroOptions;
  GuestAddress setup;  // "ipp", or 0
  int32_t layer;       // 0..4
  GuestAddress anmPath;
};
static_assert(sizeof(FclShopBgRowDef) == 28 && offsetof(FclShopBgRowDef, setup) == 16 &&
              offsetof(FclShopBgRowDef, anmPath) == 24);

struct FclShopBgTrack {
  GuestAddress events;
  int32_t count;
};
struct FclShopBgEvent {
  int32_t frame;
  int16_t row;   // 0-based definition index
  int16_t kind;  // 2 also stops an active row
};
struct FclShopBgLayout {
  GuestAddress tracks;
  int32_t trackCount;
  GuestAddress rowDefs;
  int32_t rowCount;
};
static_assert(sizeof(FclShopBgTrack) == 8 && sizeof(FclShopBgEvent) == 8 && sizeof(FclShopBgLayout) == 16);

// Saturation of the manager's and the rows' frame counters.
constexpr int32_t kFclShopBgFrameLimit = 0x0FFFFFFF;
// The background node's work word that holds the manager.
constexpr uint32_t kFclShopBgNodeManagerWord = 8;

// ---- Manager (installing a layout and preparing its rows: Event/Fcl/fcl_core.h) ----
GuestAddress fclShopMiscBgManagerCreate();
void fclShopMiscBgManagerSetTarget(GuestAddress manager, int32_t cue);
int32_t fclShopMiscBgManagerIsCueRunning(GuestAddress manager);
void fclShopMiscBgManagerUpdate(GuestAddress manager);
void fclShopMiscBgManagerDrawNodeLayer(GuestAddress manager);
void fclShopMiscBgManagerDestroy(GuestAddress manager);
// The draw tasks' update functions (layers 0, 2 and 4).
GuestAddress fclShopMiscUpdateDrawBgLowTask(struct KwlnTask* task);
GuestAddress fclShopMiscUpdateDrawBgHighLowTask(struct KwlnTask* task);
GuestAddress fclShopMiscUpdateDrawBgHighTopTask(struct KwlnTask* task);

// ---- The background node kind (the shop sequence's node protocol; host records) ----
int32_t fclShopBgNodeInit(void* sequence, void* node);
int32_t fclShopBgNodeUpdate(void* sequence, void* node);
int32_t fclShopBgNodeDraw(void* sequence, void* node);
int32_t fclShopBgNodeDestroy(void* sequence, void* node);
// The manager of a background node (node work word 2), 0 for none.
GuestAddress fclShopBgNodeManager(GuestAddress node);
