// The stratum presentation "w_StratumParts_proc": a full-screen display of the dungeon's strata in
// arrival mode (the dungeon floor task and script command 471 start it) or destination menu mode
// (script command 362). This unit holds the task, its work record, its state dispatch, its closing
// and the script commands that start and wait for it; the stages its states run (loading, stack
// view, arrival sequence, destination menu) are their own units.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Guest words ----
constexpr GuestAddress kStratumTaskWord = 0x7CE6AC;  // the task a script command started, 0 none
constexpr GuestAddress kStratumCfgWord = 0x7CE6EC;   // the stratum configuration list, 0 none
constexpr int32_t kStratumFlag = 5149;               // set while the presentation lives
constexpr uint32_t kStratumPriority = 4207;
inline constexpr char kStratumTaskName[] = "w_StratumParts_proc";
constexpr int16_t kStratumFadeType = 5;
constexpr uint8_t kStratumEndWait = 20;  // frames of state 48
constexpr uint8_t kStratumArrival = 0, kStratumMenu = 1;

// States with a meaning of their own here (the stages own the others).
enum : uint8_t {
  kStratumLoadFirst = 0,
  kStratumLoadLast = 24,
  kStratumIdle25 = 25,
  kStratumViewPlace = 26,
  kStratumViewLayout = 27,
  kStratumViewWait = 28,
  kStratumSetUp = 29,
  kStratumIdle30 = 30,
  kStratumMenuInput = 35,
  kStratumArrivalClose1 = 38,
  kStratumArrivalClose2 = 40,
  kStratumArrivalClose3 = 42,
  kStratumMenuConfirm = 44,
  kStratumFadeOut = 46,
  kStratumFadeWait = 47,
  kStratumEndCount = 48,
};

// The work record (2,396 bytes, engine allocator, zeroed), fields in the record's order.
struct StratumPartsWork {
  uint8_t state;
  uint8_t unused1[3];
  GuestAddress mainSprites;        // sprite set of archive member 0 (menu) or 2 (arrival)
  GuestAddress mapCellSprites[56];  // menu mode
  GuestAddress digitSprites;       // sprite set of member 1, menu mode
  int16_t animCounters[168];       // 336 bytes, cleared together
  GuestAddress scriptTask;
  GuestAddress scriptRequest;
  uint32_t scriptSize;
  GuestAddress scriptCopy;
  GuestAddress archiveRequest;
  uint8_t mode;      // kStratumArrival or kStratumMenu
  uint8_t external;  // 1: the owner drives the process
  uint8_t endWait;
  int8_t stackSlots;
  int8_t newStrata;
  uint8_t unused597;
  int16_t stateFrames;
  uint8_t leaving;  // 1 once the closing fade-out has started
  uint8_t unused601[3];
  GuestAddress tileTextures[6];
  int32_t tileSize[2];
  float tileAnchors[6][2];
  GuestAddress stratumMarks[6];
  int16_t markRecords[6][3];  // menu: highlight counter, slide counter, spare
  uint8_t markStagger[6];
  uint8_t unused750[2];
  GuestAddress loadHandles[13];
  GuestAddress overlayTextures[5];
  GuestAddress backgroundTexture;
  GuestAddress topTexture;
  float topPosition[2];
  GuestAddress titleMesh;
  int32_t ripplePhase;
  int16_t markers[3][3];
  int8_t markerDelays[3];
  uint8_t snapshot[4];
  uint8_t unused873[3];
  GuestAddress menuRowSprites[4][6];
  GuestAddress partyRowMarks[2];
  int16_t counters[616];  // the confirmation, old-mark, pointer and blue-box counters
  GuestAddress box;
  float boxPosition[2];
  int32_t boxRect[4];
  struct {
    int16_t fade;   // the highlight's fade counter
    int16_t slide;  // the slide-in counter
    int16_t spare;
    uint16_t unused6;
  } menuRows[6];
  float menuRowPositions[6][2];  // start x, resting y
  uint32_t menuWords[2];
  uint8_t menuStagger[6];
  int8_t cursor;
  int8_t visibleRows;
  int8_t entryCount;
  int8_t scrollOffset;
  uint8_t unused2354[2];
  float scrollStep;
  int16_t pulseCounters[2];
  int16_t pulseDelays[2];
  uint8_t unused2368[28];
};
static_assert(sizeof(StratumPartsWork) == 2396);
static_assert(offsetof(StratumPartsWork, animCounters) == 236 && offsetof(StratumPartsWork, mode) == 592 &&
              offsetof(StratumPartsWork, tileTextures) == 604 && offsetof(StratumPartsWork, loadHandles) == 752 &&
              offsetof(StratumPartsWork, titleMesh) == 840 && offsetof(StratumPartsWork, menuRowSprites) == 876 &&
              offsetof(StratumPartsWork, cursor) == 2350);

StratumPartsWork* stratum_parts(KwlnTask* task);  // null for a null task

// ---- The task ----
// (W_StParts_CreateStratumPartsProcTask (parent, mode, external control) is declared in w_misc.h.)
GuestAddress W_StParts_UpdateStratumPartsProcTask(KwlnTask* task);
void W_StParts_DestroyStratumPartsProcTask(KwlnTask* task);
// The closing that the arrival states 38, 40 and 42 and the menu states 35 and 44 run once their
// animations are done: the fade-out (type 5), then the fade-in and state 47 (38, 35, 44; 35 and 44
// hide their sprites first) or the end with the screen left dark (40, 42). With external control
// the arrival states stay put. The update's result.
GuestAddress W_StParts_StepStratumClosing(KwlnTask* task);

// ---- Script commands ----
int32_t W_Misc_ScrCmd_START_STRATUM_PARTS();  // 362
int32_t W_Misc_ScrCmd_WAIT_STRATUM_PARTS();   // 363
int32_t FUN_004252d0();                       // 471: as 362 in arrival mode
int32_t FUN_00425320();                       // 472: as 363

// ---- The configuration list ----
void W_StParts_FreeStratumCfg();

// ---- Stages (each the update's result for its states) ----
GuestAddress W_StParts_UpdateStratumLoading(KwlnTask* task);  // states 0 to 24
GuestAddress W_StParts_UpdateStratumView(KwlnTask* task);     // states 26 to 28
GuestAddress W_StParts_UpdateStratumArrival(KwlnTask* task);  // arrival mode: 29, 31 to 33, 36 to 42
GuestAddress W_StParts_UpdateStratumMenu(KwlnTask* task);     // menu mode: 29, 34, 35, 43 to 45
void W_StParts_HideAllSprites(KwlnTask* task);

// ---- Neighbours, replaceable ----
struct StratumCalls {
  void (*set_flag)(int32_t flag, int32_t value);
  int32_t (*fade_out)();
  int32_t (*fade_in)();
  void (*fade_type)(int16_t type);
  int32_t (*fade_out_done)();
  GuestAddress (*stage)(KwlnTask* task, int32_t kind);  // 0 loading, 1 view, 2 arrival, 3 menu
  void (*hide_sprites)(KwlnTask* task);
};
const StratumCalls& stratum_calls();
void W_StParts_UseStratumCalls(const StratumCalls* calls);  // null: the program's own

// The configuration list's commands 364 to 368 and 379 (count, stratum state, add entry, current
// stratum and floor, marker target, arrival variant).
int32_t FUN_004250b0();
int32_t FUN_004250e0();
int32_t W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY();
int32_t FUN_00425220();
int32_t FUN_00425270();
int32_t FUN_004252a0();
