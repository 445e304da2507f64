// Growable arrays of fixed-size entries in guest memory.
#include "sg/sg_base.h"

#include <climits>

#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// Room a new list starts with, before anything is filled. It also makes the quarter step in grow
// at least 5 for a list created here, so growing by an extra of 0 still adds room.
constexpr int32_t kFirstCapacity = 20;

void no_memory() { sg_error(0, kSgErrNoMemory); }

}  // namespace

// The header and the entry array are two separate blocks; if the second cannot be had, the first
// is given back, so a failure leaves nothing allocated.
SgSList* qzsg__sgSListCreate(uint32_t entrySize, uint32_t hint) {
  auto* list = static_cast<SgSList*>(sg_malloc(sizeof(SgSList), kSgHintEvent));
  if (!list) {
    no_memory();
    return nullptr;
  }
  // A capacity whose byte size does not fit 32 bits is an allocation failure.
  const uint64_t bytes = uint64_t{entrySize} * kFirstCapacity;
  const GuestAddress entries = bytes > 0xFFFFFFFFull ? 0 : sg_malloc_guest(static_cast<uint32_t>(bytes), hint | kSgHintResizable);
  if (!entries) {
    sg_free(list);
    no_memory();
    return nullptr;
  }
  *list = SgSList{entries, 0, kFirstCapacity, entrySize};
  return list;
}

namespace {

// Grows the array by extra + capacity / 4 entries; false (list unchanged, error set) on failure.
bool grow(SgSList* list, int64_t extra, uint32_t hint) {
  // With no extra, a full list goes 20, 25, 31, 38 and so on. The sum is taken in 64 bits so that
  // it can be checked before it is narrowed.
  const int64_t capacity = int64_t{list->numElementsAlloced} + extra + list->numElementsAlloced / 4;
  // A capacity past 31 bits, or whose byte size passes 32 bits, fails like a failed resize.
  const uint64_t bytes = capacity > INT32_MAX ? ~0ull : uint64_t(capacity) * list->entrySize;
  void* grown = bytes > 0xFFFFFFFFull ? nullptr : sg_realloc(qz_g2h(list->entries), static_cast<uint32_t>(bytes), hint);
  if (!grown) {
    no_memory();
    return false;
  }
  list->entries = qz_h2g(grown);
  list->numElementsAlloced = static_cast<int32_t>(capacity);
  return true;
}

}  // namespace

// The result points into the array, so a later call that grows the list may move the block and
// leave the pointer stale. The new entry is not cleared.
void* qzsg__sgSListGetNewEntry(SgSList* list, uint32_t hint) {
  if (list->numElementsFilled >= list->numElementsAlloced && !grow(list, 0, hint | kSgHintResizable)) return nullptr;
  const GuestAddress entry = list->entries + static_cast<uint32_t>(list->numElementsFilled) * list->entrySize;
  ++list->numElementsFilled;
  return qz_g2h(entry);
}

// Only the count drops to zero; the block and its capacity stay for the next fill.
void FUN_004c1e60(GuestAddress list) { qz_guest_ptr<SgSList>(list)->numElementsFilled = 0; }

GuestAddress func_004c1f70(GuestAddress list_address, int32_t n, uint32_t hint) {
  SgSList* list = qz_guest_ptr<SgSList>(list_address);
  // Mend: a negative n (or one that passes 31 bits with the count) would wrap count and capacity.
  if (n < 0 || int64_t{list->numElementsFilled} + n > INT32_MAX) {
    no_memory();
    return 0;
  }
  // An exact fit grows too: 15 filled plus 5 in a list of 20 gives a capacity of 20 + 5 + 5 = 30.
  if (list->numElementsFilled + n >= list->numElementsAlloced && !grow(list, n, hint)) return 0;
  const GuestAddress first = list->entries + static_cast<uint32_t>(list->numElementsFilled) * list->entrySize;
  list->numElementsFilled += n;
  return first;
}

// An empty list answers 0 even while it holds a block, unlike qzsg__sgSListGetArray.
GuestAddress func_004c2090(GuestAddress list) {
  const SgSList* l = qz_guest_ptr<SgSList>(list);
  return l->numElementsFilled ? l->entries : 0;
}

// Frees the header but hands a filled array to the caller, who then owns it. The array of an empty
// list is freed here and 0 is returned.
GuestAddress func_004c2130(GuestAddress list_address) {
  SgSList* list = qz_guest_ptr<SgSList>(list_address);
  GuestAddress result = 0;
  if (list->numElementsFilled) {
    result = list->entries;
  } else if (list->entries) {
    sg_free_guest(list->entries);
    list->entries = 0;
  }
  sg_free_guest(list_address);
  return result;
}

int func_004d9510(GuestAddress word, uint32_t value) {
  qz_guest_write32(word, value);
  return 1;
}

// Capacity is kept, and n must not exceed the filled count because nothing here checks it.
SgSList* qzsg__sgSListDestroyEndEntries(SgSList* list, int32_t n) {
  list->numElementsFilled -= n;
  return list;
}

int qzsg__sgSListDestroy(SgSList* list) {
  if (list->entries && list->numElementsAlloced > 0) sg_free_guest(list->entries);
  sg_free(list);
  return 1;
}

int qzsg__sgSListDestroyArray(void* block) {
  sg_free(block);
  return 1;
}

int32_t qzsg__sgSListGetNumEntries(void* list) { return static_cast<SgSList*>(list)->numElementsFilled; }

// The index is not checked; qzsg__sgSListGetEnd relies on this to form the address one past the
// last entry.
void* qzsg__sgSListGetEntry(const SgSList* list, int32_t i) {
  return qz_g2h(list->entries + static_cast<uint32_t>(i) * list->entrySize);
}

void* qzsg__sgSListGetArray(const SgSList* list) { return list->entries ? qz_g2h(list->entries) : nullptr; }

void* qzsg__sgSListGetEnd(const SgSList* list) { return qzsg__sgSListGetEntry(list, list->numElementsFilled); }

QZ_NATIVE(0x4C1E60, FUN_004c1e60, "vi");
QZ_NATIVE(0x4C1F70, func_004c1f70, "iiii");
QZ_NATIVE(0x4C2090, func_004c2090, "ii");
QZ_NATIVE(0x4C2130, func_004c2130, "ii");
QZ_NATIVE(0x4D9510, func_004d9510, "iii");
