// Post-battle card game: the card mesh set-up.
#pragma once
#include <cstdint>

int func_0020c8d0();

// Binds a card-texture work block as the card textures' current block and clears it.
void gcResInit(void* work);
// Binds a card-game ground block (its index list filled) as the ground's current block.
void sflGroundInit(void* work);
