// The chunk-group module (a free list of chunk-group records) and the colour module (an open
// count), both core plug-ins of the engine registry.
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

// Opening keeps a free list of 33-byte chunk-group records in the engine globals at the module's
// offset, and closing destroys that list and clears the word. The chunk-group and colour pairs
// also track open counts in guest memory. When the list cannot be created, open stores 0 and
// returns null with the count unchanged.
void* qzsg__sgChunkGroupOpen(void* instance, int32_t offset, int32_t) {
  qz_guest_write32(kSgChunkGroupOffsetWord, static_cast<uint32_t>(offset));
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      33, static_cast<int32_t>(qz_guest_read32(kSgChunkGroupEntriesPerBlock)), 4,
      static_cast<int32_t>(qz_guest_read32(kSgChunkGroupBlocksAtOnce)), qz_g2h(kSgChunkGroupFreeListRecord), 0x40412);
  qz_guest_write32(kSgEngineGlobals + static_cast<uint32_t>(offset), list ? qz_h2g(list) : 0);
  if (!list) return nullptr;
  qz_guest_write32(kSgChunkGroupOpenCount, qz_guest_read32(kSgChunkGroupOpenCount) + 1);
  return instance;
}

void* qzsg__sgChunkGroupClose(void* instance, int32_t offset, int32_t) {
  const GuestAddress data = kSgEngineGlobals + static_cast<uint32_t>(offset);
  // A zero word means there is no list to destroy, so close then just lowers the count.
  if (const GuestAddress list = qz_guest_read32(data)) {
    qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(list));
    qz_guest_write32(data, 0);
  }
  qz_guest_write32(kSgChunkGroupOpenCount, qz_guest_read32(kSgChunkGroupOpenCount) - 1);
  return instance;
}

void* qzsg__sgColorOpen(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgColorOpenCount, qz_guest_read32(kSgColorOpenCount) + 1);
  return instance;
}

void* qzsg__sgColorClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgColorOpenCount, qz_guest_read32(kSgColorOpenCount) - 1);
  return instance;
}
