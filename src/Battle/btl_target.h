// Targeting services around an action: the target work inside each action record, the forced
// command of a unit under a bad status, the rush (automatic battle) toggle, the packet that runs
// a named AI script procedure for an action, side and level statistics, the opening-side roll at
// battle start, the post-battle shuffle roll and a few skill and unit predicates.
#pragma once
#include <cstdint>

#include "Battle/btl_action.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;

// Console data: the forced-command rows (five 8-byte entries a row) of the bad statuses 0x1 and
// 0x8, the fixed entries of 0x10, 0x20, 0x40 and 0x200, and the AI tables (condition function
// words, target pickers of 8 bytes with the function word first).
constexpr GuestAddress kBtlForcedRowsConfusion = 0x697730, kBtlForcedRowsFear = 0x6977D0;
constexpr GuestAddress kBtlForcedEntry10 = 0x7CC950, kBtlForcedEntry20 = 0x7CC958, kBtlForcedEntry40 = 0x7CC960,
                       kBtlForcedEntry200 = 0x7CC968;
constexpr GuestAddress kBtlCondMyHrecWord = 0x6973CC, kBtlCondFrCntWord = 0x69721C, kBtlCondEscapeWord = 0x697294;
constexpr GuestAddress kBtlAiPickerTable = 0x6975E0;
// Game data words: the shuffle chances (9 by enemies defeated, then 6 bonuses) and the AI scripts.
constexpr GuestAddress kBtlShuffleChanceWord = 0x7CE488;
constexpr GuestAddress kBtlPartyAiScriptWord = 0x7CE4CC, kBtlEnemyAiScriptWord = 0x7CE4D0;

// Battle flag bits of the rush.
constexpr uint32_t kBtlFlagRushLocked = 0x80, kBtlFlagRushOn = 0x2000, kBtlFlagRushAvailable = 0x4000;
// The script-procedure packet's kind.
constexpr uint32_t kBtlPacketKindActionProc = 0xD00;

// The script-procedure packet's payload.
struct BtlActionProcPayload {
  GuestAddress action;
  int32_t procedure;
  uint32_t started;
  GuestAddress script;
};
static_assert(sizeof(BtlActionProcPayload) == 16);

// ---- Target work ----
void btlTargetInit(BtlCommand* work);
void btlTargetReset(BtlCommand* work);
void btlTargetSavePair(BtlCommand* work);
uint16_t btlTargetGetGenusMask(const BtlCommand* work);
// Clears the message of an action's result block (BtlResultBlock).
void btlTargetClearWork(void* resultBlock);

// The world point on the 640 x 448 screen through the main camera: 1 and `screen` {x, y} when
// it lies between the near and far planes and within a screen beyond each edge, else 0.
int32_t btlTargetFindInRange(const float* world, float* screen);

// ---- Statistics ----
uint16_t btlTargetGetAverageLevel(uint16_t sideMask, uint32_t status);
int32_t btlTargetCountUnitsWithoutBadStatus(int32_t sideMask, uint32_t status);
uint16_t btlGetEncountId();

// ---- Skills and units ----
int32_t btlSkillRollRandomVariant(int32_t skill);
int32_t btlSkillPickRandomOracle();
int32_t FUN_002d5b50(int32_t skill);
int32_t FUN_002d4cc0(int32_t skill);
int32_t FUN_002d5bf0(GuestAddress unit);
int32_t FUN_002d5c70(GuestAddress unit);
int32_t btlTargetIsHighCutArmorWearer(GuestAddress unit);

// ---- Rush, forced command and script procedures ----
void btlTargetPickBadStatusCommand(GuestAddress action, BtlCommand* work, uint32_t status);
// 1 when the rush is possible: not locked, and the encounter allows it.
int32_t FUN_002d1a70();
void btlTargetStartRush();
void btlTargetStopRush();
void btlTargetUpdateRushToggle();
BtlPacket* FUN_002d1d00(GuestAddress action, int32_t kind, const char* name);
int32_t btlTargetSpawnActionProc(void* payload);

// ---- Battle opening and end ----
int32_t btlTargetGetOpeningSide();
int32_t btlTargetRollShuffleTime(GuestAddress action);

// Services of other modules these call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlTargetCalls {
  int32_t (*rand)(int32_t n);                                                  // datCalcRand
  void (*start_cue)(int32_t bank, int32_t slot, int32_t set, int32_t cue);     // sdkSndStartStream
  void (*show_rush)();                                                         // bpRoot001ff310
  void (*hide_rush)();                                                         // bpRoot001ff330
  int32_t (*encounter_allows_rush)();                                          // FUN_002fd7c0
  void (*start_procedure)(GuestAddress action, BtlCommand* work, GuestAddress script, int32_t index);
  void (*command_from_word)(GuestAddress action, BtlCommand* work, int32_t word);  // func_002c6a00
  int32_t (*pick_ai)(GuestAddress action, int32_t argument);                   // btlAICommandPickAi
};
BtlTargetCalls btlTargetDefaultCalls();
// Null restores the defaults.
void btlTargetUseCalls(const BtlTargetCalls* calls);

// What this module calls of the battle core's AI, not built yet (trap bodies in pending.cpp).
void btlAICommandStartScriptProcedure(GuestAddress action, BtlCommand* work, GuestAddress script, int32_t index);
void func_002c6a00(GuestAddress action, BtlCommand* work, int32_t word);
int32_t btlAICommandPickAi(GuestAddress action, int32_t argument);

// The yaw rotation (quaternion) that faces from one point toward another (x and z only).
void btlTargetBlendVectors(float* quat, const float* from, const float* to);
