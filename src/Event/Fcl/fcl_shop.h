// Facilities: the shop-type facilities as the sequence administrator starts them.
#pragma once
#include <cstdint>

// Creates the shop tasks for a shop id.
void fclShopCreateTasks(uint32_t shopId);
// Non-zero while a shop facility is running.
int32_t fclShopIsActive();
