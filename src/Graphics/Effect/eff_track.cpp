// The track kinds' slots: nodes from effect data and from a source node, the head particle node,
// the per-tick loop that moves each ribbon behind its emitter point, the queue step, release,
// reset and the setters.
#include "Graphics/Effect/eff_track.h"

#include <cstring>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

// The kind table rows the patch rows below fill.
static_assert(kEffKindTable + kEffKindRowBytes * kTrackKind == 0x69BE88 &&
              kEffKindTable + kEffKindRowBytes * kTrackResourceKind == 0x69C12C);

// Address 0 stands for no object in these records, so the helpers map it to nullptr and guest_of
// maps it back.
EffTrackNode* node_at(GuestAddress a) { return a ? qz_guest_ptr<EffTrackNode>(a) : nullptr; }
EffEmitter* emitter_of(const EffTrackNode* t) { return t->emitter ? qz_guest_ptr<EffEmitter>(t->emitter) : nullptr; }
EffRibbonSet* ribbons_of(const EffTrackNode* t) { return t->ribbons ? qz_guest_ptr<EffRibbonSet>(t->ribbons) : nullptr; }
EffParticleNode* head_of(const EffTrackNode* t) {
  return t->headParticles ? qz_guest_ptr<EffParticleNode>(t->headParticles) : nullptr;
}
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
// Picks byte i counted from the lowest: channel(0x11223344, 1) is 0x33.
uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

// One ribbon per particle the emitter can hold, up to the cap. The count sizes both the ribbon set
// and the emitter, so both must be made from the same value.
uint32_t ribbon_count(GuestAddress emitter_params) {
  const uint32_t n = effParticleCapacity(emitter_params);
  return n > kTrackRibbonCap ? kTrackRibbonCap : n;
}

GuestAddress new_node(uint32_t ribbons) {
  const GuestAddress a = efftree::alloc(sizeof(EffTrackNode));
  if (!a) return 0;
  // Clearing the node makes every address in it 0, which is how drop and the helpers tell which
  // parts have been made.
  std::memset(qz_g2h(a), 0, sizeof(EffTrackNode));
  EffTrackNode* t = node_at(a);
  t->ribbonCount = ribbons;
  t->color = 0xFFFFFFFFu;
  t->scale = 1.0f;
  t->word52 = 1;
  return a;
}

// Frees what a half-made node holds and the node.
void drop(GuestAddress node) {
  EffTrackNode* t = node_at(node);
  // The head particle node goes first, because it holds the address of the track's emitter, which
  // is freed further down.
  if (t->headParticles) ParticleFree(t->headParticles);
  mdlEffectDestroyGeometryPair(ribbons_of(t));
  mdlEffectFreeEmitterAllocation(emitter_of(t));
  efftree::release(node);
}

// The parameter is stored in tenths: 15 means a scale of 1.5.
float head_scale(const EffTrackNode* t) { return qzpc_ee_div(t->paramHead.headParticleScale, 10.0f); }

uint16_t queue_slot(const EffEmitter* e) {
  uint16_t s;
  // Copied as two bytes, so the field's offset in the parameters need not be aligned.
  std::memcpy(&s, qz_g2h(e->params + kEffParamsQueueSlot), 2);
  return s;
}

// Node data to a node: reference A's parameters, the emitter of the variant word's shape, and for
// kind 15 the head particle node of reference B.
GuestAddress create(void* node_data, bool with_resource) {
  // Returns 0 on any failure, with everything made so far released. A missing resource is not a
  // failure: the node is then returned without a head particle node.
  if (!node_data) return 0;
  const auto* d = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  // Departure: parameters that are missing or leave guest memory (or the file) give no node.
  if (!efftree::params_readable(params, kTrackEmitterParamsAt + kEffParamsHeadBytes)) return 0;
  const GuestAddress node = new_node(ribbon_count(params + kTrackEmitterParamsAt));
  if (!node) return 0;
  EffTrackNode* t = node_at(node);
  // Departure: a node whose ribbons or emitter cannot be made is refused.
  if (!TrackLoadRecord(t, 0, qz_guest_ptr<EffTrackHead>(params)) ||
      !FUN_00332ac0(t, static_cast<uint16_t>(d->variant), params + kTrackEmitterParamsAt)) {
    drop(node);
    return 0;
  }
  // This has to follow the emitter, because the head node copies the emitter's address and the
  // tank is sized from its point count.
  if (with_resource)
    if (const GuestAddress resource = mdlEffectResolveRelPtrB(node_data))
      FUN_00332470(t, static_cast<uint16_t>(d->subtype), resource);
  return node;
}

// Builds a new node from the source's parameters, not from its present state. The emitter is made
// anew from its base parameters, and the track's own colour and scale start at the defaults of
// new_node.
GuestAddress clone(GuestAddress source, bool with_resource) {
  const EffTrackNode* s = node_at(source);
  const EffEmitter* se = s ? emitter_of(s) : nullptr;
  // Departure: a source without an emitter gives no clone.
  if (!se) return 0;
  const GuestAddress node = new_node(ribbon_count(se->baseParams));
  if (!node) return 0;
  EffTrackNode* t = node_at(node);
  if (!TrackLoadRecord(t, 0, &s->paramHead) || !FUN_00332ac0(t, se->shape, se->baseParams)) {
    drop(node);
    return 0;
  }
  if (with_resource) FUN_00332990(t, source);
  return node;
}

// A head particle node sharing the track's emitter, white and at scale 1, when there is none.
EffParticleNode* ensure_head(EffTrackNode* t) {
  if (!t->headParticles) {
    const GuestAddress a = efftree::alloc(sizeof(EffParticleNode));
    if (!a) return nullptr;
    std::memset(qz_g2h(a), 0, sizeof(EffParticleNode));
    auto* n = qz_guest_ptr<EffParticleNode>(a);
    n->capacity = t->ribbonCount;
    n->color = 0xFFFFFFFFu;
    n->scale = 1.0f;
    n->emitter = t->emitter;
    t->headParticles = a;
  }
  return head_of(t);
}

}  // namespace

// ---- Pieces ----

bool TrackLoadRecord(EffTrackNode* t, uint32_t, const EffTrackHead* head) {
  // memmove rather than memcpy, so a head that overlaps the node's own copy still comes out right.
  std::memmove(&t->paramHead, head, kTrackHeadBytes);
  if (t->ribbonCount == 0) return true;
  mdlEffectDestroyGeometryPair(ribbons_of(t));
  // Cleared before the new set is made. If that fails, drop finds 0 here instead of the address of
  // the set just destroyed.
  t->ribbons = 0;
  EffRibbonSet* set = FUN_003330e0(static_cast<uint16_t>(t->ribbonCount), t->paramHead.segmentCount);
  if (!set) return false;
  t->ribbons = qz_h2g(set);
  mdlEffectInterpolateRibbonColors(set, &t->paramHead.headCenterColor);
  return true;
}

// Frees the present emitter and makes one of the given shape with a particle for each ribbon. On
// failure the word is left 0 and the result is false, so callers can pass the node straight to
// drop.
bool FUN_00332ac0(EffTrackNode* t, uint16_t shape, GuestAddress params) {
  mdlEffectFreeEmitterAllocation(emitter_of(t));
  t->emitter = guest_of(FUN_00332070(shape, static_cast<int32_t>(t->ribbonCount), params));
  return t->emitter != 0;
}

// Gives the head particle node its look. The meaning of resource depends on visual: a texture, a
// linked group, a word holding a texture id, child data or an auxiliary resource. If the head node
// cannot be allocated, the track simply goes without one.
void FUN_00332470(EffTrackNode* t, uint16_t visual, GuestAddress resource) {
  EffParticleNode* n = ensure_head(t);
  if (!n) return;
  const GuestAddress pn = qz_h2g(n);
  // Departure: the tank holds every point of the shared emitter, trail history included, which
  // the projection writes (the console sized it for the ribbon heads alone and wrote past it).
  const EffEmitter* e = emitter_of(t);
  const int32_t points = e ? e->pointCount : static_cast<int32_t>(t->ribbonCount);
  switch (visual) {
    case kEffVisualTankTexture:
      ParticleSetMaterialSlot(pn, points, visual);
      ParticleSetTextureFromHandle(pn, resource);
      break;
    case kEffVisualTankUvTrack:
      ParticleSetMaterialSlot(pn, points, visual);
      ParticleSetLinkedGroup(pn, resource);
      break;
    case kEffVisualTankTableTexture:
      ParticleSetMaterialSlot(pn, points, visual);
      // Here resource is the address of a word, and the texture id is read from it.
      ParticleSetTextureById(pn, qz_guest_read32(resource));
      break;
    case kEffVisualChildNodes:
      FUN_00326f60(pn, resource);
      break;
    case kEffVisualChildTrees:
      FUN_00327090(pn, resource);
      break;
    case kEffVisualBillboards:
      // Billboards do not use a tank from an earlier visual, so it is destroyed and its word
      // cleared to keep it from being freed a second time.
      GeometryBlockDestroy(n->geometry ? qz_guest_ptr<EffGeometryBlock>(n->geometry) : nullptr);
      n->geometry = 0;
      ParticleSetAuxResource(pn, resource);
      break;
    default:
      break;
  }
  // The visual is recorded even when no case above matched.
  n->visual = visual;
}

void FUN_00332990(EffTrackNode* t, GuestAddress source) {
  const EffParticleNode* s = head_of(node_at(source));
  // Departure: a source without a head particle node gives the clone none (the console read
  // through the null word).
  if (!s) return;
  EffParticleNode* n = ensure_head(t);
  if (!n) return;
  if (s->geometry) {
    // Any block the clone already has is released before its word is overwritten. The clone takes
    // the block returned by GeometryCloneBlock, not the source's address, since each node destroys
    // its own geometry.
    GeometryBlockDestroy(n->geometry ? qz_guest_ptr<EffGeometryBlock>(n->geometry) : nullptr);
    n->geometry = guest_of(GeometryCloneBlock(qz_guest_ptr<EffGeometryBlock>(s->geometry)));
  }
  ParticleCopyModeFromSource(qz_h2g(n), qz_h2g(s));
  n->visual = s->visual;
}

// ---- Slots ----

GuestAddress TrackCreateFromScript(void* node_data) { return create(node_data, false); }
QZ_PATCH(0x69BE88, TrackCreateFromScript, "ip");

EffTrackNode* TrackCreateFromScriptWithResource(void* node_data) { return node_at(create(node_data, true)); }
QZ_PATCH(0x69C12C, TrackCreateFromScriptWithResource, "pp");

GuestAddress TrackCopyFromRecord(GuestAddress source) { return clone(source, false); }
QZ_PATCH(0x69BE9C, TrackCopyFromRecord, "ii");

EffTrackNode* TrackCopyFromRecordWithResource(EffTrackNode* source) { return node_at(clone(guest_of(source), true)); }
QZ_PATCH(0x69C140, TrackCopyFromRecordWithResource, "pp");

// Moves the emitter on by one tick, then feeds each particle's new position, size and colour to
// the ribbon of the same index. The head particles are updated last, from the same emitter.
int32_t TrackUpdateSlots(GuestAddress node) {
  EffTrackNode* t = node_at(node);
  EffEmitter* e = t ? emitter_of(t) : nullptr;
  EffRibbonSet* set = t ? ribbons_of(t) : nullptr;
  // A node lacking its emitter or ribbon set is skipped as a whole, so the emitter does not
  // advance either.
  if (!t || t->ribbonCount == 0 || !e || !set) return 0;
  // Must come before the points are read, or the ribbons would trail one tick behind.
  mdlEffectAdvanceEmitter(e);
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  float tint[4];
  // The node's colour does not change during the loop, so its four channels are scaled once here
  // and reused for each ribbon.
  for (int c = 0; c < 4; ++c) tint[c] = static_cast<float>(channel(t->color, c)) * unit;
  // Opens the geometry for writing. Every path through the loop reaches the matching unlock, so an
  // early return must not be added in between.
  mdlEffectCopyOriginAndLockGeometry(set);
  const auto* rest = qz_guest_ptr<float>(kEffShakeRest);  // the rest vector of the console data
  const uint32_t fallback = qz_guest_read32(kEffDefaultColorWord);
  const auto* points = qz_guest_ptr<EffParticlePoint>(e->points);
  // Departure: never more ribbons than the emitter has particles.
  const uint32_t count = t->ribbonCount < uint32_t(e->capacity) ? t->ribbonCount : uint32_t(e->capacity);
  for (uint32_t i = 0; i < count; ++i) {
    int16_t* fill = effRibbonFill(set, i);
    // A closed ribbon is passed over from then on, and nothing in this function opens it again.
    if (*fill == kRibbonClosed) continue;
    const EffParticlePoint& p = points[i];
    const uint16_t r = static_cast<uint16_t>(i);
    // For these three ages the ribbon is drawn in to the rest vector with width 0 and the fallback
    // colour. Age -2 then closes it, while 0 and -1 set its fill to 0 so that it can start afresh.
    // The fill is written after the advance call, so this value is the one that stands.
    if (p.age == -2 || p.age == 0 || p.age == -1) {
      mdlEffectAdvanceRibbon(set, r, rest, 0.0f);
      mdlEffectSetRibbonMaterialColor(set, r, &fallback);
      *fill = p.age == -2 ? kRibbonClosed : 0;
      continue;
    }
    mdlEffectAdvanceRibbon(set, r, p.position, p.size);
    uint32_t m = 0;
    for (int c = 0; c < 4; ++c) {
      // Each channel is the product of the particle's and the node's, brought back to the 0 to 255
      // range. The mask below keeps a channel from spilling into its neighbour's byte, and the
      // byte order stays that of the input.
      const float v = ((static_cast<float>(channel(p.color, c)) * unit) * tint[c]) * 255.0f;
      m |= (static_cast<uint32_t>(qzpc_ee_ftoi(v)) & 0xFF) << (8 * c);
    }
    mdlEffectSetRibbonMaterialColor(set, r, &m);
  }
  mdlEffectUnlockGeometryPair(set);
  // Head particles wait until the emitter reaches their start tick. Until then neither their
  // colour nor their state is touched here.
  if (EffParticleNode* n = head_of(t); n && static_cast<uint32_t>(e->ticks) >= t->paramHead.headStartTick) {
    n->color = t->color;
    ParticleUpdateScaled(t->headParticles, head_scale(t));
  }
  return 0;
}
// Both kinds share this function at offset 8 of their table rows: 0x69BE88 + 8 and 0x69C12C + 8.
// Only the create and copy slots differ between the two kinds.
QZ_PATCH(0x69BE90, TrackUpdateSlots, "ii");
QZ_PATCH(0x69C134, TrackUpdateSlots, "ii");

int32_t TrackApplyWidth(GuestAddress node) {
  EffTrackNode* t = node_at(node);
  EffEmitter* e = t ? emitter_of(t) : nullptr;
  EffRibbonSet* set = t ? ribbons_of(t) : nullptr;
  // Nothing is queued before the emitter's tick count reaches 2. A track whose count was set back
  // by TrackReleaseSubobject also goes undrawn until then.
  if (!t || t->ribbonCount == 0 || !e || !set || e->ticks < 2) return 0;
  // With this flag set, the ribbon geometry is placed by the emitter's rotation and position
  // through its frames, rather than left where the frames stand.
  if (e->flags & 1u) {
    const auto* params = qz_guest_ptr<float>(e->params);
    // Strips and caps are separate blocks with a frame each. Both need the same matrix, or the
    // caps would come away from the ribbons.
    for (GuestAddress b : {set->strips, set->caps}) {
      SgMatrix m{};
      // The constant is a byte offset while params points at floats, hence the division by 4: byte
      // 16 would be element 4. The first three floats are the position.
      mdlEffectBuildBasisRows(&m, params + kEffParamsRotation / 4);
      const SgV3d at{params[0], params[1], params[2]};
      qzsg_SgMatrixTranslate(&m, &at, 2);
      qzsg_SgFrameTransform(qz_g2h(qz_guest_ptr<EffMultipartBlock>(b)->head.frame), &m, 0);
    }
  }
  if (t->headParticles) ParticleProjectVertices(t->headParticles, head_scale(t));
  // Queued last, after the frames have been set, in the slot named by the emitter's parameters.
  mdlEffectQueueGeometryPair(set, queue_slot(e));
  return 0;
}
QZ_PATCH(0x69BE94, TrackApplyWidth, "ii");
QZ_PATCH(0x69C138, TrackApplyWidth, "ii");

// The update runs first, so what is queued shows this tick's ribbons and not those of the last
// one.
int32_t TrackRefresh(GuestAddress node) {
  TrackUpdateSlots(node);
  TrackApplyWidth(node);
  return 0;
}
QZ_PATCH(0x69BE8C, TrackRefresh, "ii");
QZ_PATCH(0x69C130, TrackRefresh, "ii");

int32_t TrackFreeInstance(GuestAddress node) {
  // Releases the node and all it holds. Address 0 is ignored, and the caller must not use the node
  // afterwards.
  if (node_at(node)) drop(node);
  return 0;
}
QZ_PATCH(0x69BE98, TrackFreeInstance, "ii");
QZ_PATCH(0x69C13C, TrackFreeInstance, "ii");

int32_t TrackReleaseSubobject(GuestAddress node) {
  // Only the tick count goes back to 0. Ribbons and points stay as they are, but drawing and the
  // head particles wait for their start ticks again.
  if (EffEmitter* e = node_at(node) ? emitter_of(node_at(node)) : nullptr) e->ticks = 0;
  return 0;
}
QZ_PATCH(0x69BEA4, TrackReleaseSubobject, "ii");
QZ_PATCH(0x69C148, TrackReleaseSubobject, "ii");

int32_t TrackSetPosition(GuestAddress node, const float* position) {
  // The position is kept by the emitter, not the node, so without an emitter the call has no
  // effect. The second quad below works the same way.
  if (EffEmitter* e = node_at(node) ? emitter_of(node_at(node)) : nullptr) mdlEffectStoreQuadA(e, position);
  return 0;
}
QZ_PATCH(0x69BEA8, TrackSetPosition, "iip");
QZ_PATCH(0x69C14C, TrackSetPosition, "iip");

int32_t TrackSetSecondQuad(GuestAddress node, const float* rotation) {
  if (EffEmitter* e = node_at(node) ? emitter_of(node_at(node)) : nullptr) mdlEffectStoreQuadB(e, rotation);
  return 0;
}
QZ_PATCH(0x69BEAC, TrackSetSecondQuad, "iip");
QZ_PATCH(0x69C150, TrackSetSecondQuad, "iip");

int32_t TrackSetScale(GuestAddress node, float scale) {
  EffTrackNode* t = node_at(node);
  if (!t) return 0;
  // The node keeps the scale, and the emitter has to be told separately because it does not look
  // back at the node.
  t->scale = scale;
  if (EffEmitter* e = emitter_of(t)) EffEmitterApplyScale(e, scale);
  return 0;
}
QZ_PATCH(0x69BEB0, TrackSetScale, "iix");
QZ_PATCH(0x69C154, TrackSetScale, "iix");

int32_t TrackSetColor(GuestAddress node, uint32_t colour) {
  EffTrackNode* t = node_at(node);
  if (!t) return 0;
  t->color = colour;
  // The head node gets the colour at once, since the update copies it only from the head's start
  // tick onwards. The ribbons take it up at the next update.
  if (EffParticleNode* n = head_of(t)) n->color = colour;
  return 0;
}
QZ_PATCH(0x69BEB8, TrackSetColor, "iii");
QZ_PATCH(0x69C15C, TrackSetColor, "iii");
