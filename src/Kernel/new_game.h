// New-game state of the game data.
#pragma once
#include <cstdint>

// Puts the game state into the new-game state of the current scenario mode.
void kwlnInitGameData();
