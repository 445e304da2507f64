// The event helpers' one-argument wrappers over the game data store's event flags.
#pragma once
#include <cstdint>

// datSetFlag (n, 1).
void datSetFlagOn(int32_t flag);
// datSetFlag (n, 0).
void datClearFlag(int32_t flag);
// 1 when flag n is set, else 0.
int32_t datIsFlagSet(int32_t flag);
