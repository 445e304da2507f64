// The engine's memory interface: the memory-function set in guest memory (every engine allocation
// goes through it), the free lists of fixed-size entries and the engine-wide list of free lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- The memory-function set: guest function words at 0x960178 ----
constexpr GuestAddress kSgMallocWord = 0x960178;         // allocate (size, hint) -> pointer, "pii"
constexpr GuestAddress kSgFreeWord = 0x96017C;           // release (pointer), "vp"
constexpr GuestAddress kSgReallocWord = 0x960180;        // resize (pointer, size, hint) -> pointer, "ppii"
constexpr GuestAddress kSgCallocWord = 0x960184;         // allocate zeroed (count, size, hint), "piii"
constexpr GuestAddress kSgFreeListAllocWord = 0x960188;  // entry allocator (free list, hint), "ppi"
constexpr GuestAddress kSgFreeListFreeWord = 0x96018C;   // entry releaser (free list, entry), "ppp"

// Memory hints: the requesting module's id in the low 16 bits, a lifetime class in bits 16-23.
constexpr uint32_t kSgHintFreedInCall = 0x10000;
constexpr uint32_t kSgHintEvent = 0x30000;
constexpr uint32_t kSgHintEngine = 0x40000;
constexpr uint32_t kSgHintResizable = 0x1000000;

// The four memory functions as a caller hands them over (guest function addresses).
struct SgMemoryFunctions {
  GuestAddress allocate;
  GuestAddress release;
  GuestAddress resize;
  GuestAddress allocateZeroed;
};
static_assert(sizeof(SgMemoryFunctions) == 16);

// Calls through the set's words; each returns null (or does nothing) while its word is 0.
void* sg_malloc(uint32_t size, uint32_t hint);
void sg_free(void* block);
void* sg_realloc(void* block, uint32_t size, uint32_t hint);
void* sg_calloc(uint32_t count, uint32_t size, uint32_t hint);
// The same with guest addresses.
GuestAddress sg_malloc_guest(uint32_t size, uint32_t hint);
void sg_free_guest(GuestAddress block);

// ---- Free lists ----
struct SgFreeList {
  uint32_t entrySize;        // requested size rounded up to a multiple of alignment
  uint32_t entriesPerBlock;  // N
  uint32_t bitmapBytes;      // (N + 7) >> 3
  uint32_t alignment;
  GuestAddress blocksNext;   // circular list of blocks, head here
  GuestAddress blocksPrev;
  uint32_t flags;            // bit 0: caller-supplied record; bit 1: set at creation
  GuestAddress linkNext;     // links in the engine's list of free lists
  GuestAddress linkPrev;
};
static_assert(sizeof(SgFreeList) == 36 && offsetof(SgFreeList, blocksNext) == 16 &&
              offsetof(SgFreeList, flags) == 24 && offsetof(SgFreeList, linkNext) == 28);

constexpr GuestAddress kSgFreeListHead = 0x7CE8E8;         // {next, prev} of the list of free lists
constexpr GuestAddress kSgFreeListOfFreeLists = 0x95FF80;  // its fixed record
constexpr GuestAddress kSgMemoryOpenWord = 0x7CE8E0;
constexpr GuestAddress kSgMemoryFreeListsWord = 0x7CE8E4;
constexpr GuestAddress kSgFreeListEnableWord = 0x7CDD38;

// Memory module.
int qzsg__sgMemoryOpen(const SgMemoryFunctions* set);
void qzsg__sgMemoryClose();
GuestAddress qzsg_SgOsGetMemoryInterface();
void* qzsg_rwcDefaultMalloc(uint32_t size, uint32_t hint);
void* qzsg_rwcDefaultRealloc(void* block, uint32_t size, uint32_t hint);
void* qzsg_rwcDefaultCalloc(uint32_t count, uint32_t size, uint32_t hint);
// Fills the free-list entry words: the free-list allocator and releaser, or (disabled) wrappers
// that take each entry from the memory set.
void sg_install_free_list_words(bool enabled);

// Free lists (records are host pointers into guest memory).
SgFreeList* qzsg_SgFreeListCreate(int32_t entrySize, int32_t entriesPerBlock, int32_t alignment, uint32_t hint);
void* qzsg_SgFreeListCreateAndPreallocateSpace(int32_t entry_size, int32_t entries_per_block, int32_t alignment,
                                               int32_t blocks, void* memory, uint32_t hint);
GuestAddress qzsg_func_003e1220(int32_t entrySize, int32_t entriesPerBlock, int32_t alignment, int32_t blocks,
                                GuestAddress memory, uint32_t hint);
int qzsg_SgFreeListDestroy(SgFreeList* list);
int qzsg__SgFreeListFree(SgFreeList* list);
void* qzsg__sgFreeListAllocReal(SgFreeList* list, uint32_t hint);
SgFreeList* qzsg__sgFreeListFreeReal(SgFreeList* list, void* entry);
SgFreeList* qzsg_rwcFreeListPurge(SgFreeList* list);
int qzsg_SgFreeListPurgeAllFreeLists();
// callback(entry, data) is a guest function, "vpp".
SgFreeList* qzsg_SgFreeListForAllUsed(SgFreeList* list, GuestAddress callback, void* data);
SgFreeList* qzsg_SgFreeListSetFlags(SgFreeList* list, uint32_t flags);
uint32_t qzsg_SgFreeListGetFlags(const SgFreeList* list);
void qzsg__sgFreeListEnable(int32_t on);
GuestAddress rwcAddBlock(SgFreeList* list, uint32_t hint);
void rwcLinkInsertHead(GuestAddress head, GuestAddress node);

// Entry allocation and release through the words at 0x960188 and 0x96018C (as every engine
// module takes its fixed-size records).
void* sg_free_list_entry_alloc(void* list, uint32_t hint);
void* sg_free_list_entry_free(void* list, void* entry);

// ---- Circular {next, prev} lists in guest memory ----
inline GuestAddress sg_link_next(GuestAddress node) { return qz_guest_read32(node); }
inline GuestAddress sg_link_prev(GuestAddress node) { return qz_guest_read32(node + 4); }
inline void sg_link_init(GuestAddress head) {
  qz_guest_write32(head, head);
  qz_guest_write32(head + 4, head);
}
inline bool sg_link_empty(GuestAddress head) { return qz_guest_read32(head) == head; }
void sg_link_remove(GuestAddress node);
void sg_link_insert_tail(GuestAddress head, GuestAddress node);
