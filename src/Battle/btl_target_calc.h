// Action result resolution: everything an action's hit will do to each target (outcome, hit kind,
// hits and strikes, statuses, knock-downs, stumbles, deaths and endurance, messages), decided into
// the targets' action records before any of it is shown; the hit-reaction choice, the kill or
// endure step, the enemy rewards and the predicates the camera, panels and states read.
#pragma once
#include <cstdint>

#include "Battle/btl_action.h"
#include "platform/runtime/guest_memory.h"

struct DatUnit;

// Hit outcomes (2 is a second miss value) and hit kinds.
constexpr int32_t kBtlOutcomeHit = 1, kBtlOutcomeMiss2 = 2, kBtlOutcomeMiss = 4, kBtlOutcomeNullified = 0x100,
                  kBtlOutcomeRepelled = 0x200, kBtlOutcomeAbsorbed = 0x400;
constexpr int32_t kBtlHitKindNormal = 1, kBtlHitKindCritical = 2, kBtlHitKindWeak = 4, kBtlHitKindDouble = 8,
                  kBtlHitKindBarrier = 16;
// Hit record flags (BtlResolution::flags).
constexpr uint16_t kBtlHitDownHit = 0x1, kBtlHitDownBlocked = 0x2, kBtlHitStumble = 0x4, kBtlHitHpKind16 = 0x8,
                   kBtlHitEndured = 0x10, kBtlHitClass6 = 0x20, kBtlHitSkillFlag = 0x40, kBtlHitClass9 = 0x80,
                   kBtlHitSkill293 = 0x100, kBtlHitSkill294 = 0x200;
// Game data: the weapon strike percentages (3 bytes per weapon type) and the skills' 28-byte rows.
constexpr GuestAddress kBtlWeaponStrikeTableWord = 0x7CE484;
constexpr GuestAddress kBtlSkillRows28Word = 0x7CE400;

void btlTargetCalcActionResults(GuestAddress action);
// The signed reaction code of one hit record on the receiver's record (the fourth argument is not read).
int32_t btlTargetGetHitReactionAnimId(GuestAddress receiver, const BtlResolution* hit, int32_t outcome,
                                      int32_t unused, int32_t fatal);
void btlTargetKillOrEndureUnit(GuestAddress action, int32_t endure);
void btlTargetAddEnemyRewards(GuestAddress action);

// Predicates over an acting record.
int32_t btlActionAnyTargetResultHasStumble(GuestAddress action);
int32_t btlActionAnyTargetResultHasDownStatus(GuestAddress action);
int32_t btlActionAnyTargetRepelled(GuestAddress action);
int32_t btlActionAnyTargetNullifiedAbsorbedOrRepelled(GuestAddress action);
int32_t FUN_002d6090(GuestAddress action);  // some hit revives
int32_t FUN_002d6130(GuestAddress action);  // clean damage on some target
int32_t FUN_002d5fb0(GuestAddress action);  // helps its own side only
int32_t FUN_002d62d0(GuestAddress action);  // two or more targets, all on its side
int32_t btlActionHasNoTargetClass(GuestAddress action);
int32_t btlSkillIsPhysical(int32_t skill);
int32_t btlCommandIsMovement(GuestAddress semblan, int32_t skill, int32_t noTargetClass);

// The skill's result message (0 none) and the message of a buff-state code.
int32_t FUN_002d56a0(int32_t skill);
int32_t btlSkillGetUnusableMessageId(int32_t code);

// What the resolution calls of other modules, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlTargetCalcCalls {
  int32_t (*roll_variant)(int32_t skill);                   // btlSkillRollRandomVariant
  int32_t (*pick_ai)(GuestAddress action, int32_t argument);  // btlAICommandPickAi
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);
  int32_t (*is_weapon_skill)(int32_t skill);
  int32_t (*usability)(DatUnit* unit, int32_t skill);
  int32_t (*roll_outcome)(DatUnit* source, DatUnit* target, int32_t skill, int32_t options);
  int32_t (*buff_level)(DatUnit* unit, int32_t buff);
  int32_t (*roll_kind)(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
  int32_t (*weapon_strikes)(DatUnit* unit, int32_t kind);  // FUN_00308fd0
  int32_t (*weapon_type)(DatUnit* unit);
  int32_t (*roll_hit_count)(DatUnit* source, int32_t skill, int32_t kind);
  int32_t (*knock_down)(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome, int32_t kind);
  int32_t (*stumble)(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
  int32_t (*boss_knock_down)(GuestAddress action, GuestAddress target, int32_t skill, int32_t outcome);
  uint32_t (*inflict)(int32_t skill, DatUnit* source, DatUnit* target, int32_t outcome);  // FUN_00306020
  uint32_t (*cure)(int32_t skill, DatUnit* source, DatUnit* target, int32_t outcome);     // FUN_00306510
  int32_t (*target_has_buffs)(GuestAddress target, int32_t skill, int32_t isItem);        // func_002e4910
  int32_t (*targets_have_buffs)(GuestAddress action, int32_t skill, int32_t isItem);      // func_002e47a0
  void (*mark_known)(GuestAddress action, GuestAddress target, int32_t skill);
  int32_t (*damage)(int32_t skill, DatUnit* source, DatUnit* target, int32_t count, int32_t outcome, int32_t kind,
                    uint32_t options, int32_t part);
  int32_t (*is_dead)(GuestAddress unit, int32_t delta);
  uint16_t (*endure)(DatUnit* unit, int32_t skill);  // FUN_0030b640
  void (*boss_voice)(GuestAddress action, int32_t endure);
  int32_t (*set_hp)(DatUnit* unit, int32_t value);
  uint32_t (*experience)(DatUnit* unit);
  float (*exp_multiplier)();
  uint16_t (*spoils)(DatUnit* unit, int32_t* special);
  int32_t (*rand)(int32_t n);
  void (*assert_hook)(const char* path, int line);
  int32_t (*collect_for_skill)(GuestAddress action, BtlTargetSelection* selection, int32_t skill, int32_t extra);
};
BtlTargetCalcCalls btlTargetCalcDefaultCalls();
// Null restores the defaults.
void btlTargetCalcUseCalls(const BtlTargetCalcCalls* calls);

// What the resolution calls of the boss rules, not built yet (trap
// bodies in pending.cpp).
int32_t FUN_002fd220(GuestAddress action, GuestAddress target, int32_t skill, int32_t outcome);
