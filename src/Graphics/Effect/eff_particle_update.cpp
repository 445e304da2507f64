// The per-tick life of a particle node: the emitter tick through its shape, the per-point child
// nodes and trees, the projection of the live points into the node's particle tank or onto the
// draw queues, and the setters through which the tree places, turns, scales and restarts it.
#include <cstring>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_material.h"
#include "sg/sg_ptank.h"

namespace {

constexpr int kAcc = kQzVu0Acc, kAll = kQzVu0XYZW, kPer = kQzVu0PerLane;

EffParticleNode* node_at(GuestAddress a) { return qz_guest_ptr<EffParticleNode>(a); }
EffEmitter* emitter_of(const EffParticleNode* n) { return n->emitter ? qz_guest_ptr<EffEmitter>(n->emitter) : nullptr; }
EffParticlePoint* points_of(const EffEmitter* e) { return qz_guest_ptr<EffParticlePoint>(e->points); }
bool local_space(const EffEmitter* e) { return e->flags & 1u; }
uint16_t queue_slot(const EffEmitter* e) {
  uint16_t s;
  std::memcpy(&s, qz_g2h(e->params + kEffParamsQueueSlot), 2);
  return s;
}

const EffEmitterShapeRow* shape_row(const EffEmitter* e) {
  // Departure: a shape outside rows 1 to 11 names no row (row 0 would call guest address 0).
  if (e->shape < 1 || e->shape >= kEffEmitterShapeCount) return nullptr;
  return qz_guest_ptr<EffEmitterShapeRow>(kEffEmitterShapeTable + 16u * e->shape);
}

template <class F>
F* call(GuestAddress fn, const char* site) {
  return qz_fn_call_target<F>(fn, qz_fn_sig_parse(site));
}

struct TankLocks {
  SgPTankDescriptor position, color, size, rotation, uv;
};

uint8_t* entry(const SgPTankDescriptor& d, int32_t i) {
  return static_cast<uint8_t*>(qz_g2h(d.data + d.stride * uint32_t(i)));
}

// Visuals 1 and 4: the live points into the tank, then the tank onto the callback queue. Visual
// 2 (`track`): each point's picture is the sprite track's frame at the point's age, with its
// texture coordinates, size, colour and added angle.
void project_tank(EffParticleNode* n, EffEmitter* e, float scale, EffTrackInstance* track) {
  auto* block = n->geometry ? qz_guest_ptr<EffGeometryBlock>(n->geometry) : nullptr;
  // Departure: a node whose tank was not made (refused sizes) has nothing to write into.
  if (!block || !block->atomic) return;
  const GuestAddress atomic = block->atomic;
  const float sx = n->spriteUnitX * scale, sy = scale * n->spriteUnitY;
  // The lock records are handed to the tank by guest address.
  const efftree::Scratch lock_block(sizeof(TankLocks));
  if (!lock_block.floats()) return;
  auto* locks = reinterpret_cast<TankLocks*>(lock_block.floats());
  std::memset(locks, 0, sizeof(TankLocks));
  call<int32_t(GuestAddress)>(0x477050, "ii")(atomic);
  auto* lock = call<int32_t(GuestAddress, void*, uint32_t, uint32_t)>(0x474640, "iipii");
  lock(atomic, &locks->position, kEffTankPosition, kEffTankLockWrite);
  lock(atomic, &locks->color, kEffTankColor, kEffTankLockWrite);
  lock(atomic, &locks->size, kEffTankSize, kEffTankLockWrite);
  lock(atomic, &locks->rotation, kEffTankRotation, kEffTankLockWrite);
  if (track) {
    lock(atomic, &locks->uv, kEffTankUv2, kEffTankLockWrite);
    const GuestAddress first = FUN_00322da0(track, 0);
    const GuestAddress m = effGeometryBlockMaterial(block);
    if (first && m) qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(m), qz_g2h(first));
  }
  const EffEmitterBasis basis(e, local_space(e));
  EffParticlePoint* p = points_of(e);
  int32_t count = 0;
  for (int32_t i = 0; i < e->pointCount; ++i) {
    EffParticlePoint& pt = p[i];
    if (pt.age < 0) continue;
    EffTrackQuad q{};
    if (track) {
      mdlEffectWrapTrackFrames(track, pt.age);
      mdlEffectEvalSubPose(track, &q);
      const float uv[4] = {q.u0, q.v0, q.u1, q.v1};
      std::memcpy(entry(locks->uv, count), uv, 16);
    }
    float pos[4];
    basis.carry(pt.position, pos);
    std::memcpy(entry(locks->position, count), pos, 12);
    // The track's colour is the frame's extra word (-1, white, for frames without one).
    const uint32_t colour = track ? effModulateColor(pt.color, static_cast<uint32_t>(q.extra)) : pt.color;
    std::memcpy(entry(locks->color, count), &colour, 4);
    if (track) {
      const float size[2] = {q.halfWidth * pt.size * scale, pt.size * scale * q.halfHeight};
      std::memcpy(entry(locks->size, count), size, 8);
      // The frame word carries the frame's added angle; the sum is not stored in the point.
      float turn;
      std::memcpy(&turn, &q.frameWord, 4);
      const float angle = effAngleWrap(qzpc_ee_add(pt.angle, turn));
      std::memcpy(entry(locks->rotation, count), &angle, 4);
    } else {
      const float size[2] = {sx * pt.size, pt.size * sy};
      std::memcpy(entry(locks->size, count), size, 8);
      pt.angle = effAngleWrap(pt.angle);
      std::memcpy(entry(locks->rotation, count), &pt.angle, 4);
    }
    ++count;
  }
  call<int32_t(GuestAddress)>(0x4747F0, "ii")(atomic);
  if (count == 0) return;
  if (const GuestAddress m = effGeometryBlockMaterial(block)) {
    uint8_t* c = qz_guest_ptr<SgpMaterial>(m)->colour;
    std::memcpy(c, &n->color, 4);
    // The node's colour, but the effects' rule for engine materials: an alpha of 255 copied into
    // one is stored as 254 (as the object particles and the trails store theirs).
    if (c[3] > 254) c[3] = 254;
  }
  const GuestAddress data = atomic + qz_guest_read32(kEffTankPluginOffsetWord);
  qz_guest_write32(data + 4, uint32_t(count));
  qz_guest_write32(data + 64, qz_guest_read32(data + 64) | kEffTankCountChanged);
  mdlEffectQueueGeometryBlock(n->geometry, queue_slot(e));
}

EffNodeKind* child_kind(const EffParticleNode* n, int32_t i) {
  const GuestAddress k = n->children ? qz_guest_read32(n->children + 4u * uint32_t(i)) : 0;
  return k ? qz_guest_ptr<EffNodeKind>(k) : nullptr;
}
GuestAddress child_tree(const EffParticleNode* n, int32_t i) {
  return n->trees ? qz_guest_read32(n->trees + 4u * uint32_t(i)) : 0;
}

}  // namespace

// ---- Basis registers and the emitter matrix ----

void effectVuStoreBasis(float* matrix) { std::memcpy(matrix, qzpc_vu0.vf[28], 64); }
void effectVuLoadBasis(const float* matrix) { std::memcpy(qzpc_vu0.vf[28], matrix, 64); }

void effEmitterBuildMatrixVU(const EffEmitter* e) {
  std::memcpy(qzpc_vu0.vf[10], qz_g2h(e->params + kEffParamsRotation), 16);
  effMiscBuildRotationVU();
  std::memcpy(qzpc_vu0.vf[31], qz_g2h(e->params + kEffParamsPosition), 16);
}

EffEmitterBasis::EffEmitterBasis(const EffEmitter* e, bool build) : block_(64), on_(build && block_.floats()) {
  if (!on_) return;
  effEmitterBuildMatrixVU(e);
  effectVuStoreBasis(block_.floats());
}

void EffEmitterBasis::carry(const float* p, float* out) const {
  if (!on_) {
    std::memmove(out, p, 16);
    return;
  }
  effectVuLoadBasis(block_.floats());
  effEmitterCarryVU(p, out);
}

void EffEmitterBasis::turn(const float* v, float* out) const {
  if (!on_) {
    std::memmove(out, v, 16);
    return;
  }
  effectVuLoadBasis(block_.floats());
  std::memcpy(qzpc_vu0.vf[10], v, 16);
  qz_vu0_mul_s(kAcc, kAll, 28, 10, 0);
  qz_vu0_madd_s(kAcc, kAll, 29, 10, 1);
  qz_vu0_madd_s(10, kAll, 30, 10, 2);
  std::memcpy(out, qzpc_vu0.vf[10], 16);
}

void effEmitterCarryVU(const float* p, float* out) {
  std::memcpy(qzpc_vu0.vf[10], p, 16);
  qz_vu0_mul_s(kAcc, kAll, 28, 10, 0);
  qz_vu0_madd_s(kAcc, kAll, 29, 10, 1);
  qz_vu0_madd_s(kAcc, kAll, 30, 10, 2);
  qz_vu0_madd_s(10, kAll, 31, 0, 3);
  std::memcpy(out, qzpc_vu0.vf[10], 16);
}

float effAngleWrap(float a) {
  const float pi = qzpc_ee_float(0x40490FDB), two_pi = qzpc_ee_float(0x40C90FDB);
  // Departure: a step that leaves the value unchanged ends the loop, which never ended for
  // angles so large that 2 pi is lost in their rounding; other angles wrap as before.
  while (a > pi) {
    const float next = qzpc_ee_sub(a, two_pi);
    if (next == a) break;
    a = next;
  }
  while (a < -pi) {
    const float next = qzpc_ee_add(a, two_pi);
    if (next == a) break;
    a = next;
  }
  return a;
}

// ---- The emitter tick ----

int32_t mdlEffectAdvanceEmitter(EffEmitter* e) {
  if (e->ticks == 0) {
    EffParticlePoint* p = points_of(e);
    for (int32_t i = 0; i < e->pointCount; ++i) p[i].age = -1;
  }
  int32_t result = 0;
  if (const EffEmitterShapeRow* row = shape_row(e); row && row->update)
    result = call<int32_t(EffEmitter*)>(row->update, "ip")(e);
  e->ticks += 1;
  return result;
}

void ParticleUpdateScaled(GuestAddress node, float scale) {
  EffParticleNode* n = node_at(node);
  EffEmitter* e = emitter_of(n);
  if (!e || (n->visual != kEffVisualChildNodes && n->visual != kEffVisualChildTrees)) return;
  const bool trees = n->visual == kEffVisualChildTrees;
  const EffEmitterBasis basis(e, local_space(e));
  const efftree::Scratch at(16);  // the position handed to the child, in guest memory
  if (!at.floats()) return;
  const EffParticlePoint* p = points_of(e);
  for (int32_t i = 0; i < e->pointCount; ++i) {
    const int32_t age = p[i].age;
    EffNodeKind* k = trees ? nullptr : child_kind(n, i);
    const GuestAddress t = trees ? child_tree(n, i) : 0;
    // Departure: a point whose child was not made is passed over.
    if (trees ? !t : (!k || !k->instance)) continue;
    if (age == 0) {
      if (trees) FUN_00325b80(t);
      else FUN_00324930(qz_h2g(k));
    }
    if (age < 0) continue;
    basis.carry(p[i].position, at.floats());
    const float s = p[i].size * scale;
    if (trees) {
      mdlEffectSetChildScales(t, s);
      FUN_00325c10(t, at.floats());
      FUN_003252a0(t);
    } else {
      const GuestAddress ko = qz_h2g(k);
      FUN_00324a90(ko, s);
      FUN_00324a30(ko, at.floats());
      FUN_00324990(ko);
    }
  }
}

void ParticleProjectVertices(GuestAddress node, float scale) {
  EffParticleNode* n = node_at(node);
  EffEmitter* e = emitter_of(n);
  if (!e || e->pointCount == 0 || e->ticks == 0) return;
  switch (n->visual) {
    case kEffVisualTankTexture:
    case kEffVisualTankTableTexture:
      project_tank(n, e, scale, nullptr);
      break;
    case kEffVisualTankUvTrack:
      // Departure: a node without its track instance has no pictures to sample.
      if (n->uvTrack) project_tank(n, e, scale, qz_guest_ptr<EffTrackInstance>(n->uvTrack));
      break;
    case kEffVisualChildNodes:
    case kEffVisualChildTrees: {
      const EffParticlePoint* p = points_of(e);
      for (int32_t i = 0; i < e->pointCount; ++i) {
        if (p[i].age < 0) continue;
        const uint32_t c = effModulateColor(p[i].color, n->color);
        if (n->visual == kEffVisualChildTrees) {
          if (const GuestAddress t = child_tree(n, i)) {
            mdlEffectApplyPackedColor(t, c);
            FUN_00325500(t);
          }
        } else if (EffNodeKind* k = child_kind(n, i); k && k->instance) {
          FUN_00324af0(qz_h2g(k), c);
          FUN_003249e0(qz_h2g(k));
        }
      }
      break;
    }
    case kEffVisualBillboards:
      FUN_00321260(node, queue_slot(e));
      break;
    default:
      break;
  }
}

// ---- Kind 1's per-tick slots and setters ----

int32_t ParticleAdvanceEmitterAndUpdate(GuestAddress node) {
  EffParticleNode* n = node_at(node);
  if (EffEmitter* e = emitter_of(n)) {
    mdlEffectAdvanceEmitter(e);
    ParticleUpdateScaled(node, 1.0f);
  }
  return 0;
}
QZ_PATCH(0x69BE5C, ParticleAdvanceEmitterAndUpdate, "ii");

int32_t ParticleAdvanceEmitterAndProject(GuestAddress node) {
  ParticleAdvanceEmitterAndUpdate(node);
  ParticleProjectVertices(node, 1.0f);
  return 0;
}
QZ_PATCH(0x69BE58, ParticleAdvanceEmitterAndProject, "ii");

int32_t ParticleProjectVerticesUnitScale(GuestAddress node) {
  ParticleProjectVertices(node, 1.0f);
  return 0;
}
QZ_PATCH(0x69BE60, ParticleProjectVerticesUnitScale, "ii");

void ParticleResetEmitterTicks(GuestAddress node) {
  if (EffEmitter* e = emitter_of(node_at(node))) e->ticks = 0;
}
QZ_PATCH(0x69BE70, ParticleResetEmitterTicks, "vi");

void FUN_00332200(GuestAddress emitter) { qz_guest_ptr<EffEmitter>(emitter)->ticks = 0; }
QZ_NATIVE(0x332200, FUN_00332200, "vi");

void mdlEffectStoreQuadA(EffEmitter* e, const float* v) { std::memmove(qz_g2h(e->params + kEffParamsPosition), v, 16); }
void mdlEffectStoreQuadB(EffEmitter* e, const float* v) { std::memmove(qz_g2h(e->params + kEffParamsRotation), v, 16); }
void mdlEffectLoadQuadA(const EffEmitter* e, float* out) { std::memmove(out, qz_g2h(e->params + kEffParamsPosition), 16); }
void mdlEffectLoadQuadB(const EffEmitter* e, float* out) { std::memmove(out, qz_g2h(e->params + kEffParamsRotation), 16); }

void ParticleSetEmitterPosition(GuestAddress node, const float* position) {
  if (EffEmitter* e = emitter_of(node_at(node))) mdlEffectStoreQuadA(e, position);
}
QZ_PATCH(0x69BE74, ParticleSetEmitterPosition, "vip");

void ParticleSetEmitterRotation(GuestAddress node, const float* rotation) {
  if (EffEmitter* e = emitter_of(node_at(node))) mdlEffectStoreQuadB(e, rotation);
}
QZ_PATCH(0x69BE78, ParticleSetEmitterRotation, "vip");

void EffEmitterApplyScale(EffEmitter* e, float scale) {
  if (const EffEmitterShapeRow* row = shape_row(e); row && row->applyScale)
    call<int32_t(EffEmitter*, float)>(row->applyScale, "ipx")(e, scale);
}

void mdlEffectSetScaleAndNotify(GuestAddress node, float scale) {
  EffParticleNode* n = node_at(node);
  n->scale = scale;
  if (EffEmitter* e = emitter_of(n)) EffEmitterApplyScale(e, scale);
}
QZ_PATCH(0x69BE7C, mdlEffectSetScaleAndNotify, "vix");

void mdlEffectQueueGeometryBlock(GuestAddress block, uint16_t slot) { mdlEffectQueueCallback(block, slot); }
