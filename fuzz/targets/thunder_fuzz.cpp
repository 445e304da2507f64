// Lightning parameter blocks of effect files: byte 0 chooses the variant (0 to 7), the rest is the
// block (zero-filled to the variant's 172 bytes). The block is instanced on the real engine
// objects through kind 13's slots, advanced and queued for eight frames, reset, cloned and
// released. Refused blocks give instance 0; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "thunder_console.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  thundertest::plant_console_data();
  thundertest::plant_camera();
  effMiscRandInit(nullptr, 0x12345678);
  effQueueClearAll();
  const uint16_t variant = size ? data[0] & 7 : 1;
  const size_t body = size ? size - 1 : 0;
  const uint32_t bytes = uint32_t(body < thundertest::kParamSize ? thundertest::kParamSize : body);
  auto* block = static_cast<uint8_t*>(arena_alloc(bytes, 0));
  if (!block) abort();
  std::memset(block, 0, bytes);
  if (body) std::memcpy(block, data + 1, body);
  // Many strips or segments that would be accepted are cut down: slow to rebuild, they tell
  // nothing more. Counts past the limits stay, to reach the refusals.
  uint32_t segments;
  int32_t strips;
  std::memcpy(&segments, block + 60, 4);
  std::memcpy(&strips, block + 56, 4);
  if (segments > 64 && segments <= 0xFFFF) segments = 64;
  if (strips > 8 && strips <= 0x10000) strips = 8;
  std::memcpy(block + 60, &segments, 4);
  std::memcpy(block + 56, &strips, 4);
  const GuestAddress a = qz_h2g(ThunderInstanceCreate(variant, block));
  const GuestAddress c = eff_kind_clone(kThunderKind, a);
  for (int frame = 0; frame < 8; ++frame) {
    effQueueClearAll();
    ThunderInstanceAdvanceAndUpdate(a);
    eff_kind_advance(kThunderKind, c);
    eff_kind_queue(kThunderKind, c);
    if (frame == 4) eff_kind_reset(kThunderKind, a);
  }
  effQueueClearAll();
  eff_kind_free(kThunderKind, c);
  eff_kind_free(kThunderKind, a);
  arena_free(block);
  qzsg_SgFrameDestroy(qz_g2h(qz_guest_ptr<SgCamera>(thundertest::kCamera)->frame));
  engine.finish(true);
  return 0;
}
