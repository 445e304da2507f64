// The ribbon set of a track node: its two multipart meshes, the colour gradient, the per-tick lock
// and unlock, the ribbon advance with the tapering band and the rounded cap, the material colours
// and the queue push.
#include "Graphics/Effect/eff_ribbon.h"

#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

constexpr uint32_t kHalfPiBits = 0x3FC90FDB;
constexpr uint32_t kCapWideBits = 0x3FA66666;    // 1.3
constexpr uint32_t kCapNarrowBits = 0x3FD9999A;  // 1.7
constexpr uint32_t kTwoThirdsBits = 0x3F2AAAAB;

EffMultipartBlock* multipart(GuestAddress a) { return a ? qz_guest_ptr<EffMultipartBlock>(a) : nullptr; }
// Follows block to atomic to geometry with no null test, so callers must first have a block from
// multipart() that is not null.
SgpGeometry* geometry_of(const EffMultipartBlock* b) {
  return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(b->head.atomic)->geometry);
}
V3* vertices_of(const SgpGeometry* g) { return qz_guest_ptr<V3>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts); }
uint32_t* colours_of(const SgpGeometry* g) { return qz_guest_ptr<uint32_t>(g->preLitLum); }
// Channel 0 is the lowest byte: for 0x80402010, channel 1 is 0x20 and channel 3, the alpha, is
// 0x80.
uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

// A gradient colour: (to x t + from x (1 - t)) x 255, truncated and packed.
uint32_t blend(const float* to, const float* from, float t) {
  // At t = 0 the result is `from`, at t = 1 it is `to`. Truncation rounds down, so a channel at
  // 0.5 becomes 127.5 and is stored as 127.
  const float rest = qzpc_ee_sub(1.0f, t);
  uint32_t packed = 0;
  for (int c = 0; c < 4; ++c) {
    const float v = qzpc_ee_add(to[c] * t, from[c] * rest) * 255.0f;
    packed |= (static_cast<uint32_t>(qzpc_ee_ftoi(v)) & 0xFF) << (8 * c);
  }
  return packed;
}

void scaled_channels(uint32_t colour, float* out) {
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(channel(colour, c)) * unit;
}


// U turned about the unit axis d by `angle` (the axis-angle basis applied to U).
V3 side(const V3& u, const V3& d, float angle) {
  // The axis has to be in vf[10] before the basis is built, and turn() then works from the basis
  // left in the registers, so nothing that touches those registers may come between these steps.
  qzpc_vu0.vf[10][0] = d.x, qzpc_vu0.vf[10][1] = d.y, qzpc_vu0.vf[10][2] = d.z, qzpc_vu0.vf[10][3] = 0.0f;
  mdlEffectAxisAngleBasisVU(angle);
  return thunder::turn(u);
}

void finish(EffMultipartBlock* b) { thunder::finish_rebuild(&b->head); }

}  // namespace

// The arguments and products are 64-bit because two 16-bit inputs can overflow 32 bits here: 65535
// ribbons of 65535 segments already give about 17 billion triangles. A ribbon of N segments has N
// + 1 sections, and each segment takes 4 triangles, two on either side of the centre line.
bool effRibbonSetFits(int64_t count, int64_t segments) {
  if (count < 0 || segments < 0) return false;
  const int64_t strip_vertices = count * int64_t(kRibbonSectionVertices) * (segments + 1);
  const int64_t strip_triangles = count * 4 * segments;
  const int64_t cap_vertices = count * int64_t(kRibbonCapVertices), cap_triangles = count * int64_t(kRibbonCapTriangles);
  // Departure: the multipart totals are s16 words; sets whose totals would wrap negative are
  // refused (the console wrapped them and drew garbage).
  return strip_vertices <= 0x7FFF && strip_triangles <= 0x7FFF && cap_vertices <= 0x7FFF &&
         effGeometryCountsFit(strip_vertices, strip_triangles) && effGeometryCountsFit(cap_vertices, cap_triangles);
}

// The counts are s16, hence the step of 2 bytes. There is no range check, so `ribbon` must be
// below the count the set was made with.
int16_t* effRibbonFill(const EffRibbonSet* set, uint32_t ribbon) {
  return qz_guest_ptr<int16_t>(set->fillCounts + 2 * ribbon);
}

void effMaterialPutColor(GuestAddress material, uint32_t colour) {
  if (!material) return;
  uint8_t* c = qz_guest_ptr<SgpMaterial>(material)->colour;
  for (int i = 0; i < 4; ++i) c[i] = channel(colour, i);
  if (c[3] == 255) c[3] = 254;
}

// The set is a single allocation: a 28-byte header followed by one s16 fill count per ribbon, so 5
// ribbons take 38 bytes. Returns null if the sizes do not fit, memory runs out or either mesh
// fails.
EffRibbonSet* FUN_003330e0(uint16_t count, uint16_t segments) {
  if (!effRibbonSetFits(count, segments)) return nullptr;
  const uint32_t bytes = 28 + 2 * uint32_t(count);
  const GuestAddress a = sg_malloc_guest(bytes, kSgHintEngine);
  if (!a) return nullptr;
  // Clearing the block also starts every fill count at 0, which means open and empty, not closed.
  std::memset(qz_g2h(a), 0, bytes);
  auto* set = qz_guest_ptr<EffRibbonSet>(a);
  set->fillCounts = a + 28;
  EffMultipartBlock* strips = mdlEffectCreateMultipartStripGeometry(
      count, segments, qz_guest_ptr<int16_t>(kRibbonStripPattern), kRibbonSectionVertices, kRibbonMeshFlags);
  // The caps are tried only once the strips exist, so the single null test below covers a failure
  // of either mesh.
  EffMultipartBlock* caps = strips ? FUN_00323e10(count, 1, kRibbonCapTriangles, kRibbonCapVertices,
                                                  qz_guest_ptr<int16_t>(kRibbonCapPattern), kRibbonMeshFlags)
                                   : nullptr;
  if (!caps) {
    // Departure: a mesh that cannot be made frees the other and gives no set.
    mdlEffectDestroyMultipartGeometry(strips);
    sg_free_guest(a);
    return nullptr;
  }
  // With bit 4 clear, the colour update below leaves lockedSinceLastInst alone; it marks the
  // geometry only when this bit is set.
  strips->head.drawFlags &= ~4;
  caps->head.drawFlags &= ~4;
  set->strips = qz_h2g(strips);
  set->caps = qz_h2g(caps);
  const uint32_t fallback = qz_guest_read32(kEffDefaultColorWord);
  for (EffMultipartBlock* b : {strips, caps})
    for (int32_t i = 0; i < b->partCount; ++i) effMaterialPutColor(b->partMaterial[i], fallback);
  return set;
}
QZ_NATIVE(0x3330E0, FUN_003330e0, "pii");

// Takes four packed colours: head centre, head edge, tail centre, tail edge. Only the first
// ribbon's gradient is worked out; the other parts receive a copy, so all ribbons of a set share
// it. It locks and unlocks the meshes itself.
void mdlEffectInterpolateRibbonColors(EffRibbonSet* set, const uint32_t* colours) {
  EffMultipartBlock* strips = multipart(set->strips);
  EffMultipartBlock* caps = multipart(set->caps);
  if (!strips || !caps) return;
  const uint32_t e = strips->head.vertexCount, parts = uint32_t(strips->partCount);
  SgpGeometry* g = geometry_of(strips);
  qzsg_SgpGeometryLock(g, 8);
  uint32_t* c = colours_of(g);
  float head_c[4], head_e[4], tail_c[4], tail_e[4];
  scaled_channels(colours[0], head_c);
  scaled_channels(colours[1], head_e);
  scaled_channels(colours[2], tail_c);
  scaled_channels(colours[3], tail_e);
  if (c && e > 2) {
    const uint32_t sections = e / 3;
    // The step is 1 / sections, so the last section stays one step short of the tail colour: with
    // 4 sections, t runs 0, 0.25, 0.5, 0.75.
    const float step = qzpc_ee_div(1.0f, static_cast<float>(sections));
    float t = 0.0f;
    for (uint32_t k = 0; k < (sections > 1 ? sections : 1); ++k) {
      // Each section is stored as left edge, centre, right edge, the same order in which the
      // advance writes the positions.
      c[3 * k + 1] = blend(tail_c, head_c, t);
      c[3 * k] = c[3 * k + 2] = blend(tail_e, head_e, t);
      t = qzpc_ee_add(t, step);
    }
  }
  if (c)
    for (uint32_t i = 1; i < parts; ++i) std::memcpy(c + e * i, c, 4 * e);
  qzsg_SgpGeometryUnlock(g);
  if (strips->head.drawFlags & 4) g->lockedSinceLastInst |= 1;

  SgpGeometry* cg = geometry_of(caps);
  qzsg_SgpGeometryLock(cg, 8);
  if (uint32_t* cc = colours_of(cg)) {
    // The cap takes the two head colours, centre inside and edge around it, to match the strip's
    // first section at t = 0.
    cc[0] = colours[0];
    for (uint32_t v = 1; v < kRibbonCapVertices; ++v) cc[v] = colours[1];
    for (uint32_t i = 1; i < uint32_t(caps->partCount); ++i) std::memcpy(cc + kRibbonCapVertices * i, cc, 4 * kRibbonCapVertices);
  }
  qzsg_SgpGeometryUnlock(cg);
  if (caps->head.drawFlags & 4) cg->lockedSinceLastInst |= 1;
}

// Opens a tick: it must run before mdlEffectAdvanceRibbon, which reads viewAxis and writes
// vertices into the locked meshes, and be paired with mdlEffectUnlockGeometryPair afterwards.
void mdlEffectCopyOriginAndLockGeometry(EffRibbonSet* set) {
  float at[3];
  // Departure: without a main camera the last view axis stays (the console read through null).
  if (thunder::camera_forward(at)) {
    std::memcpy(set->viewAxis, at, 12);
    set->zero12 = 0;
  }
  for (GuestAddress b : {set->strips, set->caps})
    if (EffMultipartBlock* m = multipart(b)) qzsg_SgpGeometryLock(geometry_of(m), 10);
}

void mdlEffectUnlockGeometryPair(EffRibbonSet* set) {
  for (GuestAddress b : {set->caps, set->strips})
    if (EffMultipartBlock* m = multipart(b)) finish(m);
}

// Adds one head position to a ribbon and rebuilds its band and cap. The centre vertices in the
// mesh are themselves the position history, so nothing else may overwrite them between ticks.
void mdlEffectAdvanceRibbon(EffRibbonSet* set, uint16_t ribbon, const float* head, float width) {
  EffMultipartBlock* strips = multipart(set->strips);
  EffMultipartBlock* caps = multipart(set->caps);
  // Departure: a ribbon past the set is left alone (the console wrote past the meshes).
  if (!strips || !caps || ribbon >= strips->partCount) return;
  const uint32_t per_part = strips->head.vertexCount;
  const uint32_t sections = per_part / 3;
  if (sections == 0) return;
  // n is the index of the last section, not their number. With a single section n is 0 and the
  // fill stops at 1, so the divisions by n and f below are not reached.
  const int32_t n = int32_t(sections) - 1;
  V3* v = vertices_of(geometry_of(strips)) + per_part * ribbon;
  auto l = [&](int32_t k) -> V3& { return v[3 * k]; };
  auto c = [&](int32_t k) -> V3& { return v[3 * k + 1]; };
  auto r = [&](int32_t k) -> V3& { return v[3 * k + 2]; };

  // 1. The centre line moves one section toward the tail; the head takes the new position.
  for (int32_t k = n; k >= 1; --k) c(k) = c(k - 1);
  c(0) = V3{head[0], head[1], head[2]};
  // 2. One more section in use, up to S; a closed ribbon (-1) is never raised.
  int16_t* fill = effRibbonFill(set, ribbon);
  int32_t f = *fill;
  // The unsigned cast turns -1 into 65535, which fails the test. With n = 4 an open ribbon climbs
  // from 0 to 5 and stays there.
  if (static_cast<uint16_t>(f) <= static_cast<uint32_t>(n)) {
    f += 1;
    *fill = static_cast<int16_t>(f);
  }
  V3 d0{0, 0, 0}, w0{0, 0, 0};
  float w = 0.0f;
  int32_t tail = 0;
  if (f >= 2) {
    // hn is f / n and inv comes to 1 / n, so section k is (f - k) / n of the given width. With n =
    // 4 and f = 3 the head gets 0.75, section 1 gets 0.5, and section 2 is the closed tail. A full
    // ribbon, f = 5, has 1.25 at the head.
    const float hn = qzpc_ee_div(static_cast<float>(f), static_cast<float>(n));
    const float inv = qzpc_ee_div(hn, static_cast<float>(f));
    const V3 u = thunder::vec_at(kRibbonSideVector);
    const V3 axis{set->viewAxis[0], set->viewAxis[1], set->viewAxis[2]};
    // One angle serves the whole ribbon: no turn when the side vector is square to the view axis,
    // a quarter turn when the dot product is 1.
    const float angle = thunder::dot(u, axis) * qzpc_ee_float(kHalfPiBits);
    // Points from the head toward the tail; the cap negates it to reach forward.
    const V3 dir = thunder::normalise(thunder::sub(c(1), c(0)));
    d0 = dir;
    w0 = side(u, dir, angle);
    w = width * hn;
    l(0) = thunder::add(c(0), thunder::mul(w0, w));
    r(0) = thunder::sub(c(0), thunder::mul(w0, w));
    float k_width = qzpc_ee_sub(hn, inv);
    // Stops at f - 2 because each direction needs the next centre, and the last used section has
    // none.
    for (int32_t k = 1; k <= f - 2; ++k) {
      const V3 dk = thunder::normalise(thunder::sub(c(k + 1), c(k)));
      const V3 wk = thunder::mul(side(u, dk, angle), width * k_width);
      l(k) = thunder::add(c(k), wk);
      r(k) = thunder::sub(c(k), wk);
      k_width = qzpc_ee_sub(k_width, inv);
    }
    tail = f - 1;
  }
  // 7. The tail closes on its centre; every section after it sits on the tail.
  l(tail) = r(tail) = c(tail);
  for (int32_t k = tail + 1; k <= n; ++k) l(k) = c(k) = r(k) = c(tail);

  // 8. The cap around the head.
  V3* cap = vertices_of(geometry_of(caps)) + kRibbonCapVertices * ribbon;
  // Vertex 0 is the centre and 1 to 7 run round the rim from the left edge to the right, sharing
  // l(0) and r(0) with the strip. For w = 3 the nose, vertex 4, lies 6 x 2/3 = 4 ahead, and
  // vertices 3 and 5 stand 1.7 to either side of it. When w is 0 all eight points coincide and the
  // cap has no area.
  const V3 centre = c(0);
  const float two_w = qzpc_ee_add(w, w);
  const V3 fwd = thunder::mul(V3{-d0.x, -d0.y, -d0.z}, two_w);
  const float h = thunder::console_word(kRibbonCapNose);
  const float wide = qzpc_ee_float(kCapWideBits) * w, narrow = qzpc_ee_float(kCapNarrowBits) * w;
  const float third2 = qzpc_ee_float(kTwoThirdsBits);
  const float rest_h = qzpc_ee_sub(1.0f, h), rest_third = qzpc_ee_sub(1.0f, third2);
  const V3 nose_h = thunder::add(centre, thunder::mul(fwd, h));
  const V3 nose_t = thunder::add(centre, thunder::mul(fwd, third2));
  const V3 side_wide = thunder::mul(thunder::mul(w0, wide), rest_h);
  const V3 side_narrow = thunder::mul(thunder::mul(w0, narrow), rest_third);
  cap[0] = centre;
  cap[1] = l(0);
  cap[7] = r(0);
  cap[2] = thunder::add(nose_h, side_wide);
  cap[3] = thunder::add(nose_t, side_narrow);
  cap[6] = thunder::sub(nose_h, side_wide);
  cap[5] = thunder::sub(nose_t, side_narrow);
  cap[4] = nose_t;
}

void mdlEffectSetRibbonMaterialColor(EffRibbonSet* set, uint16_t ribbon, const uint32_t* colour) {
  for (GuestAddress b : {set->strips, set->caps})
    if (EffMultipartBlock* m = multipart(b); m && ribbon < m->partCount) effMaterialPutColor(m->partMaterial[ribbon], *colour);
}

void mdlEffectQueueGeometryPair(EffRibbonSet* set, uint16_t slot) {
  if (set->strips) mdlEffectQueueCallback(set->strips, slot);
  if (set->caps) mdlEffectQueueCallback(set->caps, slot);
}

// Free means closed, not empty: a new set's counts are 0, so its ribbons do not read as free until
// they are released.
bool mdlEffectSlotIsFree(const EffRibbonSet* set, uint16_t ribbon) { return *effRibbonFill(set, ribbon) == kRibbonClosed; }
void mdlEffectSlotRelease(EffRibbonSet* set, uint16_t ribbon) { *effRibbonFill(set, ribbon) = kRibbonClosed; }
// Reopens the ribbon. The next advance raises the count to 1 and gathers every section at the new
// head, so no band appears until the advance after that.
void mdlEffectSlotSetZero(EffRibbonSet* set, uint16_t ribbon) { *effRibbonFill(set, ribbon) = 0; }

// The meshes go first because their addresses are held in the set; the fill counts share its
// allocation and are freed with it.
void mdlEffectDestroyGeometryPair(EffRibbonSet* set) {
  if (!set) return;
  mdlEffectDestroyMultipartGeometry(multipart(set->strips));
  mdlEffectDestroyMultipartGeometry(multipart(set->caps));
  sg_free_guest(qz_h2g(set));
}
