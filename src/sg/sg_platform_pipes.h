// The platform material, atomic and world-sector pipelines: the registry's pipelines 0x1001,
// 0x1002 and 0x1003 recorded in the platform pipeline words and made the current defaults.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Creates: look the id up, store it as the platform pipeline and install it; 1, always (a missing
// pipeline leaves the default 0 and records the default-pipeline creation error).
int32_t func_004a5210();  // material, 0x1001
int32_t func_004a5330();  // atomic, 0x1002
int32_t func_004a52a0();  // world sector, 0x1003
// Destroys: the kind's platform pipeline becomes the current default again; the pipeline now current.
GuestAddress func_004a5200();  // material
GuestAddress func_004a5320();  // atomic
GuestAddress func_004a5290();  // world sector
