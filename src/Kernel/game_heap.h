// The game heap (a fixed arena carved first fit, at most 500 blocks, for task records, script
// processes and other small long-lived records) and the engine memory functions (the checked
// allocator every engine allocation goes through, on top of the guest heap allocator).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"

// The game heap's table: 500 entries {guest address of the block, size} at the arena's start.
struct HMallocBlockEntry {
  GuestAddress address;
  uint32_t size;  // 0: the entry is free
};
static_assert(sizeof(HMallocBlockEntry) == 8);
constexpr uint32_t kHMallocEntryCount = 500;

// Sets up the game heap over the block [arena, arena + size) of guest memory.
void H_Malloc_Init(void* arena, uint32_t size);
// A block of at least size bytes (rounded up to 16), or null when the heap is exhausted or its
// table is full.
void* H_Malloc(uint32_t size);
// Frees a game-heap block; a pointer outside the arena goes to the engine free function.
void H_Free(void* pointer);
// H_Malloc of count x size bytes (32-bit product), zero-filled; null on failure.
void* H_Calloc(uint32_t count, uint32_t size);

// The engine's memory-function words in guest memory (kSgMallocWord ...) are the engine's.
// The engine byte total (raw sizes of the live engine blocks), read by memory reports.
constexpr GuestAddress kSgByteTotal = 0x7CDEAC;

// Fills and returns the table of the four engine memory functions as guest function addresses:
// allocate, free, reallocate, zero-allocate.
const GuestAddress* H_ChkMem_GetSgMemoryFunctions();
// Stores that table in the engine's memory-function words (0x960178..0x960184).
void H_ChkMem_InstallSgMemoryFunctions();

// The engine memory functions. The hint is accepted and ignored.
void* H_ChkMem_SgMalloc(uint32_t size, uint32_t hint);
void H_ChkMem_SgFree(void* pointer);
void* H_ChkMem_SgRealloc(void* pointer, uint32_t size, uint32_t hint);
void* H_ChkMem_SgCalloc(uint32_t count, uint32_t size, uint32_t hint);
// The size asked for a block of H_ChkMem_SgMalloc that starts at `pointer` (its header checked
// against the guest heap); 0 when no such block starts there, and for host memory.
uint32_t H_ChkMem_SgBlockBytes(const void* pointer);
// The raw layer: a header of {raw size, 16, serial, zero-on-free flag} before a body of rawSize
// bytes; returns the body (P), or null.
void* H_ChkMem_SgAllocateRaw(uint32_t rawSize);
void H_ChkMem_SgFreeRaw(void* body);

// The counters of the engine functions (allocations, reallocations, zero allocations).
uint32_t H_ChkMem_AllocationCount();
uint32_t H_ChkMem_ReallocCount();
uint32_t H_ChkMem_CallocCount();
