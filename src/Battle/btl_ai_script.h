// The battle AI's script commands: what an AI script procedure (started by the AI decision with
// the deciding action as its user data) calls through the script command table to write the
// action's command, choose targets, ask conditions, find units, skills and items, and count.
// Each takes no arguments (they come from the running script), gives its result through the
// script's result word and returns non-zero when done (every one finishes in one call).
// Unit handles: a found action's running id with bit 31 set; -1 for none.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The boss rules the encounter-specific commands call, in one table so that tests can stand in
// for them. Defaults: the real functions (Battle/btl_boss_rules.h).
struct BtlAiScriptCalls {
  uint16_t (*encounter)();                        // btlGetEncountId
  void (*voice_104)(GuestAddress action);         // func_002efc90
  void (*voice_307)(GuestAddress action);         // func_002efcd0
  void (*voice_a)();                              // func_002eab70
  void (*voice_b)();                              // func_002eabb0
  void (*store_436)(int32_t value);               // func_002f6bf0
  void (*store_421)(int32_t value);               // func_002ec560
  int32_t (*read_436)();                          // func_002f6c20
  int32_t (*read_421)();                          // func_002ec590
  int32_t (*word_432)();                          // func_002f5320
  void (*change_432)(GuestAddress action);        // func_002f5030
  int32_t (*store_flag)(GuestAddress action, int32_t value);  // func_002ecb30
  uint32_t (*boss_flag)();                        // btlGetBossFlag
};
BtlAiScriptCalls btlAiScriptDefaultCalls();
// Null restores the defaults.
void btlAiScriptUseCalls(const BtlAiScriptCalls* calls);

// ---- Command setters ----
int32_t btlAICommandScriptSetDefaultAction();  // 0x70
int32_t btlAICommandScriptSetActionParam();    // 0x71
int32_t btlAICommandScriptSetAction8001();     // 0x72
int32_t btlAICommandScriptSetAction8002();     // 0x73
int32_t btlAICommandScriptSetAction8007();     // 0x90
int32_t func_002c74e0();                       // 0x1d2 cast message, then the wait
int32_t btlAICommandScriptSetItemAction();     // 0xeb
int32_t func_002c7540();                       // 0x74 summon
int32_t func_002c75d0();                       // 0xa5 summon of two
int32_t func_002d0a30();                       // 0x181 attack with a skill
int32_t btlAICommandScriptSpawnChild();        // 0x177
int32_t btlAICommandScriptSetCommandOverride();  // 0x1ed
int32_t btlAICommandSetTarget();               // 0xfd
int32_t func_002cd4e0();                       // 0xb4 the hero's target
int32_t btlAICommandScriptRunAi();             // 0x5f
int32_t func_002cd7f0();                       // 0x11e affinity row
int32_t func_002cd8c0();                       // 0x12e
int32_t func_002cd940();                       // 0x12f

// ---- Encounter-specific commands ----
int32_t func_002d05c0();  // 0x143
int32_t func_002d06e0();  // 0x149
int32_t func_002d0720();  // 0x14a
int32_t func_002d0760();  // 0x175
int32_t func_002d0860();  // 0x176
int32_t func_002d0970();  // 0x1ec
int32_t func_002d09d0();  // 0x1df
int32_t func_002d0ac0();  // 0x17a
int32_t func_002d0af0();  // 0x17c

// ---- Condition queries (result 1 when the condition holds for the acting action) ----
#define BTL_AI_SCRIPT_CONDITION_QUERIES(X)                                                                      \
  X(0x33, btlAICommandScriptQueryMyHp, 1, 1) X(0x34, btlAICommandScriptQueryMyMp, 2, 1)                        \
  X(0x35, btlAICommandScriptQueryFrHp, 3, 1) X(0x36, btlAICommandScriptQueryEnHp, 4, 1)                        \
  X(0x37, btlAICommandScriptQueryEnHpO, 5, 1) X(0x38, btlAICommandScriptQueryMyLvO, 6, 1)                      \
  X(0x39, btlAICommandScriptQueryFrLvO, 7, 1) X(0x3a, btlAICommandScriptQueryEnLvO, 8, 1)                      \
  X(0x3b, btlAICommandScriptQueryFrCnt, 9, 1) X(0x3c, btlAICommandScriptQueryEnCnt, 10, 1)                     \
  X(0x3d, btlAICommandScriptQueryMyBad, 11, 1) X(0x3e, btlAICommandScriptQueryFrBad, 12, 1)                    \
  X(0x3f, btlAICommandScriptQueryEnBad, 13, 1) X(0x40, btlAICommandScriptQueryEnBadAll, 14, 1)                 \
  X(0x41, btlAICommandScriptQueryFrId, 15, 1) X(0x42, btlAICommandScriptQueryEnId, 16, 1)                      \
  X(0x43, btlAICommandScriptQueryFrHojo, 17, 1) X(0x44, btlAICommandScriptQueryEnHojo, 18, 1)                  \
  X(0x45, btlAICommandScriptQueryEscape, 19, 0) X(0x46, btlAICommandScriptQuerySummon, 20, 0)                  \
  X(0x47, btlAICommandScriptQuerySensei, 21, 0) X(0x48, btlAICommandScriptQueryMyHansya, 22, 1)                \
  X(0x49, btlAICommandScriptQueryMyKyusyu, 23, 1) X(0x4a, btlAICommandScriptQueryMyMukou, 24, 1)               \
  X(0x4b, btlAICommandScriptQueryMyWeak, 25, 1) X(0x4c, btlAICommandScriptQueryFrHansya, 26, 1)                \
  X(0x4d, btlAICommandScriptQueryEnHansya, 27, 1) X(0x4e, btlAICommandScriptQueryFrKyusyu, 28, 1)              \
  X(0x4f, btlAICommandScriptQueryEnKyusyu, 29, 1) X(0x50, btlAICommandScriptQueryFrMukou, 30, 1)               \
  X(0x51, btlAICommandScriptQueryEnMukou, 31, 1) X(0x52, btlAICommandScriptQueryFrWeak, 32, 1)                 \
  X(0x53, btlAICommandScriptQueryEnWeak, 33, 1) X(0x54, btlAICommandScriptQueryMyUseAttr, 34, 1)               \
  X(0x55, btlAICommandScriptQueryFrUseAttr, 35, 1) X(0x56, btlAICommandScriptQueryEnUseAttr, 36, 1)            \
  X(0x57, btlAICommandScriptQueryMyUseSkil, 37, 1) X(0x58, btlAICommandScriptQueryFrUseSkil, 38, 1)            \
  X(0x59, btlAICommandScriptQueryEnUseSkil, 39, 1) X(0x5a, btlAICommandScriptQueryMyGroup, 40, 0)              \
  X(0x5b, btlAICommandScriptQueryFrGroup, 41, 0) X(0x5c, btlAICommandScriptQueryEnGroup, 42, 0)                \
  X(0x5d, btlAICommandScriptQueryTurn, 43, 1) X(0x5e, btlAICommandScriptQueryTurnO, 44, 1)                     \
  X(0x8e, btlAICommandScriptQueryMyHrec, 45, 0) X(0x8f, btlAICommandScriptQueryMore, 46, 0)                    \
  X(0x9d, btlAICommandScriptQueryFrHansyaSt, 47, 1) X(0x9e, btlAICommandScriptQueryEnHansyaSt, 48, 1)          \
  X(0x9f, btlAICommandScriptQueryFrKyusyuSt, 49, 1) X(0xa0, btlAICommandScriptQueryEnKyusyuSt, 50, 1)          \
  X(0xa1, btlAICommandScriptQueryFrMukouSt, 51, 1) X(0xa2, btlAICommandScriptQueryEnMukouSt, 52, 1)            \
  X(0xa3, btlAICommandScriptQueryFrWeakSt, 53, 1) X(0xa4, btlAICommandScriptQueryEnWeakSt, 54, 1)              \
  X(0xed, btlAICommandScriptQueryFrAllHp, 56, 1) X(0xee, btlAICommandScriptQueryEnAllHp, 57, 1)                \
  X(0xef, btlAICommandScriptQueryMyAbleSkil, 58, 1) X(0xf0, btlAICommandScriptQueryEnWeakPai, 59, 1)           \
  X(0xf1, btlAICommandScriptQueryEnWeakStPai, 60, 1) X(0xf2, btlAICommandScriptQueryEnWeakDwPai, 61, 1)        \
  X(0xf3, btlAICommandScriptQueryMyAttrSkil, 62, 1) X(0xf4, btlAICommandScriptQueryMyNomal, 63, 1)             \
  X(0xf5, btlAICommandScriptQueryEnNomal, 64, 1) X(0xf6, btlAICommandScriptQueryEnNomalSt, 65, 1)              \
  X(0xf7, btlAICommandScriptQueryEnNomalDw, 66, 1) X(0x12b, btlAICommandScriptQueryAnalyze, 67, 0)             \
  X(0x12c, btlAICommandScriptQueryDown, 68, 0) X(0x12d, btlAICommandScriptQuerySlip, 69, 0)                    \
  X(0x194, btlAICommandScriptQueryEnOverlv, 70, 1) X(0x1c7, btlAICommandScriptQueryMyHojo, 71, 1)
#define BTL_AI_SCRIPT_DECLARE(id, name, ...) int32_t name();
BTL_AI_SCRIPT_CONDITION_QUERIES(BTL_AI_SCRIPT_DECLARE)

// ---- Queries about another unit ----
// Same-side (own) and opposite-side id queries: (id, condition, takes a parameter). Condition 0
// stands for the buff-state test of the found unit's data unit.
#define BTL_AI_SCRIPT_SIDE_ID_QUERIES(X)                                                                          \
  X(0xa7, btlAICommandSideIdQueryMyHp, 1, 1) X(0xa8, btlAICommandSideIdQueryMyMp, 2, 1)                          \
  X(0xa9, btlAICommandSideIdQueryMyLvO, 6, 1) X(0xaa, btlAICommandSideIdQueryMyBad, 11, 1)                       \
  X(0xab, func_002c9ce0, 0, 1) X(0xac, btlAICommandSideIdQueryMyHansya, 22, 1)                                   \
  X(0xad, btlAICommandSideIdQueryMyKyusyu, 23, 1) X(0xae, btlAICommandSideIdQueryMyMukou, 24, 1)                 \
  X(0xaf, btlAICommandSideIdQueryMyWeak, 25, 1) X(0xb0, btlAICommandSideIdQueryMyUseAttr, 34, 1)                 \
  X(0xb1, btlAICommandSideIdQueryMyUseSkil, 37, 1) X(0xb2, btlAICommandSideIdQueryMyGroup, 40, 0)                \
  X(0xb3, btlAICommandSideIdQueryMyHrec, 45, 0) X(0x1c6, btlAICommandSideIdQueryMyAbleSkil, 58, 1)               \
  X(0x1cf, btlAICommandSideIdQueryMyAttrSkil, 62, 1)
#define BTL_AI_SCRIPT_OPP_SIDE_ID_QUERIES(X)                                                                      \
  X(0x158, btlAICommandOppSideIdQueryMyHp, 1, 1) X(0x159, btlAICommandOppSideIdQueryMyMp, 2, 1)                  \
  X(0x15a, btlAICommandOppSideIdQueryMyLvO, 6, 1) X(0x15b, btlAICommandOppSideIdQueryMyBad, 11, 1)               \
  X(0x15c, func_002ca900, 0, 1) X(0x15d, btlAICommandOppSideIdQueryMyHansya, 22, 1)                              \
  X(0x15e, btlAICommandOppSideIdQueryMyKyusyu, 23, 1) X(0x15f, btlAICommandOppSideIdQueryMyMukou, 24, 1)         \
  X(0x160, btlAICommandOppSideIdQueryMyWeak, 25, 1) X(0x161, btlAICommandOppSideIdQueryMyUseAttr, 34, 1)         \
  X(0x162, btlAICommandOppSideIdQueryMyUseSkil, 37, 1) X(0x163, btlAICommandOppSideIdQueryMyGroup, 40, 0)        \
  X(0x164, btlAICommandOppSideIdQueryMyHrec, 45, 0)
BTL_AI_SCRIPT_SIDE_ID_QUERIES(BTL_AI_SCRIPT_DECLARE)
BTL_AI_SCRIPT_OPP_SIDE_ID_QUERIES(BTL_AI_SCRIPT_DECLARE)
int32_t btlAICommandSideSwitchIdQueryMyWeak();  // 0x1ae
int32_t btlAICommandSideSwitchQueryAnalyze();   // 0x1be
int32_t btlScriptIsSideUnitHitFlagged();        // 0x1af
int32_t btlScriptIsSideUnitLandedFlagged();     // 0x1da
int32_t btlScriptIsSideUnitCriticalFlagged();   // 0x1db
int32_t btlScriptIsSideUnitDownFlagged();       // 0x1dc
int32_t btlAICommandActorQueryMyHp();           // 0xf8
int32_t btlAICommandActorQueryMyNomal();        // 0x148
int32_t func_002ce010();                        // 0xf9

// ---- Other queries ----
int32_t btlAICommandScriptUnitIsIdOnSide();      // 0xec
int32_t func_002cc330();                         // 0x1de
int32_t btlScriptGetSameSideUnitValue();         // 0x188
int32_t btlScriptGetOppositeSideUnitValue();     // 0x189
int32_t func_002cda10();                         // 0x13e
int32_t btlAICommandScriptGetWeaponElement();    // 0x113
int32_t func_002cded0();                         // 0x1cb
int32_t func_002cffc0();                         // 0x10d
int32_t func_002ce090();                         // 0xfa
int32_t func_002ce170();                         // 0xfb
int32_t btlAICommandScriptHasCommandOfType();    // 0xfc
int32_t btlAICommandScriptFindSkillOfElement();  // 0x109
int32_t btlAICommandScriptFindItemOfElement();   // 0x10a
int32_t btlAICommandScriptCollectSkills();       // 0x10b

// ---- Counts and averages ----
int32_t btlAICommandScriptCountOwnHojo();     // 0x195
int32_t btlAICommandScriptCountOwnNotHojo();  // 0x196
int32_t btlAICommandScriptCountOwnBad();      // 0x197
int32_t btlAICommandScriptCountOppHojo();     // 0x198
int32_t btlAICommandScriptCountOppNotHojo();  // 0x199
int32_t btlAICommandScriptCountOwnHp();       // 0x1c8
int32_t btlAICommandScriptAverageOwnLevel();  // 0x1c9
int32_t btlAICommandScriptAverageOppLevel();  // 0x1ca
int32_t func_002cf340();                      // 0x1e5

// ---- Script pickers: (id, picker, takes a parameter) ----
#define BTL_AI_SCRIPT_PICKERS(X)                                                                                  \
  X(0x60, btlAICommandScriptPickHpMin, 1, 0) X(0x61, btlAICommandScriptPickLvMin, 2, 0)                          \
  X(0x62, btlAICommandScriptPickMpMax, 3, 0) X(0x63, btlAICommandScriptPickMyBad, 4, 1)                          \
  X(0x64, btlAICommandScriptPickNotMyBad, 5, 1) X(0x65, btlAICommandScriptPickId, 6, 1)                          \
  X(0x66, btlAICommandScriptPickMine, 7, 0) X(0x67, btlAICommandScriptPickMyAi, 8, 0)                            \
  X(0x68, btlAICommandScriptPickMyHansya, 9, 1) X(0x69, btlAICommandScriptPickMyKyusyu, 10, 1)                   \
  X(0x6a, btlAICommandScriptPickMyMukou, 11, 1) X(0x6b, btlAICommandScriptPickMyWeak, 12, 1)                     \
  X(0x6c, btlAICommandScriptPickNotMyHansya, 13, 1) X(0x6d, btlAICommandScriptPickNotMyKyusyu, 14, 1)            \
  X(0x6e, btlAICommandScriptPickNotMyMukou, 15, 1) X(0x6f, btlAICommandScriptPickNotMyWeak, 16, 1)               \
  X(0x8b, btlAICommandScriptPickAppoint, 18, 0) X(0x8c, btlAICommandScriptPickMyDown, 19, 0)                     \
  X(0x8d, btlAICommandScriptPickNotMyDown, 20, 0) X(0x95, btlAICommandScriptPickMyHansyaExcludingDown, 21, 1)    \
  X(0x96, btlAICommandScriptPickMyKyusyuExcludingDown, 22, 1)                                                    \
  X(0x97, btlAICommandScriptPickMyMukouExcludingDown, 23, 1)                                                     \
  X(0x98, btlAICommandScriptPickMyWeakExcludingDown, 24, 1)                                                      \
  X(0x99, btlAICommandScriptPickNotMyHansyaExcludingDown, 25, 1)                                                 \
  X(0x9a, btlAICommandScriptPickNotMyKyusyuExcludingDown, 26, 1)                                                 \
  X(0x9b, btlAICommandScriptPickNotMyMukouExcludingDown, 27, 1)                                                  \
  X(0x9c, btlAICommandScriptPickNotMyWeakExcludingDown, 28, 1) X(0x13d, btlAICommandScriptPickNotId, 33, 1)      \
  X(0x13f, btlAICommandScriptPickRnd, 34, 0) X(0x1bb, btlAICommandScriptPickHojo, 35, 1)                         \
  X(0x1bc, btlAICommandScriptPickNotHojo, 36, 1)
BTL_AI_SCRIPT_PICKERS(BTL_AI_SCRIPT_DECLARE)

// ---- Unit finders (result: a unit handle or -1) ----
int32_t btlAICommandPickWeakCandidateGated();    // 0x101
int32_t btlAICommandPickWeakCandidate();         // 0x102
int32_t btlAICommandPickNormalCandidate();       // 0x110
int32_t btlAICommandPickNormalCandidateGated();  // 0x111
int32_t btlAICommandPickNormalCandidateAlt();    // 0x112
int32_t func_002cf450();                         // 0x103
int32_t func_002cf580();                         // 0x104
int32_t func_002cf6b0();                         // 0x105
int32_t func_002cfb20();                         // 0x106
int32_t func_002cfc50();                         // 0x107
int32_t func_002cfd80();                         // 0x108
int32_t func_002ce5c0();                         // 0x100
int32_t func_002cef10();                         // 0x1cc
int32_t func_002cf070();                         // 0x1cd
int32_t func_002cf1d0();                         // 0x1ce
int32_t func_002ceb20();                         // 0x19a
int32_t func_002cec30();                         // 0x19b
int32_t func_002ced60();                         // 0x19c
int32_t func_002ce440();                         // 0xfe
int32_t btlAICommandScriptPickLowestHpEc();      // 0xff
int32_t btlAICommandScriptPickLowestHpPc();      // 0x140
int32_t func_002cfeb0();                         // 0x10c
int32_t func_002d0150();                         // 0x10e
int32_t func_002d0270();                         // 0x10f
int32_t func_002d03e0();                         // 0x157
