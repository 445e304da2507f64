// The ring kind's spokes variant: an inner circle band of its own (a variant 1 instance that only
// this variant drives) and one spike per segment whose base lies on the band and whose tip grows
// across the band toward the centre over the ring's life, each to its own random length.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ribbon.h"
#include "Graphics/Effect/eff_ring.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kSpikeVertices = 4, kSpikeTriangles = 2;
constexpr uint32_t kSpikeMeshFlags = 0x48;
// The largest spike-length allocation made (4 x n + 16 bytes).
constexpr int64_t kSpokeStateCap = 0x40000;

RingSpokeState* spoke_state(const RingKindInstance* r) { return qz_guest_ptr<RingSpokeState>(r->state); }
RingKindInstance* inner_of(const RingKindInstance* r) { return qz_guest_ptr<RingKindInstance>(spoke_state(r)->inner); }
EffGeometryBlock* spikes_of(const RingKindInstance* r) { return qz_guest_ptr<EffGeometryBlock>(spoke_state(r)->spikes); }
float word_float(const void* p, uint32_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
  return v;
}
SgpGeometry* geometry_of(const EffGeometryBlock* b) {
  return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(b->atomic)->geometry);
}


}  // namespace

RingSpokeState* RingLineCreateBlock(RingParams* block) {
  const uint32_t n = ring::fix_segments(block);
  const int64_t bytes = 4 * int64_t(n) + 16;
  // Departure: spike counts whose lengths or quads cannot be held (4n + 16 bytes past the cap,
  // 65,536 vertices or more) refuse the instance; the console wrapped the sizes.
  if (bytes > kSpokeStateCap || !effGeometryCountsFit(int64_t(kSpikeVertices) * n, int64_t(kSpikeTriangles) * n))
    return nullptr;
  const GuestAddress a = sg_malloc_guest(static_cast<uint32_t>(bytes), kSgHintEngine);
  if (!a) return nullptr;
  const GuestAddress s = a + 4 * n;
  auto* state = qz_guest_ptr<RingSpokeState>(s);
  state->lengths = a;
  state->allocation = a;
  auto* raw = reinterpret_cast<uint8_t*>(block);
  std::memmove(raw + kRingInnerBlockAt, raw, kRingHeadBytes);
  RingKindInstance* inner = RingCreateInstance(kRingCircle, raw + kRingInnerBlockAt);
  EffGeometryBlock* spikes = inner ? FUN_003233a0(static_cast<int32_t>(n), kSpikeTriangles, kSpikeVertices,
                                                  qz_guest_ptr<int16_t>(kRingSpokePattern), kSpikeMeshFlags)
                                   : nullptr;
  if (!spikes) {
    // Departure: a part that cannot be made frees the others and refuses the instance.
    if (inner) RingInstanceDestroy(inner);
    sg_free_guest(a);
    return nullptr;
  }
  state->inner = qz_h2g(inner);
  state->spikes = qz_h2g(spikes);
  SgpGeometry* g = geometry_of(spikes);
  qzsg_SgpGeometryLock(g, 10);
  auto* colours = qz_guest_ptr<uint32_t>(g->preLitLum);
  auto* verts = qz_guest_ptr<thunder::V3>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  // The spike positions are cleared until the first advance writes them: degenerate quads.
  std::memset(verts, 0, sizeof(thunder::V3) * kSpikeVertices * n);
  auto* lengths = qz_guest_ptr<float>(a);
  const uint32_t inner_c = block->innerColor, band_c = block->bandColor;
  const uint32_t mid = (inner_c & band_c) + (((inner_c ^ band_c) >> 1) & 0x7F7F7F7Fu);
  const float full = word_float(block, kRingSpokeLengthAt), spread = word_float(block, kRingSpokeSpreadAt);
  for (uint32_t i = 0; i < n; ++i) {
    if (colours) {
      colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 3] = inner_c;
      colours[4 * i + 2] = mid;
    }
    const float r = effMiscRandFloat(nullptr);
    lengths[i] = full * qzpc_ee_add(qzpc_ee_add(qzpc_ee_sub(1.0f, spread), 0.0f), spread * r);
  }
  thunder::finish_rebuild(spikes);
  return state;
}
QZ_PATCH(0x69C684, RingLineCreateBlock, "pp");

int32_t RingWriteLineColour(RingKindInstance* instance) {
  effMaterialPutColor(spikes_of(instance)->material, qz_guest_read32(kEffDefaultColorWord));
  RingInstanceStop(inner_of(instance));
  return 0;
}
QZ_PATCH(0x69C680, RingWriteLineColour, "ip");

int32_t RingDestroyBlock(RingSpokeState* state) {
  if (!state) return 0;
  GeometryBlockDestroy(qz_guest_ptr<EffGeometryBlock>(state->spikes));
  RingInstanceDestroy(qz_guest_ptr<RingKindInstance>(state->inner));
  sg_free_guest(state->allocation);
  return 0;
}
QZ_PATCH(0x69C688, RingDestroyBlock, "ip");

int32_t FUN_003387c0(RingKindInstance* instance) {
  if (ring::ended(instance)) return 0;
  const int32_t f = instance->frame;
  RingKindInstance* inner = inner_of(instance);
  RingInstanceAdvance(inner);
  const RingParams* p = ring::params_of(instance);
  // With duration 0 (an endless ring) g is the console division by zero, plus or minus the largest
  // float, and the tips lie at huge coordinates: such rings are not meaningful, and the renderer
  // must bear them.
  const float g = qzpc_ee_div(static_cast<float>(f), static_cast<float>(p->duration));
  EffGeometryBlock* spikes = spikes_of(instance);
  EffGeometryBlock* band = qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(inner->state));
  thunder::V3* s = thunder::lock_vertices(spikes);
  const thunder::V3* v = thunder::lock_vertices(band);
  const uint32_t m = ring::segments(p);
  const auto* lengths = qz_guest_ptr<float>(spoke_state(instance)->lengths);
  // Departure: never more spikes than the mesh holds, nor band vertices past the band's mesh.
  const bool fits = m * kSpikeVertices <= spikes->vertexCount && 4 * m + 2 <= band->vertexCount;
  if (fits && reinterpret_cast<const uint8_t*>(p)[kRingSpokeFrozenAt] == 0) {
    for (uint32_t i = 0; i < m; ++i) {
      const thunder::V3 base = v[4 * i + 1], outer = v[4 * i + 3];
      s[4 * i + 2] = base;
      const thunder::V3 d = thunder::normalise(thunder::sub(base, outer));
      s[4 * i] = thunder::add(base, thunder::mul(d, lengths[i] * g));
      s[4 * i + 1] = v[4 * (i + 1) + 1];
      s[4 * i + 3] = i > 0 ? v[4 * (i - 1) + 1] : v[4 * (m - 1) + 1];
    }
  }
  thunder::finish_rebuild(band);
  thunder::finish_rebuild(spikes);
  return 0;
}
QZ_PATCH(0x69C68C, FUN_003387c0, "ip");

int32_t RingUpdateLineSegment(RingKindInstance* instance) {
  if (ring::ended(instance)) return 0;
  EffGeometryBlock* spikes = spikes_of(instance);
  if (ring::put_material(instance, spikes) == 0) return 0;
  RingKindInstance* inner = inner_of(instance);
  inner->packedColor = instance->packedColor;
  std::memcpy(inner->scaleVector, instance->scaleVector, 16);
  std::memcpy(inner->position, instance->position, 16);
  std::memcpy(inner->rotation, instance->rotation, 16);
  if (inner->frame > 0) RingCircleUpdateColor(inner);
  SgMatrix scale{}, turn{}, m{};
  const SgV3d sv{instance->scaleVector[0], instance->scaleVector[1], instance->scaleVector[2]};
  qzsg_SgMatrixScale(&scale, &sv, 0);
  mdlEffectBuildBasisRows(&turn, instance->rotation);
  qzsg_SgMatrixMultiply(&m, &scale, &turn);
  const SgV3d at{instance->position[0], instance->position[1], instance->position[2]};
  qzsg_SgMatrixTranslate(&m, &at, 2);
  qzsg_SgFrameTransform(qz_g2h(spikes->frame), &m, 0);
  ring::queue(instance, spikes);
  return 0;
}
QZ_PATCH(0x69C690, RingUpdateLineSegment, "ip");
