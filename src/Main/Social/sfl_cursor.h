// Card game cursor. (The pick counter's new-game initialiser, datInitShufflePickCounter, is
// declared with the game data store's calls in Main/dat.h.)
#pragma once
#include <cstdint>

// Seam for tests: the random draw of the pick counter (null: the engine's generator).
void sflCursorUseRandom(uint32_t (*draw)());
