// New-game and new-cycle state of the game data.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Set by the pause menu's system page to keep event flags 387 to 393 over a new game.
constexpr GuestAddress kKwlnKeepFlagsWord = 0x7CDF78;
// Set by the memory-card flow when a save was loaded; a new game clears it.
constexpr GuestAddress kKwlnLoadedDataWord = 0x7CDFFC;
// The executable's list of event flags a new cycle carries over: 122 i32, ended early by a 0.
constexpr GuestAddress kKwlnCarryOverFlagList = 0x5E4F60;
constexpr uint32_t kKwlnCarryOverFlagCount = 122;

// Puts the game state into the new-game state of the current scenario mode.
void kwlnInitGameData();
// Puts the game state into the start of a new cycle of the main story, keeping the hero and the
// carried-over flags.
void kwlnResetGameDataForNewCycle();
