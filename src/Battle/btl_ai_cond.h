// AI condition table: the tests that AI records and AI scripts ask about the battle (the asking
// unit's own state, its side's, the opposing side's), and the side-scanning helpers they share.
// Every condition takes the asking BtlAction (guest address) and a 24-bit parameter and returns
// non-zero for true. The target pickers ask the same tests about a candidate's action.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlTargetSelection;
struct DatUnit;

// The condition table in the executable's data: 12-byte rows, word 0 the condition's function.
constexpr GuestAddress kBtlAiCondTable = 0x6971B0;
constexpr int kBtlAiCondCount = 72;  // index 0 is no condition

using BtlAiCondFn = int32_t (*)(GuestAddress action, int32_t parameter);

// Gate flags of the side scan.
constexpr uint32_t kBtlAiGateDown = 0x1, kBtlAiGateGuard = 0x2, kBtlAiGateSkipUnknown = 0x4,
                   kBtlAiGateUnknownCounts = 0x8;

// 1 when some action of the battle list (with a unit, in the battle) of a side in the mask passes
// the gates, is not dead when the bad mask holds the dead bit, has none of the bad-mask bits and
// passes the predicate; the asking action is scanned too.
int32_t btlAICommandAnySideUnitMatches(GuestAddress action, int32_t parameter, uint32_t sideMask, uint32_t badMask,
                                       uint32_t gate, BtlAiCondFn predicate);
// The first such action whose unit id is the id; 0 when none.
GuestAddress btlActionFindByCharIdAndStatus(int32_t id, uint32_t sideMask, uint32_t badMask);
// Collects the own (mode 1) or opposing (mode 2) units, keeps those in the battle with none of the
// bad-mask bits whose predicate differs from the reject value; writes up to 12 to the list.
int32_t func_002c0f40(GuestAddress action, int32_t parameter, uint32_t badMask, int32_t mode, int32_t reject,
                      BtlAiCondFn predicate, GuestAddress* out);
// 1 when an attack of the attribute would hit the action's unit normally.
int32_t btlAICommandNomalCheck(GuestAddress action, int32_t attribute, int32_t gate);
int32_t btlAICommandNomalCheckNoGate(GuestAddress action, int32_t attribute);
// HP x 100 >= parameter x max HP.
int32_t func_002c1360(GuestAddress action, int32_t parameter);
// Affinity as the normal-hit test reads it: 0 for attribute -1, 100 for 16..18.
uint32_t FUN_0030b4b0(DatUnit* unit, int32_t attribute);
// The condition of a table index (1..71); null for 0 and beyond the table.
BtlAiCondFn btlAiCondByIndex(int32_t index);

// Providers of other modules, in one table so that tests can stand in for them.
struct BtlAiCondCalls {
  uint32_t (*affinity)(DatUnit* unit, int32_t attribute);        // datCalcGetUnitAffinity
  int32_t (*buff_level)(DatUnit* unit, int32_t buff);            // datCalcGetBuffLevel
  int32_t (*buff_state)(DatUnit* unit, uint32_t mask);           // FUN_00301ca0
  int32_t (*element_known)(GuestAddress action, int32_t attribute);  // btlAnalyzeIsElementKnown
  int32_t (*collect_units)(GuestAddress action, BtlTargetSelection* selection, int32_t sides, int32_t filter,
                           int32_t extra);  // btlTargetSelectionCollectUnits
};
BtlAiCondCalls btlAiCondDefaultCalls();
void btlAiCondUseCalls(const BtlAiCondCalls* calls);  // null: the defaults

int32_t btlCond_MYHP(GuestAddress action, int32_t p);
int32_t btlCond_MYMP(GuestAddress action, int32_t p);
int32_t btlCond_FRHP(GuestAddress action, int32_t p);
int32_t btlCond_ENHP(GuestAddress action, int32_t p);
int32_t btlCond_ENHP_O(GuestAddress action, int32_t p);
int32_t btlCond_MYLV_O(GuestAddress action, int32_t p);
int32_t btlCond_FRLV_O(GuestAddress action, int32_t p);
int32_t btlCond_ENLV_O(GuestAddress action, int32_t p);
int32_t btlCond_FRCNT(GuestAddress action, int32_t p);
int32_t btlCond_ENCNT(GuestAddress action, int32_t p);
int32_t btlCond_MYBAD(GuestAddress action, int32_t p);
int32_t btlCond_FRBAD(GuestAddress action, int32_t p);
int32_t btlCond_ENBAD(GuestAddress action, int32_t p);
int32_t btlCond_ENBAD_ALL(GuestAddress action, int32_t p);
int32_t btlCond_FRID(GuestAddress action, int32_t p);
int32_t btlCond_ENID(GuestAddress action, int32_t p);
int32_t btlCond_FRHOJO(GuestAddress action, int32_t p);
int32_t btlCond_ENHOJO(GuestAddress action, int32_t p);
int32_t btlCond_ESCAPE(GuestAddress action, int32_t p);
int32_t btlCond_SUMMON(GuestAddress action, int32_t p);
int32_t btlCond_SENSEI(GuestAddress action, int32_t p);
int32_t btlCond_MYHANSYA(GuestAddress action, int32_t p);
int32_t btlCond_MYKYUSYU(GuestAddress action, int32_t p);
int32_t btlCond_MYMUKOU(GuestAddress action, int32_t p);
int32_t btlCond_MYWEAK(GuestAddress action, int32_t p);
int32_t btlCond_FRHANSYA(GuestAddress action, int32_t p);
int32_t btlCond_ENHANSYA(GuestAddress action, int32_t p);
int32_t btlCond_FRKYUSYU(GuestAddress action, int32_t p);
int32_t btlCond_ENKYUSYU(GuestAddress action, int32_t p);
int32_t btlCond_FRMUKOU(GuestAddress action, int32_t p);
int32_t btlCond_ENMUKOU(GuestAddress action, int32_t p);
int32_t btlCond_FRWEAK(GuestAddress action, int32_t p);
int32_t btlCond_ENWEAK(GuestAddress action, int32_t p);
int32_t btlCond_MYUSEATTR(GuestAddress action, int32_t p);
int32_t btlCond_FRUSEATTR(GuestAddress action, int32_t p);
int32_t btlCond_ENUSEATTR(GuestAddress action, int32_t p);
int32_t btlCond_MYUSESKIL(GuestAddress action, int32_t p);
int32_t btlCond_FRUSESKIL(GuestAddress action, int32_t p);
int32_t btlCond_ENUSESKIL(GuestAddress action, int32_t p);
int32_t btlCond_MYGROUP(GuestAddress action, int32_t p);
int32_t btlCond_FRGROUP(GuestAddress action, int32_t p);
int32_t btlCond_ENGROUP(GuestAddress action, int32_t p);
int32_t btlCond_TURN(GuestAddress action, int32_t p);
int32_t btlCond_TURN_O(GuestAddress action, int32_t p);
int32_t btlCond_MYHREC(GuestAddress action, int32_t p);
int32_t btlCond_MORE(GuestAddress action, int32_t p);
int32_t btlCond_FRHANSYA_ST(GuestAddress action, int32_t p);
int32_t btlCond_ENHANSYA_ST(GuestAddress action, int32_t p);
int32_t btlCond_FRKYUSYU_ST(GuestAddress action, int32_t p);
int32_t btlCond_ENKYUSYU_ST(GuestAddress action, int32_t p);
int32_t btlCond_FRMUKOU_ST(GuestAddress action, int32_t p);
int32_t btlCond_ENMUKOU_ST(GuestAddress action, int32_t p);
int32_t btlCond_FRWEAK_ST(GuestAddress action, int32_t p);
int32_t btlCond_ENWEAK_ST(GuestAddress action, int32_t p);
int32_t btlCond_MYID(GuestAddress action, int32_t p);
int32_t btlCond_FRALLHP(GuestAddress action, int32_t p);
int32_t btlCond_ENALLHP(GuestAddress action, int32_t p);
int32_t btlCond_MYABLESKIL(GuestAddress action, int32_t p);
int32_t btlCond_ENWEAK_PAI(GuestAddress action, int32_t p);
int32_t btlCond_ENWEAK_ST_PAI(GuestAddress action, int32_t p);
int32_t btlCond_ENWEAK_DW_PAI(GuestAddress action, int32_t p);
int32_t btlCond_MYATTRSKIL(GuestAddress action, int32_t p);
int32_t btlCond_MYNOMAL(GuestAddress action, int32_t p);
int32_t btlCond_ENNOMAL(GuestAddress action, int32_t p);
int32_t btlCond_ENNOMAL_ST(GuestAddress action, int32_t p);
int32_t btlCond_ENNOMAL_DW(GuestAddress action, int32_t p);
int32_t btlCond_ANALYZE(GuestAddress action, int32_t p);
int32_t btlCond_DOWN(GuestAddress action, int32_t p);
int32_t btlCond_SLIP(GuestAddress action, int32_t p);
int32_t btlCond_ENOVERLV(GuestAddress action, int32_t p);
int32_t btlCond_MYHOJO(GuestAddress action, int32_t p);
