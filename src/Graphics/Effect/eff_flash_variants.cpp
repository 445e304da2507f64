// Flash variants 1 to 6 of the flash-quad kind: the shared block, geometry, reset, free, texture
// coordinates and queue step, the emitter skeleton every variant runs (duration, spawn budget,
// slot loop, death and respawn), and the six emitters: rotating petals, radial spikes, evolving
// radial spikes, directional streaks, textured streaks and centred strips.
#include <cstring>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

// ---- What the variants differ in ----

struct VariantShape {
  uint32_t vertices;   // per slot
  uint32_t triangles;  // per slot
  GuestAddress indices;
  uint32_t flags;
  uint32_t slotBytes;
  uint16_t texture;  // effect texture without a node image; 0xFFFF for untextured variants
};
constexpr uint16_t kNoTexture = 0xFFFF;
// Indexed directly by variant number, so row 0 is an empty filler. Rows 2 and 3 share one index
// table because both build the thirteen-vertex spike. The slot size in a row has to match the Slot
// type of the emitter run with that number: alloc_block and reset step by slotBytes, while emit
// steps by the type.
constexpr VariantShape kShapes[7] = {
    {},
    {5, 3, kFlashRotatingIndices, 0x48, sizeof(FlashRotatingSlot), kNoTexture},
    {13, 12, kFlashRadialIndices, 0x48, sizeof(FlashRadialSlot), kNoTexture},
    {13, 12, kFlashRadialIndices, 0x48, sizeof(FlashEvolvingRadialSlot), kNoTexture},
    {4, 2, kFlashQuadIndices, 0x4C, sizeof(FlashDirectionalSlot), kFlashTextureStreak},
    {4, 2, kFlashQuadIndices, 0x4C, sizeof(FlashTexturedSlot), kFlashTextureTextured},
    {4, 2, kFlashQuadIndices, 0x4C, sizeof(FlashCenteredStripSlot), kFlashTextureStreak},
};

// ---- Record access ----

FlashQuadInstance* instance_at(GuestAddress a) { return a ? qz_guest_ptr<FlashQuadInstance>(a) : nullptr; }
FlashSlotParams* params_of(const FlashQuadInstance* t) { return t->params ? qz_guest_ptr<FlashSlotParams>(t->params) : nullptr; }
EffFlashBlock* block_of(const FlashQuadInstance* t) { return t->block ? qz_guest_ptr<EffFlashBlock>(t->block) : nullptr; }
// Accepts a null block, and geometry_of accepts a null mesh, so a caller can chain block_of,
// mesh_of and geometry_of and test only the last result. The instance itself must be checked
// first, since params_of and block_of read it at once.
EffGeometryBlock* mesh_of(const EffFlashBlock* b) {
  return b && b->geometry ? qz_guest_ptr<EffGeometryBlock>(b->geometry) : nullptr;
}
SgpGeometry* geometry_of(const EffGeometryBlock* m) {
  if (!m || !m->atomic) return nullptr;
  const GuestAddress g = qz_guest_ptr<SgpAtomic>(m->atomic)->geometry;
  return g ? qz_guest_ptr<SgpGeometry>(g) : nullptr;
}
// A variant field of the parameter block.
float field(const FlashSlotParams* p, uint32_t offset) {
  // Copied byte by byte because the offset is a plain number: the variant fields lie beyond the
  // shared members and differ in meaning between variants, so the same offset can be a speed in
  // one emitter and a radius in another.
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return v;
}
uint8_t byte_field(const FlashSlotParams* p, uint32_t offset) { return reinterpret_cast<const uint8_t*>(p)[offset]; }
int32_t int_field(const FlashSlotParams* p, uint32_t offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return v;
}

// The slots an instance may touch: the parameter count, bounded by what its geometry was built
// for (Departure: the console trusted the copy's count; an edited copy would run past the block).
uint32_t slot_count(const FlashSlotParams* p, const EffGeometryBlock* mesh, uint32_t vertices) {
  // The built count comes from the vertex total. With 5 vertices per slot and a mesh of 65, 13
  // slots exist, so a parameter count of 20 yields 13 and a count of 8 yields 8. Zero and negative
  // counts yield 0, which makes the callers' loops do nothing.
  if (p->head.elementCount <= 0 || !mesh) return 0;
  const uint32_t built = mesh->vertexCount / vertices;
  return static_cast<uint32_t>(p->head.elementCount) < built ? static_cast<uint32_t>(p->head.elementCount) : built;
}

// Unlocks the geometry and marks it for instancing again when the block asks.
void unlock(EffGeometryBlock* mesh, SgpGeometry* g) {
  // Pairs with the lock taken by emit, init_uvs and reset. The flag is set after the unlock and
  // only when bit 2 of drawFlags is on.
  qzsg_SgpGeometryUnlock(g);
  if (mesh->drawFlags & 4) g->lockedSinceLastInst |= 1;
}

// ---- Console arithmetic ----

float console_word(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float rand_float() { return effMiscRandFloat(nullptr); }
// base x ((1 - F) + F x r), one draw.
float rf(float base, float fraction) {
  // The fraction is the share of the base left to chance: base 10, fraction 0.5 and r 0.5 give 10
  // x (0.5 + 0.25) = 7.5. A fraction of 0 returns the base but still takes its draw, so the random
  // sequence does not depend on the parameter values.
  const float keep = qzpc_ee_add(qzpc_ee_sub(1.0f, fraction), 0.0f);
  return base * qzpc_ee_add(keep, fraction * rand_float());
}
float rf(const FlashSlotParams* p, uint32_t base_at, uint32_t fraction_at) {
  return rf(field(p, base_at), field(p, fraction_at));
}
float flip_sign(float v) { return qzpc_ee_float(qzpc_ee_bits(v) ^ 0x80000000u); }

constexpr int XYZ = kQzVu0X | kQzVu0Y | kQzVu0Z;
// Component-wise product on the vector unit (VF20..VF22).
V3 lanes(const V3& a, const V3& b) {
  // The registers are shared scratch: whatever VF20 to VF22 held is overwritten, and the product
  // is copied out before anything else can use them.
  float* x = qzpc_vu0.vf[20];
  float* y = qzpc_vu0.vf[21];
  x[0] = a.x, x[1] = a.y, x[2] = a.z, x[3] = 0.0f;
  y[0] = b.x, y[1] = b.y, y[2] = b.z, y[3] = 0.0f;
  qz_vu0_mul_s(22, XYZ, 20, 21, kQzVu0PerLane);
  return {qzpc_vu0.vf[22][0], qzpc_vu0.vf[22][1], qzpc_vu0.vf[22][2]};
}
V3 neg(const V3& a) { return {flip_sign(a.x), flip_sign(a.y), flip_sign(a.z)}; }
using thunder::add;
using thunder::mul;
using thunder::sub;

// A pair of directions in the local XZ plane: u points outward at the angle, v lies at right
// angles to it and gives a piece its width. At angle 0, u is (1, 0, 0) and v is (0, 0, -1).
struct Frame {
  V3 u, v;
};
// u(t) = (cos t, 0, sin t), v(t) = (sin t, 0, -cos t).
Frame frame_of(float t) {
  const float c = func_0052e6d8(t), s = func_0052e878(t);
  return {{c, 0.0f, s}, {s, 0.0f, flip_sign(c)}};
}

// The angle of a turning piece at age t: angle0 + (w +- accel x t x 0.5) x t, the acceleration
// taken in the piece's own turning direction when `signed_rule`.
float turn_angle(float angle0, float w, float accel, float t, bool signed_rule) {
  // With w -2, accel 0.25 and t 8, h is 1. The signed rule gives (-2 - 1) x 8 = -24, a faster turn
  // the same way; without it the result is (-2 + 1) x 8 = -8, a slowing turn. A speed of exactly 0
  // takes the subtracting branch under the signed rule.
  const float h = (accel * t) * 0.5f;
  const float term = !signed_rule || w > 0.0f ? qzpc_ee_add(w, h) : qzpc_ee_sub(w, h);
  return qzpc_ee_add(angle0, term * t);
}

// The radius of a piece moving out at speed s with acceleration c at age t; a negative
// acceleration stops it at its farthest point.
float moving_radius(float r0, float s, float c, float t) {
  // The turning point is at -s / c, where the speed has dropped to zero. For s 4 and c -0.5 it is
  // 8 ticks, so age 20 is treated as 8 and the piece rests at r0 + 8 x (4 - 2) = r0 + 16 instead
  // of falling back inward. With c zero or positive the age is used as it is.
  if (c < 0.0f) {
    const float ts = qzpc_ee_div(flip_sign(s), c * 0.5f) * 0.5f;
    if (!(t <= ts)) t = ts;
  }
  return qzpc_ee_add(r0, t * qzpc_ee_add(s, (c * t) * 0.5f));
}

// ---- Colours ----

uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

struct Unpacked {
  float c[4];
};
Unpacked unpack(uint32_t colour) {
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  Unpacked u;
  for (int i = 0; i < 4; ++i) u.c[i] = static_cast<float>(channel(colour, i)) * unit;
  return u;
}
// The faded colour: each channel x (a x U) x 255, truncated, low 8 bits packed back.
uint32_t faded(const Unpacked& c, float a, const float* scale) {
  // Alpha goes through the same product as the colour channels, using scale[3]. A result above 255
  // wraps instead of saturating: 300 would be stored as 44. A colour whose alpha was masked off on
  // unpacking therefore comes out with alpha 0.
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i)
    out |= (static_cast<uint32_t>(qzpc_ee_ftoi((c.c[i] * (a * scale[i])) * 255.0f)) & 0xFF) << (8 * i);
  return out;
}
uint32_t with_alpha(uint32_t c, uint32_t alpha) { return (c & 0xFFFFFF) | (alpha & 0xFF) << 24; }
uint32_t alpha_byte(float x) { return static_cast<uint32_t>(qzpc_ee_ftoi(x)); }

// ---- The slot life cycle ----

// Per-tick constants: fade thresholds and the direction of the age count.
struct Tick {
  // Both thresholds are ages in ticks, compared with the running age whichever way it counts.
  int32_t fadeIn, fadeOut;
  // A slot starts at startAge and moves by step after each draw. endAge is read by the emitters
  // that can run backwards; the others compare with life.
  int32_t startAge, step, endAge;
  uint32_t life;
};

// The fade settings are fractions of the life: 0.25 and 0.75 with a life of 40 give thresholds 10
// and 30. Ages run from 0 upward.
Tick forward_tick(const FlashSlotParams* p) {
  const float life = static_cast<float>(p->slotLife);
  return {qzpc_ee_ftoi(p->slotFadeIn * life), qzpc_ee_ftoi(p->slotFadeOut * life), 0, 1,
          static_cast<int32_t>(p->slotLife), p->slotLife};
}
// Ages run from life down to 0, so the two fades swap places and are mirrored. With fade-in 0.25,
// fade-out 0.5 and life 40 the thresholds are 20 and 30: the piece brightens while its age falls
// from 40 to 30, stays full down to 20, then dims towards 0.
Tick reverse_tick(const FlashSlotParams* p) {
  const float life = static_cast<float>(p->slotLife);
  return {qzpc_ee_ftoi(qzpc_ee_sub(1.0f, p->slotFadeOut) * life), qzpc_ee_ftoi(qzpc_ee_sub(1.0f, p->slotFadeIn) * life),
          static_cast<int32_t>(p->slotLife), -1, 0, p->slotLife};
}

float ratio(int64_t a, int64_t b) { return qzpc_ee_div(static_cast<float>(a), static_cast<float>(b)); }

// The slot fade factor at age t.
float fade(const Tick& k, int32_t t) {
  // With thresholds 10 and 30 and life 40, age 5 gives 5 / 10 = 0.5 and age 35 gives (40 - 35) /
  // (40 - 30) = 0.5. A fade-in threshold of 0 does not divide by zero, because no age from 0 up is
  // below it.
  if (t < k.fadeIn) return ratio(t, k.fadeIn);
  if (t > k.fadeOut) return ratio(int64_t(k.life) - t, int64_t(k.life) - k.fadeOut);
  return 1.0f;
}

// The unsigned comparison makes a negative age count as past its life, so it ends the slot instead
// of being drawn.
bool alive_below_life(const Tick& k, int32_t age) { return uint32_t(age) < k.life; }

// Everything an emitter's per-slot step sees.
struct SlotContext {
  // Built afresh for a single slot inside emit's loop. The references point at emit's local
  // variables and the pointers into locked geometry, so an emitter must not keep any of them after
  // its step returns.
  const FlashSlotParams* p;
  const Tick& tick;
  const Unpacked& inner;
  const Unpacked& outer;
  const float* scale;  // U
  float fullTurn;      // G
  // Already advanced to this slot, so the emitters index from 0 up to their own vertex count.
  V3* positions;       // the slot's vertices
  uint32_t* colours;   // the slot's pre-lit colours
  uint32_t index;      // slot index
};

// The emitter skeleton. E provides: using Slot; static Tick tick(P); static bool mask24;
// static void start(Slot&, const SlotContext&) (the draws before the age);
// static void prefilled(Slot&, const SlotContext&, int32_t age) (fields advanced to a prefill age);
// static bool alive(const Slot&, const Tick&); static void draw(Slot&, const SlotContext&).
template <class E>
void emit(FlashQuadInstance* t, uint32_t variant) {
  if (!t) return;
  const FlashSlotParams* p = params_of(t);
  EffFlashBlock* b = block_of(t);
  EffGeometryBlock* mesh = mesh_of(b);
  SgpGeometry* g = geometry_of(mesh);
  if (!p || !g) return;
  const uint32_t frame = static_cast<uint32_t>(t->frameCounter);
  // A duration of 0 means no end. Otherwise the last frame is included: duration 60 still runs at
  // frame 60 and stops at 61.
  if (p->head.duration != 0 && p->head.duration < frame) return;
  // A life of 0 would reach the remainder for the prefill age and the divisions by life in the
  // start steps, so it ends here.
  if (p->slotLife == 0) return;
  const Tick k = E::tick(p);
  const uint32_t n = slot_count(p, mesh, kShapes[variant].vertices);
  // Prefilling happens on frame 0 alone and lets all slots start at once with scattered ages, so
  // the effect looks already under way. On other ticks the budget limits how many free slots may
  // start.
  const bool prefill = frame == 0 && p->prefill != 0;
  uint32_t budget = prefill ? n : p->spawnPerTick;
  // Variants with the 24-bit mask lose the alpha stored in their colours; their draw steps put an
  // alpha in with with_alpha where a vertex needs one. The rest fade the stored alpha like a
  // colour channel.
  const uint32_t mask = E::kMask24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const Unpacked inner = unpack(p->innerColor & mask), outer = unpack(p->outerColor & mask);
  qzsg_SgpGeometryLock(g, 10);
  // These pointers are taken after the lock and used only up to the unlock at the end.
  V3* positions = qz_guest_ptr<V3>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  auto* colours = qz_guest_ptr<uint32_t>(g->preLitLum);
  // The same vector scales both vertex offsets and colour channels in the draw steps.
  const float* scale = qz_guest_ptr<float>(kFlashUnitVector);
  const float full_turn = console_word(kFlashFullTurn);
  auto* slots = qz_guest_ptr<typename E::Slot>(b->elements);
  const uint32_t v = kShapes[variant].vertices;
  for (uint32_t i = 0; i < n; ++i) {
    typename E::Slot& s = slots[i];
    const SlotContext c{p, k, inner, outer, scale, full_turn, positions + v * i, colours + v * i, i};
    // A finished slot stays finished until reset marks it free again.
    if (s.age == kFlashElementDone) continue;
    // A free slot that finds the budget spent is left alone and tries again on a later tick.
    if (s.age == kFlashElementFree) {
      if (budget == 0) continue;
      --budget;
      // The start draws come before the age draw. Swapping them would hand different random values
      // to the fields.
      E::start(s, c);
      if (prefill) {
        // Gives an age from 0 to life - 1. Emitters that accumulate values from tick to tick must
        // then be moved on to that age, which prefilled does; those that compute all from the age
        // leave it empty.
        s.age = static_cast<int32_t>(effMiscRand(nullptr) % k.life);
        E::prefilled(s, c, s.age);
      } else {
        s.age = k.startAge;
      }
      // A slot is not drawn on the tick it starts; its vertices keep their present values until
      // the next tick.
      continue;
    }
    // The age moves after the draw, so a forward piece with life 40 is drawn at ages 0 to 39 and
    // cleared on the tick when it reaches 40.
    if (E::alive(s, k)) {
      E::draw(s, c);
      s.age += k.step;
    } else {
      // All vertices fall on the origin, leaving triangles without area, so the dead piece
      // disappears though its indices are still in the mesh. Since the loop has already passed
      // this slot, a freed one can start again on the next tick at the earliest.
      for (uint32_t j = 0; j < v; ++j) c.positions[j] = V3{0.0f, 0.0f, 0.0f}, c.colours[j] = 0;
      s.age = p->respawn ? kFlashElementFree : kFlashElementDone;
    }
  }
  unlock(mesh, g);
}

// ---- The six emitters ----

struct Rotating {
  using Slot = FlashRotatingSlot;
  static constexpr bool kMask24 = true;
  static Tick tick(const FlashSlotParams* p) { return forward_tick(p); }
  // The start steps set all slot fields except the age, which emit writes afterwards. The order of
  // the draws is part of the result: moving a line changes which random value each field receives.
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    s.speed = rf(c.p, 0x74, 0x78);
    // The low bit of one more draw picks the turning direction, so about half of the petals turn
    // the other way.
    if (effMiscRand(nullptr) & 1) s.speed = flip_sign(s.speed);
    s.length = rf(c.p, 0x6C, 0x70);
    const float fraction = field(c.p, 0x68);
    // One random factor serves both widths, which keeps their proportion. Near 2 and far 6 with
    // fraction 0.5 and r 0.5 give f 0.75, so 1.5 and 4.5.
    const float f = qzpc_ee_add(qzpc_ee_add(qzpc_ee_sub(1.0f, fraction), 0.0f), fraction * rand_float());
    s.nearHalfWidth = field(c.p, 0x60) * f;
    s.farHalfWidth = f * field(c.p, 0x64);
  }
  static void prefilled(Slot&, const SlotContext&, int32_t) {}
  static bool alive(const Slot& s, const Tick& k) { return alive_below_life(k, s.age); }
  // Everything follows from the age and the start values, nothing is accumulated. The petal runs
  // from the origin along u: vertices 0 and 1 are its outer corners, 2 and 4 the corners on either
  // side of the origin.
  static void draw(Slot& s, const SlotContext& c) {
    const float t = static_cast<float>(s.age);
    const Frame f = frame_of(turn_angle(s.angle0, s.speed, field(c.p, 0x7C), t, true));
    const V3 scale{c.scale[0], c.scale[1], c.scale[2]};
    const V3 along = mul(f.u, s.length), far = mul(f.v, s.farHalfWidth);
    const V3 near = lanes(scale, mul(f.v, s.nearHalfWidth));
    c.positions[0] = lanes(scale, add(along, far));
    c.positions[1] = lanes(scale, sub(along, far));
    c.positions[2] = near;
    c.positions[4] = neg(near);  // vertex 3 keeps the origin
    const float a = fade(c.tick, s.age);
    const uint32_t tip = faded(c.outer, a, c.scale);
    // Odd and even slots differ in alpha only. At fade 0.5 the side corners get 64 in odd slots
    // and 127 in even ones. The centre takes 0xFF or 0x40 at full strength throughout, so there
    // the fade reaches its colour channels and not its alpha.
    const bool odd = c.index & 1;
    const uint32_t corner = with_alpha(0, alpha_byte(a * (odd ? 128.0f : 255.0f)));
    // The tip colour comes from a value with its alpha masked off, so the outer edge has alpha 0.
    c.colours[0] = c.colours[1] = tip;
    c.colours[2] = c.colours[4] = corner;
    c.colours[3] = with_alpha(faded(c.inner, a, c.scale), odd ? 0xFF : 0x40);
  }
};

// The thirteen vertices of a radial spike around centre m: the extents along `axis_a` and
// `axis_b` (scaled by T1 and T3), the width along U x v (scaled by T2 and T4).
void spike(const SlotContext& c, const V3& m, const V3& along, float extent_a, float extent_b, float half_width,
           const V3& v, float a) {
  // Each table supplies six factors. Tables 1 and 2 place vertices 1 to 6 with the first extent,
  // tables 3 and 4 place vertices 7 to 12 with the second, so the two groups can have different
  // lengths around one centre.
  const float* t1 = qz_guest_ptr<float>(kFlashTable1);
  const float* t2 = qz_guest_ptr<float>(kFlashTable2);
  const float* t3 = qz_guest_ptr<float>(kFlashTable3);
  const float* t4 = qz_guest_ptr<float>(kFlashTable4);
  // Only the width direction takes the unit vector's scale; the centre and the lengths are used as
  // passed in.
  const V3 across = lanes(V3{c.scale[0], c.scale[1], c.scale[2]}, v);
  c.positions[0] = m;
  for (int k = 0; k < 6; ++k) {
    c.positions[1 + k] = add(add(mul(along, t1[k] * extent_a), m), mul(across, t2[k] * half_width));
    c.positions[7 + k] = add(add(mul(along, t3[k] * extent_b), m), mul(across, t4[k] * half_width));
  }
  // The centre's alpha follows the fade, 127 at fade 0.5. The twelve outer vertices keep the alpha
  // 0 of the masked outer colour, so the spike fades out towards its rim.
  c.colours[0] = with_alpha(faded(c.inner, a, c.scale), alpha_byte(a * 255.0f));
  const uint32_t rim = faded(c.outer, a, c.scale);
  for (int k = 1; k < 13; ++k) c.colours[k] = rim;
}

struct Radial {
  using Slot = FlashRadialSlot;
  static constexpr bool kMask24 = true;
  // A non-zero byte at 0x88 plays the motion backwards: age starts at the full life and counts
  // down, so a piece begins at its final radius and ends at its first.
  static Tick tick(const FlashSlotParams* p) { return byte_field(p, 0x88) ? reverse_tick(p) : forward_tick(p); }
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    // Two separate draws from the same base and fraction, so the two groups of a spike normally
    // get unequal lengths.
    s.extentA = rf(c.p, 0x6C, 0x70);
    s.extentB = rf(c.p, 0x6C, 0x70);
    s.radius0 = rf(c.p, 0x74, 0x78);
    s.speed = rf(c.p, 0x7C, 0x80);
    s.halfWidth = rf(c.p, 0x60, 0x68);
  }
  static void prefilled(Slot&, const SlotContext&, int32_t) {}
  // Tested for inequality because the age may count either way: the end is life when running
  // forward and 0 when running backwards. It works because the step is a single tick and cannot
  // jump over the end.
  static bool alive(const Slot& s, const Tick& k) { return s.age != k.endAge; }
  static void draw(Slot& s, const SlotContext& c) {
    const float r = moving_radius(s.radius0, s.speed, field(c.p, 0x84), static_cast<float>(s.age));
    const Frame f = frame_of(s.angle0);
    // The extents lie along u from the centre R u.
    const V3 m = mul(f.u, r);
    // The angle stays at its start value, so the spike moves along a fixed ray while the radius
    // changes.
    spike(c, m, f.u, s.extentA, s.extentB, s.halfWidth, f.v, fade(c.tick, s.age));
  }
};

struct EvolvingRadial {
  using Slot = FlashEvolvingRadialSlot;
  static constexpr bool kMask24 = true;
  static Tick tick(const FlashSlotParams* p) { return forward_tick(p); }
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    s.extentA = rf(c.p, 0x6C, 0x70);
    s.extentB = rf(c.p, 0x6C, 0x70);
    s.radius0 = rf(c.p, 0x74, 0x78);
    const float r1 = rf(c.p, 0x7C, 0x80);
    // The radius goes evenly from the first drawn value to the second. From 10 to 30 over a life
    // of 40 the step is 0.5, which puts age 20 at radius 20. The life cannot be 0 here because
    // emit has already returned in that case.
    s.radiusStep = qzpc_ee_div(qzpc_ee_sub(r1, s.radius0), static_cast<float>(c.p->slotLife));
    s.rise = rf(c.p, 0x90, 0x94);
    s.speed = rf(c.p, 0x84, 0x88);
    s.halfWidth = rf(c.p, 0x60, 0x68);
  }
  static void prefilled(Slot&, const SlotContext&, int32_t) {}
  static bool alive(const Slot& s, const Tick& k) { return alive_below_life(k, s.age); }
  static void draw(Slot& s, const SlotContext& c) {
    const float t = static_cast<float>(s.age);
    // Half the acceleration at 0x8C times the age, added to both the turning speed and the rising
    // speed below.
    const float h = (field(c.p, 0x8C) * t) * 0.5f;
    const float angle = qzpc_ee_add(s.angle0, qzpc_ee_add(s.speed, h) * t);
    // Height is the rise less a pull that grows with the square of the age. With rise 2, h 0, pull
    // 0.25 and t 8 it is 16 - 8 = 8.
    const float y = qzpc_ee_sub(qzpc_ee_add(s.rise, h) * t, ((field(c.p, 0x98) * t) * t) * 0.5f);
    const float r = qzpc_ee_add(s.radius0, s.radiusStep * t);
    const Frame f = frame_of(angle);
    V3 m = mul(f.u, r);
    m.y = 0.0f + y;
    // The lengths run along the local Y axis here, so these spikes stand upright on the circle,
    // whereas Radial lays them outward along u.
    spike(c, m, V3{0.0f, 1.0f, 0.0f}, s.extentA, s.extentB, s.halfWidth, f.v, fade(c.tick, s.age));
  }
};

// The four colours of a streak: tip (vertices 0, 1) outer, root (2, 3) inner, alphas faded.
void streak_colours(const SlotContext& c, float a) {
  // The streak variants keep all 32 bits of their colours, so the alpha of the parameters is faded
  // here together with the other channels.
  c.colours[0] = c.colours[1] = faded(c.outer, a, c.scale);
  c.colours[2] = c.colours[3] = faded(c.inner, a, c.scale);
}
// Vertices 0 to 3 of a quad whose root edge is centred on `root`, whose tip edge is centred on
// `tip` and whose half-width is `side`: (tip + side), (that - side) - side, (root + side), ...
void quad(const SlotContext& c, const V3& tip, const V3& root, const V3& side) {
  c.positions[0] = add(tip, side);
  // Formed from the previous corner by subtracting the side twice. Writing it as tip - side is
  // equal on paper but can round differently.
  c.positions[1] = sub(sub(c.positions[0], side), side);
  c.positions[2] = add(root, side);
  c.positions[3] = sub(sub(c.positions[2], side), side);
}

// The number of ticks a streak takes to reach full length. Zero counts as 1 because the value is
// used as a divisor and as a remainder base; a negative count passes through unchanged.
int32_t growth_frames(const FlashSlotParams* p) {
  const int32_t n = int_field(p, 0x70);
  return n == 0 ? 1 : n;
}

struct Directional {
  using Slot = FlashDirectionalSlot;
  static constexpr bool kMask24 = false;
  static Tick tick(const FlashSlotParams* p) { return forward_tick(p); }
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    s.speed = rf(c.p, 0x74, 0x78);
    if (effMiscRand(nullptr) & 1) s.speed = flip_sign(s.speed);
    s.extent = 0.0f;
    // The drawn length is divided over the growth ticks. Length 12 over 4 ticks grows by 3, so
    // ages 0 to 3 are drawn with extents 3, 6, 9 and 12, and 12 holds from then on.
    s.growth = qzpc_ee_div(rf(c.p, 0x68, 0x6C), static_cast<float>(growth_frames(c.p)));
    s.halfWidth = rf(c.p, 0x60, 0x64);
  }
  static void prefilled(Slot& s, const SlotContext& c, int32_t age) {
    // Restores the growth already done for a prefilled age. Age 2 of 4 growth ticks starts with
    // two steps, and the draws at ages 2 and 3 add the remaining two.
    const int32_t n = growth_frames(c.p);
    // A count of -1 leaves remainder 0; the host would trap on INT_MIN % -1.
    s.extent = qzpc_ee_add(0.0f, static_cast<float>(n == -1 ? 0 : age % n) * s.growth);
  }
  static bool alive(const Slot& s, const Tick& k) { return alive_below_life(k, s.age); }
  static void draw(Slot& s, const SlotContext& c) {
    const float t = static_cast<float>(s.age);
    const float angle = turn_angle(s.angle0, s.speed, field(c.p, 0x7C), t, true);
    // The extent is kept in the slot and changed by drawing, so draw must run exactly once per
    // tick. The step is added before use, so the first drawn streak already has some length.
    if (s.age < growth_frames(c.p)) s.extent = qzpc_ee_add(s.extent, s.growth);
    const Frame f = frame_of(angle);
    const V3 scale{c.scale[0], c.scale[1], c.scale[2]};
    // Both the width and the reach take the unit scale. The root edge stays centred on the origin,
    // and the tip edge is the same edge moved outward by the reach.
    const V3 side = lanes(scale, mul(f.v, s.halfWidth));
    const V3 reach = lanes(scale, mul(f.u, s.extent));
    c.positions[0] = add(side, reach);
    c.positions[1] = add(neg(side), reach);
    c.positions[2] = side;
    c.positions[3] = neg(side);
    streak_colours(c, fade(c.tick, s.age));
  }
};

struct Textured {
  using Slot = FlashTexturedSlot;
  static constexpr bool kMask24 = false;
  // The byte at 0x84 selects the backward run, as the one at 0x88 does for Radial.
  static Tick tick(const FlashSlotParams* p) { return byte_field(p, 0x84) ? reverse_tick(p) : forward_tick(p); }
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    s.halfLength = rf(c.p, 0x68, 0x6C);
    s.radius0 = rf(c.p, 0x70, 0x74);
    s.speed = rf(c.p, 0x78, 0x7C);
    s.halfWidth = rf(c.p, 0x60, 0x64);
  }
  static void prefilled(Slot&, const SlotContext&, int32_t) {}
  static bool alive(const Slot& s, const Tick& k) { return s.age != k.endAge; }
  static void draw(Slot& s, const SlotContext& c) {
    const float r = moving_radius(s.radius0, s.speed, field(c.p, 0x80), static_cast<float>(s.age));
    const Frame f = frame_of(s.angle0);
    // The quad is centred on the moving radius: radius 10 and half-length 3 put the root edge at 7
    // and the tip edge at 13 along u.
    const V3 centre = mul(f.u, r), half = mul(f.u, s.halfLength);
    quad(c, add(half, centre), add(neg(half), centre), mul(f.v, s.halfWidth));
    streak_colours(c, fade(c.tick, s.age));
  }
};

struct CenteredStrip {
  using Slot = FlashCenteredStripSlot;
  static constexpr bool kMask24 = false;
  static Tick tick(const FlashSlotParams* p) { return forward_tick(p); }
  static void start(Slot& s, const SlotContext& c) {
    s.angle0 = rand_float() * c.fullTurn;
    // The declarators are evaluated left to right, so the start value is drawn before the end
    // value in each pair, and the width and speed come after all six.
    const float len0 = rf(c.p, 0x68, 0x6C), len1 = rf(c.p, 0x70, 0x74);
    const float rad0 = rf(c.p, 0x78, 0x7C), rad1 = rf(c.p, 0x80, 0x84);
    const float c0 = rf(c.p, 0x88, 0x8C), c1 = rf(c.p, 0x90, 0x94);
    s.halfWidth = rf(c.p, 0x60, 0x64);
    s.speed = rf(c.p, 0x98, 0x9C);
    const float life = static_cast<float>(c.p->slotLife);
    s.length = len0;
    // Length, radius and tilt each go from start to end value in equal steps. draw adds the step
    // after use, so with life 40 the last drawn tick, age 39, is one step short of the end value.
    s.lengthStep = qzpc_ee_div(qzpc_ee_sub(len1, len0), life);
    s.radius = rad0;
    s.radiusStep = qzpc_ee_div(qzpc_ee_sub(rad1, rad0), life);
    s.tilt = c0;
    s.tiltStep = qzpc_ee_div(qzpc_ee_sub(c1, c0), life);
  }
  static void prefilled(Slot& s, const SlotContext&, int32_t age) {
    // Needed because draw accumulates these three fields instead of computing them from the age:
    // length 4 with step 0.5 and age 10 becomes 9. The angle is computed from the age, so it needs
    // no such help.
    const float p = static_cast<float>(age);
    s.length = qzpc_ee_add(s.length, s.lengthStep * p);
    s.radius = qzpc_ee_add(s.radius, s.radiusStep * p);
    s.tilt = qzpc_ee_add(s.tilt, s.tiltStep * p);
  }
  static bool alive(const Slot& s, const Tick& k) { return alive_below_life(k, s.age); }
  static void draw(Slot& s, const SlotContext& c) {
    const float t = static_cast<float>(s.age);
    // The acceleration is added to the speed whatever its sign, so a strip turning the negative
    // way is slowed, and may be reversed, by a positive acceleration.
    const float angle = turn_angle(s.angle0, s.speed, field(c.p, 0xA0), t, false);
    const float cs = func_0052e6d8(angle), sn = func_0052e878(angle);
    const V3 root{s.radius * cs, 0.0f, s.radius * sn};
    // The tilt blends between upright and outward: 0 gives (0, 1, 0), 1 gives the outward
    // direction lying flat, and 0.5 gives equal parts of both, a lean of 45 degrees.
    const V3 lean{s.tilt * cs, qzpc_ee_sub(1.0f, s.tilt), s.tilt * sn};
    const V3 sq = lanes(lean, lean);
    const float length2 = (sq.x + sq.y) + sq.z;  // vector-unit sums
    // The blend is not of unit length, so it is normalised before the strip length is applied. At
    // tilt 0.5 the squared length is 0.5, which is also its smallest possible value, so the root
    // is not taken of zero.
    const V3 dir = mul(lean, qzpc_ee_rsqrt(1.0f, length2));
    const V3 v{sn, 0.0f, flip_sign(cs)};
    quad(c, add(root, mul(dir, s.length)), root, mul(v, s.halfWidth));
    // Advanced after the vertices are built, so age 0 shows the start values. As in Directional, a
    // second draw in one tick would move the strip on too far.
    s.length = qzpc_ee_add(s.length, s.lengthStep);
    s.tilt = qzpc_ee_add(s.tilt, s.tiltStep);
    s.radius = qzpc_ee_add(s.radius, s.radiusStep);
    streak_colours(c, fade(c.tick, s.age));
  }
};

// ---- Create, clone, reset, free, texture coordinates and queue ----

// Allocates a EffFlashBlock for the block's slots. Departure: a negative count, 65,536 vertices or
// more, or arrays above the engine's cap refuse the block (the console allocated what it was given).
EffFlashBlock* alloc_block(const FlashSlotParams* p, uint32_t variant) {
  const VariantShape& shape = kShapes[variant];
  // Held in 64 bits so that the products with vertices and triangles cannot overflow before the
  // size check sees them.
  const int64_t n = p->head.elementCount;
  if (!effGeometryCountsFit(n * shape.vertices, n * shape.triangles)) return nullptr;
  // Header and slots share one allocation, with the slots directly behind the header, so freeing
  // the header's address releases both. The slots are not initialised here: reset has to mark them
  // free before emit reads their ages.
  const GuestAddress a = sg_malloc_guest(static_cast<uint32_t>(sizeof(EffFlashBlock) + n * shape.slotBytes), kSgHintEngine);
  if (!a) return nullptr;
  auto* b = qz_guest_ptr<EffFlashBlock>(a);
  b->elements = a + sizeof(EffFlashBlock);
  b->self = a;
  // A zero here makes mesh_of return null until the caller has attached a mesh.
  b->geometry = 0;
  return b;
}

void init_uvs(EffFlashBlock* b, const FlashSlotParams* p) {
  EffGeometryBlock* mesh = mesh_of(b);
  SgpGeometry* g = geometry_of(mesh);
  if (!p || !g || p->head.elementCount == 0) return;
  // Four vertices per slot, so this fits the quad variants 4 to 6 and not the petals or spikes.
  const uint32_t n = slot_count(p, mesh, 4);
  qzsg_SgpGeometryLock(g, 0xFF0);
  if (g->texCoords[0]) {
    auto* uv = qz_guest_ptr<float>(g->texCoords[0]);
    for (uint32_t i = 0; i < n; ++i) {
      // The texture holds two images side by side. Even slots take the right half, 0.5 to 1, and
      // odd slots the left, 0 to 0.5. The tip vertices 0 and 1 get v 0 and the root vertices 2 and
      // 3 get v 1.
      const float u0 = (i & 1) ? 0.0f : 0.5f, u1 = (i & 1) ? 0.5f : 1.0f;
      const float q[8] = {u0, 0.0f, u1, 0.0f, u0, 1.0f, u1, 1.0f};
      std::memcpy(uv + 8 * i, q, sizeof q);
    }
  }
  unlock(mesh, g);
}

void* create_block(FlashSlotParams* p, uint32_t variant, GuestAddress image) {
  if (!p) return nullptr;
  const VariantShape& shape = kShapes[variant];
  EffFlashBlock* b = alloc_block(p, variant);
  if (!b) return nullptr;
  // Writes the growth count of 1 back into the caller's parameter block, so a zero there does not
  // survive creation.
  if (variant == 4 && int_field(p, 0x70) == 0) {
    const int32_t one = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(p) + 0x70, &one, 4);
  }
  EffGeometryBlock* mesh = FUN_003233a0(p->head.elementCount, static_cast<int32_t>(shape.triangles),
                                        static_cast<int32_t>(shape.vertices), qz_guest_ptr<int16_t>(shape.indices),
                                        shape.flags);
  if (!mesh) {
    sg_free_guest(b->self);  // Departure: a geometry that cannot be made refuses the block.
    return nullptr;
  }
  b->geometry = qz_h2g(mesh);
  if (shape.texture != kNoTexture) {
    // A given image takes precedence. Without one the variant's own effect texture is used, and if
    // that or the material is absent the mesh stays without a texture set here, and creation still
    // succeeds.
    if (image) {
      GeometryBlockSetTextureFromHandle(mesh, image);
    } else if (const GuestAddress tex = mdlEffectGetTexture(shape.texture); tex && mesh->material) {
      qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(mesh->material), qz_g2h(tex));
    }
    init_uvs(b, p);
  }
  return b;
}

void* clone_block(GuestAddress source, uint32_t variant) {
  // The source is the address of an instance, not of a block. The new block is sized from that
  // instance's parameters, and the running state of its slots is not copied, so the clone needs a
  // reset like a new block.
  const FlashQuadInstance* s = instance_at(source);
  if (!s) return nullptr;
  FlashSlotParams* p = params_of(s);
  const EffFlashBlock* from = block_of(s);
  const EffGeometryBlock* from_mesh = mesh_of(from);
  if (!p || !from_mesh) return nullptr;
  EffFlashBlock* b = alloc_block(p, variant);
  if (!b) return nullptr;
  if (variant == 4 && int_field(p, 0x70) == 0) {
    const int32_t one = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(p) + 0x70, &one, 4);
  }
  EffGeometryBlock* mesh = GeometryCloneBlock(from_mesh);
  if (!mesh) {
    // The block has no mesh attached yet, so releasing its own allocation is enough.
    sg_free_guest(b->self);
    return nullptr;
  }
  b->geometry = qz_h2g(mesh);
  init_uvs(b, p);
  return b;
}

int32_t reset(GuestAddress instance, uint32_t variant) {
  const FlashQuadInstance* t = instance_at(instance);
  if (!t) return 0;
  const FlashSlotParams* p = params_of(t);
  EffFlashBlock* b = block_of(t);
  EffGeometryBlock* mesh = mesh_of(b);
  SgpGeometry* g = geometry_of(mesh);
  if (!p || !g) return 0;
  qzsg_SgpGeometryLock(g, 2);
  // Twelve bytes per vertex, three floats each, over the whole mesh. Slots left from an earlier
  // run would otherwise stay visible until they start again.
  func_00521408(qz_g2h(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts), 0,
                static_cast<uint32_t>(mesh->vertexCount) * 12);
  unlock(mesh, g);
  // Writes the free marker into the first word of each slot, which works because the age is the
  // first member of the slot types. The other fields keep old values until the start step sets
  // them.
  const uint32_t n = slot_count(p, mesh, kShapes[variant].vertices);
  for (uint32_t i = 0; i < n; ++i) qz_guest_write32(b->elements + kShapes[variant].slotBytes * i, uint32_t(kFlashElementFree));
  return 0;
}

int32_t free_block(EffFlashBlock* b) {
  if (!b) return 0;
  // The mesh goes first because its address is stored in the block released next. A block without
  // a mesh is accepted.
  if (b->geometry) GeometryBlockDestroy(qz_guest_ptr<EffGeometryBlock>(b->geometry));
  sg_free_guest(b->self);
  return 0;
}

int32_t queue(FlashQuadInstance* t) {
  if (!t) return 0;
  const FlashSlotParams* p = params_of(t);
  EffGeometryBlock* mesh = mesh_of(block_of(t));
  if (!p || !mesh) return 0;
  const uint32_t frame = static_cast<uint32_t>(t->frameCounter);
  // The same limit as in emit, so the effect stops being drawn on the frame its pieces stop being
  // updated.
  if (p->head.duration != 0 && p->head.duration < frame) return 0;
  const uint32_t sampled =
      mdlEffectSamplePackedColor(&p->head.colorKeys, &p->head.envelope, t->frameCounter, static_cast<int32_t>(p->head.duration));
  // The instance's own colour multiplies the colour sampled for this frame, channel by channel, so
  // either one can darken or fade the whole effect on top of the slot fades.
  const Unpacked own = unpack(t->packedColor), keyed = unpack(sampled);
  if (mesh->material) {
    auto* m = qz_guest_ptr<SgpMaterial>(mesh->material);
    for (int i = 0; i < 4; ++i) {
      uint8_t byte = static_cast<uint8_t>(qzpc_ee_ftoi((own.c[i] * keyed.c[i]) * 255.0f));
      // Full alpha is stored as 254; the three colour channels may reach 255.
      if (i == 3 && byte == 255) byte = 254;
      m->colour[i] = byte;
    }
  }
  SgMatrix matrix{};
  GeometryMatrixBuildCombined(&matrix, t->position, t->rotation, t->scale);
  if (mesh->frame) qzsg_SgFrameTransform(qz_g2h(mesh->frame), &matrix, 0);
  // Bit 0 follows the depth test setting on each call and the remaining bits are kept, among them
  // the one unlock tests.
  mesh->drawFlags = static_cast<int16_t>((mesh->drawFlags & ~1) | (p->depthTest != 0 ? 1 : 0));
  uint16_t slot;
  // The queue slot is a 16-bit field at an arbitrary byte offset, so it is copied out instead of
  // read through a typed pointer.
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(p) + kFlashQueueSlotAt, 2);
  mdlEffectQueueCallback(qz_h2g(mesh), slot);
  return 0;
}

// Null becomes 0, which create_block takes as the request for the variant's own texture.
GuestAddress image_of(void* image) { return image ? qz_h2g(image) : 0; }

}  // namespace

// ---- Rows 1 to 6 ----

int32_t FlashRotatingResetGeometry(GuestAddress instance) { return reset(instance, 1); }
// The second argument is unused because variants 1 to 3 are untextured; it is kept so the
// signature matches the textured variants.
void* FlashRotatingCreateBlock(FlashSlotParams* params, void*) { return create_block(params, 1, 0); }
int32_t FlashRotatingFreeBlock(EffFlashBlock* block) { return free_block(block); }
// The emitter type and the number must belong together: the number selects the vertex count from
// the table and the type the slot layout. emit returns nothing, so the comma supplies the result
// 0.
int32_t FlashRotatingEmitQuads(FlashQuadInstance* instance) { return emit<Rotating>(instance, 1), 0; }
int32_t FlashRotatingQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C86C, FlashRotatingResetGeometry, "ii");
QZ_PATCH(0x69C870, FlashRotatingCreateBlock, "ppp");
QZ_PATCH(0x69C874, FlashRotatingFreeBlock, "ip");
// The address skips one word after the free entry. Variants 4 to 6 bind their clone function at
// that position; variants 1 to 3 bind nothing there.
QZ_PATCH(0x69C87C, FlashRotatingEmitQuads, "ip");
QZ_PATCH(0x69C880, FlashRotatingQueueDraw, "ip");

int32_t FlashRadialResetGeometry(GuestAddress instance) { return reset(instance, 2); }
void* FlashRadialCreateBlock(FlashSlotParams* params, void*) { return create_block(params, 2, 0); }
int32_t FlashRadialFreeBlock(EffFlashBlock* block) { return free_block(block); }
int32_t FlashRadialEmitQuads(FlashQuadInstance* instance) { return emit<Radial>(instance, 2), 0; }
int32_t FlashRadialQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C888, FlashRadialResetGeometry, "ii");
QZ_PATCH(0x69C88C, FlashRadialCreateBlock, "ppp");
QZ_PATCH(0x69C890, FlashRadialFreeBlock, "ip");
QZ_PATCH(0x69C898, FlashRadialEmitQuads, "ip");
QZ_PATCH(0x69C89C, FlashRadialQueueDraw, "ip");

int32_t FlashEvolvingRadialResetGeometry(GuestAddress instance) { return reset(instance, 3); }
void* FlashEvolvingRadialCreateBlock(FlashSlotParams* params, void*) { return create_block(params, 3, 0); }
int32_t FlashEvolvingRadialFreeBlock(EffFlashBlock* block) { return free_block(block); }
int32_t FlashEvolvingRadialEmitQuads(FlashQuadInstance* instance) { return emit<EvolvingRadial>(instance, 3), 0; }
int32_t FlashEvolvingRadialQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C8A4, FlashEvolvingRadialResetGeometry, "ii");
QZ_PATCH(0x69C8A8, FlashEvolvingRadialCreateBlock, "ppp");
QZ_PATCH(0x69C8AC, FlashEvolvingRadialFreeBlock, "ip");
QZ_PATCH(0x69C8B4, FlashEvolvingRadialEmitQuads, "ip");
QZ_PATCH(0x69C8B8, FlashEvolvingRadialQueueDraw, "ip");

int32_t FlashDirectionalResetGeometry(GuestAddress instance) { return reset(instance, 4); }
void* FlashDirectionalCreateBlock(FlashSlotParams* params, void* image) { return create_block(params, 4, image_of(image)); }
int32_t FlashDirectionalFreeBlock(EffFlashBlock* block) { return free_block(block); }
void* FlashDirectionalCloneBlock(GuestAddress source) { return clone_block(source, 4); }
// Accepts a null block or null parameters and does nothing for them. It has no binding of its own
// below; create_block and clone_block call the shared routine directly.
int32_t FlashDirectionalInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params) {
  if (block) init_uvs(block, params);
  return 0;
}
int32_t FlashDirectionalEmitQuads(FlashQuadInstance* instance) { return emit<Directional>(instance, 4), 0; }
int32_t FlashDirectionalQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C8C0, FlashDirectionalResetGeometry, "ii");
QZ_PATCH(0x69C8C4, FlashDirectionalCreateBlock, "ppp");
QZ_PATCH(0x69C8C8, FlashDirectionalFreeBlock, "ip");
QZ_PATCH(0x69C8CC, FlashDirectionalCloneBlock, "pi");
QZ_PATCH(0x69C8D0, FlashDirectionalEmitQuads, "ip");
QZ_PATCH(0x69C8D4, FlashDirectionalQueueDraw, "ip");

int32_t FlashTexturedResetGeometry(GuestAddress instance) { return reset(instance, 5); }
void* FlashTexturedCreateBlock(FlashSlotParams* params, void* image) { return create_block(params, 5, image_of(image)); }
int32_t FlashTexturedFreeBlock(EffFlashBlock* block) { return free_block(block); }
void* FlashTexturedCloneBlock(GuestAddress source) { return clone_block(source, 5); }
int32_t FlashTexturedInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params) {
  if (block) init_uvs(block, params);
  return 0;
}
// Despite its name this runs the Textured emitter, whose quads slide along a fixed ray, and not
// the Directional one.
int32_t FlashTexturedEmitDirectionalQuads(FlashQuadInstance* instance) { return emit<Textured>(instance, 5), 0; }
int32_t FlashTexturedQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C8DC, FlashTexturedResetGeometry, "ii");
QZ_PATCH(0x69C8E0, FlashTexturedCreateBlock, "ppp");
QZ_PATCH(0x69C8E4, FlashTexturedFreeBlock, "ip");
QZ_PATCH(0x69C8E8, FlashTexturedCloneBlock, "pi");
QZ_PATCH(0x69C8EC, FlashTexturedEmitDirectionalQuads, "ip");
QZ_PATCH(0x69C8F0, FlashTexturedQueueDraw, "ip");

int32_t FlashCenteredStripResetGeometry(GuestAddress instance) { return reset(instance, 6); }
void* FlashCenteredStripCreateBlock(FlashSlotParams* params, void* image) { return create_block(params, 6, image_of(image)); }
int32_t FlashCenteredStripFreeBlock(EffFlashBlock* block) { return free_block(block); }
// Takes an instance address, hence the integer argument in its binding, where the free function
// takes the block itself.
void* FlashCenteredStripCloneBlock(GuestAddress source) { return clone_block(source, 6); }
int32_t FlashCenteredStripInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params) {
  if (block) init_uvs(block, params);
  return 0;
}
int32_t FlashCenteredStripEmitQuads(FlashQuadInstance* instance) { return emit<CenteredStrip>(instance, 6), 0; }
int32_t FlashCenteredStripQueueDraw(FlashQuadInstance* instance) { return queue(instance); }
QZ_PATCH(0x69C8F8, FlashCenteredStripResetGeometry, "ii");
QZ_PATCH(0x69C8FC, FlashCenteredStripCreateBlock, "ppp");
QZ_PATCH(0x69C900, FlashCenteredStripFreeBlock, "ip");
QZ_PATCH(0x69C904, FlashCenteredStripCloneBlock, "pi");
QZ_PATCH(0x69C908, FlashCenteredStripEmitQuads, "ip");
QZ_PATCH(0x69C90C, FlashCenteredStripQueueDraw, "ip");
