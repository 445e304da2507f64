// Distortion particles (kind 29): the generic particle emitter, one wobble record per slot seeded
// from the effect generator, the texture scroll and the node's TMX texture shared by reference
// count; the record goes onto the distortion queue.
#include <cstring>

#include "Graphics/Effect/eff_distort.h"
#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"

namespace {

// Runs a particle emitter whose points each carry an extra wobble. Creating a record copies its
// parameters, builds an emitter from the data that follows them and seeds one wobble per emitter
// point, so both arrays share an index. A tick advances the emitter first and the wobbles after
// it; queueing then passes on the record's address with a slot number. The record owns its emitter
// and wobble block but holds only a reference to its texture, and it can exist without any of the
// three.
constexpr uint32_t kParamBytes = sizeof(EffDistortParams);
constexpr uint16_t kResourceTmx = 1;
constexpr float kPoint3 = 0.3f;  // 0x3E99999A
constexpr float kPoint7 = 0.7f;  // 0x3F333333

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

EffDistortParticleRecord* rec(GuestAddress a) { return qz_guest_ptr<EffDistortParticleRecord>(a); }
EffEmitter* emitter_of(const EffDistortParticleRecord* r) {
  return r->emitter ? qz_guest_ptr<EffEmitter>(r->emitter) : nullptr;
}
bool has_slots(const EffDistortParticleRecord* r) {
  const EffEmitter* e = emitter_of(r);
  return e && e->pointCount > 0;
}

GuestAddress new_record(uint32_t limit, const EffDistortParams* params) {
  const GuestAddress a = efftree::alloc(sizeof(EffDistortParticleRecord));
  // Departure: an allocation that fails gives no record (the tree skips the node).
  if (!a) return 0;
  // Zeroed handles mean "none" to the code that later replaces or frees the emitter, wobbles and
  // texture.
  std::memset(qz_g2h(a), 0, sizeof(EffDistortParticleRecord));
  EffDistortParticleRecord* r = rec(a);
  r->limit = limit;
  r->color = 0xFFFFFFFFu;
  r->scale = 1.0f;
  r->params = *params;
  return a;
}

void drop_texture(EffDistortParticleRecord* r) {
  if (r->texture) qzsg_SgTextureDestroy(qz_g2h(r->texture));
  r->texture = 0;
}

}  // namespace

void DistortParticleSeedRecord(GuestAddress a, EffDistortWobble* w) {
  const EffDistortParams& p = rec(a)->params;
  const float k = qzpc_ee_float(qz_guest_read32(kEffDistortPhaseRange));
  // One factor f scales both amplitudes of a particle. With spread = 0.4 and a draw of 0.5, f =
  // 0.6 + 0.2 = 0.8; an amplitude1 of 2 with another draw of 0.5 becomes 2 * 0.85 * 0.8 = 1.36.
  // Each draw comes from the generator in turn, so reordering these lines changes which value gets
  // which draw.
  const float f = add(sub(1.0f, p.spread), p.spread * effMiscRandFloat());
  w->phase1 = effMiscRandFloat() * k;
  w->phase2 = effMiscRandFloat() * k;
  w->speed1 = p.speed * add(0.5f, 0.5f * effMiscRandFloat());
  w->speed2 = p.speed * add(0.5f, 0.5f * effMiscRandFloat());
  w->amplitude1 = p.amplitude1 * add(kPoint7, kPoint3 * effMiscRandFloat()) * f;
  w->amplitude2 = f * (p.amplitude2 * add(kPoint7, kPoint3 * effMiscRandFloat()));
  w->sizeFactor = add(sub(1.0f, p.sizeSpread), p.sizeSpread * effMiscRandFloat());
}

// Replaces the record's emitter and wobbles, releasing the old ones first. r->limit must be set
// beforehand because it sizes the new emitter. If the wobble block cannot be allocated, the
// emitter stays and the update skips the wobble step.
void FUN_0034e820(GuestAddress a, uint16_t shape, GuestAddress data) {
  EffDistortParticleRecord* r = rec(a);
  if (EffEmitter* e = emitter_of(r)) mdlEffectFreeEmitterAllocation(e);
  r->emitter = 0;
  EffEmitter* e = FUN_00332070(shape, int32_t(r->limit), data);
  // Mend: a shape outside the emitter shape table gives no emitter and a limit of 0.
  if (!e) r->limit = 0;
  r->emitter = e ? qz_h2g(e) : 0;
  if (r->wobbleBlock) efftree::release(r->wobbleBlock);
  r->wobbles = r->wobbleBlock = 0;
  if (!e || e->pointCount <= 0) return;
  const GuestAddress block = efftree::alloc(uint32_t(e->pointCount) * sizeof(EffDistortWobble));
  if (!block) return;
  r->wobbles = r->wobbleBlock = block;
  auto* w = qz_guest_ptr<EffDistortWobble>(block);
  for (int32_t i = 0; i < e->pointCount; ++i) DistortParticleSeedRecord(a, &w[i]);
}
QZ_NATIVE(0x34E820, FUN_0034e820, "viii");

void DistortParticleUploadTexture(GuestAddress a, GuestAddress tmx) {
  EffDistortParticleRecord* r = rec(a);
  drop_texture(r);
  r->texture = mdlFileCreateTmxTexture(tmx);
}

GuestAddress DistortParticleCreateFromSource(void* node_data) {
  const auto* n = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  // Departure: parameters that are missing or leave guest memory (or the file) give a record with
  // no particles.
  const bool readable = efftree::params_readable(params, kParamBytes + kEffParamsHeadBytes);
  EffDistortParams copy;
  effCopyNodeParams(&copy, params, kParamBytes);
  // The emitter's own parameters start right behind the distortion parameters, which is why the
  // check above covers both sizes.
  const GuestAddress data = params + kParamBytes;
  const GuestAddress a = new_record(readable ? effObjectParticleLimit(data) : 0, &copy);
  if (!a) return 0;
  if (readable) FUN_0034e820(a, uint16_t(n->variant), data);
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  // The texture is built only for a record that has particles to show and a resource of the TMX
  // subtype.
  if (has_slots(rec(a)) && resource && uint16_t(n->subtype) == kResourceTmx) DistortParticleUploadTexture(a, resource);
  return a;
}
// The address is this kind's create word in the kind table: 0x69BE20 + 29 * 52 = 0x69C404. The
// later patches add 4 per slot, so slot 4 (free) is 0x69C414.
QZ_PATCH(0x69C404, DistortParticleCreateFromSource, "ip");

int32_t DistortParticleUpdateRecords(GuestAddress a) {
  EffDistortParticleRecord* r = rec(a);
  EffEmitter* e = emitter_of(r);
  if (!e) return 0;
  // The emitter must move first, because the loop below reads the ages it leaves behind.
  mdlEffectAdvanceEmitter(e);
  if (e->pointCount <= 0) return 0;
  r->scrollU = add(r->scrollU, r->params.scrollU);
  r->scrollV = add(r->scrollV, r->params.scrollV);
  if (!r->wobbles) return 0;
  const auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  auto* w = qz_guest_ptr<EffDistortWobble>(r->wobbles);
  for (int32_t i = 0; i < e->pointCount; ++i) {
    // Age 0 marks a particle that has just begun, so a reused slot gets a new wobble. It also
    // takes its first phase step in the same tick, while slots with a negative age are left
    // untouched.
    if (p[i].age == 0) DistortParticleSeedRecord(a, &w[i]);
    if (p[i].age >= 0) {
      w[i].phase1 = add(w[i].phase1, w[i].speed1);
      w[i].phase2 = add(w[i].phase2, w[i].speed2);
    }
  }
  return 0;
}
QZ_PATCH(0x69C40C, DistortParticleUpdateRecords, "ii");

int32_t DistortParticleAppendNode(GuestAddress a) {
  const EffEmitter* e = emitter_of(rec(a));
  if (!e) return 0;
  uint16_t slot;
  std::memcpy(&slot, qz_g2h(e->params + kEffParamsQueueSlot), 2);
  FUN_003212a0(a, slot);
  return 0;
}
QZ_PATCH(0x69C410, DistortParticleAppendNode, "ii");

int32_t DistortParticleUpdateAndAppendNode(GuestAddress a) {
  // Updating first means the record is queued with this tick's state.
  DistortParticleUpdateRecords(a);
  return DistortParticleAppendNode(a);
}
QZ_PATCH(0x69C408, DistortParticleUpdateAndAppendNode, "ii");

void DistortParticleFree(GuestAddress a) {
  EffDistortParticleRecord* r = rec(a);
  // Mend: a record without a texture releases none.
  drop_texture(r);
  if (EffEmitter* e = emitter_of(r)) mdlEffectFreeEmitterAllocation(e);
  if (r->wobbleBlock) efftree::release(r->wobbleBlock);
  // The record goes last, since the handles released above are read from it.
  efftree::release(a);
}
QZ_PATCH(0x69C414, DistortParticleFree, "vi");

// The copy gets the source's parameters, shape and texture, but its wobbles are seeded afresh, and
// its colour, scale and scroll start from the defaults instead of the source's current values.
GuestAddress DistortParticleCreateFromParent(GuestAddress source) {
  const EffDistortParticleRecord* s = rec(source);
  const EffEmitter* se = emitter_of(s);
  // Departure: a source without an emitter gives a record with no particles.
  const GuestAddress a = new_record(se ? effObjectParticleLimit(se->baseParams) : 0, &s->params);
  if (!a || !se) return a;
  FUN_0034e820(a, se->shape, se->baseParams);
  if (has_slots(rec(a)) && s->texture) DistortParticleShareTexture(a, source);
  return a;
}
QZ_PATCH(0x69C418, DistortParticleCreateFromParent, "ii");

int32_t DistortParticleShareTexture(GuestAddress a, GuestAddress source) {
  EffDistortParticleRecord* r = rec(a);
  const GuestAddress t = rec(source)->texture;
  // The new reference is taken before the old one is dropped. If both records already hold the
  // same texture, the count cannot reach zero in between.
  if (t) qz_guest_ptr<SgTexture>(t)->refCount += 1;
  // Mend: the texture the record held before is released, not leaked.
  drop_texture(r);
  r->texture = t;
  return 0;
}
QZ_PATCH(0x69C41C, DistortParticleShareTexture, "iii");

void DistortParticleResetEmitterTicks(GuestAddress a) {
  // Only the emitter's tick count restarts; scroll and wobble phases carry on.
  if (EffEmitter* e = emitter_of(rec(a))) e->ticks = 0;
}
QZ_PATCH(0x69C420, DistortParticleResetEmitterTicks, "vi");

void DistortParticleStorePosition(GuestAddress a, const float* position) {
  if (EffEmitter* e = emitter_of(rec(a))) mdlEffectStoreQuadA(e, position);
}
QZ_PATCH(0x69C424, DistortParticleStorePosition, "vip");

void DistortParticleStoreRotation(GuestAddress a, const float* rotation) {
  if (EffEmitter* e = emitter_of(rec(a))) mdlEffectStoreQuadB(e, rotation);
}
QZ_PATCH(0x69C428, DistortParticleStoreRotation, "vip");

void DistortParticleSetScale(GuestAddress a, float scale) {
  EffDistortParticleRecord* r = rec(a);
  // The scale is kept in the record even when there is no emitter to receive it.
  r->scale = scale;
  if (EffEmitter* e = emitter_of(r)) EffEmitterApplyScale(e, scale);
}
QZ_PATCH(0x69C42C, DistortParticleSetScale, "vix");

void DistortParticleSetPackedColor(GuestAddress a, uint32_t colour) { rec(a)->color = colour; }
QZ_PATCH(0x69C434, DistortParticleSetPackedColor, "vii");
