// The port allocation area: a bump allocator at guest 0x3000000..0x3FFFFFF through which
// platform code hands data to guest code. Nothing is ever freed.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kGportStart = kGuestPortArea;  // 0x3000000
constexpr GuestAddress kGportEnd = kGuestBlockSize;   // 0x4000000, the end of the guest block
constexpr int kGportStrPoolSize = 256;

// `size` zeroed bytes aligned to `alignment` (raised to at least 16; must be a power of two).
// Returns the guest address, or 0 when the block does not fit below 0x4000000, the alignment is
// not a power of two or the guest block cannot be set up. A failed call leaves the area as it was.
GuestAddress qz_gport_alloc(uint32_t size, uint32_t alignment);
// A zero-terminated guest copy of a host text, 16-byte aligned. The copies are kept by host
// pointer: the same pointer gives the same guest address again, even if the text has changed.
// Returns 0 for null, when 256 texts are kept already, or when the area is full.
GuestAddress qz_gport_str(const char* text);
