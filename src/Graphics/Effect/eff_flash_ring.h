// What the ring variants of the flash kind (box, aged box, textured strip) share inside the
// effects module: the element block's geometry, the locked arrays of one emit and the emit frame
// (duration and life checks, spawn budget, pre-warm, retire, shape) that each variant fills with
// its own rules.
#pragma once
#include <cstring>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"

namespace flashring {

constexpr int32_t kLockPositions = 0x02, kLockPositionsColours = 0x0A;
constexpr int32_t kLockTexCoords = 0xFF0;

inline int32_t count_of(const uint8_t* params) {
  int16_t n;
  std::memcpy(&n, params + offsetof(EffFlashParams, elementCount), 2);
  return n;
}
inline int32_t count_of(const FlashQuadInstance* r) { return count_of(effFlashParamBytes(r)); }

inline EffGeometryBlock* geometry_block(const EffFlashBlock* b) { return qz_guest_ptr<EffGeometryBlock>(b->geometry); }
inline SgpGeometry* geometry_of(const EffFlashBlock* b) {
  return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(geometry_block(b)->atomic)->geometry);
}

// The locked arrays of one emit.
struct Locked {
  thunder::V3* positions;
  uint8_t* colours;  // RGBA per vertex
  int32_t vertices;
};
inline Locked lock(EffFlashBlock* b) {
  SgpGeometry* g = geometry_of(b);
  qzsg_SgpGeometryLock(g, kLockPositionsColours);
  return {qz_guest_ptr<thunder::V3>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts),
          g->preLitLum ? qz_guest_ptr<uint8_t>(g->preLitLum) : nullptr, g->numVertices};
}

inline void clear_element(const Locked& m, int32_t first, int32_t n) {
  if (first + n > m.vertices) return;
  std::memset(m.positions + first, 0, 12 * size_t(n));
  if (m.colours) std::memset(m.colours + 4 * first, 0, 4 * size_t(n));
}

inline void put_colour(const Locked& m, int32_t v, const uint8_t rgba[4]) {
  if (m.colours) std::memcpy(m.colours + 4 * v, rgba, 4);
}

// The resource's TMX image as the material texture, else effect texture `fallback`.
void take_texture(EffFlashBlock* b, void* resource, uint16_t fallback);

// The emit frame the variants follow; false when the duration or the life stops it before the
// lock.
template <class Rules>
bool emit(FlashQuadInstance* r) {
  EffFlashBlock* b = effFlashBlockOf(r);
  if (!b || !b->geometry) return false;
  const auto& p = *reinterpret_cast<const typename Rules::Params*>(effFlashParamBytes(r));
  const uint32_t c = uint32_t(r->frameCounter);
  const uint32_t duration = p.ring.head.duration, life = p.ring.life;
  if ((duration != 0 && c > duration) || life == 0) return false;
  const int32_t count = count_of(r);
  const bool prewarm_frame = c == 0 && p.ring.prewarm != 0;
  int32_t budget = prewarm_frame ? count : p.ring.spawnPerFrame;
  const Locked m = lock(b);
  int32_t fi, fo;
  Rules::fades(p, life, &fi, &fo);
  auto* elements = qz_guest_ptr<typename Rules::Element>(b->elements);
  for (int32_t i = 0; i < count; ++i) {
    auto& e = elements[i];
    int32_t& age = *reinterpret_cast<int32_t*>(&e);
    if (age == kFlashElementDone) continue;
    if (age == kFlashElementFree) {
      if (budget == 0) continue;
      Rules::spawn(p, e, life, prewarm_frame);
      budget = int32_t(uint32_t(budget) - 1u);  // Mend: wraps as the console's does (a file's INT32_MIN overflowed)
    } else if (Rules::finished(p, e, life)) {
      clear_element(m, Rules::kVertices * i, Rules::kVertices);
      age = p.ring.repeat ? kFlashElementFree : kFlashElementDone;
    } else {
      Rules::shape(p, e, m, i, fi, fo, life);
    }
  }
  thunder::finish_rebuild(geometry_block(b));
  return true;
}

}  // namespace flashring
