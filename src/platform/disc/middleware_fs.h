// The middleware file-system calls of the disc layer.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Stubs that answer 0 and do nothing else.
int func_00566b08(const char* name, uint32_t address);
int func_00567820(void* record);
// Device option word setter.
int func_00569f60(int32_t handle, int32_t type, int32_t value);
