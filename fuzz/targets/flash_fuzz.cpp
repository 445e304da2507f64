// Flash-quad parameter blocks of effect files: byte 0 chooses the variant (0 to 11), bit 0 of
// byte 1 the odd console data set, the rest is the block (zero-filled to 0xA4 bytes); no node
// image (the engine here has no texture module). The block
// is made into an instance through the variant rows as the kind's layer makes it, advanced and
// queued for eight frames, reset, cloned and released. Refused blocks give instance 0; nothing
// may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "flash_console.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  void* globals = fuzz_engine_start(size, false);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  qzsg__sgPluginRegistryOpen();
  reset_object_registries();
  SgAtomicServices& services = sg_atomic_services();
  const SgAtomicServices saved = services;
  services = quiet_atomic_services();
  if (!open_clump_objects()) abort();
  flashtest::plant_console_data(size > 1 && (data[1] & 1));
  for (uint32_t t : {18u, 19u}) qz_guest_write32(kMdlEffTextureTable + 4 * t, 0);
  effMiscRandInit(nullptr, 0x12345678);
  effQueueClearAll();
  const uint32_t variant = size ? data[0] % 12 : 1;
  const size_t body = size > 2 ? size - 2 : 0;
  const uint32_t bytes = uint32_t(body < 0xA4 ? 0xA4 : body);
  auto* block = static_cast<uint8_t*>(arena_alloc(bytes, 0));
  if (!block) abort();
  std::memset(block, 0, bytes);
  if (body) std::memcpy(block, data + 2, body);
  // Many slots that would be accepted are cut down: slow to run, they tell nothing more. Counts
  // past the limits stay, to reach the refusals.
  int32_t slots;
  std::memcpy(&slots, block + 0x38, 4);
  if (slots > 16 && slots <= 0x10000) slots = 16;
  std::memcpy(block + 0x38, &slots, 4);
  const GuestAddress a = flashtest::create_instance(variant, qz_h2g(block), 0);
  const GuestAddress c = a ? flashtest::clone_instance(a) : 0;
  for (int frame = 0; frame < 8; ++frame) {
    effQueueClearAll();
    effKindInstanceAdvanceAndQueue(kFlashQuadLayout, kFlashVariants, a);
    effKindInstanceAdvanceAndQueue(kFlashQuadLayout, kFlashVariants, c);
    if (frame == 4) effKindInstanceStop(kFlashQuadLayout, kFlashVariants, a);
  }
  effQueueClearAll();
  if (c) effKindInstanceDestroy(kFlashQuadLayout, kFlashVariants, c, qz_guest_ptr<FlashQuadInstance>(c)->block);
  if (a) effKindInstanceDestroy(kFlashQuadLayout, kFlashVariants, a, qz_guest_ptr<FlashQuadInstance>(a)->block);
  arena_free(block);
  close_clump_objects();
  services = saved;
  qzsg__sgPluginRegistryClose();
  if (arena().live != 0 || arena().bad_frees != 0) abort();
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
