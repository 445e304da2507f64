// The resource heap: a first-fit heap with 32-byte granularity over one caller-supplied region
// of guest memory, coalescing free neighbours at once and keeping a hint at the lowest free block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgResHeap {
  GuestAddress first;
  GuestAddress freeHint;  // lowest free block, 0 when none is free
};
static_assert(sizeof(SgResHeap) == 8);

struct SgResHeapBlockHeader {
  GuestAddress heap;
  GuestAddress next;
  GuestAddress prev;
  uint32_t size;  // payload bytes, a multiple of 32
  uint32_t used;  // bit 0
  uint8_t reserved[12];
};
static_assert(sizeof(SgResHeapBlockHeader) == 32 && offsetof(SgResHeapBlockHeader, size) == 12);

int qzsg__sgResHeapInit(void* region, uint32_t size);
void* qzsg__sgResHeapAlloc(void* heap, uint32_t size);
void* qzsg__sgResHeapCalloc(void* heap, uint32_t count, uint32_t size);
void* qzsg__sgResHeapRealloc(void* payload, uint32_t size);
void qzsg__sgResHeapFree(void* payload);
int qzsg__sgResHeapGetStats(void* heap, uint32_t* usedTotal, uint32_t* freeTotal, uint32_t* largestUsed,
                            uint32_t* largestFree, uint32_t* smallestUsed, uint32_t* smallestFree);
int qzsg__sgResHeapClose(void* heap);
void qzsg_rwcResSplitBlock(SgResHeapBlockHeader* block, uint32_t size);
