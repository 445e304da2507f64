// Battle AI: what an action in the AI state decides, either through an AI script procedure (the
// enemy's or the party member's) or through the unit's AI record (two condition blocks, three
// rows of weighted entries), and the 37 target pickers that fill the command's target list
// afterwards. Actions are guest addresses of their records.
//
// The decision's entry points the AI state calls (func_002c7250, btlAICommandSetUnitAction,
// btlAICommandTryReleaseProc) are declared in Battle/btl_action_command.h; the three the targeting
// services call (btlAICommandStartScriptProcedure, func_002c6a00, btlAICommandPickAi) in
// Battle/btl_target.h. This header adds the rest and the test seam.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_ai_cond.h"
#include "Battle/btl_target.h"
#include "platform/runtime/guest_memory.h"

struct DatUnit;
struct KwlnTask;

// Game data: the AI table's slot (one record per enemy id), the default weighted entry, the
// default picker's HP-weight rows (byte 4 x n + i: percent weight of sorted candidate i of n) and
// the HP-need choice's position weights (i32 per sorted position).
constexpr GuestAddress kBtlAiTableWord = 0x7CE41C;
constexpr GuestAddress kBtlAiDefaultEntry = 0x7CC740;
constexpr GuestAddress kBtlAiHpWeightRows = 0x696F9C;
constexpr GuestAddress kBtlAiPositionWeights = 0x696FB0;
constexpr int kBtlAiPickerCount = 37;

// Command kinds only the AI writes: a wait with a caption and the two silent waits.
constexpr int16_t kBtlCommandWaitCaption = 7, kBtlCommandWaitSilent = 8, kBtlCommandWaitSilentB = 11;

// An outcome byte that gives no row: the cascade looks further.
constexpr uint8_t kBtlAiNoOutcome = 8;

// A condition block: three condition words (index << 24 | parameter; index 0 an empty slot) and
// the outcomes when all three, the first and second, the first and third, the second and third,
// the first, the second, the third hold, and the default.
struct BtlAiCondBlock {
  uint32_t conditions[3];
  uint8_t outcomes[8];
};
static_assert(sizeof(BtlAiCondBlock) == 20);

// A weighted entry: its weight, the action word (func_002c6a00) and the picker word
// (index << 24 | parameter).
struct BtlAiWeightedEntry {
  uint8_t weight;
  uint8_t unread1;
  uint16_t actionWord;
  uint32_t pickerWord;
};
static_assert(sizeof(BtlAiWeightedEntry) == 8);

struct BtlAiRecord {
  uint8_t unread0[2];
  uint16_t procedure;  // in the enemy AI script; 0 = decide by the record
  BtlAiCondBlock blocks[2];
  BtlAiWeightedEntry rows[3][5];
};
static_assert(sizeof(BtlAiRecord) == 164 && offsetof(BtlAiRecord, blocks) == 4 && offsetof(BtlAiRecord, rows) == 44);

// The record of an enemy id; null without an AI table.
BtlAiRecord* btlAiRecordFor(uint16_t id);

// ---- Decision ----
uint8_t btlAICommandPickTableAction(GuestAddress action);
// Guest address of the chosen entry of row 0..2 (the default entry when every weight is 0).
GuestAddress btlAISelectWeightedEntry(GuestAddress action, int32_t row);
// The record path of a decision: condition cascade, weighted entry, its action word into the
// command, its picker (picker 0 when that finds nothing); the picker's result.
int32_t btlAiDecideByRecord(GuestAddress action, BtlCommand* command);

// ---- Target pickers ----
// Flags of the candidate selection.
constexpr uint32_t kBtlAiSelDown = 0x1, kBtlAiSelKnown = 0x2, kBtlAiSelKeepAll = 0x4, kBtlAiSelNoFallback = 0x8,
                   kBtlAiSelAttackSkill = 0x10, kBtlAiSelOpposing = 0x20;
int32_t btlAICommandSelectCandidates(GuestAddress action, int32_t parameter, uint32_t badMask, uint32_t flags,
                                     int32_t reject, BtlAiCondFn predicate);
// The candidate of the action's candidate block chosen by HP need; 0 with no candidate.
GuestAddress func_002c65d0(GuestAddress action);

using BtlAiPickerFn = int32_t (*)(GuestAddress action, int32_t parameter);
// The picker of a table index (0..36); null beyond the table.
BtlAiPickerFn btlAiPickerByIndex(int32_t index);

int32_t btlAICommandPickHpMin(GuestAddress action, int32_t p);
int32_t btlAICommandPickLvMin(GuestAddress action, int32_t p);
int32_t btlAICommandPickMpMax(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyBad(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyBad(GuestAddress action, int32_t p);
int32_t btlAICommandPickId(GuestAddress action, int32_t p);
int32_t btlAICommandPickMine(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyAi(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyHansya(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyKyusyu(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyMukou(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyWeak(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyHansya(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyKyusyu(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyMukou(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyWeak(GuestAddress action, int32_t p);
int32_t btlAICommandPickAiRev(GuestAddress action, int32_t p);
int32_t btlAICommandPickAppoint(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyHansyaExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyKyusyuExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyMukouExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyWeakExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyHansyaExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyKyusyuExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyMukouExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotMyWeakExcludingDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyHansyaRequireDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyKyusyuRequireDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyMukouRequireDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickMyWeakRequireDown(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotId(GuestAddress action, int32_t p);
int32_t btlAICommandPickRnd(GuestAddress action, int32_t p);
int32_t btlAICommandPickHojo(GuestAddress action, int32_t p);
int32_t btlAICommandPickNotHojo(GuestAddress action, int32_t p);

// ---- Skill and item choosers ----
// Actor and target are actions; a result is a skill id (or item id), or -1 for none. Lists are
// skill (item) ids; filter 0 keeps the skills of range 1, filter 1 those of range 0, others all.
int32_t func_002c48a0(GuestAddress actor, GuestAddress target, const int32_t* skills, int32_t count, int32_t filter);
int32_t func_002c4a90(GuestAddress actor, GuestAddress target, const int32_t* items, int32_t count, int32_t filter);
int32_t func_002c4c80(GuestAddress actor, GuestAddress target, const int32_t* skills, int32_t count, int32_t filter);
int32_t func_002c4e50(GuestAddress actor, GuestAddress target, const int32_t* items, int32_t count, int32_t filter);
// Modes: 1 range 0 first, then range 1; 0 the other way round; any other value all at once.
int32_t func_002c5030(GuestAddress actor, GuestAddress target, int32_t mode, int32_t magicOnly);
int32_t func_002c5380(GuestAddress actor, GuestAddress target, int32_t mode);
int32_t func_002c59d0(GuestAddress actor, GuestAddress target, int32_t mode);
int32_t func_002c5fc0(GuestAddress actor, GuestAddress target, int32_t attribute, int32_t mode);
int32_t func_002c6300(GuestAddress actor, GuestAddress target, int32_t attribute, int32_t mode);

// ---- Skill usability by targets ----
// Reasons: 0 usable, 2 no targets, 3 or 5 every buff state in place, 4 no effect, 6 no escape,
// 7 buff states in place (second form). (func_002e4430, func_002e4520 and
// btlSkillGetUnusableMessageId are declared with the decision states, Battle/btl_action_command.h.)
int32_t func_002e47a0(GuestAddress action, int32_t skill);
int32_t func_002e4910(GuestAddress action, int32_t skill);

// Services of other modules the AI calls, in one table so that tests can stand in for them.
// Defaults: the real functions.
struct BtlAiCalls {
  int32_t (*rand)(int32_t n);  // datCalcRand
  int32_t (*collect_for_skill)(GuestAddress action, BtlTargetSelection* selection, int32_t skill, int32_t extra);
  int32_t (*collect_units)(GuestAddress action, BtlTargetSelection* selection, int32_t sides, int32_t filter,
                           int32_t extra);
  int32_t (*select_by_uid)(BtlTargetSelection* selection);        // btlTargetSelectionSelectByUid
  int32_t (*element_known)(GuestAddress action, int32_t attribute);  // btlAnalyzeIsElementKnown
  int32_t (*attack_skill_for)(GuestAddress actor, GuestAddress target, int32_t mode, int32_t magicOnly);
  int32_t (*find_procedure)(const void* image, uint32_t bytes, const char* name);  // scrFindPrcdIdxByName
  KwlnTask* (*script_task)(uint32_t priority, void* image, uint32_t bytes, int32_t procedure);
  void (*set_user_data)(KwlnTask* task, void* pointer);                // scrSetUserData
  void (*set_text)(int32_t handle, int32_t slot, const char* text);    // itfMesMngSetVariableText
  const char* (*battle_name)(int32_t id);                              // datSemblanGetBattleName
  int32_t (*predict)(int32_t skill, DatUnit* source, DatUnit* target, int32_t count, int32_t outcome, int32_t kind,
                     uint32_t options, int32_t part);  // datCalcCalcDamage
  int32_t (*would_have_effect)(int32_t skill, DatUnit* source, DatUnit* target, int32_t argument);
  int32_t (*buff_state)(DatUnit* unit, uint32_t mask);  // FUN_00301ca0
};
BtlAiCalls btlAiDefaultCalls();
// Null restores the defaults.
void btlAiUseCalls(const BtlAiCalls* calls);
const BtlAiCalls& btlAiCalls();
