// The guest library's array sort.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The sort's console address, where callers reach it through the function registry.
constexpr GuestAddress kGuestQsort = 0x5225F8;

// Sorts count elements of size bytes at base in place by the comparison (negative, 0 or
// positive for two element pointers). A quicksort, not stable: insertion sort below 7 elements,
// the pivot a median of three, of nine above 40 elements.
void func_005225f8(void* base, int32_t count, uint32_t size, int32_t (*compare)(const void*, const void*));
