// Free lists: allocators of equal-sized entries taken in blocks of N entries, with each block's
// occupancy in a bitmap (entry 0 is the top bit of the first byte).
#include <cassert>
#include <cstring>
#include <unordered_map>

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

bool block_full(const SgFreeList* list, GuestAddress block) {
  const uint8_t* b = bitmap(block);
  const uint32_t whole = list->entriesPerBlock / 8, rest = list->entriesPerBlock % 8;
  for (uint32_t i = 0; i < whole; ++i)
    if (b[i] != 0xFF) return false;
  const uint8_t top = static_cast<uint8_t>(0xFF00u >> rest);  // the first `rest` bits
  return !rest || (b[whole] & top) == top;
}

// Host-side knowledge of a list, so that allocation finds the first block with a free entry
// without walking the full blocks before it: `first` is that block (0: every block is full) and
// `open` the number of blocks with a free entry. The guest list itself is laid out as ever; only
// the functions of this file link blocks in or out or change their bitmaps, and each keeps this
// in step. Lists made by the creation below are known from their start; a record set up any
// other way keeps the walk.
struct Cursor {
  GuestAddress first = 0;
  uint32_t open = 0;
  GuestAddress front = 0;  // the list's first block as these functions left it
};
std::unordered_map<GuestAddress, Cursor> sCursors;
GuestAddress sLastList = 0;
Cursor* sLast = nullptr;

// The cursor of a list, or null. A record whose first block is not the one the cursor knows
// (set up afresh without the creation, at an address an earlier list had) loses its cursor.
Cursor* cursor_of(const SgFreeList* list) {
  const GuestAddress key = g(list);
  Cursor* c = sLast && sLastList == key ? sLast : nullptr;
  if (!c) {
    const auto it = sCursors.find(key);
    if (it == sCursors.end()) return nullptr;
    c = &it->second;
  }
  if (c->front != list->blocksNext) {
    sCursors.erase(key);
    sLast = nullptr;
    return nullptr;
  }
  sLastList = key;
  sLast = c;
  return c;
}

// The first block with a free entry from `from` on (0: none).
GuestAddress next_open(const SgFreeList* list, GuestAddress from) {
  const GuestAddress head = head_of(list);
  for (GuestAddress b = from; b != head; b = sg_link_next(b))
    if (!block_full(list, b)) return b;
  return 0;
}

// Knowledge of the list worked out from its blocks (a new list, or blocks in a new order).
void know(const SgFreeList* list) {
  Cursor c;
  const GuestAddress head = head_of(list);
  c.first = next_open(list, sg_link_next(head));
  for (GuestAddress b = sg_link_next(head); b != head; b = sg_link_next(b)) c.open += !block_full(list, b);
  c.front = list->blocksNext;
  sCursors[g(list)] = c;
  sLast = nullptr;
}

void forget(const SgFreeList* list) {
  sCursors.erase(g(list));
  sLast = nullptr;
}

#ifndef NDEBUG
void check(const SgFreeList* list, const Cursor* c) {
  if (!c) return;
  const GuestAddress head = head_of(list);
  uint32_t open = 0;
  for (GuestAddress b = sg_link_next(head); b != head; b = sg_link_next(b)) open += !block_full(list, b);
  assert(c->first == next_open(list, sg_link_next(head)) && c->open == open);
}
#else
void check(const SgFreeList*, const Cursor*) {}
#endif

}  // namespace

GuestAddress rwcAddBlock(SgFreeList* list, uint32_t hint) {
  // A block whose size cannot be had in 32 bits is an allocation failure, not a wrapped size.
  const uint32_t bytes = block_bytes(list);
  if (!bytes) return 0;
  const GuestAddress block = sg_malloc_guest(bytes, hint);
  if (!block) return 0;
  std::memset(bitmap(block), 0, list->bitmapBytes);
  fence_entries(list, block);
  Cursor* c = cursor_of(list);
  rwcLinkInsertHead(head_of(list), block);
  if (c) {
    c->front = list->blocksNext;
    c->first = block;
    ++c->open;
    check(list, c);
  }
  return block;
}

int qzsg__SgFreeListFree(SgFreeList* list) {
  const GuestAddress head = head_of(list);
  const bool tracked = cursor_of(list) != nullptr;
  for (GuestAddress b = sg_link_next(head); b != head;) {
    const GuestAddress next = sg_link_next(b);
    free_block(list, b);
    b = next;
  }
  sg_link_init(head);
  if (tracked) know(list);  // empty now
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
  know(list);  // (whatever an earlier list at this address left)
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

GuestAddress qzsg_func_003e1220(int32_t entrySize, int32_t entriesPerBlock, int32_t alignment, int32_t blocks,
                                GuestAddress memory, uint32_t hint) {
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(entrySize, entriesPerBlock, alignment, blocks,
                                                        memory ? qz_g2h(memory) : nullptr, hint);
  return list ? g(list) : 0;
}

int qzsg_SgFreeListDestroy(SgFreeList* list) {
  sg_link_remove(g(list) + offsetof(SgFreeList, linkNext));
  const int r = qzsg__SgFreeListFree(list);
  forget(list);
  return r;
}

void* qzsg__sgFreeListAllocReal(SgFreeList* list, uint32_t hint) {
  // A record never set up (the memory module not open) has no entries to give; nor has a list
  // its module never made (Mend: a texture made before the texture module's list read address 0).
  if (!list || !list->alignment || !list->entriesPerBlock) return nullptr;
  // The first block with a free entry and in it the first free entry: what the walk from the
  // head over the full blocks picks, from the list's cursor when it has one.
  Cursor* c = cursor_of(list);
  GuestAddress b = 0;
  uint32_t index = 0;
  bool found = false;
  if (c) {
    if ((b = c->first) != 0) {
      found = true;
      const uint8_t* bits = bitmap(b);
      uint32_t i = 0;
      while (bits[i] == 0xFF) ++i;
      uint32_t bit = 0;
      while (bits[i] & (0x80u >> bit)) ++bit;
      index = i * 8 + bit;
    }
  } else {
    const GuestAddress head = head_of(list);
    for (GuestAddress at = sg_link_next(head); at != head && !found;) {
      const uint8_t* bits = bitmap(at);
      for (uint32_t i = 0; i < list->bitmapBytes; ++i) {
        if (bits[i] == 0xFF) continue;
        uint32_t bit = 0;
        while (bits[i] & (0x80u >> bit)) ++bit;
        if (i * 8 + bit >= list->entriesPerBlock) break;  // only the spare bits of the last byte are clear
        b = at;
        index = i * 8 + bit;
        found = true;
        break;
      }
      if (!found) at = sg_link_next(at);
    }
  }
  if (!found) {
    b = rwcAddBlock(list, hint);
    if (!b) return nullptr;
    index = 0;
  }
  bitmap(b)[index / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
  if (c && block_full(list, b)) {
    --c->open;
    c->first = c->open ? next_open(list, sg_link_next(b)) : 0;
  }
  check(list, c);
  void* entry = qz_g2h(entries_start(list, b) + index * list->entrySize);
  qz_fence_unpoison(entry, list->entrySize);
  return entry;
}

SgFreeList* qzsg__sgFreeListFreeReal(SgFreeList* list, void* entry) {
  const GuestAddress e = g(entry);
  const GuestAddress head = head_of(list);
  Cursor* c = cursor_of(list);
  bool before_first = true;  // every block so far lies before the first open block
  for (GuestAddress b = sg_link_next(head); b != head; b = sg_link_next(b)) {
    const GuestAddress start = entries_start(list, b);
    if (e < start || uint64_t{e} >= uint64_t{start} + uint64_t{list->entrySize} * list->entriesPerBlock) {
      if (c && b == c->first) before_first = false;
      continue;
    }
    const uint32_t index = (e - start) / list->entrySize;
    const bool was_full = c && block_full(list, b);
    bitmap(b)[index / 8] &= static_cast<uint8_t>(~(0x80u >> (index % 8)));
    qz_fence_poison(qz_g2h(start + index * list->entrySize), list->entrySize);
    if (was_full) {
      ++c->open;
      if (before_first) c->first = b;
    }
    if (bitmap_empty(list, b)) {
      const GuestAddress next = sg_link_next(b);
      sg_link_remove(b);
      free_block(list, b);
      if (c) {
        c->front = list->blocksNext;
        --c->open;
        if (c->first == b) c->first = c->open ? next_open(list, next) : 0;
      }
    }
    check(list, c);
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
  const bool tracked = cursor_of(list) != nullptr;
  // Detach the blocks, then put back the ones in use, each at the front.
  sg_link_init(head);
  while (b != head) {
    const GuestAddress next = sg_link_next(b);
    if (bitmap_empty(list, b)) free_block(list, b);
    else rwcLinkInsertHead(head, b);
    b = next;
  }
  if (tracked) know(list);  // the blocks are in another order now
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
