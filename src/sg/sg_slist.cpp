// Growable arrays of fixed-size entries in guest memory.
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

namespace {

constexpr int32_t kFirstCapacity = 20;

void no_memory() { sg_error(0, kSgErrNoMemory); }

}  // namespace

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

void* qzsg__sgSListGetNewEntry(SgSList* list, uint32_t hint) {
  if (list->numElementsFilled >= list->numElementsAlloced) {
    const int32_t capacity = list->numElementsAlloced + list->numElementsAlloced / 4;
    // A capacity whose byte size passes 32 bits fails like a failed resize.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(capacity)} * list->entrySize;
    void* grown = bytes > 0xFFFFFFFFull ? nullptr
                                        : sg_realloc(qz_g2h(list->entries), static_cast<uint32_t>(bytes), hint | kSgHintResizable);
    if (!grown) {
      no_memory();
      return nullptr;
    }
    list->entries = qz_h2g(grown);
    list->numElementsAlloced = capacity;
  }
  const GuestAddress entry = list->entries + static_cast<uint32_t>(list->numElementsFilled) * list->entrySize;
  ++list->numElementsFilled;
  return qz_g2h(entry);
}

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

void* qzsg__sgSListGetEntry(const SgSList* list, int32_t i) {
  return qz_g2h(list->entries + static_cast<uint32_t>(i) * list->entrySize);
}

void* qzsg__sgSListGetArray(const SgSList* list) { return list->entries ? qz_g2h(list->entries) : nullptr; }

void* qzsg__sgSListGetEnd(const SgSList* list) { return qzsg__sgSListGetEntry(list, list->numElementsFilled); }
