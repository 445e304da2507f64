// Semblan fusion: what the game data store asks of it.
#pragma once
#include <cstdint>

// The message id of the Semblan's arrival text.
int32_t fclCombineGetArrivalMessage(int32_t semblanId);
