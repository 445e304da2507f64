// The shop background: a list of rows played by timed events of a track (the cue), advanced once
// per shop update and drawn in five layers around the shop's own drawing. The manager record is
// the extra area of the row list; the shop's background node owns it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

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
GuestAddress fclShopMiscUpdateDrawBgLowTask(KwlnTask* task);
GuestAddress fclShopMiscUpdateDrawBgHighLowTask(KwlnTask* task);
GuestAddress fclShopMiscUpdateDrawBgHighTopTask(KwlnTask* task);

// ---- The background node kind (the shop sequence's node protocol; host records) ----
int32_t fclShopBgNodeInit(void* sequence, void* node);
int32_t fclShopBgNodeUpdate(void* sequence, void* node);
int32_t fclShopBgNodeDraw(void* sequence, void* node);
int32_t fclShopBgNodeDestroy(void* sequence, void* node);
// The manager of a background node (node work word 2), 0 for none.
GuestAddress fclShopBgNodeManager(GuestAddress node);

// ---- Layouts: the row definitions and tracks of every shop type ----
// Indexed by shop type (7 is the fusion facility's); filled once guest memory exists.
constexpr int32_t kFclShopBgLayoutCount = 9;
extern FclShopBgLayout sFclShopBgLayouts[kFclShopBgLayoutCount];
// The guest address of a shop type's layout, 0 outside 0..8.
GuestAddress fclShopBgLayoutOf(int32_t type);

// ---- Rows every layout shares ----
// The work of a Maestro row: a fade over its animation task.
struct FclShopBgMaestroWork {
  uint32_t fadeFlags;  // kFclShopBgFade*
  int16_t counter;
  int16_t fadeInLength;
  int16_t fadeOutLength;
  uint16_t pad;
  GuestAddress animation;  // "H_DrawMaestro", 0 until created
};
static_assert(sizeof(FclShopBgMaestroWork) == 16 && offsetof(FclShopBgMaestroWork, animation) == 12);
constexpr uint32_t kFclShopBgFadeIn = 0x1, kFclShopBgFadeOut = 0x2;
// Maestro options of a row definition.
constexpr uint32_t kFclShopBgMaestroApply = 0x1, kFclShopBgMaestroLoop = 0x2, kFclShopBgMaestroFrozen = 0x4,
                   kFclShopBgMaestroNoStay = 0x8, kFclShopBgMaestroNoKeep = 0x10;

// What a Maestro row asks of the animation player (tests put stand-ins here; null restores these).
struct FclShopBgMaestroCalls {
  KwlnTask* (*create)(KwlnTask* parent, uint32_t priority, const char* path);
  int (*finishedInit)(KwlnTask* task);
  void (*requestDraw)(KwlnTask* task);
  void (*reset)(KwlnTask* task);
  void (*setLoop)(KwlnTask* task, int32_t on);
  void (*setFrozen)(KwlnTask* task, int32_t on);
  void (*setStay)(KwlnTask* task, int32_t on);
  void (*setKeep)(KwlnTask* task, int32_t on);
  void (*setAlpha)(KwlnTask* task, float alpha);
};
void fclShopBgUseMaestroCalls(const FclShopBgMaestroCalls* calls);

int32_t fclShopBgSetupMaestroRow(void* manager, void* row);
int32_t fclShopBgAdvanceMaestroRow(void* manager, void* row, void* event);
int32_t fclShopBgDrawNone(void* manager, void* row);
int32_t fclShopBgAdvanceMoneySync(GuestAddress manager, void* row, void* event);
int32_t fclShopBgAdvanceSubtitleSync(GuestAddress manager, void* row, void* event);
int32_t fclShopBgAdvanceMenuRelease(GuestAddress manager, void* row, void* event);

// ---- The shops' own rows ----
// Accessory disc, emblem and sign; the sale banner of the weapon, accessory and drugstore shops.
int32_t fclShopBgAdvanceSaleBanner(void* manager, void* row, void* event);
int32_t fclShopBgDrawSaleBanner(void* manager, void* row);
int32_t fclShopBgAdvanceSign(void* manager, void* row, void* event);
int32_t fclShopBgDrawSign(void* manager, void* row);
int32_t fclShopBgAdvanceDisc(void* manager, void* row, void* event);
int32_t fclShopBgDrawDisc(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceEmblem(void* manager, void* row, void* event);
int32_t fclShopBgDrawEmblem(GuestAddress manager, void* row);
// Weapon, drugstore and company rows.
int32_t fclShopBgAdvanceFadeQuad(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawFadeQuad(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceDriftBlink(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawDriftBlink(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceDrugstoreKeys(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawDrugstoreKeys(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceSpinSet(void* manager, void* row, void* event);
int32_t fclShopBgDrawSpinSet(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceCompanyKeys(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawCompanyKeys(GuestAddress manager, void* row);
// Antique rows.
int32_t fclShopBgAdvanceBackSets(void* manager, void* row, void* event);
int32_t fclShopBgDrawBackSets(void* manager, void* row);
int32_t fclShopBgAdvancePanelSets(void* manager, void* row, void* event);
int32_t fclShopBgDrawPanelSets(void* manager, void* row);
int32_t fclShopBgAdvanceSwing(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawSwing(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceAntiqueKeys(GuestAddress manager, void* row, void* event);
int32_t fclShopBgDrawAntiqueOrbit(GuestAddress manager, void* row);
int32_t fclShopBgAdvanceOrderPanel(void* manager, void* row, void* event);
int32_t fclShopBgDrawOrderPanel(void* manager, void* row);

// ---- Keyframe animation shared by the shops' rows ----
// The row with a node id (definition index + 1) of a manager's row list, null when there is none.
FclShopBgRow* fclShopBgRowById(GuestAddress manager, int32_t id);

// One element of a keyframe animation; in start records t is the start frame, in end records the
// duration.
struct FclShopBgKeyElement {
  int16_t x, y, alpha, t;
  float value;  // a scale, an angle or a spin, as the row's draw reads it
};
static_assert(sizeof(FclShopBgKeyElement) == 12);

// Sets x, y, alpha (and the value when asked) of an element d frames into the motion from start
// to end, which lasts D frames.
void fclShopBgKeyLerp(FclShopBgKeyElement& e, const FclShopBgKeyElement& start, const FclShopBgKeyElement& end,
                      int32_t d, int32_t D, bool with_value);
// One step of n elements from their start records to their end records: adds 1 to the counter,
// moves every element whose start frame (held in its work copy) has come; true when all n have
// passed their durations.
bool fclShopBgKeyStep(FclShopBgKeyElement* work, int16_t& counter, const FclShopBgKeyElement* start,
                      const FclShopBgKeyElement* end, int32_t n, bool with_value);

// A row with one keyframe table in (event kind 1) and one out (kind 4), each n start records then
// n end records; its work is the n elements, then i16 mode (0 in, 1 settled, 2 out) and i16 frame
// counter. Returns the row's advance result.
int32_t fclShopBgAdvanceKeyTables(void* row, const void* event, const FclShopBgKeyElement* in,
                                  const FclShopBgKeyElement* out, int32_t n);

// A fade slot of the weapon rows.
struct FclShopBgFadeSlot {
  uint32_t flags;  // kFclShopBgSlot*
  int16_t x, y, homeX, homeY, alpha, fullAlpha, timer, step;
};
static_assert(sizeof(FclShopBgFadeSlot) == 20);
constexpr uint32_t kFclShopBgSlotFadeIn = 0x1, kFclShopBgSlotFadeOut = 0x2, kFclShopBgSlotWaiting = 0x4,
                   kFclShopBgSlotPark = 0x8;

// Console-data floats that the rows' draws read: the angle-to-rotation factor, one turn of the
// accessory rows' angles, the emblem's three quarter offsets and the drift-blink's sine scale.
constexpr GuestAddress kFclShopBgRotationFactor = 0x7CADC0, kFclShopBgTurn = 0x7CAEE8, kFclShopBgQuarter1 = 0x7CAE00,
                       kFclShopBgQuarter2 = 0x7CAEEC, kFclShopBgQuarter3 = 0x7CAE58, kFclShopBgBlinkSine = 0x7CAE00;
