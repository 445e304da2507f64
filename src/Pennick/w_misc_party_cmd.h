// The party's script commands in the dungeon: the items each follower has collected, the kind of
// treasure a reporting follower opened, and the followers' queued walking.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Characters whose collected items the commands read: 1 to 11.
constexpr int32_t kPartyCmdFirstCharacter = 1, kPartyCmdLastCharacter = 11;
// The collected store of character c is owner 0x100 | c; 20 equipment entries and 20 stacks.
constexpr int32_t kCollectedOwner = 0x100, kCollectedEntries = 20, kCollectedStacks = 20;
// The treasure item that stays out of a follower's collected items.
constexpr uint16_t kUncollectedItem = 4021;

int32_t W_Misc_ScrCmd_COUNT_MEMBER_COLLECTED_ITEMS();     // 334
int32_t W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_ID();     // 335
int32_t W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_COUNT();  // 336
int32_t W_Misc_ScrCmd_CLEAR_MEMBER_COLLECTED_ITEMS();     // 337
int32_t FUN_00424880();                                   // 338 GET_MEMBER_COLLECTED_ITEM_RANK
int32_t FUN_00424f10();                                   // 417 GET_FOLLOWER_TREASURE_KIND
int32_t W_Misc_ScrCmd_CLEAR_FOLLOWER_MOVE_POINTS();       // 486

// What the commands call outside (Q_FldFrame_ClearMovePoints); tests put a recorder in its place.
struct PartyCmdCalls {
  void (*clear_move_points)(KwlnTask* mover);
};
void W_Misc_UsePartyCmdCalls(const PartyCmdCalls* calls);  // null: the field's own again
