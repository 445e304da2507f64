// Free lists: allocators of equal-sized entries taken in blocks of N entries, with each block's
// occupancy in a bitmap (entry 0 is the top bit of the first byte).
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kBlockLinks = 8;  // {next, prev} before the bitmap

GuestAddress g(const void* p) { return qz_h2g(p); }
GuestAddress head_of(const SgFreeList* list) { return g(list) + offsetof(SgFreeList, blocksNext); }
uint8_t* bitmap(GuestAddress block) { return qz_guest_ptr<uint8_t>(block + kBlockLinks); }

GuestAddress entries_start(const SgFreeList* list, GuestAddress block) {
  const uint64_t a = list->alignment;
  const uint64_t start = ((uint64_t{block} + kBlockLinks + list->bitmapBytes + a - 1) / a) * a;
  return static_cast<GuestAddress>(start);
}

bool bitmap_empty(const SgFreeList* list, GuestAddress block) {
  const uint8_t* b = bitmap(block);
  for (uint32_t i = 0; i < list->bitmapBytes; ++i)
    if (b[i]) return false;
  return true;
}

// Bytes of one block, or 0 when the size does not fit 32 bits.
uint32_t block_bytes(const SgFreeList* list) {
  const uint64_t n = uint64_t{list->alignment} + list->bitmapBytes + uint64_t{list->entrySize} * list->entriesPerBlock + 7;
  return n > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(n);
}

// Fuzz builds fence a block's entries while they are free; the block is opened whole again before
// it goes back to the memory functions.
void fence_entries(const SgFreeList* list, GuestAddress block) {
  const GuestAddress start = entries_start(list, block);
  qz_fence_poison(qz_g2h(start), block + block_bytes(list) - start);
}
void free_block(const SgFreeList* list, GuestAddress block) {
  qz_fence_unpoison(qz_g2h(block), block_bytes(list));
  sg_free_guest(block);
}

}  // namespace

GuestAddress rwcAddBlock(SgFreeList* list, uint32_t hint) {
  // A block whose size cannot be had in 32 bits is an allocation failure, not a wrapped size.
  const uint32_t bytes = block_bytes(list);
  if (!bytes) return 0;
  const GuestAddress block = sg_malloc_guest(bytes, hint);
  if (!block) return 0;
  std::memset(bitmap(block), 0, list->bitmapBytes);
  fence_entries(list, block);
  rwcLinkInsertHead(head_of(list), block);
  return block;
}

int qzsg__SgFreeListFree(SgFreeList* list) {
  const GuestAddress head = head_of(list);
  for (GuestAddress b = sg_link_next(head); b != head;) {
    const GuestAddress next = sg_link_next(b);
    free_block(list, b);
    b = next;
  }
  sg_link_init(head);
  if (!(list->flags & 1)) qzsg__sgFreeListFreeReal(qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists), list);
  return 1;
}

void* qzsg_SgFreeListCreateAndPreallocateSpace(int32_t entry_size, int32_t entries_per_block, int32_t alignment,
                                               int32_t blocks, void* memory, uint32_t hint) {
  const uint32_t align = alignment ? static_cast<uint32_t>(alignment) : 16;
  const uint64_t rounded = ((uint64_t{static_cast<uint32_t>(entry_size)} + align - 1) / align) * align;
  // A size that cannot be rounded within 32 bits, or a block of no entries, makes no list.
  if (rounded > 0xFFFFFFFFull || entries_per_block <= 0) return nullptr;

  SgFreeList* list = static_cast<SgFreeList*>(memory);
  if (!list) {
    list = static_cast<SgFreeList*>(
        qzsg__sgFreeListAllocReal(qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists), hint & 0xFF0000));
    if (!list) return nullptr;
    list->flags = 2;
  } else {
    list->flags = 3;
  }
  list->alignment = align;
  list->entrySize = static_cast<uint32_t>(rounded);
  list->entriesPerBlock = static_cast<uint32_t>(entries_per_block);
  list->bitmapBytes = (list->entriesPerBlock + 7) >> 3;
  sg_link_init(head_of(list));
  for (int32_t i = 0; i < blocks; ++i) {
    if (!rwcAddBlock(list, hint)) {
      qzsg__SgFreeListFree(list);
      return nullptr;
    }
  }
  rwcLinkInsertHead(kSgFreeListHead, g(list) + offsetof(SgFreeList, linkNext));
  return list;
}

SgFreeList* qzsg_SgFreeListCreate(int32_t entrySize, int32_t entriesPerBlock, int32_t alignment, uint32_t hint) {
  return static_cast<SgFreeList*>(
      qzsg_SgFreeListCreateAndPreallocateSpace(entrySize, entriesPerBlock, alignment, 1, nullptr, hint));
}

GuestAddress qzsg_SgFreeListCreateGuest(int32_t entrySize, int32_t entriesPerBlock, int32_t alignment, int32_t blocks,
                                        GuestAddress memory, uint32_t hint) {
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(entrySize, entriesPerBlock, alignment, blocks,
                                                        memory ? qz_g2h(memory) : nullptr, hint);
  return list ? g(list) : 0;
}

int qzsg_SgFreeListDestroy(SgFreeList* list) {
  sg_link_remove(g(list) + offsetof(SgFreeList, linkNext));
  return qzsg__SgFreeListFree(list);
}

void* qzsg__sgFreeListAllocReal(SgFreeList* list, uint32_t hint) {
  // A record never set up (the memory module not open) has no entries to give.
  if (!list->alignment || !list->entriesPerBlock) return nullptr;
  const GuestAddress head = head_of(list);
  for (GuestAddress b = sg_link_next(head); b != head; b = sg_link_next(b)) {
    uint8_t* bits = bitmap(b);
    for (uint32_t i = 0; i < list->bitmapBytes; ++i) {
      if (bits[i] == 0xFF) continue;
      uint32_t bit = 0;
      while (bits[i] & (0x80u >> bit)) ++bit;
      const uint32_t index = i * 8 + bit;
      if (index >= list->entriesPerBlock) break;  // only the spare bits of the last byte are clear
      bits[i] |= static_cast<uint8_t>(0x80u >> bit);
      void* entry = qz_g2h(entries_start(list, b) + index * list->entrySize);
      qz_fence_unpoison(entry, list->entrySize);
      return entry;
    }
  }
  const GuestAddress b = rwcAddBlock(list, hint);
  if (!b) return nullptr;
  bitmap(b)[0] |= 0x80;
  void* entry = qz_g2h(entries_start(list, b));
  qz_fence_unpoison(entry, list->entrySize);
  return entry;
}

SgFreeList* qzsg__sgFreeListFreeReal(SgFreeList* list, void* entry) {
  const GuestAddress e = g(entry);
  const GuestAddress head = head_of(list);
  for (GuestAddress b = sg_link_next(head); b != head; b = sg_link_next(b)) {
    const GuestAddress start = entries_start(list, b);
    if (e < start || uint64_t{e} >= uint64_t{start} + uint64_t{list->entrySize} * list->entriesPerBlock) continue;
    const uint32_t index = (e - start) / list->entrySize;
    bitmap(b)[index / 8] &= static_cast<uint8_t>(~(0x80u >> (index % 8)));
    qz_fence_poison(qz_g2h(start + index * list->entrySize), list->entrySize);
    if (bitmap_empty(list, b)) {
      sg_link_remove(b);
      free_block(list, b);
    }
    return list;
  }
  return nullptr;
}
QZ_HOSTFN(qzsg__sgFreeListAllocReal, "ppi");
// The releaser takes (free list, entry) and gives the free list back: "ppp" at every call site.
QZ_HOSTFN(qzsg__sgFreeListFreeReal, "ppp");

SgFreeList* qzsg_rwcFreeListPurge(SgFreeList* list) {
  const GuestAddress head = head_of(list);
  GuestAddress b = sg_link_next(head);
  // Detach the blocks, then put back the ones in use, each at the front.
  sg_link_init(head);
  while (b != head) {
    const GuestAddress next = sg_link_next(b);
    if (bitmap_empty(list, b)) free_block(list, b);
    else rwcLinkInsertHead(head, b);
    b = next;
  }
  return list;
}

int qzsg_SgFreeListPurgeAllFreeLists() {
  for (GuestAddress l = sg_link_next(kSgFreeListHead); l != kSgFreeListHead; l = sg_link_next(l))
    qzsg_rwcFreeListPurge(qz_guest_ptr<SgFreeList>(l - offsetof(SgFreeList, linkNext)));
  return 1;
}

SgFreeList* qzsg_SgFreeListForAllUsed(SgFreeList* list, GuestAddress callback, void* data) {
  const GuestAddress head = head_of(list);
  auto* fn = qz_fn_call_target<void(void*, void*)>(callback, qz_fn_sig_parse("vpp"));
  for (GuestAddress b = sg_link_next(head); b != head;) {
    const GuestAddress next = sg_link_next(b);
    auto* copy = static_cast<uint8_t*>(sg_malloc(list->bitmapBytes, kSgHintFreedInCall));
    // Without a copy the walk cannot go on safely: it stops and reports failure.
    if (!copy) return nullptr;
    std::memcpy(copy, bitmap(b), list->bitmapBytes);
    const GuestAddress start = entries_start(list, b);
    for (uint32_t i = 0; i < list->entriesPerBlock; ++i)
      if (copy[i / 8] & (0x80u >> (i % 8))) fn(qz_g2h(start + i * list->entrySize), data);
    sg_free(copy);
    b = next;
  }
  return list;
}

SgFreeList* qzsg_SgFreeListSetFlags(SgFreeList* list, uint32_t flags) {
  list->flags |= flags & ~1u;
  return list;
}

uint32_t qzsg_SgFreeListGetFlags(const SgFreeList* list) { return list->flags; }

void qzsg__sgFreeListEnable(int32_t on) { qz_guest_write32(kSgFreeListEnableWord, static_cast<uint32_t>(on)); }
