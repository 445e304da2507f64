// Object particles (kind 28): the generic particle emitter, one direction entry per slot and the
// clump every particle draws, read from the node's engine chunk stream or cloned from the record
// it was created from; the record goes onto the object-particle queue.
#include <cstring>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_reader.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_stream.h"

namespace {

constexpr uint32_t kParamBytes = sizeof(EffObjectParticleParams);
constexpr uint32_t kLimitCap = 100;
constexpr uint16_t kResourceClumpStream = 3;
constexpr uint32_t kChunkEnd = 0, kChunkClump = 16, kChunkTexDictionary = 22;

EffObjectParticleRecord* rec(GuestAddress a) { return qz_guest_ptr<EffObjectParticleRecord>(a); }
EffEmitter* emitter_of(const EffObjectParticleRecord* r) {
  return r->emitter ? qz_guest_ptr<EffEmitter>(r->emitter) : nullptr;
}
bool has_slots(const EffObjectParticleRecord* r) {
  const EffEmitter* e = emitter_of(r);
  return e && e->pointCount > 0;
}

GuestAddress new_record(uint32_t limit, const void* params) {
  const GuestAddress a = efftree::alloc(sizeof(EffObjectParticleRecord));
  // Departure: an allocation that fails gives no record (the tree skips the node).
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, sizeof(EffObjectParticleRecord));
  EffObjectParticleRecord* r = rec(a);
  r->limit = limit;
  r->color = 0xFFFFFFFFu;
  r->scale = 1.0f;
  std::memcpy(&r->params, params, kParamBytes);
  return a;
}

void flag_atomics(GuestAddress clump) {
  if (clump) qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), mdlEffectSetFlag40, nullptr);
}

// Reads the chunk at the stream's position (header already read) and leaves the stream at its end.
bool to_chunk_end(SgStream* s, uint32_t end) {
  uint64_t now = 0;
  if (!sg_stream_tell(s, &now)) return false;
  if (now < end) return qzsg_SgStreamSkip(s, end - uint32_t(now)) != nullptr;
  return now == end;  // a reader that ran past its chunk ends the walk
}

}  // namespace

uint32_t effObjectParticleLimit(GuestAddress data) {
  const uint32_t n = effParticleCapacity(data);
  return n > kLimitCap ? kLimitCap : n;
}

void FUN_0034d8a0(GuestAddress a, uint16_t shape, GuestAddress data) {
  EffObjectParticleRecord* r = rec(a);
  if (EffEmitter* e = emitter_of(r)) mdlEffectFreeEmitterAllocation(e);
  r->emitter = 0;
  EffEmitter* e = FUN_00332070(shape, int32_t(r->limit), data);
  // Mend: a shape outside the emitter shape table gives no emitter and a limit of 0.
  if (!e) r->limit = 0;
  r->emitter = e ? qz_h2g(e) : 0;
  if (r->directionBlock) efftree::release(r->directionBlock);
  r->directions = r->directionBlock = 0;
  if (!e || e->pointCount <= 0) return;
  const GuestAddress block = efftree::alloc(uint32_t(e->pointCount) * sizeof(EffDirectionEntry));
  if (!block) return;
  r->directions = r->directionBlock = block;
  auto* entries = qz_guest_ptr<EffDirectionEntry>(block);
  for (int32_t i = 0; i < e->pointCount; ++i) mdlEffectInitDirectionEntry(a, &entries[i]);
}
QZ_NATIVE(0x34D8A0, FUN_0034d8a0, "viii");

void FUN_0034d990(GuestAddress a, GuestAddress resource, uint32_t size) {
  EffObjectParticleRecord* r = rec(a);
  // Departure: a resource that leaves guest memory is not read.
  if (!resource || !qz_guest_range_ok(resource, size)) return;
  const SgMemory m{resource, size};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
  if (!s) return;
  const GuestAddress list = efftree::alloc(4);
  if (list) qz_guest_write32(list, 0);
  bool clump_seen = false, dictionary_seen = false;
  for (;;) {
    SgChunkHeaderInfo info{};
    if (!qzsg_SgStreamReadChunkHeaderInfo(s, &info) || info.type == kChunkEnd) break;
    uint64_t at = 0;
    if (!sg_stream_tell(s, &at) || at > size || info.length > size - at) break;
    const uint32_t end = uint32_t(at) + info.length;
    if (info.type == kChunkClump && !clump_seen) {
      clump_seen = true;
      void* c = qzsg_SgpClumpStreamRead(s);
      if (c) r->clump = qz_h2g(c);
    } else if (info.type == kChunkTexDictionary && !dictionary_seen && list) {
      dictionary_seen = true;
      void* d = qzsg_SgTexDictionaryStreamRead(s);
      // Every texture onto the list (and into the current dictionary), then the dictionary goes.
      if (d) mdl_hand_textures(list, qz_h2g(d));
    }
    if (!to_chunk_end(s, end)) break;
  }
  qzsg_SgStreamClose(s, nullptr);
  if (list) {
    Q_Scene_DestroyTextureList(list);
    efftree::release(list);
  }
  flag_atomics(r->clump);
}
QZ_NATIVE(0x34D990, FUN_0034d990, "viii");

GuestAddress ObjectParticleCreateFromSource(void* node_data) {
  const auto* n = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  // Departure: parameters that are missing or leave guest memory (or the file) give a record with
  // no particles.
  const bool readable = efftree::params_readable(params, kParamBytes + kEffParamsHeadBytes);
  EffObjectParticleParams copy;
  effCopyNodeParams(&copy, params, kParamBytes);
  const GuestAddress data = params + kParamBytes;
  const GuestAddress a = new_record(readable ? effObjectParticleLimit(data) : 0, &copy);
  if (!a) return 0;
  EffObjectParticleRecord* r = rec(a);
  if (readable) FUN_0034d8a0(a, uint16_t(n->variant), data);
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  if (!has_slots(r) || !resource) return a;
  if (uint16_t(n->subtype) == kResourceClumpStream) FUN_0034d990(a, resource, n->word20);
  r->resourceType = uint16_t(n->subtype);
  return a;
}
QZ_PATCH(0x69C3D0, ObjectParticleCreateFromSource, "ip");

int32_t ObjectParticleUpdateRecords(GuestAddress a) {
  EffObjectParticleRecord* r = rec(a);
  EffEmitter* e = emitter_of(r);
  if (!e) return 0;
  mdlEffectAdvanceEmitter(e);
  if (e->pointCount <= 0 || r->resourceType != kResourceClumpStream || !r->directions) return 0;
  const auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  auto* entries = qz_guest_ptr<EffDirectionEntry>(r->directions);
  for (int32_t i = 0; i < e->pointCount; ++i)
    if (p[i].age == 0) mdlEffectInitDirectionEntry(a, &entries[i]);
  return 0;
}
QZ_PATCH(0x69C3D8, ObjectParticleUpdateRecords, "ii");

int32_t ObjectParticleAppendNode(GuestAddress a) {
  const EffObjectParticleRecord* r = rec(a);
  const EffEmitter* e = emitter_of(r);
  // Mend: a record without a clump is not queued; its draw would show nothing.
  if (!e || !r->clump) return 0;
  uint16_t slot;
  std::memcpy(&slot, qz_g2h(e->params + kEffParamsQueueSlot), 2);
  FUN_00321220(a, slot);
  return 0;
}
QZ_PATCH(0x69C3DC, ObjectParticleAppendNode, "ii");

int32_t ObjectParticleUpdateAndAppendNode(GuestAddress a) {
  ObjectParticleUpdateRecords(a);
  return ObjectParticleAppendNode(a);
}
QZ_PATCH(0x69C3D4, ObjectParticleUpdateAndAppendNode, "ii");

void ObjectParticleFree(GuestAddress a) {
  EffObjectParticleRecord* r = rec(a);
  if (EffEmitter* e = emitter_of(r)) mdlEffectFreeEmitterAllocation(e);
  if (r->directionBlock) efftree::release(r->directionBlock);
  if (r->clump) qzsg_SgpClumpDestroy(qz_guest_ptr<SgpClump>(r->clump));
  efftree::release(a);
}
QZ_PATCH(0x69C3E0, ObjectParticleFree, "vi");

GuestAddress ObjectParticleCreateFromParent(GuestAddress source) {
  const EffObjectParticleRecord* s = rec(source);
  const EffEmitter* se = emitter_of(s);
  // Departure: a source without an emitter gives a record with no particles.
  const GuestAddress a = new_record(se ? effObjectParticleLimit(se->baseParams) : 0, &s->params);
  if (!a || !se) return a;
  FUN_0034d8a0(a, se->shape, se->baseParams);
  if (has_slots(rec(a))) ObjectParticleShareClump(a, source);
  return a;
}
QZ_PATCH(0x69C3E4, ObjectParticleCreateFromParent, "ii");

int32_t ObjectParticleShareClump(GuestAddress a, GuestAddress source) {
  EffObjectParticleRecord* r = rec(a);
  const EffObjectParticleRecord* s = rec(source);
  if (s->resourceType == kResourceClumpStream) {
    if (r->clump) qzsg_SgpClumpDestroy(qz_guest_ptr<SgpClump>(r->clump));
    r->clump = 0;
    // Departure: a source without a clump has none to clone.
    if (s->clump) {
      SgpClump* c = qzsg_SgpClumpClone(qz_guest_ptr<SgpClump>(s->clump));
      r->clump = c ? qz_h2g(c) : 0;
    }
    flag_atomics(r->clump);
  }
  r->resourceType = s->resourceType;
  return 0;
}
QZ_PATCH(0x69C3E8, ObjectParticleShareClump, "iii");

void ObjectParticleResetEmitterTicks(GuestAddress a) {
  if (EffEmitter* e = emitter_of(rec(a))) e->ticks = 0;
}
QZ_PATCH(0x69C3EC, ObjectParticleResetEmitterTicks, "vi");

void ObjectParticleStorePosition(GuestAddress a, const float* position) {
  if (EffEmitter* e = emitter_of(rec(a))) mdlEffectStoreQuadA(e, position);
}
QZ_PATCH(0x69C3F0, ObjectParticleStorePosition, "vip");

void ObjectParticleStoreRotation(GuestAddress a, const float* rotation) {
  if (EffEmitter* e = emitter_of(rec(a))) mdlEffectStoreQuadB(e, rotation);
}
QZ_PATCH(0x69C3F4, ObjectParticleStoreRotation, "vip");

void ObjectParticleSetScale(GuestAddress a, float scale) {
  EffObjectParticleRecord* r = rec(a);
  r->scale = scale;
  if (EffEmitter* e = emitter_of(r)) EffEmitterApplyScale(e, scale);
}
QZ_PATCH(0x69C3F8, ObjectParticleSetScale, "vix");

void ObjectParticleSetPackedColor(GuestAddress a, uint32_t colour) { rec(a)->color = colour; }
QZ_PATCH(0x69C400, ObjectParticleSetPackedColor, "vii");
