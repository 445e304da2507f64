// Emitter shapes: the update skeleton every shape shares (spawn budget, prewarm, expiry, size
// and spin randomisation, key sampling, trails), the wave shape (row 1), the motion shape
// (row 2) and the cone shape (row 5), and the particle trails the shapes record.
#include <cstring>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_emitter_shape.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace effshape {

// Runs the particles of an emitter for one tick, from spawn through motion to expiry, and records
// the trail behind them. The wave, motion and cone updates each hand their own spawn, move and
// prewarm steps to one shared skeleton, which works out a spawn budget and then walks the
// particles. The age holds a particle's state: 0 and up is live, -1 is free, -2 is spent. The
// steps keep per-particle values in a raw state record that they copy out and back, and they pass
// vectors through shared VU0 registers, which later calls overwrite. Reordering random draws
// changes which value gets which draw.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float rnd() { return effMiscRandFloat(nullptr); }
uint32_t rnd_int() { return effMiscRand(nullptr); }
float f32_at(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float signed_unit() { return 2.0f * sub(rnd(), 0.5f); }
// With b = 10, f = 0.2 and a draw of 0.5 this gives 10 x (0.8 + 0.1) = 9. A fraction of 0 returns
// b but still takes a draw, so the random sequence does not depend on the parameter.
float randomised(float b, float f) { return b * add(sub(1.0f, f), f * rnd()); }
Params params_of(const EffEmitter* e) { return {static_cast<uint8_t*>(qz_g2h(e->params))}; }

}  // namespace effshape

using namespace effshape;

namespace {

constexpr int kAcc = kQzVu0Acc, kAll = kQzVu0XYZW, kPer = kQzVu0PerLane;
constexpr int kX = kQzVu0X, kY = kQzVu0Y, kZ = kQzVu0Z, kW = kQzVu0W, kXYZ = kX | kY | kZ;

// History points per particle (trailSteps x pointsPerStep).
int32_t history_of(const EffEmitter* e) {
  const Params p = params_of(e);
  const int32_t steps = p.i(kEffParamsTrailSteps), per_step = p.i(kEffParamsPointsPerStep);
  // Departure: a trail of negative sizes, or one the point array has no room for, is not recorded.
  if (steps <= 0 || per_step <= 0) return 0;
  const int64_t h = int64_t(steps) * per_step;
  if (int64_t(e->capacity) * (h + 1) > e->pointCount) return 0;
  return int32_t(h);
}
// The array starts with one point per particle; the histories follow as blocks of h points in
// particle order. With capacity 10 and h = 12, particle 2's history starts at point 34.
EffParticlePoint* history(EffEmitter* e, int32_t i, int32_t h) {
  return qz_guest_ptr<EffParticlePoint>(e->points) + e->capacity + int64_t(i) * h;
}

// Fills a free point: the shape's spawn, the skeleton's random words, then the key sampling. An
// ordinary spawn stays at age 0 and makes its first move on the next tick.
void skeleton_spawn(EffEmitter* e, const Shape& shape, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* state,
                    bool prewarm, int32_t h, int32_t index, GuestAddress previous) {
  const Params p = params_of(e);
  // A shape without prewarm spawns its first tick's particles as at any other tick.
  if (shape.prewarmMode == Prewarm::kNone) prewarm = false;
  pt->age = 0;
  shape.spawn(e, basis, pt, state, prewarm);
  SkeletonWords w;
  std::memcpy(&w, state + shape.skeletonWords, sizeof w);
  const float fs = p.f(kEffParamsSizeRandom);
  // With fs = 0.4 and a draw of 0.5 the factor is 0.6 + 0.2 = 0.8. It is drawn once and kept in
  // the state, so a particle keeps its relative size for life.
  w.sizeFactor = add(sub(1.0f, fs), fs * rnd());
  const uint8_t spin = p.b(kEffParamsSpinMode);
  // Mode 2 leaves the sampled angle as it is and takes no draws. The other modes randomise its
  // scale, and mode 1 also adds a random starting angle and flips the direction on an odd draw.
  if (spin == 2) {
    w.angleOffset = 0.0f, w.angleScale = 1.0f;
  } else {
    const float fa = p.f(kEffParamsAngleRandom);
    w.angleScale = add(sub(1.0f, fa), fa * rnd());
    w.angleOffset = 0.0f;
    if (spin == 1) {
      w.angleOffset = rnd() * f32_at(kEffPhaseRange);
      if (rnd_int() & 1u) w.angleScale = -w.angleScale;
    }
  }
  // Written after the shape's spawn step, so whatever that step left in these three words is
  // replaced.
  std::memcpy(state + shape.skeletonWords, &w, sizeof w);
  if (shape.prewarmMode != Prewarm::kInSpawn) pt->age = 0;
  // Taken before the prewarm step moves the point, so the sampler gets the spawn position as the
  // previous one.
  std::memcpy(qz_g2h(previous), pt->position, 16);
  const int32_t L = p.i(kEffParamsLifetime);
  if (prewarm && shape.prewarmMode == Prewarm::kSkeleton) {
    // Gives an age from 0 to L - 1. The skeleton has already returned for a lifetime of 0, which
    // would make this a division by zero.
    const int32_t a = int32_t(rnd_int() % uint32_t(L));
    shape.prewarm(e, basis, pt, state, a);
    pt->age = a;
  }
  mdlEffectSampleKeyState(qz_h2g(pt), p.p, pt->age, previous);
  // Must follow the sampling: the stored factors apply to the size and angle the sampler leaves in
  // the point.
  pt->size = pt->size * w.sizeFactor;
  pt->angle = add(pt->angle * w.angleScale, w.angleOffset);
  if (prewarm) {
    if (h != 0) {
      // The trail update seeds slot 0 only at age 0, and a prewarmed particle skips that age
      // because of the increment below. Without this copy its first trail step would shift a stale
      // point.
      EffParticlePoint* slot0 = history(e, index, h);
      *slot0 = *pt;
      slot0->age = -1;
    }
    pt->age += 1;
  }
}

// Steps a live particle by one tick. Move, sampling and trail all work with the age before the
// increment, so the first update runs at age 0, which is also what makes the trail reset itself.
void skeleton_update(EffEmitter* e, const Shape& shape, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* state,
                     GuestAddress previous) {
  const Params p = params_of(e);
  const int32_t a = pt->age;
  std::memcpy(qz_g2h(previous), pt->position, 16);
  shape.move(e, basis, pt, state, a);
  mdlEffectSampleKeyState(qz_h2g(pt), p.p, a, previous);
  SkeletonWords w;
  std::memcpy(&w, state + shape.skeletonWords, sizeof w);
  pt->size = pt->size * w.sizeFactor;
  pt->angle = add(pt->angle * w.angleScale, w.angleOffset);
  mdlEffectUpdateParticleTrail(e, pt);
  pt->age = a + 1;
}

}  // namespace

namespace effshape {

// Expects a particle's age to be -1 before its first spawn. Returns 0 in every case, including the
// early exits.
int32_t skeleton(EffEmitter* e, const Shape& shape, uint16_t row) {
  const Params p = params_of(e);
  const int32_t N = e->capacity, L = p.i(kEffParamsLifetime), E = p.i(kEffParamsEmitDuration), t = e->ticks;
  if (L == 0) return 0;
  // Departure: an emitter with fewer points than particles would be read past its array.
  if (N > e->pointCount) return 0;
  // The spacing of the state records comes from the shape table, not from the C++ struct, so a
  // record may be longer than the fields used here.
  const int32_t stride = qz_guest_ptr<EffEmitterShapeRow>(kEffEmitterShapeTable + 16u * row)->stateBytes;
  // Departure: a state record shorter than the shape's own fields would be written past.
  if (stride < int32_t(shape.stateBytes)) return 0;
  const EffEmitterBasis basis(e, shape.rotates);
  int32_t budget = 0;
  bool prewarm = false;
  // An emit duration of 0 means endless emission. Once a limited duration is over the budget stays
  // 0, while live particles go on moving until they expire.
  if (E == 0 || t < E) {
    const float f = p.f(kEffParamsEmitRateRandom);
    if (t == 0 && p.b(kEffParamsPrewarm) != 0) {
      prewarm = true;
      // The prewarm tick may fill all N particles at once and leaves the accumulator alone.
      budget = f > 0.0f ? qzpc_ee_ftoi(float(N) * (rnd() * sub(f32_at(kEffSpawnRandomBase), f))) : N;
    } else {
      const float rate = float(qz_guest_read32(e->params + kEffParamsEmitRate));
      e->spawnAccumulator = add(e->spawnAccumulator, f > 0.0f ? rate * (rnd() * sub(f32_at(kEffSpawnRandomBase), f)) : rate);
      budget = qzpc_ee_ftoi(func_0052e788(e->spawnAccumulator));
      // Only the whole particles are taken out, so a fraction carries over to the next tick. The
      // budget is deducted before the walk, so particles that find no free slot are dropped, not
      // postponed.
      e->spawnAccumulator = sub(e->spawnAccumulator, float(budget));
    }
  }
  if (N <= 0) return 0;
  // Under endless emission an expired slot becomes free again. Under a limited duration it becomes
  // -2 and the walk skips it from then on, so a slot is not refilled.
  const int32_t finished = E == 0 ? -1 : -2;
  const int32_t h = history_of(e);
  // The previous position handed to the key sampler by guest address.
  const efftree::Scratch previous(16);
  if (!previous.floats()) return 0;
  const GuestAddress prev = qz_h2g(previous.floats());
  EffParticlePoint* points = qz_guest_ptr<EffParticlePoint>(e->points);
  uint8_t* states = static_cast<uint8_t*>(qz_g2h(e->shapeState));
  for (int32_t i = 0; i < N; ++i) {
    EffParticlePoint* pt = &points[i];
    uint8_t* state = states + int64_t(stride) * i;
    // Expiry comes before the spawn test, so a slot that expires now can be refilled in the same
    // tick. Its history is marked unused as well, so the next particle does not inherit the old
    // trail.
    if (pt->age >= L) {
      pt->age = finished;
      EffParticlePoint* hist = history(e, i, h);
      for (int32_t j = 0; j < h; ++j) hist[j].age = -1;
    }
    if (pt->age == -2) continue;
    if (pt->age == -1) {
      if (budget == 0) continue;
      skeleton_spawn(e, shape, basis, pt, state, prewarm, h, i, prev);
      --budget;
    } else if (pt->age >= 0) {
      skeleton_update(e, shape, basis, pt, state, prev);
    }
  }
  return 0;
}

void add_scaled(float* position, const float* dir, float k) {
  for (int c = 0; c < 3; ++c) position[c] = add(position[c], dir[c] * k);
}

// d must have four floats, since a whole register is copied in and out.
void spawn_direction(const EffEmitter* e, const EffEmitterBasis& basis, float* d) {
  std::memcpy(qzpc_vu0.vf[10], d, 16);
  spawnVuNormalize10();
  std::memcpy(d, qzpc_vu0.vf[10], 16);
  if (!local_space(e)) basis.turn(d, d);
}

// Reads the base parameters and writes the working ones, so repeated calls do not compound: a base
// of 2 scaled by 3 gives 6, and a later scale of 0.5 gives 1, not 3.
void apply_scale(EffEmitter* e, float scale, std::initializer_list<uint32_t> own) {
  auto one = [&](uint32_t off) {
    float b;
    std::memcpy(&b, qz_g2h(e->baseParams + off), 4);
    const float v = b * scale;
    std::memcpy(qz_g2h(e->params + off), &v, 4);
  };
  for (uint32_t off : {0x64u, 0x68u, 0x74u, 0x7Cu, 0x84u}) one(off);
  for (uint32_t off : own) one(off);
}

void motion_place(EffEmitter* e, const MotionWords& w, EffParticlePoint* pt, uint8_t* raw, const float* d) {
  const Params p = params_of(e);
  MotionState s;
  std::memcpy(&s, raw, sizeof s);
  std::memcpy(s.direction, d, 12);
  s.speed = func_0052e788(randomised(p.f(w.speed), p.f(w.speedRandom)));
  const float r = randomised(p.f(w.radius), p.f(w.radiusRandom));
  // The sign comes from the speed parameter, not from the draw, and affects only the spawn point.
  // With a negative speed, d = (0, 1, 0) and r = 5, the particle starts at y = -5 while its stored
  // direction still points up.
  const float sign = p.f(w.speed) < 0.0f ? -1.0f : 1.0f;
  for (int c = 0; c < 3; ++c) pt->position[c] = (d[c] * sign) * r;
  pt->position[3] = 0.0f;
  // In local space the point stays relative to the emitter; otherwise the emitter position is
  // added once here, and particles already spawned do not follow the emitter.
  if (!local_space(e))
    for (int c = 0; c < 3; ++c) pt->position[c] = add(pt->position[c], p.v(kEffParamsPosition)[c]);
  std::memcpy(raw, &s, sizeof s);
}

}  // namespace effshape

namespace {

// ---- Wave (row 1) ----

struct WaveState {
  float axis[3], swing[3];
  float phase, lastSine, amplitude, amplitudeStep, phaseStep, speed;
  SkeletonWords words;
};
static_assert(sizeof(WaveState) == 60);
enum : uint32_t {
  kWaveSpread = 0xC8, kWaveSpeed = 0xCC, kWaveSpeedRandom = 0xD0, kWaveDeceleration = 0xD4,
  kWaveAmpStart = 0xD8, kWaveAmpStartRandom = 0xDC, kWaveAmpEnd = 0xE0, kWaveAmpEndRandom = 0xE4,
  kWavePhaseSpeed = 0xE8, kWavePhaseSpeedRandom = 0xEC,
};

}  // namespace

void effshape::wave_spawn_with(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw,
                               GuestAddress up, void (*after_speed)(EffEmitter*, uint8_t* raw)) {
  const Params p = params_of(e);
  WaveState s;
  std::memcpy(&s, raw, sizeof s);
  float v[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  if (!local_space(e)) {
    std::memcpy(v, qz_g2h(up), 16);
    basis.turn(v, v);
  }
  std::memcpy(s.axis, v, 12);
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The swing lies in the emitter's xz plane, at right angles to the local y axis.
  w[0] = signed_unit();
  w[2] = signed_unit();
  spawn_direction(e, basis, w);
  std::memcpy(s.swing, w, 12);
  s.speed = randomised(p.f(kWaveSpeed), p.f(kWaveSpeedRandom));
  // The callback gets the raw record, while this function's values are still in the local copy. It
  // must write past the wave's own fields, as the copy at the end overwrites those.
  if (after_speed) after_speed(e, raw);
  s.amplitude = randomised(p.f(kWaveAmpStart), p.f(kWaveAmpStartRandom));
  const float end = randomised(p.f(kWaveAmpEnd), p.f(kWaveAmpEndRandom));
  // Spreads the change over the lifetime: from 2 to 5 in 30 ticks is 0.1 per tick.
  s.amplitudeStep = qzpc_ee_div(sub(end, s.amplitude), float(p.i(kEffParamsLifetime)));
  s.phaseStep = randomised(p.f(kWavePhaseSpeed), p.f(kWavePhaseSpeedRandom));
  s.phase = rnd() * f32_at(kEffPhaseRange);
  // Matches the starting phase, so the first move, which has not advanced the phase yet, adds no
  // swing.
  s.lastSine = func_0052e878(s.phase);
  const float k = p.f(kWaveSpread) * signed_unit();
  for (int c = 0; c < 3; ++c) pt->position[c] = s.swing[c] * k;
  pt->position[3] = 0.0f;
  if (!local_space(e))
    for (int c = 0; c < 3; ++c) pt->position[c] = add(pt->position[c], p.v(kEffParamsPosition)[c]);
  // The wave's own words only: the skeleton writes its words after, and a shape built on this
  // spawn keeps its further words past them.
  std::memcpy(raw, &s, offsetof(WaveState, words));
}

namespace {

void wave_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  wave_spawn_with(e, basis, pt, raw, kEffWaveUp, nullptr);
}

// Adds only the change of the swing since the last tick, so no centre line needs to be stored:
// with amplitude 2, a rise from 0.5 to 0.8 moves the particle 0.6 along the swing.
void wave_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t a) {
  const Params p = params_of(e);
  WaveState s;
  std::memcpy(&s, raw, sizeof s);
  const float sine = func_0052e878(s.phase);
  add_scaled(pt->position, s.swing, s.amplitude * sub(sine, s.lastSine));
  // The speed is not clamped, so a particle can turn back along the axis: speed 3 with
  // deceleration 0.5 gives -1 at age 8.
  add_scaled(pt->position, s.axis, sub(s.speed, float(a) * p.f(kWaveDeceleration)));
  s.phase = add(s.phase, s.phaseStep);
  s.amplitude = add(s.amplitude, s.amplitudeStep);
  s.lastSine = sine;
  std::memcpy(raw, &s, sizeof s);
}

// Jumps to the given age in closed form: speed 3 with deceleration 0.5 at age 4 gives 12 - 4 = 8
// along the axis.
void wave_prewarm(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  WaveState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  add_scaled(pt->position, s.axis, sub(s.speed * a, p.f(kWaveDeceleration) * a * a * 0.5f));
  s.phase = add(s.phase, s.phaseStep * a);
  s.amplitude = add(s.amplitude, s.amplitudeStep * a);
  const float sine = func_0052e878(s.phase);
  add_scaled(pt->position, s.swing, s.amplitude * sine);
  // One more step leaves phase and amplitude as wave_move would after this age, and the stored
  // sine lets the next move add only the difference.
  s.phase = add(s.phase, s.phaseStep);
  s.amplitude = add(s.amplitude, s.amplitudeStep);
  s.lastSine = sine;
  std::memcpy(raw, &s, sizeof s);
}

constexpr Shape kWave = {sizeof(WaveState), offsetof(WaveState, words), true, wave_spawn, wave_move, wave_prewarm};

// ---- Motion (row 2) and cone (row 5) ----

constexpr uint32_t kConeSpread = 0xD0, kConeSpreadRandom = 0xD4;

// Needs no rotation basis, since the direction is drawn on all three axes; kMotion therefore
// leaves the basis off.
void motion_spawn(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, bool) {
  float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int c = 0; c < 3; ++c) d[c] = signed_unit();
  std::memcpy(qzpc_vu0.vf[10], d, 16);
  spawnVuNormalize10();
  std::memcpy(d, qzpc_vu0.vf[10], 16);
  motion_place(e, kMotionWords, pt, raw, d);
}

void cone_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  const float spread = randomised(p.f(kConeSpread), p.f(kConeSpreadRandom));
  float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The spread trades height for width before normalising: 0 points straight along y, 0.25 gives y
  // = 0.75 with x and z scaled by 0.25, and 1 leaves the direction flat.
  d[0] = signed_unit() * spread;
  d[1] = sub(1.0f, spread);
  d[2] = spread * signed_unit();
  spawn_direction(e, basis, d);
  motion_place(e, kConeWords, pt, raw, d);
}

// position += direction x max(0, v), less the fall along y.
void motion_step(EffParticlePoint* pt, const MotionState& s, float v, float fall) {
  // A decelerating particle stops instead of reversing, though the fall still applies. The negated
  // test also turns a NaN into 0.
  if (!(v > 0.0f)) v = 0.0f;
  float* step = qzpc_vu0.vf[11];
  for (int c = 0; c < 3; ++c) step[c] = s.direction[c] * v;
  step[1] = sub(step[1], fall);
  step[3] = 0.0f;
  std::memcpy(qzpc_vu0.vf[10], pt->position, 16);
  qz_vu0_add_s(10, kAll, 10, 11, kPer);
  std::memcpy(pt->position, qzpc_vu0.vf[10], 16);
}

template <const MotionWords& W>
void motion_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  MotionState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  motion_step(pt, s, add(s.speed, p.f(W.acceleration) * a), p.f(W.gravity) * a);
}

template <const MotionWords& W>
void motion_prewarm(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  MotionState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  motion_step(pt, s, add(s.speed * a, p.f(W.acceleration) * a * a * 0.5f), p.f(W.gravity) * a * a * 0.5f);
}

constexpr Shape kMotion = {sizeof(MotionState), offsetof(MotionState, words), false, motion_spawn,
                           motion_move<kMotionWords>, motion_prewarm<kMotionWords>};
constexpr Shape kCone = {sizeof(MotionState), offsetof(MotionState, words), true, cone_spawn, cone_move, cone_prewarm};

}  // namespace

namespace effshape {
// Gives other files the cone's steps, as the templates are in this file's unnamed namespace.
void cone_move(EffEmitter* e, const EffEmitterBasis& b, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  motion_move<kConeWords>(e, b, pt, raw, age);
}
void cone_prewarm(EffEmitter* e, const EffEmitterBasis& b, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  motion_prewarm<kConeWords>(e, b, pt, raw, age);
}
}  // namespace effshape

// Scales VF10.xyz to unit length and leaves w alone; VF2, the accumulator and Q are overwritten.
// VF0.w is the constant 1, so the three products sum x, y and z squared into VF2.w. For (3, 0, 4)
// that is 25, Q is 0.2 and the result (0.6, 0, 0.8).
void spawnVuNormalize10() {
  qz_vu0_mul_s(2, kXYZ, 10, 10, kPer);
  qz_vu0_mul_s(kAcc, kW, 0, 2, 0);
  qz_vu0_madd_s(kAcc, kW, 0, 2, 1);
  qz_vu0_madd_s(2, kW, 0, 2, 2);
  float q = qzpc_ee_rsqrt(1.0f, qzpc_vu0.vf[2][3]);
  const uint32_t bits = qzpc_ee_bits(q);
  // Keeps Q to values the vector unit can hold: NaN and denormals become 0, and infinity becomes
  // the largest finite number of the same sign. A zero vector therefore stays zero.
  if (q != q) q = 0.0f;
  else if ((bits & 0x7F800000u) == 0x7F800000u) q = qzpc_ee_float((bits & 0x80000000u) | 0x7F7FFFFFu);
  else if ((bits & 0x7F800000u) == 0) q = 0.0f;
  qzpc_vu0.q = q;
  qz_vu0_mulq_s(10, kXYZ, 10);
}

int32_t EffWaveUpdate(EffEmitter* e) { return skeleton(e, kWave, 1); }
QZ_PATCH(0x69C520, EffWaveUpdate, "ip");
int32_t EffWaveApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kWaveSpread, kWaveSpeed, kWaveDeceleration, kWaveAmpStart, kWaveAmpEnd});
  return 0;
}
QZ_PATCH(0x69C524, EffWaveApplyScale, "ipx");

int32_t EffMotionEmitterUpdate(EffEmitter* e) { return skeleton(e, kMotion, 2); }
QZ_PATCH(0x69C530, EffMotionEmitterUpdate, "ip");
int32_t EffMotionApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kMotionWords.radius, kMotionWords.speed, kMotionWords.acceleration, kMotionWords.gravity});
  return 0;
}
QZ_PATCH(0x69C534, EffMotionApplyScale, "ipx");

int32_t EffConeEmitterUpdate(EffEmitter* e) { return skeleton(e, kCone, 5); }
QZ_PATCH(0x69C560, EffConeEmitterUpdate, "ip");
int32_t EffConeApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kConeWords.radius, kConeWords.speed, kConeWords.acceleration, kConeWords.gravity});
  return 0;
}
QZ_PATCH(0x69C564, EffConeApplyScale, "ipx");

// ---- Trails ----

void mdlEffectUpdateParticleTrail(EffEmitter* e, EffParticlePoint* pt) {
  const int32_t H = history_of(e);
  if (H == 0) return;
  const Params p = params_of(e);
  const int32_t G = p.i(kEffParamsTrailSteps), K = p.i(kEffParamsPointsPerStep);
  const int32_t index = int32_t(pt - qz_guest_ptr<EffParticlePoint>(e->points));
  // Departure: a point outside the particles has no history.
  if (index < 0 || index >= e->capacity) return;
  EffParticlePoint* slot = history(e, index, H);
  const int32_t a = pt->age;
  // The loop also marks slot 0 unused; the copy is kept only as the starting point for the next
  // tick's shift.
  if (a == 0) {
    slot[0] = *pt;
    for (int32_t j = 0; j < H; ++j) slot[j].age = -1;
    return;
  }
  // Slot 0 still holds the previous tick's particle, marked unused. Giving it its real age makes
  // it a valid point before it is shifted to slot K.
  slot[0].age = a - 1;
  if (H != K) {
    const float A = float(pt->color >> 24);
    const float inc = qzpc_ee_div(1.0f, float(H));
    float f = 0.0f;
    // Runs from the oldest slot down so that no source is overwritten before it is copied. Alpha
    // is recomputed from the particle's current alpha A, so the fade does not compound: with H = 8
    // and K = 2, slot 7 gets 0, slot 6 gets A/8 and slot 2 gets 5A/8.
    for (int32_t k = H - 1; k >= K; --k) {
      slot[k] = slot[k - K];
      slot[k].color = (slot[k - K].color & 0xFFFFFFu) | uint32_t(qzpc_ee_ftoi(f * A)) << 24;
      f = add(f, inc);
    }
  }
  slot[0] = *pt;
  // The newest point coincides with the particle itself, so it stays unused until the next tick.
  slot[0].age = -1;
  if (G < 2 || K == 1) return;
  // The curve needs the position from two ticks ago, which requires a third trail step and an age
  // of at least 2. Otherwise the points lie on a straight line.
  const bool straight = G < 3 || a < 2;
  const EffParticlePoint* P = &slot[K];
  if (straight) {
    if (a < 1 || P->age < 0) return;
  } else if (slot[2 * K].age < 0) {
    return;
  }
  // The Catmull-Rom control points, in guest memory.
  const efftree::Scratch control(64);
  if (!straight && !control.floats()) return;
  if (!straight) {
    float* c = control.floats();
    std::memcpy(c, slot[2 * K].position, 16);
    std::memcpy(c + 4, P->position, 16);
    std::memcpy(c + 8, pt->position, 16);
    // There is no later position yet, so the particle's own serves as both third and fourth
    // control point.
    std::memcpy(c + 12, pt->position, 16);
  }
  // With K = 4 the step is 0.2, and slots 3, 2 and 1 get u = 0.2, 0.4 and 0.6, counted from the
  // previous position towards the particle.
  const float step = qzpc_ee_div(1.0f, float(K + 1));
  const float d_size = sub(pt->size, P->size), d_angle = sub(pt->angle, P->angle);
  const float scale = qzpc_ee_float(kEffColorScaleBits);
  float from[4], to[4];
  for (int c = 0; c < 4; ++c) {
    from[c] = float((P->color >> (8 * c)) & 0xFF) * scale;
    to[c] = float((pt->color >> (8 * c)) & 0xFF) * scale;
  }
  // VF12 = c, VF13 = the increment (step, step, step, 0) x (particle - P).
  std::memcpy(qzpc_vu0.vf[12], from, 16);
  std::memcpy(qzpc_vu0.vf[13], to, 16);
  qz_vu0_sub_s(13, kAll, 13, 12, kPer);
  qzpc_vu0.vf[2][0] = step;
  qz_vu0_mul_s(13, kXYZ, 13, 2, 0);
  qzpc_vu0.vf[13][3] = 0.0f;
  // The colour and its increment are kept outside the registers, because the position step below
  // reuses VF12.
  float c_acc[4], incr[4];
  std::memcpy(c_acc, qzpc_vu0.vf[12], 16);
  std::memcpy(incr, qzpc_vu0.vf[13], 16);
  const EffParticlePoint head = *pt, from_point = *P;
  float u = 0.0f;
  for (int32_t j = 1; j <= K - 1; ++j) {
    u = add(u, step);
    EffParticlePoint& out = slot[K - j];
    if (straight) {
      std::memcpy(qzpc_vu0.vf[11], head.position, 16);
      std::memcpy(qzpc_vu0.vf[12], from_point.position, 16);
      qzpc_vu0.vf[2][0] = u;
      // VF3.w becomes 1 - u, so VF10 = head x u + previous x (1 - u).
      qz_vu0_sub_s(3, kW, 0, 2, 0);
      qz_vu0_mul_s(kAcc, kAll, 11, 2, 0);
      qz_vu0_madd_s(10, kAll, 12, 3, 3);
    } else {
      mdlEffectCatmullRomVU(control.floats(), u);
    }
    std::memcpy(out.position, qzpc_vu0.vf[10], 16);
    out.size = add(from_point.size, d_size * u);
    out.angle = add(from_point.angle, d_angle * u);
    std::memcpy(qzpc_vu0.vf[12], c_acc, 16);
    std::memcpy(qzpc_vu0.vf[13], incr, 16);
    // The colour advances before it is packed, so the first point is already one step away from P,
    // in line with u.
    qz_vu0_add_s(12, kAll, 12, 13, kPer);
    std::memcpy(c_acc, qzpc_vu0.vf[12], 16);
    uint32_t colour = 0;
    for (int c = 0; c < 4; ++c) colour |= (uint32_t(qzpc_ee_ftoi(c_acc[c] * 255.0f)) & 0xFF) << (8 * c);
    out.color = colour;
    out.age = a;
  }
}
