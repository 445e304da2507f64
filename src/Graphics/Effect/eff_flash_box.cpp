// Flash variants 7 (box) and 8 (aged box) and the ring life cycle they share: element blocks with
// one geometry block each, the per-frame emit that spawns, shapes, fades and retires elements in
// place under one lock, and the aged box's texture and texture coordinates.
#include "Graphics/Effect/eff_flash_box.h"

#include "Graphics/Effect/eff_flash_ring.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

// Animates short-lived quads placed around a vertical axis. Each variant describes itself in a
// rules struct (fade frames, end test, spawn, shape), and its emit slot hands that struct to
// flashring::emit. A block is one allocation with a head followed by the elements, plus a
// separately owned geometry in which element i uses a fixed run of vertices. Creating or cloning a
// block writes only the head, so the reset slot has to mark the elements free before the first
// emit. Shape writes the vertices and colours of an element and then moves its age on by one.
constexpr uint32_t kBoxFlags = 72;      // pre-lit, modulated by the material colour
constexpr uint32_t kAgedBoxFlags = 76;  // and textured
using flashring::count_of;
using flashring::geometry_block;
using flashring::geometry_of;
using flashring::kLockPositions;
using flashring::kLockTexCoords;
using flashring::Locked;
using flashring::put_colour;
// The box has a fifth vertex in the middle of its base edge, so the base can be coloured
// differently at its centre and its ends.
constexpr int32_t kBoxVertices = 5, kBoxTriangles = 3, kAgedVertices = 4, kAgedTriangles = 2;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float cos_(float x) { return func_0052e6d8(x); }
float sin_(float x) { return func_0052e878(x); }

// What the box and the aged box differ in, for the common emit frame.
struct BoxRules {
  using Params = FlashBoxParams;
  using Element = FlashBoxElement;
  static constexpr int32_t kVertices = kBoxVertices;
  // Both fades are fractions of the life and mark frames, not durations: with a life of 60, a
  // fadeIn of 0.25 ends the rise at frame 15 and a fadeOut of 0.75 starts the fall at frame 45.
  static void fades(const Params& p, uint32_t life, int32_t* fi, int32_t* fo) {
    *fi = qzpc_ee_ftoi(p.ring.fadeIn * float(life));
    *fo = qzpc_ee_ftoi(p.ring.fadeOut * float(life));
  }
  // The unsigned comparison also makes the negative age words, free and done, count as finished.
  static bool finished(const Params&, const Element& e, uint32_t life) { return uint32_t(e.age) >= life; }
  static void spawn(const Params& p, Element& e, uint32_t life, bool prewarm);
  static void shape(const Params& p, Element& e, const Locked& m, int32_t index, int32_t fi, int32_t fo,
                    uint32_t life);
};

struct AgedBoxRules {
  using Params = FlashAgedBoxParams;
  using Element = FlashAgedBoxElement;
  static constexpr int32_t kVertices = kAgedVertices;
  static void fades(const Params& p, uint32_t life, int32_t* fi, int32_t* fo) {
    const float l = float(life);
    // A reversed element counts down, so the two marks swap and mirror. With a life of 80, fadeIn
    // 0.125 and fadeOut 0.75, the forward marks are 10 and 60 and the reversed ones 20 and 70;
    // counting from 80 to 70 then is the ten-frame rise.
    if (p.reverse) {
      *fi = qzpc_ee_ftoi(sub(1.0f, p.ring.fadeOut) * l);
      *fo = qzpc_ee_ftoi(sub(1.0f, p.ring.fadeIn) * l);
    } else {
      *fi = qzpc_ee_ftoi(p.ring.fadeIn * l);
      *fo = qzpc_ee_ftoi(p.ring.fadeOut * l);
    }
  }
  static int32_t end_of(const Params& p, uint32_t life) { return p.reverse ? 0 : int32_t(life); }
  // Equality is enough because shape moves the counter by exactly one towards this end.
  static bool finished(const Params& p, const Element& e, uint32_t life) { return e.counter == end_of(p, life); }
  static void spawn(const Params& p, Element& e, uint32_t life, bool prewarm);
  static void shape(const Params& p, Element& e, const Locked& m, int32_t index, int32_t fi, int32_t fo,
                    uint32_t life);
};

const float* unit() { return qz_guest_ptr<float>(kFlashUnitVector); }

// Start and end values are drawn at random here, and the steps between them are fixed for the
// element's whole life. The order of the calls decides which random number each field receives.
// The life must not be 0, since the steps divide by it.
void BoxRules::spawn(const Params& p, Element& e, uint32_t life, bool prewarm) {
  e.startAngle = effMiscRandFloat(nullptr) * thunder::console_word(kFlashAngleRange);
  e.height = flashring::randomised(p.heightStart);
  e.heightStep = flashring::per_frame(e.height, flashring::randomised(p.heightEnd), life);
  e.radius = flashring::randomised(p.radiusStart);
  e.radiusStep = flashring::per_frame(e.radius, flashring::randomised(p.radiusEnd), life);
  e.tilt = flashring::randomised(p.tiltStart);
  e.tiltStep = flashring::per_frame(e.tilt, flashring::randomised(p.tiltEnd), life);
  // One random factor serves both widths, so the taper from base to tip keeps its ratio: spread
  // 0.25 with a draw of 0.5 scales both by 0.875.
  const float w = add(sub(1.0f, p.widthSpread), p.widthSpread * effMiscRandFloat(nullptr));
  e.baseHalfWidth = w * p.baseHalfWidth;
  e.tipHalfWidth = w * p.tipHalfWidth;
  e.angularSpeed = flashring::randomised(p.angularSpeed);
  e.age = 0;
  if (prewarm) {
    // Prewarming starts the element at a random frame from 0 to life - 1. The three stepped values
    // have to be moved on by the same number of frames; the angle needs nothing, as shape works it
    // out from the age.
    const uint32_t k = effMiscRand(nullptr) % life;
    const float f = float(k);
    e.height = add(e.height, e.heightStep * f);
    e.radius = add(e.radius, e.radiusStep * f);
    e.tilt = add(e.tilt, e.tiltStep * f);
    e.age = int32_t(k);
  }
}

void BoxRules::shape(const Params& p, Element& e, const Locked& m, int32_t index, int32_t fi, int32_t fo,
                     uint32_t life) {
  const int32_t first = kBoxVertices * index;
  // An element whose vertices would pass the end of the geometry is left alone, and its age does
  // not advance either.
  if (first + kBoxVertices > m.vertices) return;
  const float t = float(e.age);
  // Angle under constant acceleration: a start of 0, speed 0.1 and acceleration 0.02 give (0.1 +
  // 0.1) * 10 = 2.0 at age 10.
  const float j = add(e.startAngle, add(e.angularSpeed, 0.5f * p.angularAccel * t) * t);
  const float c = cos_(j), s = sin_(j);
  const V3 cb{e.radius * c, 0.0f, e.radius * s};
  // The tilt blends from straight up at 0 to straight outwards at 1. Normalising makes the height
  // the real length of the blade at any tilt.
  const V3 n = thunder::normalise({e.tilt * c, sub(1.0f, e.tilt), e.tilt * s});
  // Horizontal and at right angles to the outward direction, so the width runs along the circle.
  const V3 side{s, 0.0f, -c};
  const V3 tip = thunder::add(cb, thunder::mul(n, e.height));
  V3* v = m.positions + first;
  // Vertex 3 is the middle of the base, 2 and 4 its ends, 0 and 1 the tip. The colours below rely
  // on the same numbering.
  v[3] = cb;
  v[2] = thunder::add(cb, thunder::mul(side, e.baseHalfWidth));
  v[4] = thunder::sub(cb, thunder::mul(side, e.baseHalfWidth));
  v[0] = thunder::add(tip, thunder::mul(side, e.tipHalfWidth));
  v[1] = thunder::sub(tip, thunder::mul(side, e.tipHalfWidth));
  // Stepping after the vertices are written lets the first frame show the spawned values and keeps
  // them in line with the age.
  e.height = add(e.height, e.heightStep);
  e.tilt = add(e.tilt, e.tiltStep);
  e.radius = add(e.radius, e.radiusStep);

  const float a = flashring::fade(e.age, fi, fo, life);
  const float* u = unit();
  const bool even = (index & 1) == 0;
  uint8_t tip_rgba[4], base_rgba[4], edge_rgba[4] = {0, 0, 0, 0};
  // The alpha stored in colorA is dropped. Even elements get a half-opaque base centre with opaque
  // ends, odd ones the reverse, so neighbours alternate.
  const uint32_t base = (p.colorA & 0x00FFFFFFu) | (even ? 0x80u : 0xFFu) << 24;
  for (int i = 0; i < 3; ++i) tip_rgba[i] = flashring::lit_channel(p.colorB, i, u[i], a);
  // Zero alpha at the tip makes the blade fade out along its height.
  tip_rgba[3] = 0;
  for (int i = 0; i < 4; ++i) base_rgba[i] = flashring::lit_channel(base, i, u[i], a);
  edge_rgba[3] = uint8_t(qzpc_ee_ftoi(a * (even ? 255.0f : 128.0f)));
  put_colour(m, first + 0, tip_rgba);
  put_colour(m, first + 1, tip_rgba);
  put_colour(m, first + 3, base_rgba);
  put_colour(m, first + 2, edge_rgba);
  put_colour(m, first + 4, edge_rgba);
  e.age += 1;
}

// Nothing here is advanced frame by frame: shape derives the whole position from the counter.
// Prewarming therefore only has to choose a counter, and in reverse the element starts at its full
// life instead of 0.
void AgedBoxRules::spawn(const Params& p, Element& e, uint32_t life, bool prewarm) {
  e.angle = effMiscRandFloat(nullptr) * thunder::console_word(kFlashAngleRange);
  e.halfHeight = flashring::randomised(p.halfHeight);
  e.radius = flashring::randomised(p.radiusStart);
  e.radiusStep = flashring::per_frame(e.radius, flashring::randomised(p.radiusEnd), life);
  e.speed = flashring::randomised(p.speed);
  e.halfWidth = flashring::randomised(p.halfWidth);
  e.tilt = flashring::randomised(p.tilt);
  e.counter = p.reverse ? int32_t(life) : 0;
  if (prewarm) e.counter = int32_t(effMiscRand(nullptr) % life);
}

void AgedBoxRules::shape(const Params& p, Element& e, const Locked& m, int32_t index, int32_t fi, int32_t fo,
                         uint32_t life) {
  const int32_t first = kAgedVertices * index;
  if (first + kAgedVertices > m.vertices) return;
  const float t = float(e.counter);
  float g = t;
  if (p.accel < 0.0f) {
    // With a negative acceleration the element halts when its speed reaches zero instead of
    // turning back. Speed 4 and acceleration -0.5 stop it at 8 frames and a distance of 8 * (4 -
    // 2) = 16. The radius uses the same clamped time, so it stops growing too, while the fade goes
    // on with the counter.
    const float stop = div(-e.speed, p.accel);
    if (stop < g) g = stop;
  }
  const float distance = g * add(e.speed, 0.5f * p.accel * g);
  const float r = add(e.radius, e.radiusStep * g);
  const float c = cos_(e.angle), s = sin_(e.angle);
  // This direction is not normalised, unlike the box's: at a tilt of 0.5 its length is about 0.71,
  // which shortens both the travel and the height.
  const V3 d{e.tilt * c, sub(1.0f, e.tilt), e.tilt * s};
  const V3 cc = thunder::add(thunder::mul(d, distance), V3{r * c, 0.0f, r * s});
  const V3 up = thunder::mul(d, e.halfHeight);
  const V3 side{s * e.halfWidth, 0.0f, -c * e.halfWidth};
  const V3 top = thunder::add(cc, up), bottom = thunder::sub(cc, up);
  V3* v = m.positions + first;
  // Top pair first, then the bottom pair, each with +side before -side; FlashAgedBoxInitQuadUvs
  // writes its coordinates in this order.
  v[0] = thunder::add(top, side);
  v[1] = thunder::sub(top, side);
  v[2] = thunder::add(bottom, side);
  v[3] = thunder::sub(bottom, side);

  // The raw counter is used, not the clamped time, and in reverse it falls, which is why the fade
  // marks were mirrored.
  const float a = flashring::fade(e.counter, fi, fo, life);
  const float* u = unit();
  uint8_t top_rgba[4], bottom_rgba[4];
  for (int i = 0; i < 4; ++i) {
    top_rgba[i] = flashring::lit_channel(p.colorB, i, u[i], a);
    bottom_rgba[i] = flashring::lit_channel(p.colorA, i, u[i], a);
  }
  put_colour(m, first + 0, top_rgba);
  put_colour(m, first + 1, top_rgba);
  put_colour(m, first + 2, bottom_rgba);
  put_colour(m, first + 3, bottom_rgba);
  e.counter += p.reverse ? -1 : 1;
}

void reset_record(FlashQuadInstance* r, uint32_t element_bytes) {
  // A record without a block has nothing to reset.
  if (EffFlashBlock* b = effFlashBlockOf(r)) flashring::reset(b, count_of(r), element_bytes);
}

}  // namespace

// ---- Shared ring life cycle ----

namespace flashring {

// An image named by the node wins; the numbered effect texture is only the fallback. The block has
// a single material, so all its elements share the texture.
void take_texture(EffFlashBlock* b, void* resource, uint16_t fallback) {
  EffGeometryBlock* g = geometry_block(b);
  if (resource) {
    GeometryBlockSetTextureFromHandle(g, qz_h2g(resource));
    return;
  }
  const GuestAddress tex = mdlEffectGetTexture(fallback);
  if (tex && g->material) qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(g->material), qz_g2h(tex));
}

// The spread only lowers the base: base 10 with spread 0.2 gives 8 for a draw of 0, 9 for 0.5 and
// 10 for 1. A spread of 0 still uses up a random number.
float randomised(const FlashRandPair& pair) {
  const float u = effMiscRandFloat(nullptr);
  return pair.base * add(sub(1.0f, pair.spread), pair.spread * u);
}

// The step that leads from start to end in life frames: 2 to 5 over 30 frames is 0.1. The life
// must not be 0.
float per_frame(float start, float end, uint32_t life) { return div(sub(end, start), float(life)); }

// Mend: the differences wrap in 32 bits as the console's subtract does (a file's fade-out frame of
// INT32_MIN overflowed the host's signed subtract).
float fade(int32_t t, int32_t fi, int32_t fo, uint32_t life) {
  // Rises from 0 to 1 over the first fi frames, so t = 3 with fi = 15 gives 0.2. With fi at 0 no t
  // from 0 up enters this branch, which avoids a division by zero.
  if (t < fi) return div(float(t), float(fi));
  // Falls to 0 at the end of the life: life 60, fo 45 and t 54 give 6 / 15 = 0.4.
  if (t > fo) return div(float(int32_t(life - uint32_t(t))), float(int32_t(life - uint32_t(fo))));
  return 1.0f;
}

// Picks byte i of the colour, the lowest being 0, and scales it by the channel factor u and the
// fade a.
uint8_t lit_channel(uint32_t colour, int i, float u, float a) {
  const float k = float((colour >> (8 * i)) & 0xFF) * kEffColorScale;
  return uint8_t(qzpc_ee_ftoi(k * u * a * 255.0f));
}

EffFlashBlock* create_block(int32_t count, uint32_t element_bytes, int32_t triangles, int32_t vertices,
                            GuestAddress indices, uint32_t flags) {
  // Mend: a negative count or one whose mesh would pass 65,535 vertices is refused; the console
  // allocated and indexed whatever the signed 16-bit count gave.
  if (!effGeometryCountsFit(int64_t(count) * vertices, int64_t(count) * triangles)) return nullptr;
  // Head and elements share this allocation, whose address is kept in self for the later free. If
  // the geometry cannot be made, it is given back before returning null.
  const GuestAddress a = sg_malloc_guest(uint32_t(count) * element_bytes + sizeof(EffFlashBlock), kSgHintEngine);
  if (!a) return nullptr;
  EffGeometryBlock* g = FUN_003233a0(count, triangles, vertices, qz_guest_ptr<int16_t>(indices), flags);
  if (!g) {
    sg_free_guest(a);
    return nullptr;
  }
  auto* b = qz_guest_ptr<EffFlashBlock>(a);
  *b = EffFlashBlock{a + uint32_t(sizeof(EffFlashBlock)), qz_h2g(g), a, 0};
  return b;
}

// Copies the geometry but not the elements, whose contents stay unwritten until a reset. The count
// must be the one the source was made with, so that elements and vertices still match.
EffFlashBlock* clone_block(const EffFlashBlock* source, int32_t count, uint32_t element_bytes) {
  if (!source || !source->geometry || count < 0) return nullptr;
  const GuestAddress a = sg_malloc_guest(uint32_t(count) * element_bytes + sizeof(EffFlashBlock), kSgHintEngine);
  if (!a) return nullptr;
  EffGeometryBlock* g = GeometryCloneBlock(geometry_block(source));
  if (!g) {
    sg_free_guest(a);
    return nullptr;
  }
  auto* b = qz_guest_ptr<EffFlashBlock>(a);
  *b = EffFlashBlock{a + uint32_t(sizeof(EffFlashBlock)), qz_h2g(g), a, 0};
  return b;
}

void free_block(EffFlashBlock* b) {
  if (!b) return;
  // Has to precede the free below, because the geometry's address is stored in the block. Only
  // self is freed, as the elements lie in the same allocation.
  if (b->geometry) GeometryBlockDestroy(geometry_block(b));
  sg_free_guest(b->self);
}

void reset(EffFlashBlock* b, int32_t count, uint32_t element_bytes) {
  // Without geometry the elements are not touched either.
  if (!b->geometry) return;
  SgpGeometry* g = geometry_of(b);
  qzsg_SgpGeometryLock(g, kLockPositions);
  // Mend: a geometry with no vertices has no position array to clear (the clear went through null).
  if (const int32_t n = geometry_block(b)->vertexCount; n > 0)
    std::memset(qz_g2h(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts), 0, 12 * size_t(n));
  thunder::finish_rebuild(geometry_block(b));
  // Writes the first word of each element, so the age word must stay the first member of any
  // element type that uses this ring. The positions cleared above keep old shapes from showing
  // until an element spawns again.
  for (int32_t i = 0; i < count; ++i) qz_guest_write32(b->elements + element_bytes * uint32_t(i), uint32_t(kFlashElementFree));
}

}  // namespace flashring

// ---- Row 7: box ----

int32_t FlashBoxResetGeometry(FlashQuadInstance* r) {
  reset_record(r, sizeof(FlashBoxElement));
  return 0;
}
QZ_PATCH(0x69C914, FlashBoxResetGeometry, "ip");

// The second argument is the image; the box is untextured and ignores it.
void* FlashBoxCreateBlock(const FlashBoxParams* p, void*) {
  if (!p) return nullptr;
  return flashring::create_block(count_of(reinterpret_cast<const uint8_t*>(p)), sizeof(FlashBoxElement), kBoxTriangles,
                                 kBoxVertices, kFlashBoxIndices, kBoxFlags);
}
QZ_PATCH(0x69C918, FlashBoxCreateBlock, "ppp");

int32_t FlashBoxFreeBlock(EffFlashBlock* b) {
  flashring::free_block(b);
  return 0;
}
QZ_PATCH(0x69C91C, FlashBoxFreeBlock, "ip");

int32_t FlashBoxEmitQuads(FlashQuadInstance* r) {
  if (r) flashring::emit<BoxRules>(r);
  return 0;
}
QZ_PATCH(0x69C924, FlashBoxEmitQuads, "ip");

int32_t FlashBoxQueueDraw(FlashQuadInstance* r) {
  if (r) effFlashQueueDraw(r);
  return 0;
}
QZ_PATCH(0x69C928, FlashBoxQueueDraw, "ip");

// ---- Row 8: aged box ----

int32_t FlashAgedBoxResetGeometry(FlashQuadInstance* r) {
  reset_record(r, sizeof(FlashAgedBoxElement));
  return 0;
}
QZ_PATCH(0x69C930, FlashAgedBoxResetGeometry, "ip");

void FlashAgedBoxInitQuadUvs(EffFlashBlock* b, const FlashAgedBoxParams* p) {
  SgpGeometry* g = geometry_of(b);
  const int32_t count = count_of(reinterpret_cast<const uint8_t*>(p));
  qzsg_SgpGeometryLock(g, kLockTexCoords);
  // If the count does not fit the geometry the coordinates stay as they are, but the lock is still
  // followed by finish_rebuild.
  if (g->numTexCoordSets > 0 && g->texCoords[0] && kAgedVertices * count <= g->numVertices) {
    auto* uv = qz_guest_ptr<float>(g->texCoords[0]);
    for (int32_t i = 0; i < count; ++i) {
      // Even elements show the right half of the texture, u from 0.5 to 1, and odd ones the left
      // half, so one image holds two looks.
      const float u0 = (i & 1) == 0 ? 0.5f : 0.0f, u1 = (i & 1) == 0 ? 1.0f : 0.5f;
      const float q[8] = {u0, 0.0f, u1, 0.0f, u0, 1.0f, u1, 1.0f};
      std::memcpy(uv + 8 * i, q, sizeof q);
    }
  }
  thunder::finish_rebuild(geometry_block(b));
}

void* FlashAgedBoxCreateBlock(const FlashAgedBoxParams* p, void* resource) {
  if (!p) return nullptr;
  EffFlashBlock* b = flashring::create_block(count_of(reinterpret_cast<const uint8_t*>(p)), sizeof(FlashAgedBoxElement),
                                             kAgedTriangles, kAgedVertices, kFlashAgedBoxIndices, kAgedBoxFlags);
  if (!b) return nullptr;
  // Texture and coordinates need the finished block, so they follow its creation; the coordinates
  // are written once here and emit only changes positions and colours.
  flashring::take_texture(b, resource, kFlashAgedBoxTexture);
  FlashAgedBoxInitQuadUvs(b, p);
  return b;
}
QZ_PATCH(0x69C934, FlashAgedBoxCreateBlock, "ppp");

int32_t FlashAgedBoxFreeBlock(EffFlashBlock* b) {
  flashring::free_block(b);
  return 0;
}
QZ_PATCH(0x69C938, FlashAgedBoxFreeBlock, "ip");

// Takes the address of the source record, not of its block, because the element count comes from
// the record's parameters. No texture is chosen here: the clone uses what GeometryCloneBlock gives
// it.
void* FlashAgedBoxCloneBlock(GuestAddress source) {
  const auto* s = source ? qz_guest_ptr<FlashQuadInstance>(source) : nullptr;
  if (!s) return nullptr;
  const auto* p = reinterpret_cast<const FlashAgedBoxParams*>(effFlashParamBytes(s));
  EffFlashBlock* b = flashring::clone_block(effFlashBlockOf(s), count_of(s), sizeof(FlashAgedBoxElement));
  if (!b) return nullptr;
  FlashAgedBoxInitQuadUvs(b, p);
  return b;
}
QZ_PATCH(0x69C93C, FlashAgedBoxCloneBlock, "pi");

int32_t FlashAgedBoxEmitQuads(FlashQuadInstance* r) {
  if (r) flashring::emit<AgedBoxRules>(r);
  return 0;
}
QZ_PATCH(0x69C940, FlashAgedBoxEmitQuads, "ip");

int32_t FlashAgedBoxQueueDraw(FlashQuadInstance* r) {
  if (r) effFlashQueueDraw(r);
  return 0;
}
QZ_PATCH(0x69C944, FlashAgedBoxQueueDraw, "ip");
