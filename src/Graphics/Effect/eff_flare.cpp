// Lens flares: creation with their 13-part geometry, the per-frame rebuild of the element quads
// from the anchor's screen position, their move into the main camera's space and the queue in
// draw layer 5; and the kind's small slots.
#include "Graphics/Effect/eff_flare.h"

#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/accessors.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "platform/runtime/trap.h"

namespace {

// Turns one world position into a row of sprites: each render call projects the anchor, places the
// elements on the line through the screen centre and rewrites their vertices, materials and frame.
// A guest-memory record holds the position, frame counter, tint and a parameter copy, and owns the
// geometry. Creation may leave that geometry at 0; the render slot then returns early and the
// other slots still work. Vertices are first written as screen pixels and then converted as a
// whole array, so that order must hold. The VU0 register vf[10] carries the position into the
// anchor test and the screen position out of it.
constexpr float kCentreX = 320.0f, kCentreY = 224.0f;
constexpr float kHalfDiagonalSquared = 152576.0f;  // 320^2 + 224^2
constexpr float kUvEdge = 0.9375f;                 // 15/16
constexpr int32_t kLockAllButTriangles = 0xFFE, kLockPrelight = 0x8;
constexpr int16_t kFlagDepthTest = 0x1, kFlagMarkTriangles = 0x4;
constexpr uint32_t kFlareFlags = 0x4C;
constexpr int32_t kFlareLayer = 5;

const EffFlareTables* sTables = nullptr;

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }

// Looked up afresh by each create and each render, so a change of tables reaches live flares at
// their next render, but a record made without geometry stays without it.
EffFlareTables tables() { return sTables ? *sTables : effFlareDataTables(); }

EffFlareRecord* record_at(GuestAddress a) { return qz_guest_ptr<EffFlareRecord>(a); }
// Address 0 becomes null here, while record_at does no such check: the slots need a real record
// but accept one without geometry.
EffMultipartBlock* block_at(GuestAddress a) { return a ? qz_guest_ptr<EffMultipartBlock>(a) : nullptr; }

template <class T>
T param(const EffFlareRecord* r, uint32_t offset) {
  T v;
  // Copied bytewise because the parameters are a raw byte array, which must not be read through a
  // pointer to another type.
  std::memcpy(&v, r->params + offset, sizeof v);
  return v;
}

SgpGeometry* geometry_of(const EffMultipartBlock* b) {
  const auto* atomic = qz_guest_ptr<SgpAtomic>(b->head.atomic);
  return qz_guest_ptr<SgpGeometry>(atomic->geometry);
}

void unlock(EffMultipartBlock* b, SgpGeometry* g) {
  qzsg_SgpGeometryUnlock(g);
  // Bit 0 reports changed triangles. Creation clears kFlagMarkTriangles, so flares built here skip
  // this step and only their vertex data counts as touched.
  if (b->head.drawFlags & kFlagMarkTriangles) g->lockedSinceLastInst |= 1;
}

// Channel 0 is the lowest byte and channel 3, the alpha, the highest: 0x80FF4020 gives 0x20 for c
// = 0 and 0x80 for c = 3.
uint8_t channel(uint32_t word, int c) { return uint8_t(word >> (8 * c)); }

// The four quads of an element around (cx, cy) with half size h, in vertex order.
void write_quads(SgV3d* pos, float* uv, int32_t cx, int32_t cy, int32_t h) {
  const float x[3] = {float(cx - h), float(cx), float(cx + h)};
  const float y[3] = {float(cy - h), float(cy), float(cy + h)};
  // Quads upper left, upper right, lower left, lower right: (column, row) of each corner.
  static constexpr int kCorner[4][4][2] = {
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}},
      {{0, 1}, {1, 1}, {0, 2}, {1, 2}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}};
  // The coordinates run from 0 at the outer edges to 15/16 at the element's centre in all four
  // quads, so the texture is mirrored both ways and one quarter image fills the whole element.
  static constexpr float kUv[4][4][2] = {
      {{0, 0}, {kUvEdge, 0}, {0, kUvEdge}, {kUvEdge, kUvEdge}},
      {{kUvEdge, 0}, {0, 0}, {kUvEdge, kUvEdge}, {0, kUvEdge}},
      {{0, kUvEdge}, {kUvEdge, kUvEdge}, {0, 0}, {kUvEdge, 0}},
      {{kUvEdge, kUvEdge}, {0, kUvEdge}, {kUvEdge, 0}, {0, 0}}};
  for (int q = 0; q < 4; ++q)
    for (int c = 0; c < 4; ++c) {
      const int v = 4 * q + c;
      // The zero depth is a placeholder that to_camera_space replaces.
      pos[v] = SgV3d{x[kCorner[q][c][0]], y[kCorner[q][c][1]], 0.0f};
      if (uv) uv[2 * v] = kUv[q][c][0], uv[2 * v + 1] = kUv[q][c][1];
    }
}

// Screen positions into the main camera's space just beyond its near plane.
void to_camera_space(SgV3d* pos, const SgCamera* cam) {
  const float n = cam->nearPlane, f = cam->farPlane;
  // This depth lies slightly beyond the near plane: near 10 and far 1000 give about 10.04. It
  // scales x and y below, while the vertices themselves sit one unit deeper.
  const float d = fdiv(65535.0f * n * f, fadd(65280.0f * f, 255.0f * n));
  const float wide = jqws_active() ? 1.5f : 2.0f;
  const float wx = cam->viewWindow.x, wy = cam->viewWindow.y;
  const float z = fadd(d, 1.0f);
  // Products taken left to right, as the formula reads: each rounding is the console's.
  for (uint32_t v = 0; v < kEffFlareVertices; ++v) {
    // Pixel 320 maps to 0 and pixel 0 to +0.5, so x changes sign on the way. With the factor 2,
    // pixel 0 lands on wx * d, the edge of the view window at depth d; the factor 1.5 narrows the
    // flare to three quarters and leaves its height alone.
    pos[v].x = fsub(0.5f, fdiv(pos[v].x, 640.0f)) * wx * d * wide;
    pos[v].y = fsub(0.5f, fdiv(pos[v].y, 448.0f)) * wy * d * 2.0f;
    pos[v].z = z;
  }
}

}  // namespace

// Departure: the tables' place in the executable's data is not known; none.
EffFlareTables effFlareDataTables() {
  qzpc_unknown_place("the lens flares' set table and quad indices (effFlareDataTables)",
                     "none, lens flares draw nothing");
  return kEffFlareTablesDefault;
}

// Keeps the pointer, not a copy, so the caller's tables must outlive their use here.
void effFlareUseDataTables(const EffFlareTables* t) { sTables = t; }

// Returns 0 only when the record cannot be allocated; a record whose geometry could not be made is
// still returned. The caller owns the result and ends it with mdlEffectDestroyGridObject. The tint
// starts at 0, which multiplies every colour to zero until mdlEffectSetWord5 sets it.
GuestAddress mdlEffectCreateGridForRecord(GuestAddress params) {
  const GuestAddress a = efftree::alloc(sizeof(EffFlareRecord));
  if (!a) return 0;
  EffFlareRecord* r = record_at(a);
  std::memset(r, 0, sizeof *r);
  r->position[3] = 1.0f;
  // Departure: parameters that leave guest memory leave the copy zero (a flare of set 0 that
  // never shows, as its intensity is 0).
  if (params && qz_guest_range_ok(params, kEffFlareParamBytes)) std::memcpy(r->params, qz_g2h(params), kEffFlareParamBytes);
  const EffFlareTables t = tables();
  // Departure: without the quad index table no geometry is made and the flare never draws.
  EffMultipartBlock* b =
      t.quadIndices ? FUN_00323e10(int32_t(kEffFlareElements), 4, 2, 4, qz_guest_ptr<int16_t>(t.quadIndices), kFlareFlags)
                    : nullptr;
  if (!b) return a;
  r->geometry = qz_h2g(b);
  b->head.drawFlags = int16_t(b->head.drawFlags & ~(kFlagDepthTest | kFlagMarkTriangles));
  SgpGeometry* g = geometry_of(b);
  qzsg_SgpGeometryLock(g, kLockPrelight);
  // White, opaque vertex colours are written once here, which leaves the material colours set on
  // each render as the only tint.
  if (g->preLitLum) std::memset(qz_g2h(g->preLitLum), 0xFF, 4 * kEffFlareVertices);
  unlock(&b[0], g);
  return a;
}

GuestAddress mdlEffectCreateGridForObject(void* node_data) {
  return mdlEffectCreateGridForRecord(mdlEffectResolveRelPtrA(node_data));
}
QZ_PATCH(0x69BFF4, mdlEffectCreateGridForObject, "ip");

// Takes over just the parameters of the source: the new flare starts at frame 0 with its own
// geometry, and its position and tint must be set again.
GuestAddress mdlEffectCreateGridFromInstance(GuestAddress source) {
  return mdlEffectCreateGridForRecord(source + offsetof(EffFlareRecord, params));
}
QZ_PATCH(0x69C008, mdlEffectCreateGridFromInstance, "ii");

int32_t mdlEffectIncrementCounter(GuestAddress record) {
  record_at(record)->frame += 1;
  return 0;
}
QZ_PATCH(0x69BFFC, mdlEffectIncrementCounter, "ii");

int32_t mdlEffectIncrementAndRender(GuestAddress record) {
  // Counting comes before drawing, so a new flare is first drawn at frame 1; with a length of 30
  // it shows for frames 1 to 29.
  mdlEffectIncrementCounter(record);
  return mdlEffectRenderFlares(record);
}
QZ_PATCH(0x69BFF8, mdlEffectIncrementAndRender, "ii");

void mdlEffectDestroyGridObject(GuestAddress record) {
  // The geometry goes first, since its address is stored in the record that the next line
  // releases.
  if (EffMultipartBlock* b = block_at(record_at(record)->geometry)) mdlEffectDestroyMultipartGeometry(b);
  efftree::release(record);
}
QZ_PATCH(0x69C004, mdlEffectDestroyGridObject, "vi");

void mdlEffectResetEmitterTicks(GuestAddress record) { record_at(record)->frame = 0; }
QZ_PATCH(0x69C010, mdlEffectResetEmitterTicks, "vi");

void mdlEffectStoreQuad(GuestAddress record, const float* position) {
  // All four floats are replaced, including the 1.0 that creation put in the last one.
  std::memcpy(record_at(record)->position, position, 16);
}
QZ_PATCH(0x69C014, mdlEffectStoreQuad, "vip");

void mdlEffectSetWord5(GuestAddress record, uint32_t colour) { record_at(record)->colour = colour; }
QZ_PATCH(0x69C024, mdlEffectSetWord5, "vii");

// Returns 0 whether or not anything was drawn. All early exits come before the geometry lock, so a
// lock taken here is always matched by the unlock.
int32_t mdlEffectRenderFlares(GuestAddress record) {
  EffFlareRecord* r = record_at(record);
  EffMultipartBlock* b = block_at(r->geometry);
  const auto* cam = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!b || !cam) return 0;  // Departure: nothing to draw with, or no camera to draw in front of.
  std::memcpy(qzpc_vu0.vf[10], r->position, 16);
  if (!mdlEffectAnchorOnScreen()) return 0;
  const float dx = fsub(qzpc_vu0.vf[10][0], kCentreX), dy = fsub(qzpc_vu0.vf[10][1], kCentreY);
  const int32_t length = param<int32_t>(r, kEffFlareLength);
  if (length >= 1 && r->frame >= length) return 0;
  const float dist = qzpc_ee_sqrt(fadd(dx * dx, dy * dy));
  // The element scale below divides by this distance, so an anchor exactly on the centre draws
  // nothing.
  if (dist == 0.0f) return 0;
  const EffFlareTables t = tables();
  const uint32_t set = r->params[kEffFlareSetIndex];
  // Departure: a set byte beyond the table shows no flare instead of reading past it.
  if (!t.sets || set >= t.setCount) return 0;
  const auto* elements = qz_guest_ptr<EffFlareElement>(t.sets + set * kEffFlareElements * sizeof(EffFlareElement));
  const float R = qzpc_ee_sqrt(kHalfDiagonalSquared);
  // Brightness falls linearly from the full intensity near the centre to 0 at a screen corner,
  // where dist equals R, about 390.6 pixels.
  const float k = fdiv(fsub(R, dist), R) * param<float>(r, kEffFlareIntensity);
  const uint32_t key = mdlEffectSamplePackedColor(reinterpret_cast<const EffColorKeys*>(r->params),
                                                  reinterpret_cast<const EffAlphaEnvelope*>(r->params + 36), r->frame,
                                                  length);
  float K[4];
  // The sampled key colour and the record's tint are merged once, as fractions of 255, and then
  // applied to each element.
  for (int c = 0; c < 4; ++c) K[c] = fdiv(float(channel(key, c)), 255.0f) * fdiv(float(channel(r->colour, c)), 255.0f);

  SgpGeometry* g = geometry_of(b);
  qzsg_SgpGeometryLock(g, kLockAllButTriangles);
  auto* pos = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  auto* uv = g->texCoords[0] ? qz_guest_ptr<float>(g->texCoords[0]) : nullptr;
  SgV3d zero;
  std::memcpy(&zero, qz_g2h(kEffShakeRest), sizeof zero);
  for (uint32_t i = 0; i < kEffFlareElements; ++i) {
    const EffFlareElement& e = elements[i];
    SgV3d* part = pos + 16 * i;
    if (e.colour <= 0x00FFFFFFu) {
      // A switched-off element still owns its sixteen vertices; putting them all on one point
      // leaves its triangles without area, also after the conversion to camera space.
      for (int v = 0; v < 16; ++v) part[v] = zero;
      continue;
    }
    auto* material = qz_guest_ptr<SgpMaterial>(b->partMaterial[i]);
    // Departure: an index beyond the 22 effect textures gives no texture (the table's own check).
    const GuestAddress texture = mdlEffectGetTexture(uint16_t(e.texture & 0xFF));
    qzsg_SgpMaterialSetTexture(material, texture ? qz_g2h(texture) : nullptr);
    const float p = e.position;
    const float x = fadd(kCentreX, dx * p), y = fadd(kCentreY, dy * p);
    const float px = dx * p, py = dy * p;
    // The distance cancels out, leaving s = |p| * k. For p = 0.5 and k = 0.8, s is 0.4, and an
    // element of size 1 gets size 25.6, a half size of 11 and alpha 161. An element at p = 0
    // vanishes.
    const float s = fdiv(qzpc_ee_sqrt(fadd(px * px, py * py)), dist) * k;
    const float size = e.size * 128.0f * s * 0.5f;
    const uint8_t a = uint8_t(qzpc_ee_ftoi(255.0f * qzpc_ee_sqrt(s)) & 0xFF);
    const float A[4] = {255.0f, 255.0f, 255.0f, float(a)};
    for (int c = 0; c < 4; ++c) {
      const int32_t v = qzpc_ee_ftoi(255.0f * fdiv(float(channel(e.colour, c)), 255.0f) * fdiv(A[c], 255.0f) * K[c]);
      // Alpha stops at 254, while the other channels may reach 255.
      material->colour[c] = uint8_t(c == 3 && v == 255 ? 254 : v);
    }
    const int32_t h = (qzpc_ee_ftoi(size) >> 1) - 1;
    write_quads(part, uv ? uv + 2 * 16 * i : nullptr, qzpc_ee_ftoi(x), qzpc_ee_ftoi(y), h);
  }
  to_camera_space(pos, cam);
  unlock(b, g);
  if (cam->frame) {
    // The vertices are in camera space, so the geometry's frame takes the camera's world matrix to
    // put them in front of it.
    if (const SgMatrix* world = qzsg_SgFrameGetLTM(qz_g2h(cam->frame)))
      qzsg_SgFrameTransform(qz_g2h(b->head.frame), world, 0);
  }
  const uint32_t layer = kwlnGetDrawLayer();
  kwlnSetDrawLayer(kFlareLayer);
  mdlEffectQueueCallback(r->geometry, param<uint16_t>(r, kEffFlareQueueSlot));
  // The caller's layer is put back, so later draws do not land in the flare layer.
  kwlnSetDrawLayer(layer);
  return 0;
}
QZ_PATCH(0x69C000, mdlEffectRenderFlares, "ii");
