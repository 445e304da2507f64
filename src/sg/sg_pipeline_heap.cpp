// The pipeline heap: 32-byte-granular blocks of cluster data carved from large super-blocks, an
// unordered table of free blocks searched newest first, merging of freed neighbours, and a reset
// that makes every super-block one free block again. The guest library's heap reallocation works
// on the same records; every operation is also bound at the game's guest address of it.
#include <cassert>
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

constexpr uint32_t kHeader = sizeof(SgxHeapBlockHeader);
constexpr uint32_t kSuperBlockOverhead = 139;  // descriptor and 128-byte alignment
constexpr uint32_t kSentinels = 3 * kHeader;   // start, free block and end headers
constexpr uint32_t kSplitMinimum = 256;
constexpr uint32_t kMinimumSuperBlock = 1024;
constexpr uint32_t kTableStep = 32;

SgxHeap* heap_at(GuestAddress h) { return sgx<SgxHeap>(h); }
SgxHeapBlockHeader* header(GuestAddress h) { return sgx<SgxHeapBlockHeader>(h); }
SgxHeapFreeEntry* entry(GuestAddress e) { return sgx<SgxHeapFreeEntry>(e); }
SgxHeapSuperBlock* super_block(GuestAddress s) { return sgx<SgxHeapSuperBlock>(s); }
GuestAddress end_header(GuestAddress sb) { return super_block(sb)->start + super_block(sb)->size - kHeader; }
uint32_t round32(uint32_t n) { return (n + 31) & ~31u; }
void no_memory() { sg_error(kSgCorePlugin, kSgErrNoMemory); }

// A super-block allocation of `size` usable bytes with its descriptor written, or 0.
GuestAddress allocate_super_block(uint32_t size) {
  const GuestAddress a = sg_malloc_guest(size + kSuperBlockOverhead, kSgxHintSuperBlock);
  if (!a) return 0;
  *super_block(a) = {(a + kSuperBlockOverhead) & ~127u, size, 0};
  return a;
}

}  // namespace

GuestAddress qzsg_func_00414820(GuestAddress h) {
  SgxHeap* heap = heap_at(h);
  if (heap->entriesUsed < heap->entriesAlloced) {
    if (!heap->freeEntries) return 0;
    return heap->freeEntries + 8 * heap->entriesUsed++;
  }
  heap->entriesAlloced += kTableStep;
  const uint32_t bytes = heap->entriesAlloced * 8;
  void* grown = sg_realloc(heap->freeEntries ? qz_g2h(heap->freeEntries) : nullptr, bytes, kSgxHintEntryTable);
  if (!grown) {
    no_memory();
    heap->entriesAlloced -= kTableStep;
    return 0;
  }
  const GuestAddress table = qz_h2g(grown);
  if (table != heap->freeEntries)
    for (uint32_t i = 0; i < heap->entriesUsed; ++i) header(entry(table + 8 * i)->block)->freeEntry = table + 8 * i;
  heap->freeEntries = table;
  return table + 8 * heap->entriesUsed++;
}
QZ_NATIVE(0x4F61C0, qzsg_func_00414820, "ii");

int32_t qzsg_func_00414930(GuestAddress sb, GuestAddress before, GuestAddress h) {
  const GuestAddress e = qzsg_func_00414820(h);
  if (!e) return 0;
  const GuestAddress start = super_block(sb)->start, end = end_header(sb), block = start + kHeader;
  std::memset(header(start), 0, kHeader);
  std::memset(header(end), 0, kHeader);
  *header(block) = {start, end, super_block(sb)->size - kSentinels, e, {}};
  header(start)->next = block;
  header(end)->prev = block;
  *entry(e) = {super_block(sb)->size - kSentinels, block};
  if (before) {
    header(end_header(before))->next = start;
    header(start)->prev = end_header(before);
  }
  return 1;
}
QZ_NATIVE(0x4F62D0, qzsg_func_00414930, "iiii");

int32_t qzsg_func_00414ef0(GuestAddress h) {
  SgxHeap* heap = heap_at(h);
  heap->entriesUsed = 0;
  // The super-blocks after the newest in list order, the newest last.
  GuestAddress before = 0;
  const GuestAddress newest = heap->superBlocks;
  for (GuestAddress sb = super_block(newest)->next;; sb = super_block(sb)->next) {
    if (!sb) sb = newest;
    if (!qzsg_func_00414930(sb, before, h)) return 0;
    if (!before) heap->firstBlock = super_block(sb)->start;
    before = sb;
    if (sb == newest) break;
  }
  heap->dirty = 0;
  return 1;
}
QZ_NATIVE(0x4F6890, qzsg_func_00414ef0, "ii");

GuestAddress qzsg_func_00415070(uint32_t size) {
  // Mend: sizes near 2^32 would wrap when rounded; such a heap is refused.
  if (size > kSgxHeapLargestRequest) return 0;
  const GuestAddress h = sg_malloc_guest(sizeof(SgxHeap), kSgxHintModule);
  if (!h) return 0;
  const uint32_t sbSize = size <= kMinimumSuperBlock ? kMinimumSuperBlock : round32(size);
  const GuestAddress sb = allocate_super_block(sbSize);
  if (!sb) {
    sg_free_guest(h);
    return 0;
  }
  *heap_at(h) = {sbSize, sb, 0, 0, 0, 0, 1};
  if (!qzsg_func_00414ef0(h)) {
    sg_free_guest(heap_at(h)->freeEntries);
    sg_free_guest(sb);
    sg_free_guest(h);
    return 0;
  }
  return h;
}
QZ_NATIVE(0x4F6A10, qzsg_func_00415070, "ii");

void qzsg_func_00414fd0(GuestAddress h) {
  if (!h) return;
  SgxHeap* heap = heap_at(h);
  if (heap->freeEntries) sg_free_guest(heap->freeEntries);
  heap->freeEntries = 0;
  for (GuestAddress sb = heap->superBlocks; sb;) {
    const GuestAddress next = super_block(sb)->next;
    sg_free_guest(sb);
    sb = next;
  }
  sg_free_guest(h);
}
QZ_NATIVE(0x4F6970, qzsg_func_00414fd0, "vi");

GuestAddress qzsg_func_00414a30(GuestAddress h, uint32_t n) {
  SgxHeap* heap = heap_at(h);
  const uint32_t size = heap->superBlockSize > n + kSentinels ? heap->superBlockSize : n + kSentinels;
  const GuestAddress sb = allocate_super_block(size);
  if (!sb) return 0;
  if (!qzsg_func_00414930(sb, heap->superBlocks, h)) {
    sg_free_guest(sb);
    return 0;
  }
  super_block(sb)->next = heap->superBlocks;
  heap->superBlocks = sb;
  return super_block(sb)->start + kHeader;
}
QZ_NATIVE(0x4F63D0, qzsg_func_00414a30, "iii");

GuestAddress qzsg_func_00414b50(GuestAddress h, GuestAddress e, uint32_t n) {
  const GuestAddress block = entry(e)->block;
  SgxHeapBlockHeader* b = header(block);
  const uint32_t spare = entry(e)->size - n;
  if (spare < kSplitMinimum) {
    SgxHeapRemoveEntry(h, e);
  } else {
    // The rest stays free behind the taken part and keeps the entry.
    const GuestAddress rest = block + kHeader + n;
    *header(rest) = {block, b->next, spare - kHeader, e, {}};
    if (b->next) header(b->next)->prev = rest;
    b->next = rest;
    b->size = n;
    *entry(e) = {spare - kHeader, rest};
  }
  b->freeEntry = 0;
  return block + kHeader;
}
QZ_NATIVE(0x4F64F0, qzsg_func_00414b50, "iiii");

GuestAddress qzsg_SgxHeapAlloc(GuestAddress h, uint32_t size) {
  // Mend: a request above 2^31 would wrap when rounded and when a super-block is sized for it.
  if (size > kSgxHeapLargestRequest) {
    no_memory();
    return 0;
  }
  SgxHeap* heap = heap_at(h);
  const uint32_t n = round32(size);
  GuestAddress chosen = 0;
  for (uint32_t i = heap->entriesUsed; i-- > 0 && !chosen;)
    if (entry(heap->freeEntries + 8 * i)->size >= n) chosen = heap->freeEntries + 8 * i;
  if (!chosen) {
    const GuestAddress block = qzsg_func_00414a30(h, n);
    if (!block) {
      no_memory();
      return 0;
    }
    chosen = header(block)->freeEntry;
  }
  heap->dirty = 1;
  return qzsg_func_00414b50(h, chosen, n);
}
QZ_NATIVE(0x4F67B0, qzsg_SgxHeapAlloc, "iii");

void qzsg_SgxHeapFree(GuestAddress h, GuestAddress payload) {
  // Mend: a free of 0 would take a header at guest -32; it frees nothing.
  if (!payload) return;
  const GuestAddress block = payload - kHeader;
  SgxHeapBlockHeader* b = header(block);
  // Mend: a block that is already free would merge with its neighbours a second time and leave
  // two entries naming overlapping space; debug builds stop, others ignore the second free.
  assert(!b->freeEntry && "pipeline heap: a block freed twice");
  if (b->freeEntry) return;
  const GuestAddress prev = b->prev, next = b->next;
  const bool prevFree = prev && header(prev)->freeEntry, nextFree = next && header(next)->freeEntry;
  if (prevFree && nextFree) {
    SgxHeapRemoveEntry(h, header(next)->freeEntry);
    SgxHeapBlockHeader* p = header(prev);
    p->size += header(next)->size + b->size + 2 * kHeader;
    entry(p->freeEntry)->size = p->size;
    p->next = header(next)->next;
    if (p->next) header(p->next)->prev = prev;
  } else if (prevFree) {
    SgxHeapBlockHeader* p = header(prev);
    p->size += b->size + kHeader;
    entry(p->freeEntry)->size = p->size;
    p->next = next;
    if (next) header(next)->prev = prev;
  } else if (nextFree) {
    SgxHeapBlockHeader* nx = header(next);
    b->size += nx->size + kHeader;
    b->freeEntry = nx->freeEntry;
    *entry(b->freeEntry) = {b->size, block};
    b->next = nx->next;
    if (b->next) header(b->next)->prev = block;
  } else if (const GuestAddress e = qzsg_func_00414820(h)) {
    *entry(e) = {b->size, block};
    b->freeEntry = e;
  }
  // Without an entry the block stays out of use until the next reset.
}
QZ_NATIVE(0x4F65B0, qzsg_SgxHeapFree, "vii");

GuestAddress qzsg_SgxHeapGetGlobalHeap() { return qz_guest_read32(kSgxGlobalHeapWord); }
