// The battle's turn order: the 12-slot order of the battle work (slot 0 has the turn, a finished
// turn moves to the back), the out-of-turn queue served before it, the agility-weighted turn
// cycles, and the per-frame dispatch that hands the next turn out. Actions are guest addresses of
// their records; 0 is none. With no battle running (no work record) every operation does nothing
// and answers 0 or none.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int32_t kBtlOrderSlots = 12;

// `BtlWork::orderFlags` bits.
constexpr uint16_t kBtlOrderActive = 0x1, kBtlOrderPartyAdvantage = 0x2, kBtlOrderEnemyAdvantage = 0x4,
                   kBtlOrderReady = 0x8;

// Game data: one u8 shuffle weight per party rank in the agility order (0 = the fastest member
// who is not the hero).
constexpr GuestAddress kBtlOrderPartyWeights = 0x7CC608;
// An enemy's shuffle weight.
constexpr uint32_t kBtlOrderEnemyWeight = 10;

void btlOrderInit();
int32_t btlOrderAddAction(GuestAddress action);
int32_t btlOrderAppendAction2(GuestAddress action);
// In `count` slots, removes the first that holds the action and closes the gap: 1, or 0 when absent.
int32_t btlOrderRemoveAction(GuestAddress* slots, int32_t count, GuestAddress action);
int32_t btlOrderRemoveActionAll(GuestAddress action);
int32_t btlOrderMoveActionToFront(GuestAddress action);
// Moves the action to the last filled slot: 1, or 0 when absent.
int32_t FUN_0029a4f0(GuestAddress action);
void btlOrderSortByAgility();
void btlOrderMoveGenusFirst(int32_t side);
// Builds a new turn cycle: the hero first, then the shuffled members and enemies merged.
void FUN_0029a750();
// Ends the action's turn.
void btlOrderFinishAction(GuestAddress action);
void FUN_0029abe0(GuestAddress action);
// Ends an out-of-turn turn; an action in normal order keeps slot 0 and acts again.
void FUN_0029ac70(GuestAddress action);
GuestAddress btlOrderGetActionPlaying();
GuestAddress btlOrderGetPrevActionPlaying();
GuestAddress btlOrderGetActionByIdx(uint16_t index);
GuestAddress btlOrderGetUnitByIdx(uint16_t index);
// 1 when the action waits in the out-of-turn queue.
int32_t FUN_0029adf0(GuestAddress action);
// 1 when the action may prepare for its turn (it acts again or next).
int32_t FUN_0029a3e0(GuestAddress action);
// 1 when the action is not marked out-of-turn.
int32_t func_0029b0c0(GuestAddress action);
// The order becomes active and ready; the order stops.
void FUN_0029b040();
void FUN_0029b070();
// The per-frame dispatch (the battle task, after the actions' updates).
void btlOrder0029ae40();
