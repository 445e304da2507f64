// The console's file calls, served by the file layer: open, close and seek of "pfs0:" paths.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

int32_t func_00508670(GuestAddress path, int32_t flags, int32_t mode);  // descriptor, or negative
int32_t func_00508900(int32_t fd);                                     // close
int32_t func_00508a78(int32_t fd, int32_t offset, int32_t whence);     // new position (whence 0, 1, 2)
