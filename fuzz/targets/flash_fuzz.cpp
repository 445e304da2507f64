// Flash parameter blocks of effect files: the low four bits of byte 0 choose the variant (0 to
// 15), bit 4 the odd console data set, the rest is the block (zero-filled to the largest
// variant's size); no node image (the engine here has no texture module). The block is instanced on the real engine
// objects through kind 10's slots from node data naming it, emitted and queued for eight frames,
// reset, cloned and released. Refused blocks give record 0; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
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
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  flashtest::plant_console_data(size && (data[0] & 0x10));
  for (uint32_t t : {18u, 19u}) qz_guest_write32(kMdlEffTextureTable + 4 * t, 0);
  effMiscRandInit(nullptr, 0x12345678);
  effQueueClearAll();
  const uint16_t variant = size ? data[0] & 15 : 7;
  const size_t body = size ? size - 1 : 0;
  const size_t largest = sizeof(FlashBoxParams) > 0xA4 ? sizeof(FlashBoxParams) : 0xA4;
  const uint32_t bytes = uint32_t(body < largest ? largest : body);
  auto* block = static_cast<uint8_t*>(arena_alloc(bytes, 0));
  auto* node = static_cast<EffNodeKind*>(arena_alloc(sizeof(EffNodeKind), 0));
  if (!block || !node) abort();
  std::memset(block, 0, bytes);
  if (body) std::memcpy(block, data + 1, body);
  // Many elements or long lives that would be accepted are cut down: slow to emit, they tell
  // nothing more. Counts past the limits stay, to reach the refusals.
  int32_t count;
  std::memcpy(&count, block + 56, 4);
  if (count > 16 && count < 20000) count = 16;
  std::memcpy(block + 56, &count, 4);
  std::memset(node, 0, sizeof *node);
  node->variant = int16_t(variant);
  node->refA = qz_h2g(block), node->ownedA = 1;
  const GuestAddress a = eff_kind_create(kFlashKind, node);
  const GuestAddress c = eff_kind_clone(kFlashKind, a);
  for (int frame = 0; frame < 8; ++frame) {
    effQueueClearAll();
    FlashQuadAdvanceAndUpdate(a);
    eff_kind_advance(kFlashKind, c);
    eff_kind_queue(kFlashKind, c);
    if (frame == 4) eff_kind_reset(kFlashKind, a);
  }
  effQueueClearAll();
  eff_kind_free(kFlashKind, c);
  eff_kind_free(kFlashKind, a);
  arena_free(node);
  arena_free(block);
  engine.finish(true);
  return 0;
}
