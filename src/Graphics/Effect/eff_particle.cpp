// The particle kind's records: nodes from effect data and from a parent, emitter blocks over the
// emitter shape table, the visual resources (tank textures, sprite tracks, per-point child nodes
// and trees, texture sets) and release.
#include "Graphics/Effect/eff_particle.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_material.h"

namespace effparticle {

// Departure: point counts and block sizes come from effect data; they are worked out in 64 bits
// and a node that would need more than the tank's 16-bit count of points, or a block past this
// cap, is refused (capacity 0, visual 0).
constexpr int64_t kMaxPoints = 0xFFFF;
constexpr int64_t kEmitterBytesCap = 0x1000000;
// Departure: per-point children and trees can instance a node's own data again; nesting stops at
// this depth, and one top-level instancing may make this many child instances; a node past
// either gets visual 0.
constexpr int kNestDepthLimit = 4;
constexpr int64_t kNestBudget = 16384;

int g_depth = 0;
int64_t g_budget = 0;

EffParticleNode* node_at(GuestAddress a) { return qz_guest_ptr<EffParticleNode>(a); }
EffEmitter* emitter_at(GuestAddress a) { return a ? qz_guest_ptr<EffEmitter>(a) : nullptr; }
EffGeometryBlock* block_at(GuestAddress a) { return a ? qz_guest_ptr<EffGeometryBlock>(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

int32_t s32(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }

// Points held for per-point children: the emitter's, or the capacity without one.
int64_t point_count(const EffParticleNode* n) {
  const EffEmitter* e = emitter_at(n->emitter);
  return e ? e->pointCount : n->capacity;
}

const EffEmitterShapeRow* shape_row(uint16_t shape) {
  // Departure: shape ids outside 1..11 name no row (row 0 would call guest address 0).
  if (shape < 1 || shape >= kEffEmitterShapeCount) return nullptr;
  const auto* row = qz_guest_ptr<EffEmitterShapeRow>(kEffEmitterShapeTable + 16u * shape);
  return row->update ? row : nullptr;
}

GuestAddress new_node(uint32_t capacity) {
  const GuestAddress a = efftree::alloc(sizeof(EffParticleNode));
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, sizeof(EffParticleNode));
  EffParticleNode* n = node_at(a);
  n->capacity = capacity;
  n->color = 0xFFFFFFFFu;
  n->scale = 1.0f;
  return a;
}

// The effect texture table entry of a texture word, or 0.
GuestAddress table_texture(uint32_t word) { return mdlEffectGetTexture(static_cast<uint16_t>(word & 0xFFFF)); }

void set_sprite_units(EffParticleNode* n, GuestAddress texture) {
  const GuestAddress raster = texture ? qz_guest_read32(texture) : 0;
  if (!raster) return;
  n->spriteUnitX = qzpc_ee_div(qzpc_ee_div(float(s32(raster + 12)), 2.0f), 16.0f);
  n->spriteUnitY = qzpc_ee_div(qzpc_ee_div(float(s32(raster + 16)), 2.0f), 16.0f);
}

void put_texture(EffParticleNode* n, GuestAddress texture) {
  const EffGeometryBlock* b = block_at(n->geometry);
  const GuestAddress m = b ? effGeometryBlockMaterial(b) : 0;
  if (m && texture) qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(m), qz_g2h(texture));
}

void free_children(EffParticleNode* n) {
  if (!n->childBlock) return;
  const int64_t count = point_count(n);
  for (int64_t i = 0; i < count; ++i) FUN_00324740(qz_guest_read32(n->childBlock + 4u * uint32_t(i)));
  efftree::release(n->childBlock);
  n->children = n->childBlock = 0;
}

void free_trees(EffParticleNode* n) {
  if (!n->treeBlock) return;
  const int64_t count = point_count(n);
  for (int64_t i = 0; i < count; ++i)
    if (const GuestAddress t = qz_guest_read32(n->treeBlock + 4u * uint32_t(i))) FUN_003257e0(t);
  efftree::release(n->treeBlock);
  n->trees = n->treeBlock = 0;
}

// One level of per-point instancing of `count` entries, within the depth limit and the budget of
// the outermost instancing; false when refused.
class Nest {
 public:
  explicit Nest(int64_t count) {
    if (g_depth == 0) g_budget = kNestBudget;
    ok_ = g_depth < kNestDepthLimit && count <= g_budget;
    if (!ok_) return;
    g_budget -= count;
    ++g_depth;
  }
  ~Nest() {
    if (ok_) --g_depth;
  }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Fills `count` words at a new array: entry 0 from make(), the rest from share(entry 0).
template <class Make, class Share>
GuestAddress fill_entries(int64_t count, Make make, Share share) {
  const GuestAddress array = efftree::alloc(4u * uint32_t(count));
  if (!array) return 0;
  std::memset(qz_g2h(array), 0, 4u * uint32_t(count));
  const GuestAddress first = make();
  qz_guest_write32(array, first);
  for (int64_t i = 1; i < count; ++i) qz_guest_write32(array + 4u * uint32_t(i), first ? share(first) : 0);
  return array;
}

}  // namespace effparticle

using namespace effparticle;

uint32_t effParticleCapacity(GuestAddress params) {
  const int32_t duration = s32(params + kEffParamsEmitDuration);
  const uint32_t span = duration != 0 ? uint32_t(duration) : qz_guest_read32(params + kEffParamsLifetime);
  // The rate is read unsigned, as the shapes read it.
  const uint32_t product = span * qz_guest_read32(params + kEffParamsEmitRate);
  return product > kEffParticleCap ? kEffParticleCap : product;
}

// ---- Emitter blocks ----

EffEmitter* FUN_00332070(uint16_t shape, int32_t capacity, GuestAddress params) {
  const EffEmitterShapeRow* row = shape_row(shape);
  if (!row || capacity < 0) return nullptr;
  const int64_t state = row->stateBytes, param = row->paramBytes;
  // Departure: a parameter size below the common head would put its fields outside the copies;
  // parameters that leave guest memory (or the file) give no emitter.
  if (state < 0 || param < kEffParamsHeadBytes || !efftree::params_readable(params, uint32_t(param))) return nullptr;
  int64_t history = int64_t(s32(params + kEffParamsTrailSteps)) * s32(params + kEffParamsPointsPerStep);
  // Departure: a negative history count holds no history points (the shapes still write every
  // particle, so the particles keep their own points).
  if (history < 0) history = 0;
  // Mend: a history past the point cap is refused before it is multiplied (the product of two
  // file counts overflowed 64 bits); with particles it would be refused by the cap below anyway.
  if (capacity > 0 && history >= kMaxPoints) return nullptr;
  const int64_t points = int64_t(capacity) * (1 + history);
  const int64_t size = 48 + 32 * points + int64_t(capacity) * state + 2 * param;
  if (points > kMaxPoints || size > kEmitterBytesCap) return nullptr;
  const GuestAddress a = efftree::alloc(uint32_t(size));
  if (!a) return nullptr;
  auto* e = qz_guest_ptr<EffEmitter>(a);
  e->shape = shape;
  e->capacity = capacity;
  e->pointCount = int32_t(points);
  e->flags = 0;
  e->ticks = 0;
  e->spawnAccumulator = 0.0f;
  e->points = a + 48;
  e->params = e->points + 32u * uint32_t(points);
  e->baseParams = e->params + uint32_t(param);
  e->shapeState = e->baseParams + uint32_t(param);
  e->self = a;
  std::memcpy(qz_g2h(e->params), qz_g2h(params), uint32_t(param));
  std::memcpy(qz_g2h(e->baseParams), qz_g2h(params), uint32_t(param));
  const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(qz_g2h(e->params), unit, 16);
  std::memcpy(qz_g2h(e->params + 16), unit, 16);
  if (*qz_guest_ptr<uint8_t>(e->params + kEffParamsLocalSpace)) e->flags |= 1;
  return e;
}
QZ_NATIVE(0x332070, FUN_00332070, "piii");

void mdlEffectFreeEmitterAllocation(EffEmitter* e) {
  if (e) efftree::release(e->self);
}

GuestAddress ParticleAllocRecords(GuestAddress node, uint16_t shape, GuestAddress params) {
  EffParticleNode* n = node_at(node);
  // Departure: only an emitter of the node's own is freed (a track kind's embedded node points at
  // the track's block).
  if (n->emitter && (n->nodeFlags & kEffNodeOwnsEmitter)) mdlEffectFreeEmitterAllocation(emitter_at(n->emitter));
  n->emitter = 0;
  n->nodeFlags &= uint8_t(~kEffNodeOwnsEmitter);
  EffEmitter* e = FUN_00332070(shape, int32_t(n->capacity), params);
  // Departure: a refused emitter leaves the node with no particles.
  if (!e) {
    n->capacity = 0;
    return 0;
  }
  n->emitter = qz_h2g(e);
  n->nodeFlags |= kEffNodeOwnsEmitter;
  return n->emitter;
}

// ---- Nodes ----

GuestAddress ParticleCreateFromSource(void* node_data) {
  const auto* d = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  // Departure: parameters that are missing or leave guest memory (or the file) give a node with
  // no particles.
  const bool readable = efftree::params_readable(params, kEffParamsHeadBytes);
  const GuestAddress node = new_node(readable ? effParticleCapacity(params) : 0);
  if (!node) return 0;
  EffParticleNode* n = node_at(node);
  if (readable) ParticleAllocRecords(node, static_cast<uint16_t>(d->variant), params);
  else n->capacity = 0;
  if (n->capacity == 0) return node;
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  if (!resource) return node;
  const uint16_t visual = static_cast<uint16_t>(d->subtype);
  const int32_t points = emitter_at(n->emitter)->pointCount;
  // Departure (each visual): a resource that cannot be made leaves the node at visual 0.
  switch (visual) {
    case kEffVisualTankTexture:
      ParticleSetMaterialSlot(node, points, visual);
      if (!n->geometry) return node;
      ParticleSetTextureFromHandle(node, resource);
      break;
    case kEffVisualTankUvTrack:
      ParticleSetMaterialSlot(node, points, visual);
      ParticleSetLinkedGroup(node, resource);
      if (!n->geometry || !n->uvTrack) return node;
      break;
    case kEffVisualTankTableTexture:
      if (!table_texture(qz_guest_read32(resource))) return node;
      ParticleSetMaterialSlot(node, points, visual);
      if (!n->geometry) return node;
      ParticleSetTextureById(node, qz_guest_read32(resource));
      break;
    case kEffVisualChildNodes:
      FUN_00326f60(node, resource);
      if (!n->childBlock) return node;
      break;
    case kEffVisualChildTrees:
      FUN_00327090(node, resource);
      if (!n->treeBlock) return node;
      break;
    case kEffVisualBillboards:
      ParticleSetAuxResource(node, resource);
      if (!n->textureSet) return node;
      break;
    default:
      break;
  }
  n->visual = visual;
  return node;
}
QZ_PATCH(0x69BE54, ParticleCreateFromSource, "ip");

GuestAddress ParticleCreateFromParent(GuestAddress parent) {
  const EffParticleNode* p = node_at(parent);
  const EffEmitter* pe = emitter_at(p->emitter);
  // Departure: a parent without an emitter gives a node with no particles.
  const GuestAddress node = new_node(pe ? effParticleCapacity(pe->baseParams) : 0);
  if (!node || !pe) return node;
  EffParticleNode* n = node_at(node);
  ParticleAllocRecords(node, pe->shape, pe->baseParams);
  if (n->capacity == 0) return node;
  if (const EffGeometryBlock* g = block_at(p->geometry)) n->geometry = guest_of(GeometryCloneBlock(g));
  ParticleCopyModeFromSource(node, parent);
  return node;
}
QZ_PATCH(0x69BE68, ParticleCreateFromParent, "ii");

int32_t ParticleCopyModeFromSource(GuestAddress node, GuestAddress source) {
  EffParticleNode* n = node_at(node);
  const EffParticleNode* s = node_at(source);
  const uint16_t visual = s->visual;
  switch (visual) {
    case kEffVisualTankTexture:
    case kEffVisualTankTableTexture:
      n->spriteUnitX = s->spriteUnitX;
      n->spriteUnitY = s->spriteUnitY;
      break;
    case kEffVisualTankUvTrack:
      if (n->uvTrack) FUN_00322660(qz_guest_ptr<EffTrackInstance>(n->uvTrack));
      n->uvTrack = s->uvTrack ? guest_of(FUN_003225d0(qz_guest_ptr<EffTrackInstance>(s->uvTrack))) : 0;
      if (!n->uvTrack) return n->visual;  // Departure: nothing to share.
      break;
    case kEffVisualChildNodes:
    case kEffVisualChildTrees: {
      const bool trees = visual == kEffVisualChildTrees;
      const GuestAddress first_of_source = trees ? s->treeBlock : s->childBlock;
      // Departure: the node takes as many entries as it will free (its own point count), and a
      // source without entries shares nothing.
      const int64_t count = point_count(n);
      if (!emitter_at(s->emitter) || emitter_at(s->emitter)->pointCount == 0 || !first_of_source || count == 0)
        return n->visual;
      const GuestAddress first = qz_guest_read32(first_of_source);
      if (trees) free_trees(n);
      else free_children(n);
      const Nest nest(count);
      if (!nest.ok()) return n->visual;
      const GuestAddress array =
          trees ? fill_entries(count, [&] { return first ? FUN_00325920(first) : 0; }, [](GuestAddress t) { return FUN_00325920(t); })
                : fill_entries(count, [&] { return first ? FUN_00324870(first) : 0; }, [](GuestAddress k) { return FUN_00324870(k); });
      if (!array) return n->visual;
      if (trees) n->trees = n->treeBlock = array;
      else n->children = n->childBlock = array;
      break;
    }
    case kEffVisualBillboards:
      if (n->textureSet) FUN_00322f20(qz_guest_ptr<EffTextureSet>(n->textureSet));
      n->textureSet = s->textureSet ? guest_of(FUN_00322fb0(qz_guest_ptr<EffTextureSet>(s->textureSet))) : 0;
      if (!n->textureSet) return n->visual;
      break;
    default:
      break;
  }
  n->visual = visual;
  return visual;
}
QZ_PATCH(0x69BE6C, ParticleCopyModeFromSource, "iii");

void ParticleFree(GuestAddress node) {
  EffParticleNode* n = node_at(node);
  free_children(n);
  free_trees(n);
  if (n->uvTrack) FUN_00322660(qz_guest_ptr<EffTrackInstance>(n->uvTrack));
  if (n->textureSet) FUN_00322f20(qz_guest_ptr<EffTextureSet>(n->textureSet));
  if (n->nodeFlags & kEffNodeOwnsEmitter) mdlEffectFreeEmitterAllocation(emitter_at(n->emitter));
  GeometryBlockDestroy(block_at(n->geometry));
  efftree::release(node);
}
QZ_PATCH(0x69BE64, ParticleFree, "vi");

void mdlSetObjectHeaderValue(GuestAddress node, uint32_t colour) { node_at(node)->color = colour; }
QZ_PATCH(0x69BE84, mdlSetObjectHeaderValue, "vii");

// ---- Visual resources ----

void ParticleSetMaterialSlot(GuestAddress node, int32_t vertex_count, uint16_t visual) {
  EffParticleNode* n = node_at(node);
  GeometryBlockDestroy(block_at(n->geometry));
  n->geometry = 0;
  if (visual == kEffVisualTankTexture || visual == kEffVisualTankTableTexture)
    n->geometry = guest_of(FUN_003234f0(vertex_count, kEffTankFlagsConstUv));
  else if (visual == kEffVisualTankUvTrack)
    n->geometry = guest_of(FUN_003234f0(vertex_count, kEffTankFlagsUvPerParticle));
}

void ParticleSetTextureFromHandle(GuestAddress node, GuestAddress tmx) {
  EffParticleNode* n = node_at(node);
  const GuestAddress texture = mdlFileCreateTmxTexture(tmx);
  if (!texture) return;
  set_sprite_units(n, texture);
  put_texture(n, texture);
  qzsg_SgTextureDestroy(qz_g2h(texture));
}

void ParticleSetTextureById(GuestAddress node, uint32_t texture_word) {
  EffParticleNode* n = node_at(node);
  const GuestAddress texture = table_texture(texture_word);
  if (!texture) return;
  set_sprite_units(n, texture);
  put_texture(n, texture);
}

void ParticleSetLinkedGroup(GuestAddress node, GuestAddress track_source) {
  EffParticleNode* n = node_at(node);
  if (n->uvTrack) FUN_00322660(qz_guest_ptr<EffTrackInstance>(n->uvTrack));
  n->uvTrack = guest_of(FUN_00322530(track_source));
}

void FUN_00326f60(GuestAddress node, GuestAddress child_data) {
  EffParticleNode* n = node_at(node);
  const int64_t count = point_count(n);
  free_children(n);
  if (count == 0) return;
  const Nest nest(count);
  if (!nest.ok()) return;
  n->children = n->childBlock =
      fill_entries(count, [&] { return FUN_00324680(child_data); }, [](GuestAddress k) { return FUN_00324870(k); });
}
QZ_NATIVE(0x326F60, FUN_00326f60, "vii");

void FUN_00327090(GuestAddress node, GuestAddress epl_image) {
  EffParticleNode* n = node_at(node);
  const int64_t count = point_count(n);
  free_trees(n);
  if (count == 0) return;
  const Nest nest(count);
  if (!nest.ok()) return;
  n->trees = n->treeBlock =
      fill_entries(count, [&] { return FUN_00324bd0(epl_image); }, [](GuestAddress t) { return FUN_00325920(t); });
}
QZ_NATIVE(0x327090, FUN_00327090, "vii");

void ParticleSetAuxResource(GuestAddress node, GuestAddress set_source) {
  EffParticleNode* n = node_at(node);
  if (n->textureSet) FUN_00322f20(qz_guest_ptr<EffTextureSet>(n->textureSet));
  n->textureSet = guest_of(FUN_00322dc0(set_source));
}
