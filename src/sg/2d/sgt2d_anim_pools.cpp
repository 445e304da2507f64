// The 2D animation toolkit's eleven pools: engine free lists created in place at its open and
// destroyed at its close.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_object.h"

namespace {

struct Pool {
  int32_t entrySize;
  uint32_t hint;
};
constexpr Pool kPools[kAnimPoolCount] = {{28, 0x401A9},  {144, 0x401A9}, {344, 0x401B1}, {16, 0x401A9},
                                         {16, 0x401A9},  {16, 0x401A9},  {160, 0x401A9}, {12, 0x401B0},
                                         {16, 0x401A9},  {8, 0x401A9},   {16, 0x401A9}};

// A record holds a list while its creation flags are set; closed records are kept cleared.
bool live(const SgFreeList* pool) { return pool->flags != 0; }

}  // namespace

int func_004b6350() {
  SgFreeList* pools = t2d().animPools;
  // A second open without a close first closes: re-creating a record still linked into the
  // engine's list of free lists would corrupt that list.
  for (int i = 0; i < kAnimPoolCount; ++i)
    if (live(&pools[i])) {
      func_004b6500();
      break;
    }
  const auto perBlock = static_cast<int32_t>(qz_guest_read32(kAnimEntriesPerBlockWord));
  const auto blocks = static_cast<int32_t>(qz_guest_read32(kAnimPreallocBlocksWord));
  for (int i = 0; i < kAnimPoolCount; ++i) {
    // Mend: a pool that could not be made is left cleared, so that the close passes over it
    // instead of unlinking a record that was never linked.
    if (!qzsg_SgFreeListCreateAndPreallocateSpace(kPools[i].entrySize, perBlock, 4, blocks, &pools[i], kPools[i].hint))
      std::memset(&pools[i], 0, sizeof(SgFreeList));
  }
  return 1;
}
QZ_NATIVE(0x4B6350, func_004b6350, "i");

int func_004b6500() {
  for (SgFreeList& pool : t2d().animPools) {
    if (!live(&pool)) continue;
    qzsg_SgFreeListDestroy(&pool);
    std::memset(&pool, 0, sizeof(SgFreeList));
  }
  return 1;
}
QZ_NATIVE(0x4B6500, func_004b6500, "i");
