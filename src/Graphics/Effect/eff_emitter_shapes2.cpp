// Emitter shapes 3, 4 and 6 to 11 on the shared update skeleton: the helix and the orbit
// (circles in closed form from the age, anchored where the particle was born), the cone angle
// (a downward fan of headings), Bezier paths, the floor (bounces on a plane), the bounded sphere
// (reflections inside a growing sphere), the swirl (turns about the emitter's vertical) and the
// sway (the wave with gravity and a floor), and their apply-scale functions.
#include <cstddef>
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

using namespace effshape;

namespace {

// Shorthand for the vector-unit calls below: kAcc as the destination sends the result to the
// accumulator, and kPer in the last argument works lane with lane, where 0, 1 or 2 there spreads
// the x, y or z of the second operand over the lanes.
constexpr int kAcc = kQzVu0Acc, kAll = kQzVu0XYZW, kPer = kQzVu0PerLane;
constexpr int kXYZ = kQzVu0X | kQzVu0Y | kQzVu0Z;

// The bit pattern of single-precision pi, about 3.1415927, given as bits so the constant is exact.
float pi() { return qzpc_ee_float(0x40490FDB); }
float cosine(float a) { return func_0052e6d8(a); }
float sine(float a) { return func_0052e878(a); }
float lifetime(const Params& p) { return float(p.i(kEffParamsLifetime)); }
// A NaN fails the comparison and also comes out as 0.
float max0(float v) { return v > 0.0f ? v : 0.0f; }

// out = VF28 x v.x + VF29 x v.y + VF30 x v.z (the rotation in VF28 to VF30).
void rotate(const float* v, float* out) {
  // The input is copied into VF10 before the output is written, so v and out may be the same
  // array, as in bezier_spawn. Both must hold four floats. The caller must have loaded VF28 to
  // VF30 beforehand, and VF10 and the accumulator are overwritten.
  std::memcpy(qzpc_vu0.vf[10], v, 16);
  qzpc_vu0.vf[10][3] = 0.0f;
  qz_vu0_mul_s(kAcc, kAll, 28, 10, 0);
  qz_vu0_madd_s(kAcc, kAll, 29, 10, 1);
  qz_vu0_madd_s(10, kAll, 30, 10, 2);
  std::memcpy(out, qzpc_vu0.vf[10], 16);
}
// a + b over x, y and z by the vector unit; w of the result 0.
void vadd(const float* a, const float* b, float* out) {
  // Twelve-byte copies let the inputs be three-float fields such as anchorPosition, but out needs
  // room for four because w is written on its own at the end. out may be a or b.
  std::memcpy(qzpc_vu0.vf[11], a, 12);
  std::memcpy(qzpc_vu0.vf[12], b, 12);
  qz_vu0_add_s(11, kXYZ, 11, 12, kPer);
  std::memcpy(out, qzpc_vu0.vf[11], 12);
  out[3] = 0.0f;
}
// v made unit with spawnVuNormalize10 (a zero vector stays zero).
void unit(float* v) {
  std::memcpy(qzpc_vu0.vf[10], v, 16);
  qzpc_vu0.vf[10][3] = 0.0f;
  spawnVuNormalize10();
  std::memcpy(v, qzpc_vu0.vf[10], 16);
}
// A fresh random direction: (2 (r - 0.5), 2 (r - 0.5), 2 (r - 0.5)) drawn x, y, z, made unit.
void random_unit(float* d) {
  // The comma operator fixes the order of the three draws. Reordering them would hand each axis a
  // different number from the random sequence.
  d[0] = signed_unit(), d[1] = signed_unit(), d[2] = signed_unit(), d[3] = 0.0f;
  unit(d);
}
// position = o x (s, s, s, 0), o = d negated when the speed parameter is negative, plus the
// emitter position (x, y and z) unless local space.
void place_along(EffEmitter* e, EffParticlePoint* pt, const float* d, float s, bool negative) {
  const Params p = params_of(e);
  const float sign = negative ? -1.0f : 1.0f;
  // The sign turns only the offset; the caller's d stays as it was. With d = (0, -1, 0), s = 5 and
  // negative set, y becomes (-1 x -1) x 5 = 5.
  for (int c = 0; c < 3; ++c) pt->position[c] = (d[c] * sign) * s;
  pt->position[3] = 0.0f;
  if (!local_space(e))
    for (int c = 0; c < 3; ++c) pt->position[c] = add(pt->position[c], p.v(kEffParamsPosition)[c]);
}
// theta = start + (speed + acceleration x a x 0.5) x a of the helix and the orbit.
float circle_angle(float start, float speed, float acceleration, float a) {
  // Worked out afresh from the age, so no rounding builds up from tick to tick. Start 1, speed
  // 0.1, acceleration 0.01 and age 10 give 1 + (0.1 + 0.05) x 10 = 2.5.
  return add(start, add(speed, (acceleration * a) * 0.5f) * a);
}
// R(start) and the per-tick step to R(end) over the lifetime, in draw order.
void radius_and_step(const Params& p, uint32_t start, float* radius, float* step) {
  *radius = randomised(p.f(start), p.f(start + 4));
  // The four words must lie in a row from `start`: start radius, its randomness, end radius, its
  // randomness. A radius going from 10 to 40 over a lifetime of 60 gets a step of 0.5.
  const float end = randomised(p.f(start + 8), p.f(start + 12));
  *step = qzpc_ee_div(sub(end, *radius), lifetime(p));
}

// ---- Helix (row 3) ----

struct HelixState {
  // Anchor taken from the emitter once, at spawn, so a particle keeps its own axis when the
  // emitter later moves or turns. Both anchor fields are left unset in local space, where
  // helix_place doesn't read them.
  float anchorPosition[3];
  float anchorRotation[4];
  // height and radius are running values that each tick changes; the other four are drawn at spawn
  // and then only read.
  float height, radius, radiusStep, startAngle, angularSpeed, riseSpeed;
  // Belongs to the skeleton. The helix functions store back just the bytes before this field, so a
  // new shape field has to go above it.
  SkeletonWords words;
};
// Pins the record layout: seven anchor floats end at 28, six more floats end at 52, and the
// skeleton words take the last 12 bytes.
static_assert(sizeof(HelixState) == 64 && offsetof(HelixState, height) == 28 && offsetof(HelixState, words) == 52);
// Byte offsets into the emitter's parameter block. The gaps after kHelixRadiusStart and
// kHelixRadiusEnd are their randomness words, which radius_and_step reaches by adding 4 and 12.
enum : uint32_t {
  kHelixHeightSpread = 0xC8, kHelixRadiusStart = 0xCC, kHelixRadiusEnd = 0xD4, kHelixAngularSpeed = 0xDC,
  kHelixAngularSpeedRandom = 0xE0, kHelixRiseSpeed = 0xE4, kHelixRiseSpeedRandom = 0xE8,
  kHelixAngularAcceleration = 0xEC, kHelixGravity = 0xF0,
};

// position = the local point at `theta`, turned by the anchor rotation and carried to the anchor
// unless local space.
void helix_place(const EffEmitter* e, EffParticlePoint* pt, const HelixState& s, float theta) {
  // The circle lies in the local x-z plane, with height along local y.
  const float p[4] = {cosine(theta) * s.radius, s.height, sine(theta) * s.radius, 0.0f};
  if (local_space(e)) {
    std::memcpy(pt->position, p, 16);
    return;
  }
  // VF10 carries the anchor rotation into the matrix build, whose result rotate then reads from
  // VF28 to VF30. The build has to come first, since rotate reuses VF10 for the point.
  std::memcpy(qzpc_vu0.vf[10], s.anchorRotation, 16);
  effMiscBuildRotationVU();
  float v[4];
  rotate(p, v);
  vadd(v, s.anchorPosition, pt->position);
}

// Draws the particle's constants, fixes its anchor and places it at the start angle. The draws run
// radius, end radius, angle, angular speed, rise speed, height; changing that order changes the
// look of a given random sequence.
void helix_spawn(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  HelixState s;
  std::memcpy(&s, raw, sizeof s);
  radius_and_step(p, kHelixRadiusStart, &s.radius, &s.radiusStep);
  s.startAngle = rnd() * f32_at(kEffPhaseRange);
  s.angularSpeed = randomised(p.f(kHelixAngularSpeed), p.f(kHelixAngularSpeedRandom));
  s.riseSpeed = randomised(p.f(kHelixRiseSpeed), p.f(kHelixRiseSpeedRandom));
  // Particles start scattered along the axis, at a random fraction of the height spread.
  s.height = rnd() * p.f(kHelixHeightSpread);
  if (!local_space(e)) {
    std::memcpy(s.anchorPosition, p.v(kEffParamsPosition), 12);
    std::memcpy(s.anchorRotation, p.v(kEffParamsRotation), 16);
  }
  helix_place(e, pt, s, s.startAngle);
  // The copy stops at `words`, so the skeleton's part of the record is not overwritten with the
  // local copy.
  std::memcpy(raw, &s, offsetof(HelixState, words));
}

// Mixes two methods: the angle comes in closed form from the age, while height and radius grow by
// one step per call. It must therefore run once per tick, with the age rising by one.
void helix_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  HelixState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  const float theta = circle_angle(s.startAngle, s.angularSpeed, p.f(kHelixAngularAcceleration), a);
  // Gravity is weighted by the age, so the fall speeds up. With a rise of 2, gravity 0.1 and age
  // 5, this tick adds 2 - 0.5 = 1.5.
  s.height = sub(add(s.height, s.riseSpeed), a * p.f(kHelixGravity));
  s.radius = add(s.radius, s.radiusStep);
  helix_place(e, pt, s, theta);
  std::memcpy(raw, &s, offsetof(HelixState, words));
}

// Brings a freshly spawned particle to `age` in one call by multiplying the steps out. The angle
// used here is still the start angle; the record holds no current angle, and the next helix_move
// works it out from the age.
void helix_prewarm(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  HelixState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  // With a rise of 2, gravity 0.1 and age 10 the height gains 20 - 5 = 15.
  s.height = sub(add(s.height, s.riseSpeed * a), ((p.f(kHelixGravity) * a) * a) * 0.5f);
  s.radius = add(s.radius, s.radiusStep * a);
  helix_place(e, pt, s, s.startAngle);
  std::memcpy(raw, &s, offsetof(HelixState, words));
}

// Gives the skeleton the record size, where its own words begin in the record, and the spawn, move
// and prewarm callbacks.
constexpr Shape kHelix = {sizeof(HelixState), offsetof(HelixState, words), false, helix_spawn, helix_move, helix_prewarm};

// ---- Orbit (row 4) ----

struct OrbitState {
  // Set at spawn outside local space only, so the orbit stays round the birthplace of the
  // particle.
  float centre[3];
  // The two tilts are fixed at spawn and give each particle its own orbit plane. drop is the fall
  // summed so far, kept apart from the circle.
  float tiltX, tiltY, radius, radiusStep, angularSpeed, startAngle, drop;
  SkeletonWords words;
};
static_assert(sizeof(OrbitState) == 52 && offsetof(OrbitState, drop) == 36 && offsetof(OrbitState, words) == 40);
// Parameter offsets. The radius words again form a block of four from kOrbitRadiusStart, as
// radius_and_step expects.
enum : uint32_t {
  kOrbitRadiusStart = 0xC8, kOrbitRadiusEnd = 0xD0, kOrbitAngularSpeed = 0xD8, kOrbitAngularSpeedRandom = 0xDC,
  kOrbitAngularAcceleration = 0xE0, kOrbitGravity = 0xE4,
};

// position = the tilt basis x the circle point at `theta`, plus the centre unless local space,
// with y dropped.
void orbit_place(const EffEmitter* e, EffParticlePoint* pt, const OrbitState& s, float theta) {
  const float p[4] = {cosine(theta) * s.radius, 0.0f, sine(theta) * s.radius, 0.0f};
  // The tilt matrix is rebuilt on each placement because VF28 to VF30 are shared registers that
  // other particles and shapes overwrite. X and Y must both be set before they are combined.
  effMiscRotateXVU(s.tiltX);
  effMiscRotateYVU(s.tiltY);
  effMiscCombineRotationVU();
  float v[4];
  rotate(p, v);
  if (!local_space(e)) vadd(v, s.centre, v);
  // Added after the tilt and the centre, so the fall runs along y of the output space whatever way
  // the orbit plane leans.
  v[1] = add(v[1], s.drop);
  std::memcpy(pt->position, v, 16);
}

// Draws radius, end radius, angular speed, start angle and the two tilts in that order, then
// places the particle with no drop.
void orbit_spawn(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  OrbitState s;
  std::memcpy(&s, raw, sizeof s);
  radius_and_step(p, kOrbitRadiusStart, &s.radius, &s.radiusStep);
  s.angularSpeed = randomised(p.f(kOrbitAngularSpeed), p.f(kOrbitAngularSpeedRandom));
  s.startAngle = rnd() * f32_at(kEffPhaseRange);
  s.drop = 0.0f;
  // A signed_unit() of 0.5 gives a tilt of about 1.571, a quarter turn.
  s.tiltX = signed_unit() * pi();
  s.tiltY = signed_unit() * pi();
  if (!local_space(e)) std::memcpy(s.centre, p.v(kEffParamsPosition), 12);
  orbit_place(e, pt, s, s.startAngle);
  std::memcpy(raw, &s, offsetof(OrbitState, words));
}

// Like helix_move, takes the angle from the age but adds up drop and radius, so it relies on one
// call per tick.
void orbit_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  OrbitState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  const float theta = circle_angle(s.startAngle, s.angularSpeed, p.f(kOrbitAngularAcceleration), a);
  // With gravity 0.2, ages 1, 2 and 3 take off 0.2, 0.4 and 0.6, leaving drop at -1.2.
  s.drop = sub(s.drop, a * p.f(kOrbitGravity));
  s.radius = add(s.radius, s.radiusStep);
  orbit_place(e, pt, s, theta);
  std::memcpy(raw, &s, offsetof(OrbitState, words));
}

// Advances drop and radius by `age` ticks at once. The position uses the start angle, and the next
// orbit_move replaces it with the angle for the age.
void orbit_prewarm(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  OrbitState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  s.drop = sub(s.drop, ((p.f(kOrbitGravity) * a) * a) * 0.5f);
  s.radius = add(s.radius, s.radiusStep * a);
  orbit_place(e, pt, s, s.startAngle);
  std::memcpy(raw, &s, offsetof(OrbitState, words));
}

constexpr Shape kOrbit = {sizeof(OrbitState), offsetof(OrbitState, words), false, orbit_spawn, orbit_move, orbit_prewarm};

// ---- Cone angle (row 6) ----

enum : uint32_t { kFanSpread = 0xD0, kFanSpreadRandom = 0xD4, kFanAngleRange = 0xE8 };

// Supplies only a different starting direction. Placement goes through motion_place with the
// cone's parameter offsets, and later ticks run the cone's own move and prewarm on the same
// MotionState record.
void cone_angle_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  const float unit_angle = f32_at(kEffAngleUnit), offset = f32_at(kEffHeadingOffset);
  // The range is a full width, hence the half. With a range of 90 and a signed_unit() of 0.5 the
  // heading is 22.5 angle units before the offset is taken off.
  const float h = sub(((float(p.i(kFanAngleRange)) * signed_unit()) * 0.5f) * unit_angle, offset);
  const float spread = randomised(p.f(kFanSpread), p.f(kFanSpreadRandom));
  // Spread trades the downward part for the sideways part. 0 gives (0, -1, 0), 1 gives a level
  // heading, and 0.25 gives y = -0.75 with a sideways length of 0.25.
  float d[4] = {spread * cosine(h), -sub(1.0f, spread), spread * sine(h), 0.0f};
  spawn_direction(e, basis, d);
  motion_place(e, kConeWords, pt, raw, d);
  // The emitter position is added with its fourth word too.
  if (!local_space(e)) pt->position[3] = add(pt->position[3], p.v(kEffParamsPosition)[3]);
}

constexpr Shape kConeAngle = {sizeof(MotionState), offsetof(MotionState, words), true, cone_angle_spawn, cone_move,
                              cone_prewarm};

// ---- Bezier paths (row 7) ----

struct BezierState {
  // The control points are final after spawn. endOffset is kept beside particleEnd because
  // bezier_move adds it to the end point as it stands in the parameters at that tick, while
  // particleEnd stays the end seen at spawn.
  float control1[3], control2[3], particleEnd[3], endOffset[3];
  // curveT is the furthest curve parameter reached, from 0 to 1; chordLength is the start-to-end
  // distance at spawn.
  float twistRate, travelRate, chordLength, curveT;
  SkeletonWords words;
};
static_assert(sizeof(BezierState) == 76 && offsetof(BezierState, twistRate) == 48 && offsetof(BezierState, curveT) == 60);
// The two control percentages and the roll range are read as halfwords through p.h, the others as
// floats. Each control offset must be followed directly by its randomness, which bezier_spawn
// reads at +4.
enum : uint32_t {
  kBezControl1Percent = 0xC8, kBezControl1Offset = 0xCC, kBezControl1OffsetRandom = 0xD0,
  kBezControl2Percent = 0xD4, kBezControl2Offset = 0xD8, kBezControl2OffsetRandom = 0xDC, kBezRollRange = 0xE0,
  kBezTwistSpeed = 0xE4, kBezTwistSpeedRandom = 0xE8, kBezTwistAcceleration = 0xEC, kBezTravelSpeed = 0xF0,
  kBezTravelSpeedRandom = 0xF4, kBezTravelAcceleration = 0xF8, kBezStartPoint = 0xFC, kBezEndPoint = 0x108,
  kBezEndSpread = 0x11C, kBezEndDrop = 0x120,
};

// The base on the chord: Q3 x k + Q0 x (1 - k), 1 - k as VF0.w - k.
void chord_base(const float* q0, const float* q3, float k, float* out) {
  // k = 0 gives the start point and k = 1 the end point; 0.25 gives a quarter of q3 plus three
  // quarters of q0. Both inputs are read as four floats.
  std::memcpy(qzpc_vu0.vf[11], q3, 16);
  std::memcpy(qzpc_vu0.vf[12], q0, 16);
  qzpc_vu0.vf[2][0] = k;
  // Relies on VF0 holding the vector unit's constant (0, 0, 0, 1), so its w stands for 1.
  qzpc_vu0.vf[2][1] = sub(qzpc_vu0.vf[0][3], k);
  qz_vu0_mul_s(kAcc, kAll, 11, 2, 0);
  qz_vu0_madd_s(13, kAll, 12, 2, 1);
  std::memcpy(out, qzpc_vu0.vf[13], 16);
}
// a x b by the vector unit's outer-product pair.
void cross(const float* a, const float* b, float* out) {
  // Both inputs are in registers before out is written, so out may be one of them, as in cross(n,
  // d, n). The inputs are read as four floats each.
  std::memcpy(qzpc_vu0.vf[11], a, 16);
  std::memcpy(qzpc_vu0.vf[12], b, 16);
  qz_vu0_opmula_s(11, 12);
  qz_vu0_opmsub_s(13, 12, 11);
  std::memcpy(out, qzpc_vu0.vf[13], 12);
  out[3] = 0.0f;
}
// VF28..VF31 = the rotation by `angle` about `axis`, the axis handed over in guest memory.
bool axis_rotation(float angle, const float* axis) {
  const efftree::Scratch block(16);
  float* at = block.floats();
  // Departure: with the engine scratch stack full the rotation is left out (no guest block).
  if (!at) return false;
  // The axis is copied because effMiscAxisAngleVU needs it at a guest address, which a local array
  // of the caller doesn't have.
  std::memcpy(at, axis, 12);
  at[3] = 0.0f;
  effMiscAxisAngleVU(angle, at);
  // True means VF28 to VF30 now hold this rotation. After false they still hold whatever was
  // there, so callers must not call rotate.
  return true;
}

// Sets up a cubic curve: scatter the end point, put two bases on the chord, push each sideways by
// a random amount, and start at the first point. The points come straight from the parameters; the
// local-space flag isn't consulted.
void bezier_spawn(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  BezierState s;
  std::memcpy(&s, raw, sizeof s);
  // The end lands on a circle of radius `spread` round the end point, not inside it, and is then
  // lowered by kBezEndDrop. Theta 0 and spread 10 shift it by 10 along x.
  const float theta = signed_unit() * pi();
  const float spread = p.f(kBezEndSpread);
  s.endOffset[0] = spread * cosine(theta);
  s.endOffset[1] = -p.f(kBezEndDrop);
  s.endOffset[2] = spread * sine(theta);
  float q3[4] = {0, 0, 0, 0}, q0[4] = {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c) q3[c] = add(p.v(kBezEndPoint)[c], s.endOffset[c]);
  std::memcpy(s.particleEnd, q3, 12);
  std::memcpy(q0, p.v(kBezStartPoint), 12);
  float a1[4], a2[4];
  // A percentage of 30 gives k = 0.3, so the base is 0.3 of the end plus 0.7 of the start.
  chord_base(q0, q3, qzpc_ee_div(float(p.h(kBezControl1Percent)), 100.0f), a1);
  chord_base(q0, q3, qzpc_ee_div(float(p.h(kBezControl2Percent)), 100.0f), a2);
  float d[4];
  std::memcpy(qzpc_vu0.vf[11], q0, 16);
  std::memcpy(qzpc_vu0.vf[12], q3, 16);
  // d runs from the end back to the start, the same sense as the twist axis in bezier_move.
  qz_vu0_sub_s(11, kAll, 11, 12, kPer);
  std::memcpy(d, qzpc_vu0.vf[11], 16);
  // The length has to be taken before unit(d) throws it away.
  s.chordLength = qzpc_ee_sqrt(add(add(d[0] * d[0], d[1] * d[1]), d[2] * d[2]));
  unit(d);
  float n[4];
  // The double cross product gives the part of the reference vector at right angles to the chord.
  // It isn't made unit, so it shrinks as the chord nears the reference direction; when they are
  // parallel it is zero and both control points stay on the chord.
  cross(d, static_cast<const float*>(qz_g2h(kEffBezierReference)), n);
  cross(n, d, n);
  // One roll serves both control points, so they leave the chord in the same plane and the
  // untwisted curve is flat.
  const float roll = (0.5f * (float(p.h(kBezRollRange)) * signed_unit())) * f32_at(kEffAngleUnit);
  const bool rolled = axis_rotation(roll, d);
  float* controls[2] = {s.control1, s.control2};
  const float* bases[2] = {a1, a2};
  const uint32_t offsets[2] = {kBezControl1Offset, kBezControl2Offset};
  for (int k = 0; k < 2; ++k) {
    // Each control point draws its own offset. A negative one bends the curve to the other side of
    // the chord.
    const float r = randomised(p.f(offsets[k]), p.f(offsets[k] + 4));
    float v[4] = {n[0] * r, n[1] * r, n[2] * r, 0.0f};
    // VF28 to VF30 still hold the roll from axis_rotation, as vadd touches only VF11 and VF12.
    // Without a rotation the offset is used unrolled.
    if (rolled) rotate(v, v);
    vadd(bases[k], v, v);
    std::memcpy(controls[k], v, 12);
  }
  s.travelRate = randomised(p.f(kBezTravelSpeed), p.f(kBezTravelSpeedRandom));
  s.twistRate = randomised(p.f(kBezTwistSpeed), p.f(kBezTwistSpeedRandom));
  s.curveT = 0.0f;
  std::memcpy(pt->position, q0, 16);
  std::memcpy(raw, &s, offsetof(BezierState, words));
}

// Evaluates the curve from the age instead of stepping the position, which is why the same
// function also serves as the prewarm callback.
void bezier_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  BezierState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  // Distance travelled under constant acceleration, in thousandths of the curve. A rate of 10
  // without acceleration gives 500 at age 50, so t = 0.5.
  const float dist = add(s.travelRate * a, ((p.f(kBezTravelAcceleration) * a) * a) * 0.5f);
  // A twist that would go negative counts as none.
  const float twist = max0(add(s.twistRate * a, ((p.f(kBezTwistAcceleration) * a) * a) * 0.5f));
  float next = qzpc_ee_div(max0(dist), 1000.0f);
  if (next > 1.0f) next = 1.0f;
  // Progress never runs backwards: when a negative acceleration makes the distance shrink, the
  // particle waits at the furthest point it reached.
  if (!(next < s.curveT)) s.curveT = next;
  const float t = s.curveT;
  const float* q0 = p.v(kBezStartPoint);
  float q3[3];
  for (int c = 0; c < 3; ++c) q3[c] = add(p.v(kBezEndPoint)[c], s.endOffset[c]);
  const float v = sub(1.0f, t);
  // The cubic Bezier weights, which add up to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and
  // 0.125; at t = 0 only the start point counts, at t = 1 only the end point.
  const float b0 = v * (v * v), b1 = (t * (v * v)) * 3.0f, b2 = (v * (t * t)) * 3.0f, b3 = (t * t) * t;
  float point[4] = {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c)
    point[c] = add(add(add(b0 * q0[c], b1 * s.control1[c]), b2 * s.control2[c]), b3 * q3[c]);
  // With no twist the point on the curve is final, and no scratch block is taken for the rotation.
  if (twist != 0.0f) {
    float axis[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) axis[c] = sub(q0[c], s.particleEnd[c]);
    unit(axis);
    // If no rotation could be built the particle keeps its untwisted point for this tick.
    if (axis_rotation(twist, axis)) {
      const float k = t * s.chordLength;
      float centre[4] = {axis[0] * k, axis[1] * k, axis[2] * k, 0.0f}, off[4];
      for (int c = 0; c < 3; ++c) off[c] = sub(point[c], centre[c]);
      off[3] = 0.0f;
      rotate(off, off);
      vadd(off, centre, point);
    }
  }
  std::memcpy(pt->position, point, 16);
  std::memcpy(raw, &s, offsetof(BezierState, words));
}

constexpr Shape kBezier = {sizeof(BezierState), offsetof(BezierState, words), true, bezier_spawn, bezier_move, bezier_move};

// ---- Floor (row 8) ----

struct FloorState {
  // x and z keep the spawn heading and are scaled by the speed on each tick. y serves as the
  // vertical velocity itself, changed by gravity and bounces.
  float direction[3];
  // speed is the drawn start speed and isn't updated; bounce holds the negated restitution and
  // fades with each bounce.
  float speed, bounce;
  SkeletonWords words;
};
static_assert(sizeof(FloorState) == 32 && offsetof(FloorState, bounce) == 16);
enum : uint32_t {
  kFloorRadius = 0xC8, kFloorRadiusRandom = 0xCC, kFloorSpread = 0xD0, kFloorSpreadRandom = 0xD4,
  kFloorHeight = 0xD8, kFloorSpeed = 0xDC, kFloorSpeedRandom = 0xE0, kFloorAcceleration = 0xE4,
  kFloorGravity = 0xE8, kFloorRestitution = 0xEC, kFloorRestitutionRandom = 0xF0, kFloorRestitutionDecay = 0xF4,
};

// The particle's bounce factor R(-restitution, its randomness).
float bounce_draw(const Params& p, uint32_t restitution) { return randomised(-p.f(restitution), p.f(restitution + 4)); }
// Below the floor: the bounce factor decays, the velocity turns by it and y is mirrored by it.
// A negative restitution leaves the particle below the plane, as the console does.
void floor_bounce(float* y, float* velocity, float* bounce, float floor, float decay) {
  // A particle exactly on the floor doesn't bounce. With floor 0, y -2, velocity -3, bounce -0.5
  // and decay 0.8, the bounce becomes -0.4, the velocity 1.2 and y 0.8. The decayed factor is
  // stored, so the next bounce is weaker.
  if (!(floor > *y)) return;
  *bounce = *bounce * decay;
  *velocity = *velocity * *bounce;
  *y = add(floor, *bounce * sub(*y, floor));
}

// Builds a mostly downward heading, lets spawn_direction adjust it, then places the particle along
// it at a random radius.
void floor_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  FloorState s;
  std::memcpy(&s, raw, sizeof s);
  const float spread = randomised(p.f(kFloorSpread), p.f(kFloorSpreadRandom));
  float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  d[0] = signed_unit() * spread;
  // Spread 0 leaves (0, -1, 0); a larger spread shortens the downward part and widens x and z,
  // which are drawn separately.
  d[1] = -sub(1.0f, spread);
  d[2] = spread * signed_unit();
  spawn_direction(e, basis, d);
  std::memcpy(s.direction, d, 12);
  s.speed = func_0052e788(randomised(p.f(kFloorSpeed), p.f(kFloorSpeedRandom)));
  s.bounce = bounce_draw(p, kFloorRestitution);
  const float r = randomised(p.f(kFloorRadius), p.f(kFloorRadiusRandom));
  // The side is chosen by the sign of the speed parameter, not by the speed drawn for this
  // particle.
  place_along(e, pt, d, r, p.f(kFloorSpeed) < 0.0f);
  std::memcpy(raw, &s, offsetof(FloorState, words));
}

void floor_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  FloorState s;
  std::memcpy(&s, raw, sizeof s);
  // The speed is recomputed from the age and stops at 0, so a negative acceleration halts the
  // sideways motion instead of reversing it.
  const float m = max0(add(s.speed, p.f(kFloorAcceleration) * float(age)));
  s.direction[1] = sub(s.direction[1], p.f(kFloorGravity));
  // y is left unscaled because gravity has already been summed into it as a velocity per tick.
  // Speed and acceleration thus act on x and z only.
  const float step[4] = {s.direction[0] * m, s.direction[1], s.direction[2] * m, 0.0f};
  vadd(pt->position, step, pt->position);
  // Has to follow the step, since it tests the new height; it may change y, the vertical velocity
  // and the bounce factor together.
  floor_bounce(&pt->position[1], &s.direction[1], &s.bounce, p.f(kFloorHeight), p.f(kFloorRestitutionDecay));
  std::memcpy(raw, &s, offsetof(FloorState, words));
}

// No prewarm callback is given. Where a particle is depends on its earlier bounces, and floor_move
// can only step through those tick by tick.
constexpr Shape kFloor = {sizeof(FloorState), offsetof(FloorState, words), true, floor_spawn, floor_move, nullptr,
                          Prewarm::kNone};

// ---- Bounded sphere (row 9) ----

struct BoundedState {
  // Replaced by the mirrored heading whenever the particle hits the sphere.
  float direction[3];
  // Each particle carries its own sphere radius, which moves by radiusStep while the age is below
  // kBoundRadiusTicks.
  float radius, radiusStep, speed;
  SkeletonWords words;
};
static_assert(sizeof(BoundedState) == 36 && offsetof(BoundedState, speed) == 20);
enum : uint32_t {
  kBoundRadiusStart = 0xC8, kBoundRadiusStartRandom = 0xCC, kBoundRadiusEnd = 0xD0, kBoundRadiusEndRandom = 0xD4,
  kBoundRadiusTicks = 0xD8, kBoundSpeed = 0xDC, kBoundSpeedRandom = 0xE0, kBoundAcceleration = 0xE4,
};

// The sphere centre: the emitter position, or the console's local-space centre.
void bounded_centre(const EffEmitter* e, float* k) {
  // Read again on every call, so the sphere moves with the emitter while particle positions stay
  // where they were. Sixteen bytes are copied, so k needs four floats.
  std::memcpy(k, local_space(e) ? static_cast<const float*>(qz_g2h(kEffBoundedCentre)) : params_of(e).v(kEffParamsPosition), 16);
}

// Handles prewarm itself: it picks the age, sets the radius to match and puts the particle on the
// sphere of that size. Heading and place on the sphere are two independent random directions.
void bounded_spawn(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, bool prewarm) {
  const Params p = params_of(e);
  BoundedState s;
  std::memcpy(&s, raw, sizeof s);
  float d[4];
  random_unit(d);
  std::memcpy(s.direction, d, 12);
  s.speed = func_0052e788(randomised(p.f(kBoundSpeed), p.f(kBoundSpeedRandom)));
  const float r0 = randomised(p.f(kBoundRadiusStart), p.f(kBoundRadiusStartRandom));
  s.radius = r0;
  const float r1 = randomised(p.f(kBoundRadiusEnd), p.f(kBoundRadiusEndRandom));
  // A radiusTicks of 0 gives the console division's largest float here, as the console does.
  s.radiusStep = qzpc_ee_div(sub(r1, r0), float(p.i(kBoundRadiusTicks)));
  pt->age = 0;
  if (prewarm) {
    // With a lifetime of 60 the age falls in 0 to 59.
    const int32_t a = int32_t(rnd_int() % uint32_t(p.i(kEffParamsLifetime)));
    pt->age = a;
    s.radius = add(r0, float(a) * s.radiusStep);
    // The age can be past the growth time, so the radius is held at its end value. Going from 10
    // to 20 in 10 ticks, age 30 would give 40 and is cut to 20; the second test does the same for
    // a shrinking sphere.
    if ((s.radiusStep > 0.0f && s.radius > r1) || (s.radiusStep < 0.0f && s.radius < r1)) s.radius = r1;
  }
  float q[4];
  random_unit(q);
  for (int c = 0; c < 3; ++c) q[c] = q[c] * s.radius;
  q[3] = 0.0f;
  if (!local_space(e)) {
    float k[4];
    bounded_centre(e, k);
    vadd(q, k, q);
  }
  std::memcpy(pt->position, q, 16);
  std::memcpy(raw, &s, offsetof(BoundedState, words));
}

// Takes a trial step and keeps it if it ends inside the sphere; otherwise splits the step at the
// wall and turns the heading.
void bounded_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  BoundedState s;
  std::memcpy(&s, raw, sizeof s);
  // This tick is tested against the radius from before the growth step; the new one counts from
  // the next call.
  const float R = s.radius;
  if (age < p.i(kBoundRadiusTicks)) s.radius = add(s.radius, s.radiusStep);
  const float m = max0(add(s.speed, p.f(kBoundAcceleration) * float(age)));
  const float step[4] = {s.direction[0] * m, s.direction[1] * m, s.direction[2] * m, 0.0f};
  float q[4], k[4], n[4];
  vadd(pt->position, step, q);
  bounded_centre(e, k);
  // Points from the particle to the centre, so once made unit it is the inward normal of the
  // sphere.
  for (int c = 0; c < 3; ++c) n[c] = sub(k[c], q[c]);
  n[3] = 0.0f;
  const float dist = qzpc_ee_sqrt(add(add(n[0] * n[0], n[1] * n[1]), n[2] * n[2]));
  // A particle exactly on the surface counts as inside. Only x, y and z are stored.
  if (R >= dist) {
    std::memcpy(pt->position, q, 12);
  } else {
    // The direction is not renormalised after a reflection, as the console leaves it.
    unit(n);
    // A factor between 0.925 and 1 makes each reflection slightly uneven and a little lossy. With
    // inward normal (-1, 0, 0) and heading (1, 0, 0), factor 1 turns the heading to x = -1, and
    // 0.925 turns it to x = -0.85.
    const float m2 = add(0.925f, 0.075f * rnd());
    const float k2 = ((add(add(n[0] * s.direction[0], n[1] * s.direction[1]), n[2] * s.direction[2])) * m2) * 2.0f;
    float reflected[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) reflected[c] = sub(s.direction[c], n[c] * k2);
    // The part beyond the wall is spent on the new heading. A step of 5 that ends 2 outside goes 3
    // along the old direction and 2 along the reflected one.
    const float over = sub(dist, R), along = sub(m, over);
    float a1[4] = {s.direction[0] * along, s.direction[1] * along, s.direction[2] * along, 0.0f};
    const float a2[4] = {reflected[0] * over, reflected[1] * over, reflected[2] * over, 0.0f};
    // Starts from the old position; the trial point q was never stored.
    vadd(pt->position, a1, a1);
    vadd(a1, a2, a1);
    std::memcpy(pt->position, a1, 12);
    std::memcpy(s.direction, reflected, 12);
  }
  std::memcpy(raw, &s, offsetof(BoundedState, words));
}

// kInSpawn matches bounded_spawn, the one spawn function here that acts on its prewarm argument
// and sets the age.
constexpr Shape kBounded = {sizeof(BoundedState), offsetof(BoundedState, words), false, bounded_spawn, bounded_move,
                            nullptr, Prewarm::kInSpawn};

// ---- Swirl (row 10) ----

struct SwirlState {
  // The record holds no anchor: swirl_place uses the emitter's current basis and position, so
  // living particles follow the emitter, unlike those of the helix.
  float radius, radiusStep, angularSpeed, startAngle, height, heightStep;
  SkeletonWords words;
};
static_assert(sizeof(SwirlState) == 36 && offsetof(SwirlState, height) == 16);
enum : uint32_t {
  kSwirlRadiusStart = 0xC8, kSwirlRadiusEnd = 0xCC, kSwirlAngularSpeed = 0xD0, kSwirlAngularSpeedRandom = 0xD4,
  kSwirlAngularAcceleration = 0xD8, kSwirlGravity = 0xDC, kSwirlPolarSpread = 0xE0, kSwirlAlternate = 0xE4,
};

// Particles with an even index turn the other way when `alternate` is set.
bool turns_forward(const EffEmitter* e, const EffParticlePoint* pt) {
  // Recomputed from the index at spawn and on each move, and both must agree, because the sign of
  // angularSpeed and that of the acceleration depend on it. Odd particles turn forward in either
  // setting.
  return (index_of(e, pt) & 1) || params_of(e).b(kSwirlAlternate) == 0;
}
// position = M x (cos theta x radius, height, sin theta x radius) + K, or the local point.
void swirl_place(const EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, const SwirlState& s, float theta) {
  const float p[4] = {cosine(theta) * s.radius, s.height, sine(theta) * s.radius, 0.0f};
  if (local_space(e)) {
    std::memcpy(pt->position, p, 16);
    return;
  }
  float v[4];
  basis.turn(p, v);
  vadd(v, params_of(e).v(kEffParamsPosition), pt->position);
}

// Starts the particle on a sphere of the start radius and sets steps that carry it out, or in, to
// the end radius over its lifetime.
void swirl_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  const Params p = params_of(e);
  SwirlState s;
  std::memcpy(&s, raw, sizeof s);
  const float spread = p.f(kSwirlPolarSpread), L = lifetime(p);
  // The polar angle from local y, centred on a right angle. Spread 0 puts all particles on the
  // equator, 0.5 covers a quarter to three quarters of pi, and 1 covers pole to pole.
  const float phi = add((spread * pi()) * rnd(), (sub(1.0f, spread) * pi()) * 0.5f);
  const float sp = sine(phi), cp = cosine(phi);
  const float r0 = p.f(kSwirlRadiusStart), r1 = p.f(kSwirlRadiusEnd);
  // Radius and height share one polar angle, at the start and at the end, so without gravity the
  // particle keeps its latitude as the sphere changes size.
  s.radius = r0 * sp;
  s.radiusStep = qzpc_ee_div(sub(sp * r1, s.radius), L);
  const float f = p.f(kSwirlAngularSpeedRandom);
  // The randomness can only slow a particle: with 0.3 the factor runs from 0.7 to 1.
  const float w = add(sub(1.0f, f), f * rnd());
  const float speed = p.f(kSwirlAngularSpeed);
  s.angularSpeed = turns_forward(e, pt) ? speed * w : -speed * w;
  s.startAngle = rnd() * f32_at(kEffPhaseRange);
  s.height = r0 * cp;
  s.heightStep = qzpc_ee_div(sub(cp * r1, s.height), L);
  swirl_place(e, basis, pt, s, s.startAngle);
  std::memcpy(raw, &s, offsetof(SwirlState, words));
}

// The angle comes from the age, while height and radius add one step per call and so need one call
// per tick.
void swirl_move(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  SwirlState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  const float g = (p.f(kSwirlAngularAcceleration) * a) * 0.5f;
  // The acceleration follows the particle's own sense of turn, so both groups speed up alike. The
  // half in g makes v x a the usual speed x a + acceleration x a x a / 2.
  const float v = turns_forward(e, pt) ? add(s.angularSpeed, g) : sub(s.angularSpeed, g);
  const float theta = add(s.startAngle, v * a);
  s.height = sub(s.height, a * p.f(kSwirlGravity));
  s.radius = add(s.radius, s.radiusStep);
  s.height = add(s.height, s.heightStep);
  swirl_place(e, basis, pt, s, theta);
  std::memcpy(raw, &s, offsetof(SwirlState, words));
}

void swirl_prewarm(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, int32_t age) {
  const Params p = params_of(e);
  SwirlState s;
  std::memcpy(&s, raw, sizeof s);
  const float a = float(age);
  // Gravity summed over the whole age at once: 0.1 at age 10 lowers the particle by 5.
  s.height = sub(s.height, ((p.f(kSwirlGravity) * a) * a) * 0.5f);
  s.radius = add(s.radius, s.radiusStep * a);
  swirl_place(e, basis, pt, s, s.startAngle);
  std::memcpy(raw, &s, offsetof(SwirlState, words));
}

constexpr Shape kSwirl = {sizeof(SwirlState), offsetof(SwirlState, words), true, swirl_spawn, swirl_move, swirl_prewarm};

// ---- Sway (row 11) ----

struct SwayState {
  // The motion has two parts: a drift along axis by speed, and a side-to-side swing along swing.
  float axis[3], swing[3];
  // lastSine is the sine already applied to the position, so that the next tick adds only the
  // difference.
  float phase, lastSine, amplitude, amplitudeStep, phaseStep, speed, bounce;
  SkeletonWords words;
};
// wave_spawn_with gets the raw record and not this type, so the offsets checked here have to stay
// as they are.
static_assert(sizeof(SwayState) == 64 && offsetof(SwayState, speed) == 44 && offsetof(SwayState, words) == 52);
enum : uint32_t {
  kSwaySpread = 0xC8, kSwaySpeed = 0xCC, kSwayGravity = 0xD4, kSwayAmpStart = 0xD8, kSwayAmpEnd = 0xE0,
  kSwayFloorHeight = 0xF0, kSwayRestitution = 0xF4, kSwayRestitutionDecay = 0xFC,
};

// Handed to wave_spawn_with as a callback. It writes the bounce word straight into the raw record
// and leaves the rest alone.
void sway_bounce_draw(EffEmitter* e, uint8_t* raw) {
  const float b = bounce_draw(params_of(e), kSwayRestitution);
  std::memcpy(raw + offsetof(SwayState, bounce), &b, 4);
}

void sway_spawn(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, bool) {
  wave_spawn_with(e, basis, pt, raw, kEffSwayAxis, sway_bounce_draw);
}

// Works purely by steps and ignores the age, so the state after the previous tick must be intact.
void sway_move(EffEmitter* e, const EffEmitterBasis&, EffParticlePoint* pt, uint8_t* raw, int32_t) {
  const Params p = params_of(e);
  SwayState s;
  std::memcpy(&s, raw, sizeof s);
  const float sn = sine(s.phase);
  // Adds the change in the swing, not the swing itself, so drift and bounces already in the
  // position survive. With amplitude 10 and the sine going from 0.3 to 0.5 the particle moves 2
  // along swing.
  add_scaled(pt->position, s.swing, s.amplitude * sub(sn, s.lastSine));
  s.speed = sub(s.speed, p.f(kSwayGravity));
  add_scaled(pt->position, s.axis, s.speed);
  // Phase and amplitude advance after use, so the values set at spawn apply to the first move.
  s.phase = add(s.phase, s.phaseStep);
  s.amplitude = add(s.amplitude, s.amplitudeStep);
  s.lastSine = sn;
  // The floor is tested on y, but what turns round is the speed along axis; the swing goes on
  // unchanged.
  floor_bounce(&pt->position[1], &s.speed, &s.bounce, p.f(kSwayFloorHeight), p.f(kSwayRestitutionDecay));
  std::memcpy(raw, &s, offsetof(SwayState, words));
}

constexpr Shape kSway = {sizeof(SwayState), offsetof(SwayState, words), true, sway_spawn, sway_move, nullptr,
                         Prewarm::kNoAge};

}  // namespace

// The skeleton drives the whole update; this entry only supplies the helix callbacks and its row
// number.
int32_t mdlEffectUpdateHelixEmitter(EffEmitter* e) { return skeleton(e, kHelix, 3); }
QZ_PATCH(0x69C540, mdlEffectUpdateHelixEmitter, "ip");
int32_t EffEmitterKind3ApplyScale(EffEmitter* e, float scale) {
  // Lists the offsets of the parameters that are lengths or lengths per tick. Angular speeds and
  // angular acceleration are left out, so a scaled effect turns at the same rate.
  apply_scale(e, scale, {kHelixHeightSpread, kHelixRadiusStart, kHelixRadiusEnd, kHelixRiseSpeed, kHelixGravity});
  return 0;
}
QZ_PATCH(0x69C544, EffEmitterKind3ApplyScale, "ipx");

int32_t mdlEffectUpdateOrbitEmitter(EffEmitter* e) { return skeleton(e, kOrbit, 4); }
QZ_PATCH(0x69C550, mdlEffectUpdateOrbitEmitter, "ip");
int32_t EffEmitterKind4ApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kOrbitRadiusStart, kOrbitRadiusEnd, kOrbitGravity});
  return 0;
}
QZ_PATCH(0x69C554, EffEmitterKind4ApplyScale, "ipx");

int32_t EffConeAngleEmitterUpdate(EffEmitter* e) { return skeleton(e, kConeAngle, 6); }
QZ_PATCH(0x69C570, EffConeAngleEmitterUpdate, "ip");
int32_t EffConeAngleApplyScale(EffEmitter* e, float scale) {
  // Uses the cone's own offsets, the same table cone_angle_spawn hands to motion_place.
  apply_scale(e, scale, {kConeWords.radius, kConeWords.speed, kConeWords.acceleration, kConeWords.gravity});
  return 0;
}
QZ_PATCH(0x69C574, EffConeAngleApplyScale, "ipx");

int32_t EffBezierEmitterUpdate(EffEmitter* e) { return skeleton(e, kBezier, 7); }
QZ_PATCH(0x69C580, EffBezierEmitterUpdate, "ip");
int32_t EffBezierApplyScale(EffEmitter* e, float scale) {
  // The empty list means no Bezier parameter of its own is passed for scaling.
  apply_scale(e, scale, {});
  return 0;
}
QZ_PATCH(0x69C584, EffBezierApplyScale, "ipx");

int32_t mdlEffectUpdateFloorEmitter(EffEmitter* e) { return skeleton(e, kFloor, 8); }
QZ_PATCH(0x69C590, mdlEffectUpdateFloorEmitter, "ip");
int32_t EffEmitterKind8ApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kFloorRadius, kFloorSpeed, kFloorAcceleration, kFloorGravity});
  return 0;
}
QZ_PATCH(0x69C594, EffEmitterKind8ApplyScale, "ipx");

int32_t mdlEffectUpdateBoundedEmitter(EffEmitter* e) { return skeleton(e, kBounded, 9); }
QZ_PATCH(0x69C5A0, mdlEffectUpdateBoundedEmitter, "ip");
int32_t EffEmitterKind9ApplyScale(EffEmitter* e, float scale) {
  // The tick count of the radius change is a time and stays out, so a scaled sphere still reaches
  // its end radius after the same number of ticks.
  apply_scale(e, scale, {kBoundRadiusStart, kBoundRadiusEnd, kBoundSpeed, kBoundAcceleration});
  return 0;
}
QZ_PATCH(0x69C5A4, EffEmitterKind9ApplyScale, "ipx");

int32_t mdlEffectUpdateSwirlEmitter(EffEmitter* e) { return skeleton(e, kSwirl, 10); }
QZ_PATCH(0x69C5B0, mdlEffectUpdateSwirlEmitter, "ip");
int32_t EffEmitterKind10ApplyScale(EffEmitter* e, float scale) {
  apply_scale(e, scale, {kSwirlRadiusStart, kSwirlRadiusEnd, kSwirlGravity});
  return 0;
}
QZ_PATCH(0x69C5B4, EffEmitterKind10ApplyScale, "ipx");

int32_t EffSwayParticleUpdate(EffEmitter* e) { return skeleton(e, kSway, 11); }
QZ_PATCH(0x69C5C0, EffSwayParticleUpdate, "ip");
int32_t EffSwayParticleApplyScale(EffEmitter* e, float scale) {
  // The restitution and its decay are plain ratios and are not listed.
  apply_scale(e, scale, {kSwaySpread, kSwaySpeed, kSwayGravity, kSwayAmpStart, kSwayAmpEnd});
  return 0;
}
QZ_PATCH(0x69C5C4, EffSwayParticleApplyScale, "ipx");
