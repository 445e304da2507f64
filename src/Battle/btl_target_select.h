// Target selection: the candidate list every action carries (BtlTargetSelection, Battle/btl_action.h),
// filled by side, life and bad-status filters or from a skill's targeting columns; the pad-driven
// cursor over it; the remembered target that the cursor returns to next turn; the cursor's start
// by the skill's purpose and the target a member is told to attack.
//
// The collection, selection and cursor entry points the decision states call are declared with
// them in Battle/btl_action_command.h; func_002c0a50 with the command menu's calls in
// Battle/btl_core_calls.h. This header adds the rest and the test seam.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlTargetSelection;
struct DatUnit;

// Skill-table row bytes the collection reads.
constexpr uint32_t kBtlSkillTargetClass = 8, kBtlSkillTargetSides = 9, kBtlSkillTargetFilter = 10,
                   kBtlSkillTargetStatus = 12;  // u16
// `sides` bits: the actor's own side, the opposing side, Semblan units (side 2).
constexpr uint8_t kBtlTargetOwnSide = 0x1, kBtlTargetOtherSide = 0x2, kBtlTargetSemblans = 0x4;
// `filter` bits: the actor alone, not the actor, dead units too, only downed units.
constexpr uint8_t kBtlTargetSelfOnly = 0x1, kBtlTargetNotSelf = 0x2, kBtlTargetDeadToo = 0x4,
                  kBtlTargetDownOnly = 0x8;

// OR of 1 << side over the candidates' units (bit 0 party, 1 enemies, 2 Semblans).
uint16_t btlEffectCollectGenusMask(const BtlTargetSelection* selection);
// Copies the remembered target of one selection into another (both guest addresses).
void btlFormationEntryCopySelected(GuestAddress destination, GuestAddress source);

// What target selection asks of the unit group bounds and the buffs, in one table so that tests
// can stand in for them. Defaults: the real functions (a trap body while the buffs are not built).
struct BtlTargetSelectCalls {
  float (*group_bounds)(int32_t sideMask, int32_t excludeMask, float* centre, float* highest, float* lowest,
                        int32_t mode);                    // btlUnitGetGroupBounds
  int32_t (*has_buff)(DatUnit* unit, uint32_t mask);      // FUN_00301ca0
};
BtlTargetSelectCalls btlTargetSelectDefaultCalls();
// Null restores the defaults.
void btlTargetSelectUseCalls(const BtlTargetSelectCalls* calls);
