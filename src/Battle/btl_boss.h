// Boss encounters: what the models ask of them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The boss index of enemies 233 to 296, else -1.
int32_t func_002f6c50(int32_t enemy_id);
// The data address of the first member of the current battle's boss resource pack.
GuestAddress func_002f8810();
