// The wind strips' animation: the frame loop the three variants share (spawn, age, retire and
// reshape every strip of one instance) and the funnel, falling-funnel and spiral shapes.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Effect/eff_wind.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"

using thunder::V3;

namespace {

// Rebuilds the ribbon vertices of one wind instance per call, straight in its locked geometry. The
// three entry points at the end each hand update_strips a spawn function, a shape function and the
// entry word of the V offset. update_strips walks the strip entries, where word 0 decides between
// waiting, spawning, shaping and expiring. Spawn rolls a strip's random values into its entry;
// shape later reads them, writes the rows and leaves the stepped values for the next frame, so the
// entries carry the motion between calls.
constexpr float kWindPi = 3.1415927f;

// Entry words hold either integers or float bits, so floats are copied bitwise instead of
// converted or reached through a cast pointer.
float word_f(const uint32_t* e, int i) {
  float f;
  std::memcpy(&f, e + i, 4);
  return f;
}
void set_f(uint32_t* e, int i, float f) { std::memcpy(e + i, &f, 4); }

float full_turn() { return qzpc_ee_float(qz_guest_read32(kWindFullTurn)); }
// Goes through int32_t, so a count of 2^31 or more would come out negative.
float as_float(uint32_t u) { return static_cast<float>(static_cast<int32_t>(u)); }

// The angle at age a: start + (speed + acceleration x a x 0.5) x a.
float angle_at(float start, float speed, float acceleration, float a) {
  return qzpc_ee_add(start, qzpc_ee_add(speed, (acceleration * a) * 0.5f) * a);
}

// The four vertices of a row about its centre c with half step d, and their V.
void write_row(float* verts, float* uv, uint32_t j, const V3& c, const V3& d, float v) {
  const V3 d2 = thunder::mul(d, 2.0f);
  const V3 row[4] = {thunder::add(c, d2), thunder::add(c, d), thunder::sub(c, d), thunder::sub(c, d2)};
  std::memcpy(verts + 12 * j, row, sizeof row);
  for (int k = 0; k < 4; ++k) uv[8 * j + 2 * k + 1] = v;
}

// Callers pass t = j / (segments + 1), so the last row stops short of the full V length: 3
// segments give t = 0, 0.25, 0.5 and 0.75.
float row_v(const EffWindParams* p, float v_offset, float t) { return qzpc_ee_add(v_offset, t * p->vLength); }

// The start radius and its step over the life into entry words r and r + 1.
void spawn_radius(uint32_t* e, const EffWindParams* p, int r) {
  const float radius = wind::rnd(p, 188, 192);
  set_f(e, r, radius);
  set_f(e, r + 1, qzpc_ee_div(qzpc_ee_sub(wind::rnd(p, 196, 200), radius), as_float(p->life)));
}

// Entry words of the funnel: 2 radius, 3 radius step, 4 height span, 5 its step, 6 angular speed,
// 7 start angle, 8 width, 9 twist, 10 curvature, 11 V offset.
void funnel_spawn(uint32_t* e, const EffWindParams* p, bool prewarm) {
  spawn_radius(e, p, 2);
  const float span = wind::rnd(p, 204, 208);
  set_f(e, 4, span);
  set_f(e, 5, qzpc_ee_div(qzpc_ee_sub(wind::rnd(p, 212, 216), span), as_float(p->life)));
  // The curvature's base is at 232 and its variance at 224, with the centre that funnel_shape
  // reads at 228 between them.
  set_f(e, 10, wind::rnd(p, 232, 224));
  set_f(e, 7, effMiscRandFloat(nullptr) * full_turn());
  set_f(e, 6, wind::rnd(p, 236, 240));
  set_f(e, 8, wind::rnd(p, 176, 180));
  set_f(e, 9, wind::rnd(p, 168, 172));
  set_f(e, 11, wind::rnd(p, 152, 156));
  e[0] = 0;
  if (!prewarm) return;
  // A random age below the life spreads prewarmed strips over their whole course. The span and
  // radius are stepped in place each frame, so they must be moved on to that age here.
  e[0] = effMiscRand(nullptr) % p->life;
  const float a = as_float(e[0]);
  set_f(e, 4, qzpc_ee_add(word_f(e, 4), word_f(e, 5) * a));
  set_f(e, 2, qzpc_ee_add(word_f(e, 2), word_f(e, 3) * a));
}

// Lays the ribbon round the axis while it climbs from y = 0, its width running along the funnel
// wall. The span and radius are stepped before use, so even the frame at age 0 shows one step.
void funnel_shape(uint32_t* e, const EffWindParams* p, float* verts, float* uv) {
  const float a = as_float(e[0]);
  float theta = angle_at(word_f(e, 7), word_f(e, 6), wind::field(p, 244), a);
  set_f(e, 4, qzpc_ee_add(word_f(e, 4), word_f(e, 5)));
  set_f(e, 2, qzpc_ee_add(word_f(e, 2), word_f(e, 3)));
  const uint32_t n = static_cast<uint32_t>(p->segments);
  const float rows = as_float(n + 1);
  const float dy = qzpc_ee_div(word_f(e, 4), rows);
  const float w = word_f(e, 8) * 0.25f;
  // The twist is shared over the rows and follows the sense of rotation: twist 6 with 3 segments
  // turns 1.5 per row, or -1.5 when the angular speed is negative.
  float step = qzpc_ee_div(word_f(e, 9), rows);
  if (word_f(e, 6) < 0.0f) step = -step;
  const float centre = wind::field(p, 228), curvature = word_f(e, 10), radius = word_f(e, 2);
  float y = 0.0f;
  for (uint32_t j = 0; j <= n; ++j) {
    const float t = qzpc_ee_div(as_float(j), rows);
    const float q = qzpc_ee_sub(t, centre);
    // The radius offset grows with the square of the distance from the centre: curvature 20 and
    // centre 0.5 add 5 at t = 0 and nothing at t = 0.5.
    const float k = (q * q) * curvature;
    const float r = qzpc_ee_add(radius, k);
    const float c = func_0052e6d8(theta), s = func_0052e878(theta);
    const V3 mid{r * c, y, r * s};
    const V3 d = thunder::mul(thunder::normalise({k * c, dy, k * s}), w);
    write_row(verts, uv, j, mid, d, row_v(p, word_f(e, 11), t));
    theta = qzpc_ee_add(theta, step);
    y = qzpc_ee_add(y, dy);
  }
}

// Entry words of the falling funnel: 2 radius, 3 radius step, 4 vertical speed, 5 head height,
// 6 angular speed, 7 start angle, 8 width, 9 length, 10 curvature, 11 V offset.
void falling_spawn(uint32_t* e, const EffWindParams* p, bool prewarm) {
  spawn_radius(e, p, 2);
  set_f(e, 4, wind::rnd(p, 220, 224));
  set_f(e, 5, effMiscRandFloat(nullptr) * wind::field(p, 204));
  set_f(e, 10, wind::rnd(p, 240, 232));
  set_f(e, 7, effMiscRandFloat(nullptr) * full_turn());
  set_f(e, 6, wind::rnd(p, 208, 212));
  set_f(e, 8, wind::rnd(p, 176, 180));
  set_f(e, 9, wind::rnd(p, 168, 172) * 10.0f);
  set_f(e, 11, wind::rnd(p, 152, 156));
  e[0] = 0;
  if (!prewarm) return;
  e[0] = effMiscRand(nullptr) % p->life;
  const float a = as_float(e[0]);
  float h = qzpc_ee_add(word_f(e, 5), word_f(e, 4) * a);
  // Height by the closed formula, since no frames were run: speed 2, deceleration 0.1 and age 10
  // change it by 20 - 5 = 15.
  h = qzpc_ee_sub(h, ((wind::field(p, 228) * a) * a) * 0.5f);
  set_f(e, 5, h);
  set_f(e, 2, qzpc_ee_add(word_f(e, 2), word_f(e, 3) * a));
}

// Points a straight ribbon along the strip's motion, taken from its position now and one frame on
// at the same angle. Here the curvature follows age over life, not the row, so all rows share one
// radius offset.
void falling_shape(uint32_t* e, const EffWindParams* p, float* verts, float* uv) {
  const float a = as_float(e[0]);
  const float life = as_float(p->life);
  const float theta = angle_at(word_f(e, 7), word_f(e, 6), wind::field(p, 216), a);
  const float c = func_0052e6d8(theta), s = func_0052e878(theta);
  const float centre = wind::field(p, 236), curvature = word_f(e, 10);
  const float radius = word_f(e, 2), radius_step = word_f(e, 3), h = word_f(e, 5);
  const float q = qzpc_ee_sub(qzpc_ee_div(a, life), centre);
  const float r = qzpc_ee_add(radius, curvature * (q * q));
  const V3 head{r * c, h, r * s};
  const float h_next = qzpc_ee_sub(qzpc_ee_add(h, word_f(e, 4)), wind::field(p, 228) * a);
  const float q_next = qzpc_ee_sub(qzpc_ee_div(qzpc_ee_add(a, 1.0f), life), centre);
  const float r_next = qzpc_ee_add(qzpc_ee_add(radius, radius_step), curvature * (q_next * q_next));
  const V3 next{r_next * c, h_next, r_next * s};
  const V3 dir = thunder::normalise(thunder::sub(next, head));
  // Stored only after the head used the old values; the next call starts from this height and
  // radius.
  set_f(e, 5, h_next);
  set_f(e, 2, qzpc_ee_add(radius, radius_step));
  // The cross product is not normalised: its length is the vertical part of the direction, so the
  // ribbon has its full width when moving straight up or down and narrows as the motion turns
  // radial.
  const V3 d = thunder::mul(thunder::cross(dir, {c, 0.0f, s}), word_f(e, 8) * 0.25f);
  const uint32_t n = static_cast<uint32_t>(p->segments);
  const float rows = as_float(n + 1);
  const V3 advance = thunder::mul(dir, qzpc_ee_div(word_f(e, 9), rows));
  V3 mid = head;
  for (uint32_t j = 0; j <= n; ++j) {
    write_row(verts, uv, j, mid, d, row_v(p, word_f(e, 11), qzpc_ee_div(as_float(j), rows)));
    mid = thunder::add(mid, advance);
  }
}

// Entry words of the spiral: 2 tilt about X, 3 tilt about Y, 4 radius, 5 radius step, 6 angular
// speed, 7 start angle, 8 width, 9 arc, 10 V offset.
void spiral_spawn(uint32_t* e, const EffWindParams* p, bool prewarm) {
  spawn_radius(e, p, 4);
  // Maps the draw to a signed angle: 0.75 gives 0.5 x pi. Both tilts stay fixed for the strip's
  // life.
  set_f(e, 2, (qzpc_ee_sub(effMiscRandFloat(nullptr), 0.5f) * 2.0f) * kWindPi);
  set_f(e, 3, (qzpc_ee_sub(effMiscRandFloat(nullptr), 0.5f) * 2.0f) * kWindPi);
  set_f(e, 7, effMiscRandFloat(nullptr) * full_turn());
  set_f(e, 6, wind::rnd(p, 204, 208));
  set_f(e, 8, wind::rnd(p, 176, 180));
  set_f(e, 9, wind::rnd(p, 168, 172));
  set_f(e, 10, wind::rnd(p, 152, 156));
  e[0] = 0;
  if (!prewarm) return;
  e[0] = effMiscRand(nullptr) % p->life;
  set_f(e, 4, qzpc_ee_add(word_f(e, 4), word_f(e, 5) * as_float(e[0])));
}

V3 ring_point(float phi, float r) { return thunder::turn({r * func_0052e6d8(phi), 0.0f, r * func_0052e878(phi)}); }

void spiral_shape(uint32_t* e, const EffWindParams* p, float* verts, float* uv) {
  const float a = as_float(e[0]);
  const float theta = angle_at(word_f(e, 7), word_f(e, 6), wind::field(p, 212), a);
  set_f(e, 4, qzpc_ee_add(word_f(e, 4), word_f(e, 5)));
  // ring_point passes no rotation of its own, so these three calls must come before the row loop,
  // and again for each strip because the tilts differ.
  effMiscRotateXVU(word_f(e, 2));
  effMiscRotateYVU(word_f(e, 3));
  effMiscCombineRotationVU();
  const uint32_t n = static_cast<uint32_t>(p->segments);
  const float rows = as_float(n + 1);
  float step = qzpc_ee_div(word_f(e, 9), rows);
  if (word_f(e, 6) < 0.0f) step = -step;
  const float r = word_f(e, 4), w = word_f(e, 8) * 0.25f;
  for (uint32_t j = 0; j <= n; ++j) {
    const float phi = qzpc_ee_add(theta, as_float(j) * step);
    const V3 at = ring_point(phi, r);
    const V3 next = ring_point(qzpc_ee_add(phi, step), r);
    // Both vectors lie in the tilted ring's plane, so their cross product stands on it and the
    // ribbon's width runs along the ring's axis.
    const V3 d = thunder::mul(thunder::normalise(thunder::cross(thunder::sub(next, at), at)), w);
    write_row(verts, uv, j, at, d, row_v(p, word_f(e, 10), qzpc_ee_div(as_float(j), rows)));
  }
}

}  // namespace

namespace wind {

// The variance only takes away from the base for draws between 0 and 1: base 10, variance 0.3 and
// draw 0.5 give 10 x (0.7 + 0.15) = 8.5. A draw is used up even at variance 0.
float rnd(const EffWindParams* p, uint32_t base_at, uint32_t variance_at) {
  const float variance = field(p, variance_at);
  return field(p, base_at) * qzpc_ee_add(qzpc_ee_sub(1.0f, variance), variance * effMiscRandFloat(nullptr));
}

void update_strips(GuestAddress instance, SpawnFn spawn, ShapeFn shape, uint32_t v_offset_word) {
  EffWindRecord* r = record_at(instance);
  if (!r || !r->block) return;
  const EffWindParams* p = params_of(r);
  const uint32_t c = static_cast<uint32_t>(r->frame), d = p->duration, life = p->life;
  // A duration of 0 means no end. A life of 0 must stop here, as the spawns divide by it and take
  // a remainder with it.
  if ((d != 0 && c > d) || life == 0) return;
  const bool prewarm = c == 0 && p->prewarm != 0;
  // Prewarming lets every free strip start in the first frame. Otherwise the lowest free indices
  // go first: 10 free strips at 2 per frame need five calls.
  int64_t budget = prewarm ? p->stripCount : p->spawnPerFrame;
  EffWindBlock* b = block_of(r);
  EffMultipartBlock* g = geometry_of(b);
  auto* geo = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(g->head.atomic)->geometry);
  qzsg_SgpGeometryLock(geo, 0xFF2);
  const uint32_t per_strip = g->head.vertexCount;
  float* verts = qz_guest_ptr<float>(qz_guest_ptr<SgpMorphTarget>(geo->morphTarget)->verts);
  float* uv = qz_guest_ptr<float>(geo->texCoords[0]);
  const uint32_t stride = entry_bytes(static_cast<uint32_t>(r->variant));
  for (int32_t i = 0; i < p->stripCount; ++i) {
    uint32_t* e = qz_guest_ptr<uint32_t>(b->entries + stride * uint32_t(i));
    float* v = verts + 3 * per_strip * uint32_t(i);
    const int32_t state = static_cast<int32_t>(e[0]);
    if (state == kWindStripRetired) continue;
    if (state == kWindStripFree) {
      // Zeroed vertices collapse the strip to a point while it waits. A strip spawned here keeps
      // them for this call and is first shaped on the next.
      std::memset(v, 0, 12 * per_strip);
      if (budget > 0) {
        spawn(e, p, prewarm);
        --budget;
      }
    } else if (e[0] >= life) {
      if (p->respawn == 0) {
        std::memset(v, 0, 12 * per_strip);
        // Later calls skip a retired strip, so its vertices have to be cleared before this.
        e[0] = static_cast<uint32_t>(kWindStripRetired);
      } else {
        // The last shape stays in the buffer until the next call clears it and, budget allowing,
        // spawns anew.
        e[0] = static_cast<uint32_t>(kWindStripFree);
      }
      set_material_colour(g->partMaterial[i], qz_guest_read32(kWindDefaultColour));
    } else {
      shape(e, p, v, uv + 2 * per_strip * uint32_t(i));
      float voff;
      std::memcpy(&voff, e + v_offset_word, 4);
      // Scrolled after shaping, so the first shaped frame uses the offset as spawned.
      voff = qzpc_ee_add(voff, p->vScroll);
      std::memcpy(e + v_offset_word, &voff, 4);
      e[0] += 1;
    }
  }
  qzsg_SgpGeometryUnlock(geo);
  if (g->head.drawFlags & 4) geo->lockedSinceLastInst |= 1;
}

}  // namespace wind

int32_t FunnelWindUpdateStrip(GuestAddress instance) {
  wind::update_strips(instance, funnel_spawn, funnel_shape, 11);
  return 0;
}
int32_t FallingFunnelWindUpdateStrip(GuestAddress instance) {
  wind::update_strips(instance, falling_spawn, falling_shape, 11);
  return 0;
}
// Spiral entries have 44 bytes, 11 words, so the V offset is word 10; word 11 would already belong
// to the next strip.
int32_t SpiralWindUpdateStrip(GuestAddress instance) {
  wind::update_strips(instance, spiral_spawn, spiral_shape, 10);
  return 0;
}
