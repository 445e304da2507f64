// Track and ring parameter blocks of effect files: byte 0 chooses the kind (bits 0-1: 0 ring, 1
// track, 2 track with a head particle node) and the ring variant (bits 2-4, 0 to 7); byte 1 the
// ages the scripted emitter shape gives its points; the rest is the block (zero-filled to the
// kind's size). The block is instanced on the real engine objects through the kind's slots,
// advanced and queued for eight frames with points moved by the input, reset, cloned and
// released. Refused blocks give instance 0; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ring.h"
#include "Graphics/Effect/eff_track.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "ring_track_console.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {
constexpr uint32_t kTrackBytes = kTrackHeadBytes + ringtest::kScriptShapeParams;
constexpr uint32_t kRingBytes = ringtest::kSpokeParamSize;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  ringtest::plant_console_data();
  ringtest::plant_camera();
  effMiscRandInit(nullptr, 0x12345678);
  effQueueClearAll();
  const uint8_t choice = size ? data[0] : 0;
  const uint8_t ages = size > 1 ? data[1] : 0;
  const uint32_t kind = (choice & 3) == 0 ? kRingKind : (choice & 3) == 1 ? kTrackKind : kTrackResourceKind;
  const size_t body = size > 2 ? size - 2 : 0;
  const uint32_t least = kind == kRingKind ? kRingBytes : kTrackBytes;
  const uint32_t bytes = uint32_t(body < least ? least : body);
  auto* block = static_cast<uint8_t*>(arena_alloc(bytes, 0));
  if (!block) abort();
  std::memset(block, 0, bytes);
  if (body) std::memcpy(block, data + 2, body);
  // Accepted counts that are only slow to rebuild are cut down; counts past the limits stay, to
  // reach the refusals.
  if (kind == kRingKind) {
    uint32_t segments;
    std::memcpy(&segments, block + 56, 4);
    if (segments > 64 && segments <= 0xFFFF) segments = 64;
    std::memcpy(block + 56, &segments, 4);
  } else {
    uint16_t segments;
    std::memcpy(&segments, block, 2);
    if (segments > 32 && segments < 2000) segments = 32;
    std::memcpy(block, &segments, 2);
  }
  // Points placed from the input; ages cycle through spawn, life, retirement and finish.
  ringtest::script() = [&](EffEmitter* e) {
    auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
    for (int32_t i = 0; i < e->pointCount; ++i) {
      const uint32_t r = uint32_t(i) * 7u + uint32_t(e->ticks);
      const int32_t phase = int32_t((ages >> (2 * (r % 4))) & 3);
      p[i].age = phase == 0 ? 0 : phase == 1 ? e->ticks + 1 : phase == 2 ? -1 : -2;
      std::memcpy(p[i].position, block + (r * 12) % (bytes - 12), 12);
      p[i].size = float(r % 5);
      p[i].color = 0xFFFFFFFFu - r;
    }
  };
  auto* node = static_cast<uint8_t*>(arena_alloc(64, 0));
  if (!node) abort();
  std::memset(node, 0, 64);
  const uint16_t variant = kind == kRingKind ? uint16_t((choice >> 2) & 7) : ringtest::kScriptShape;
  std::memcpy(node + 12, &variant, 2);
  const GuestAddress ref = qz_h2g(block), owned = 1;
  std::memcpy(node + 16, &ref, 4);
  std::memcpy(node + 24, &owned, 4);
  const uint16_t visual = kEffVisualNone;
  std::memcpy(node + 28, &visual, 2);
  std::memcpy(node + 32, &ref, 4);
  std::memcpy(node + 40, &owned, 4);
  const GuestAddress a = eff_kind_create(kind, node);
  const GuestAddress c = a ? eff_kind_clone(kind, a) : 0;
  const float position[4] = {1, 2, 3, 1}, rotation[4] = {0, 0.6f, 0, 0.8f};
  for (int frame = 0; frame < 8; ++frame) {
    effQueueClearAll();
    for (GuestAddress n : {a, c}) {
      if (!n) continue;
      eff_kind_set_position(kind, n, position, nullptr);
      eff_kind_set_rotation(kind, n, rotation);
      eff_kind_advance(kind, n);
      eff_kind_queue(kind, n);
    }
    if (frame == 4 && a) eff_kind_reset(kind, a);
  }
  effQueueClearAll();
  ringtest::script() = nullptr;
  if (c) eff_kind_free(kind, c);
  if (a) eff_kind_free(kind, a);
  arena_free(node);
  arena_free(block);
  qzsg_SgFrameDestroy(qz_g2h(qz_guest_ptr<SgCamera>(ringtest::kCamera)->frame));
  engine.finish(true);
  return 0;
}
