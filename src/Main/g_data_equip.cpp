// The hero's equipment bag and item counts: the one block of the store allocated at run time.
#include <cstdio>

#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Main/g_data_internal.h"
#include "platform/os/crash.h"

namespace {
constexpr uint32_t kBagEntries = 300;
constexpr uint32_t kCountEntries = 300;
constexpr uint32_t kEngineHint = 0x40000;
}  // namespace

void datAllocHeroEquipmentBag() {
  void* bag = kwln::sg_calloc(kBagEntries, sizeof(DatEquipEntry), kEngineHint);
  void* counts = bag ? kwln::sg_calloc(kCountEntries, sizeof(uint16_t), kEngineHint) : nullptr;
  if (!bag || !counts) {
    // The game cannot run without the hero's stock.
    fprintf(stderr, "jqpc: the hero's equipment bag cannot be allocated: %s\n",
            qz_guest_read32(kSgCallocWord) == 0 ? "the engine's memory functions are not installed"
                                           : "the engine's memory is exhausted");
    qz_os_abort();
  }
  datGameData().heroBag = qz_h2g(bag);
  datGameData().heroCounts = qz_h2g(counts);
}
