// For tests and fuzz targets of the 2D animation player: the executable's data that maestros read
// (the per-type message hook rows with the read hook in each row's second word, the message
// queue's capacity and the default handler's dispatch table), and the records in use in a pool.
#pragma once
#include <cstdint>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_memory.h"
#include "sg_test_arena.h"

namespace anim2ddata {

inline void plant_message_data(uint32_t queueCapacity, GuestAddress readHook = 0x4B3710) {
  for (uint32_t r = 0; r < 17; ++r) {
    qz_guest_write32(kSgt2dMessageHookTable + 12 * r, 0x4B3700);
    qz_guest_write32(kSgt2dMessageHookTable + 12 * r + 4, readHook);
    qz_guest_write32(kSgt2dMessageHookTable + 12 * r + 8, 0x4B3720);
  }
  qz_guest_write32(kSgt2dQueueCapacityWord, queueCapacity);
}

// The thirteen actions of types 0 to 12, and type 13 as 12.
inline void plant_handler_dispatch() {
  constexpr GuestAddress kActions[13] = {0x4B5B94, 0x4B5BB0, 0x4B5BC8, 0x4B5BFC, 0x4B5C24, 0x4B5C50, 0x4B5C88,
                                         0x4B5C90, 0x4B5CA0, 0x4B5CA8, 0x4B5CF8, 0x4B5D08, 0x4B5D18};
  for (uint32_t t = 0; t < 13; ++t) qz_guest_write32(kSgt2dHandlerDispatch + 4 * t, kActions[t]);
  qz_guest_write32(kSgt2dHandlerDispatch + 4 * 13, 0x4B5D18);
}

// Records in use in the 2D animation pool `pool` (anim2d_pool numbering).
inline int pool_used(int pool) {
  static int used;
  used = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++used; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(anim2d_pool(pool)), sgtest::fn(count, "vpp"), nullptr);
  return used;
}

}  // namespace anim2ddata
