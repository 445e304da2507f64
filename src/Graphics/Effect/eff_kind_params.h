// The copy of a node's parameter block that a kind record keeps.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/guestlib/gport.h"
#include "platform/runtime/guest_memory.h"

// Copies `size` bytes of the parameter block at `params` into `out`.
// Departure: node data gives no block length, so the copy stops where the guest block ends (an
// effect image may run to it) and the bytes it cannot take, or all of them without a block, are 0.
inline void effCopyNodeParams(void* out, GuestAddress params, uint32_t size) {
  uint32_t n = 0;
  if (params != 0 && params < kGportEnd) n = kGportEnd - params < size ? kGportEnd - params : size;
  if (n) std::memcpy(out, qz_g2h(params), n);
  std::memset(static_cast<uint8_t*>(out) + n, 0, size - n);
}
