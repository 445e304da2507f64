// The ring kind's slots on the variant-table instance layer, and the circle and disc variants:
// a strip of four vertices per section around the node, rebuilt each tick for the radius of the
// ring's time, coloured from its colour track and queued with the node's transform.
#include "Graphics/Effect/eff_ring.h"

#include <cstring>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_ribbon.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// Puts a script-driven ring effect behind the patched kind row and variant rows. Creation keeps a
// parameter copy in the instance, builds a strip mesh with fixed vertex colours and stores its
// state. From then on, advancing rewrites only vertex positions in the ring's own space, while
// updating sets material colour and frame transform and queues the mesh. The setters change
// instance fields that the next update reads. Because the copy may hold an uncorrected segment
// count, later code clamps it again through the ring helpers, which the spokes variant shares.
static_assert(kEffKindTable + kEffKindRowBytes * kRingKind == 0x69C090, "the kind row the patch rows below fill");

namespace {

GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
RingKindInstance* instance_at(GuestAddress a) { return a ? qz_guest_ptr<RingKindInstance>(a) : nullptr; }
// Takes the first word of the state as the mesh address. That holds for RingCircleState (variants
// 1 and 3); in a RingSpokeState the first word is the spike length array, so never pass a variant
// 2 instance here.
EffGeometryBlock* block_of(const RingKindInstance* r) {
  return qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(r->state));
}
uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }
// The growth words are declared as integers because their meaning shifts between variants, so the
// bits are copied out as a float instead of converting the number.
float word_float(const RingParams* p, uint32_t offset) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return v;
}
uint8_t word_byte(const RingParams* p, uint32_t offset) { return reinterpret_cast<const uint8_t*>(p)[offset]; }

constexpr uint32_t kBandVertices = 4;
constexpr uint32_t kRingMeshFlags = 0x48;

// The radius of the band's inner edge at the instance's frame, for the growth words at
// speed_at, accel_at and reverse_at.
float radius(const RingKindInstance* r, const RingParams* p, uint32_t speed_at, uint32_t accel_at, uint32_t reverse_at) {
  // In reverse, time counts down from the duration: with duration 100 and frame 30, t is 70, so
  // the ring retraces its growth backwards.
  const int32_t t_int = word_byte(p, reverse_at) == 0 ? r->frame : static_cast<int32_t>(p->duration - uint32_t(r->frame));
  float t = static_cast<float>(t_int);
  const float v = func_0052e788(word_float(p, speed_at));
  const float a = word_float(p, accel_at);
  if (a < 0.0f) {
    // A negative acceleration would pull the ring back in once its speed reached zero, so time is
    // held at that moment, -v / a. With v = 4 and a = -2 this gives (-4 / -1) * 0.5 = 2, and the
    // distance stays at 2 * (4 - 2) = 4; unclamped, t = 4 would bring it back to 0.
    const float t_stop = qzpc_ee_div(-v, a * 0.5f) * 0.5f;
    if (!(t <= t_stop)) t = t_stop;
  }
  const float s = t * qzpc_ee_add(v, (a * t) * 0.5f);
  return qzpc_ee_add(p->startRadius, s);
}

// Writes four vertices per section at growing radii. With a radius of 10 and widths 2, 3 and 4
// they lie at 10, 12, 15 and 19, and the disc flag moves the first to the centre. The offsets say
// where the variant keeps speed, acceleration and reverse. An ended ring returns before the mesh
// is locked and keeps its last shape.
void rebuild(RingKindInstance* r, uint32_t speed_at, uint32_t accel_at, uint32_t reverse_at, bool disc) {
  const RingParams* p = ring::params_of(r);
  if (ring::ended(r)) return;
  const float rad = radius(r, p, speed_at, accel_at, reverse_at);
  const float r1 = qzpc_ee_add(rad, p->innerWidth);
  const float r2 = qzpc_ee_add(r1, p->bandWidth);
  const float r3 = qzpc_ee_add(r2, p->outerWidth);
  // Uses the clamped count so that the step agrees with the mesh even when the instance's copy
  // still holds less than 3. For a count of 3 there are four sections, the last one three steps on
  // from the first, which closes the loop.
  const float step = qzpc_ee_div(thunder::console_word(kRingFullTurn), static_cast<float>(ring::segments(p)));
  const thunder::V3 q = thunder::vec_at(kRingScaleVector);
  const thunder::V3 a1 = thunder::mul(q, r1), a2 = thunder::mul(q, r2), a3 = thunder::mul(q, r3);
  EffGeometryBlock* b = block_of(r);
  thunder::V3* v = thunder::lock_vertices(b);
  // Multiplies lane by lane through VU0 registers 20 to 22, which are global state: whatever they
  // held before the rebuild is lost.
  auto times = [](const thunder::V3& x, const thunder::V3& d) {
    qzpc_vu0.vf[20][0] = x.x, qzpc_vu0.vf[20][1] = x.y, qzpc_vu0.vf[20][2] = x.z;
    qzpc_vu0.vf[21][0] = d.x, qzpc_vu0.vf[21][1] = d.y, qzpc_vu0.vf[21][2] = d.z;
    qz_vu0_mul_s(22, kQzVu0X | kQzVu0Y | kQzVu0Z, 20, 21, kQzVu0PerLane);
    return thunder::V3{qzpc_vu0.vf[22][0], qzpc_vu0.vf[22][1], qzpc_vu0.vf[22][2]};
  };
  float theta = 0.0f;
  // The sections the mesh holds (n + 1); the console took at least one, which a mesh of no
  // sections does not hold.
  const uint32_t sections = b->vertexCount / kBandVertices;
  for (uint32_t k = 0; k < sections; ++k) {
    const thunder::V3 d{func_0052e6d8(theta), 0.0f, func_0052e878(theta)};
    // The inner edge uses the plain radius, while the other three vertices also carry the factor
    // from kRingScaleVector. Since d has y = 0, the whole ring lies in the plane y = 0 until the
    // frame transform turns it.
    v[4 * k] = disc ? thunder::V3{0.0f, 0.0f, 0.0f} : thunder::mul(d, rad);
    v[4 * k + 1] = times(a1, d);
    v[4 * k + 2] = times(a2, d);
    v[4 * k + 3] = times(a3, d);
    theta = qzpc_ee_add(theta, step);
  }
  thunder::finish_rebuild(b);
}

}  // namespace

// ---- Shared pieces ----

namespace ring {

RingParams* params_of(const RingKindInstance* r) { return qz_guest_ptr<RingParams>(r->params); }

// Per-tick code must go through this and not read the field: the instance's copy can still say 0
// while the mesh was built for 3 segments.
uint32_t segments(const RingParams* p) { return p->segmentCount < 3 ? 3 : p->segmentCount; }

uint32_t fix_segments(RingParams* p) {
  if (p->segmentCount <= 2) p->segmentCount = 3;
  return p->segmentCount;
}

// The frame equal to the duration still counts as alive: with duration 30, frame 30 is drawn and
// frame 31 is not. A duration of 0 never ends.
bool ended(const RingKindInstance* r) {
  const uint32_t duration = params_of(r)->duration;
  return duration != 0 && r->frame > static_cast<int32_t>(duration);
}

uint8_t put_material(const RingKindInstance* r, EffGeometryBlock* b) {
  const RingParams* p = params_of(r);
  const uint32_t k = mdlEffectSamplePackedColor(&p->colorKeys, &p->envelope, r->frame, static_cast<int32_t>(p->duration));
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    // Each channel is the product of the track colour and the instance colour, both scaled by
    // unit, brought back to byte range. The mask below keeps a channel from spilling into its
    // neighbour.
    const float v = ((static_cast<float>(channel(k, i)) * unit) * (static_cast<float>(channel(r->packedColor, i)) * unit)) * 255.0f;
    packed |= (static_cast<uint32_t>(qzpc_ee_ftoi(v)) & 0xFF) << (8 * i);
  }
  effMaterialPutColor(b->material, packed);
  // Read back from the material after the store, so callers test the alpha that will really be
  // drawn; 0 lets them skip the transform and the queue.
  return qz_guest_ptr<SgpMaterial>(b->material)->colour[3];
}

void queue(const RingKindInstance* r, EffGeometryBlock* b) {
  const RingParams* p = params_of(r);
  // Only bit 0 follows depthTest; the other draw flags are kept.
  b->drawFlags = static_cast<int16_t>((b->drawFlags & ~1) | (p->depthTest != 0 ? 1 : 0));
  uint16_t slot;
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(p) + kRingQueueSlotAt, 2);
  mdlEffectQueueCallback(qz_h2g(b), slot);
}

}  // namespace ring

// ---- Instance layer of kind 12 ----

RingKindInstance* RingCreateInstance(uint16_t variant, void* block) {
  EffVariantRow row;
  // Departure: rows without functions (0) and variants past the table (4 and up) are refused with
  // instance 0, as are blocks the variant refuses.
  if (!block || !effVariantRowRead(kRingVariants, variant, &row)) return nullptr;
  const GuestAddress a = effKindInstanceAlloc(kRingLayout, variant, row.paramSize, block);
  if (!a) return nullptr;
  RingKindInstance* r = instance_at(a);
  r->packedColor = 0xFFFFFFFFu;
  std::memcpy(r->scaleVector, qz_g2h(kRingScaleVector), 16);
  for (float* q : {r->position, r->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  // The copy is taken before rowCreate, so it keeps the segment count the variant corrects in the
  // given block.
  effKindInstanceCopyParams(kRingLayout, a, block, row.paramSize);
  const GuestAddress state = effVariantRowCreate(row, block);
  if (!state) {
    // No state exists yet, so the instance is only released; the destroy path would hand a missing
    // state to the variant.
    effKindInstanceRelease(a);
    return nullptr;
  }
  // Must be stored before the init call, because the variants' functions reach their meshes
  // through it.
  r->state = state;
  effVariantRowInit(row, a);
  return r;
}

RingKindInstance* RingCreateFromScript(void* node_data) {
  if (!node_data) return nullptr;
  uint16_t variant;
  std::memcpy(&variant, static_cast<const uint8_t*>(node_data) + 12, 2);
  const GuestAddress block = mdlEffectResolveRelPtrA(node_data);
  return block ? RingCreateInstance(variant, qz_g2h(block)) : nullptr;
}
QZ_PATCH(0x69C090, RingCreateFromScript, "pp");

// Makes a new instance from another's variant and parameter copy. Position, rotation, scale and
// colour start at the defaults and are not taken over. Creation works directly on the source's
// copy, so it may raise the segment count there to 3.
GuestAddress RingCreateInstanceForRecord(GuestAddress instance) {
  const RingKindInstance* s = instance_at(instance);
  return s ? guest_of(RingCreateInstance(static_cast<uint16_t>(s->variant), qz_g2h(s->params))) : 0;
}
QZ_PATCH(0x69C0A4, RingCreateInstanceForRecord, "ii");

int32_t RingInstanceAdvanceAndUpdate(GuestAddress instance) {
  effKindInstanceAdvanceAndQueue(kRingLayout, kRingVariants, instance);
  return 0;
}
QZ_PATCH(0x69C094, RingInstanceAdvanceAndUpdate, "ii");

int32_t RingInstanceAdvance(RingKindInstance* instance) {
  effKindInstanceAdvance(kRingLayout, kRingVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C098, RingInstanceAdvance, "ip");

int32_t RingInstanceUpdateIfActive(RingKindInstance* instance) {
  effKindInstanceQueueIfActive(kRingLayout, kRingVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C09C, RingInstanceUpdateIfActive, "ip");

int32_t RingInstanceDestroy(RingKindInstance* instance) {
  // The null test comes first because the state is read from the instance while building the
  // arguments.
  if (instance) effKindInstanceDestroy(kRingLayout, kRingVariants, guest_of(instance), instance->state);
  return 0;
}
QZ_PATCH(0x69C0A0, RingInstanceDestroy, "ip");

int32_t RingInstanceStop(RingKindInstance* instance) {
  effKindInstanceStop(kRingLayout, kRingVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C0AC, RingInstanceStop, "ip");

int32_t RingSetFirstQuad(RingKindInstance* instance, const float* position) {
  // Copies all four floats, so the caller must supply 16 readable bytes. The mesh is untouched;
  // the next update puts the value into the transform.
  if (instance && position) std::memcpy(instance->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C0B0, RingSetFirstQuad, "ipp");

int32_t RingSetSecondQuad(RingKindInstance* instance, const float* rotation) {
  if (instance && rotation) std::memcpy(instance->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C0B4, RingSetSecondQuad, "ipp");

int32_t RingSetUniformScale(RingKindInstance* instance, float scale) {
  if (instance) instance->scaleVector[0] = instance->scaleVector[1] = instance->scaleVector[2] = scale;
  return 0;
}
QZ_PATCH(0x69C0B8, RingSetUniformScale, "ipx");

int32_t RingSetVec3(RingKindInstance* instance, const float* scale) {
  // Copies three floats only, leaving the fourth as creation set it.
  if (instance && scale) std::memcpy(instance->scaleVector, scale, 12);
  return 0;
}
QZ_PATCH(0x69C0BC, RingSetVec3, "ipp");

int32_t RingSetPackedColor(RingKindInstance* instance, uint32_t colour) {
  if (instance) instance->packedColor = colour;
  return 0;
}
QZ_PATCH(0x69C0C0, RingSetPackedColor, "ipi");

// ---- Variants 1 and 3 ----

RingCircleState* RingCircleCreateBlock(RingParams* block) {
  // Corrects the caller's block before anything is sized from it. A count of 0 becomes 3, giving 4
  // * 4 = 16 vertices and 18 triangles.
  const uint32_t n = ring::fix_segments(block);
  // Departure: a segment count whose band mesh cannot be made (65,536 vertices or more, or past
  // the engine's cap) refuses the instance; the console truncated the 16-bit count.
  if (!effGeometryCountsFit(int64_t(kBandVertices) * (int64_t(n) + 1), 6 * int64_t(n))) return nullptr;
  const GuestAddress a = sg_malloc_guest(sizeof(RingCircleState), kSgHintEngine);
  if (!a) return nullptr;
  EffGeometryBlock* b = mdlEffectCreateStripGeometry(static_cast<int32_t>(n), qz_guest_ptr<int16_t>(kRingBandPattern),
                                                     kBandVertices, kRingMeshFlags);
  if (!b) {
    sg_free_guest(a);
    return nullptr;
  }
  qz_guest_write32(a, qz_h2g(b));
  auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(b->atomic)->geometry);
  qzsg_SgpGeometryLock(g, 8);
  // Vertex colours are written once here, since advancing touches positions only. Both middle
  // vertices share bandColor, so the band is even between them and blends toward innerColor and
  // outerColor on either side. A mesh without colours skips this but still needs the closing call
  // below.
  if (auto* c = qz_guest_ptr<uint32_t>(g->preLitLum)) {
    const uint32_t sections = b->vertexCount / kBandVertices;
    for (uint32_t k = 0; k < sections; ++k) {
      c[4 * k] = block->innerColor;
      c[4 * k + 1] = c[4 * k + 2] = block->bandColor;
      c[4 * k + 3] = block->outerColor;
    }
  }
  thunder::finish_rebuild(b);
  return qz_guest_ptr<RingCircleState>(a);
}
// Variant rows are 24 bytes apart, so one function fills two of them: 0x69C650 + 24 + 4 = 0x69C66C
// for variant 1 and 0x69C650 + 72 + 4 = 0x69C69C for variant 3.
QZ_PATCH(0x69C66C, RingCircleCreateBlock, "pp");
QZ_PATCH(0x69C69C, RingCircleCreateBlock, "pp");

int32_t RingCircleResetTint(RingKindInstance* instance) {
  effMaterialPutColor(block_of(instance)->material, qz_guest_read32(kEffDefaultColorWord));
  return 0;
}
QZ_PATCH(0x69C668, RingCircleResetTint, "ip");
QZ_PATCH(0x69C698, RingCircleResetTint, "ip");

int32_t RingCircleFreeBlock(RingCircleState* state) {
  if (!state) return 0;
  // The mesh goes first, as its address is kept in the state freed next.
  GeometryBlockDestroy(qz_guest_ptr<EffGeometryBlock>(state->block));
  sg_free_guest(qz_h2g(state));
  return 0;
}
QZ_PATCH(0x69C670, RingCircleFreeBlock, "ip");
QZ_PATCH(0x69C6A0, RingCircleFreeBlock, "ip");

int32_t RingRebuildCircle(RingKindInstance* instance) {
  rebuild(instance, 96, 100, 104, false);
  return 0;
}
QZ_PATCH(0x69C674, RingRebuildCircle, "ip");

// Variant 3 has no separate reverse field: its growth words sit 4 bytes earlier than variant 1's,
// and reverse is the first byte of word100.
int32_t RingRebuildCircleScaled(RingKindInstance* instance) {
  rebuild(instance, 92, 96, 100, true);
  return 0;
}
QZ_PATCH(0x69C6A4, RingRebuildCircleScaled, "ip");

int32_t RingCircleUpdateColor(RingKindInstance* instance) {
  if (ring::ended(instance)) return 0;
  EffGeometryBlock* b = block_of(instance);
  // A fully transparent ring is neither moved nor queued this tick, though its material has
  // already been updated.
  if (ring::put_material(instance, b) == 0) return 0;
  SgMatrix m{};
  GeometryMatrixBuildCombined(&m, instance->position, instance->rotation, instance->scaleVector);
  qzsg_SgFrameTransform(qz_g2h(b->frame), &m, 0);
  ring::queue(instance, b);
  return 0;
}
QZ_PATCH(0x69C678, RingCircleUpdateColor, "ip");
QZ_PATCH(0x69C6A8, RingCircleUpdateColor, "ip");
