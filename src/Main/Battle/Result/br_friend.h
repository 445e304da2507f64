// Growth of the party members (characters 2 to 10): experience with the level-ups and the skills
// their Semblans learn and forget, the starting equipment, the morning equipment renewal as their
// levels rise, and the script command that turns a member's Semblan into its second form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Guest words holding the addresses of the members' equipment tables (filled by the battle boot),
// for members 2, 3, 4, 5, 7, 8, 9 and 10 in this order; member 6 has none.
constexpr GuestAddress kBrMemberEquipTableWords = 0x7CE44C;
// Members that have an equipment table, as bits of their ids.
constexpr uint32_t kBrEquipMemberMask = 0x7BC;
// Event flag 4623 + member id: the member's equipment was renewed.
constexpr int32_t kBrEquipRenewedFlagBase = 4623;
// Entry 369 of the script command table (8-byte entries from 0x7B92B0).
constexpr GuestAddress kBrEvolveCommandSlot = 0x7B92B0 + 369 * 8;

// One row of a member's equipment table; a table ends at a row whose four item ids are 0.
struct BrMemberEquipRow {
  uint8_t level;  // member level from which the row's items are offered
  uint8_t pad;
  uint16_t items[4];  // weapon, armour, footwear, accessory (0: none)
};
static_assert(sizeof(BrMemberEquipRow) == 10 && offsetof(BrMemberEquipRow, items) == 2);

// Adds experience to the member's Semblan and applies its level-ups with the skills learned and
// forgotten on the way.
void brfAddFriendExperience(int32_t member, int32_t exp);
// The starting equipment of members 2 to 10 (new game and new cycle).
void func_001fa0d0();
// The morning renewal of the equipment of members 2..5 and 7..10; nothing in the second scenario.
void brfUpdateFriendEquip();
// Renews one member's equipment up to the member's level.
void func_001fa4f0(int32_t member);
// The rows of `rows` with preset < level <= preset + difference: *start and *count (0 and 0 when
// none).
void func_001fb3f0(const BrMemberEquipRow* rows, int32_t preset, int32_t difference, int32_t* start,
                   int32_t* count);
// Sets the member's equipment-renewed flag.
void brf001f9d70(int32_t member);
// Script command: the Semblan of the character of parameter 0 takes its second form. Returns 1.
int32_t brfEvolvePartySemblanCommand();
// Replaces the member's Semblan by a fresh one of `semblanId` raised to the old level.
void func_001fb130(int32_t member, int32_t semblanId);
// The skill's ordinal among the learnable skills of the member's Semblan.
int32_t func_001fb1b0(int32_t member, int32_t skill);

// The member's equipment table (null while it is not loaded, and for a member without one).
const BrMemberEquipRow* brfMemberEquipTable(int32_t member);

// Test seam: the script parameter reader of the command (null: the interpreter's).
void brfUseScriptParameter(int32_t (*read)(int32_t index));
