// Wind parameter blocks of effect files: byte 0 chooses the variant (0 to 7) and byte 1 the
// resource type (4 with an image, or another without), the rest is the block (zero-filled to 248 bytes). The block is
// instanced on the real engine objects through kind 16's slots, advanced and queued for eight
// frames, reset, shared and released. Refused blocks give instance 0; nothing may stay allocated,
// and the file's block is never written.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_wind.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "wind_console.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  windtest::plant_console_data();
  effMiscRandInit(nullptr, 0x12345678);
  effQueueClearAll();
  const uint16_t variant = size ? data[0] & 7 : 1;
  const uint16_t resource = size > 1 && (data[1] & 1) ? kWindResourceNoImage : 2;
  const size_t body = size > 2 ? size - 2 : 0;
  const uint32_t bytes = uint32_t(body < windtest::kParamSize ? windtest::kParamSize : body);
  auto* block = static_cast<uint8_t*>(arena_alloc(bytes + 64, 0));
  if (!block) abort();
  std::memset(block, 0, bytes + 64);
  if (body) std::memcpy(block, data + 2, body);
  // Many strips or segments that would be accepted are cut down: slow to reshape, they tell
  // nothing more. Counts past the limits stay, to reach the refusals.
  int32_t strips, segments;
  std::memcpy(&strips, block + 56, 4);
  std::memcpy(&segments, block + 140, 4);
  if (strips > 8 && strips <= 0x10000) strips = 8;
  if (segments > 32 && segments <= 0xFFFF) segments = 32;
  std::memcpy(block + 56, &strips, 4);
  std::memcpy(block + 140, &segments, 4);
  uint8_t* node = block + bytes;
  const uint32_t node_guest = qz_h2g(node);
  qz_guest_write32(node_guest + 12, variant);
  qz_guest_write32(node_guest + 16, qz_h2g(block));
  qz_guest_write32(node_guest + 24, 1);
  qz_guest_write32(node_guest + 28, resource);
  // An image only with resource type 4, which leaves it unused (the TMX reader is not part of
  // this target).
  if (resource == kWindResourceNoImage) {
    qz_guest_write32(node_guest + 32, 0x1234);
    qz_guest_write32(node_guest + 40, 1);
  }
  std::vector<uint8_t> before(block, block + bytes);
  const GuestAddress a = eff_kind_create(kWindKind, node);
  if (std::memcmp(before.data(), block, bytes) != 0) abort();  // the file's block stays as it was
  const GuestAddress c = a ? eff_kind_clone(kWindKind, a) : 0;
  for (int frame = 0; frame < 8; ++frame) {
    effQueueClearAll();
    if (a) WindInstanceAdvanceAndUpdate(a);
    if (c) {
      eff_kind_advance(kWindKind, c);
      eff_kind_queue(kWindKind, c);
    }
    if (frame == 4 && a) eff_kind_reset(kWindKind, a);
  }
  effQueueClearAll();
  if (c) eff_kind_free(kWindKind, c);
  if (a) eff_kind_free(kWindKind, a);
  arena_free(block);
  engine.finish(true);
  return 0;
}
