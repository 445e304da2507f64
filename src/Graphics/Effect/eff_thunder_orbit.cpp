// The orbit bolt, variant 3 of the Thunder variant table: every strip follows a point on a tipped
// circle around the instance and is drawn from the point's place onwards, waving and bending
// about it, while the circle's radius moves from its start to its end over the life.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

// Radians are used throughout: kPi here is half a turn, and the quarter-turn constant is an eighth
// of a full circle, 45 degrees.
constexpr float kPi = kThunderPi;
constexpr float kQuarterTurn = 0.7853982f;
constexpr float kBendPerTenUnits = -0.08726646f;  // minus five degrees

// The instance's state word is a guest address, so the set and its strips are reached by
// conversion on each call. The strip array has its own address word in the set.
ThunderOrbitSet* set_of(const EffThunderInstance* t) { return qz_guest_ptr<ThunderOrbitSet>(t->state); }
ThunderOrbitStrip* strips_of(const EffThunderInstance* t) { return qz_guest_ptr<ThunderOrbitStrip>(set_of(t)->strips); }

// randomness: value x ((1 - spread) + rand x spread).
float spread(float value, float spread) {
  // With a random number from 0 to 1 the result lies between value x (1 - spread) and value, so
  // spread only ever shrinks it. For value 10, spread 0.2 and a draw of 0.5 it is 10 x (0.8 + 0.1)
  // = 9.
  return value * qzpc_ee_add(qzpc_ee_sub(1.0f, spread), effMiscRandFloat(nullptr) * spread);
}

// VF28..VF31 = the strip's circle rotation: about x by pitch, then about y by yaw.
void circle_rotation(const ThunderOrbitStrip& s) {
  effMiscRotateXVU(s.pitch);
  effMiscRotateYVU(s.yaw);
  effMiscCombineRotationVU();
}

// Takes the point in the flat x-z plane and turns it by the rotation now held in the VU registers,
// so circle_rotation must have run last for the same strip.
V3 circle_point(float angle, float radius) {
  return thunder::turn({func_0052e6d8(angle) * radius, 0.0f, func_0052e878(angle) * radius});
}

// a_sign carries the full amplitude along with its sign, not just plus or minus one. The random
// factor runs from about 0.05 to 1, so a wave never goes completely flat.
float amplitude(float a_sign) { return qzpc_ee_add(effMiscRandFloat(nullptr) * 0.95f, qzpc_ee_float(0x3D4CCCD0)) * a_sign; }

// Redraws one strip from its current orbit point. a_sign and tilt are references into the update's
// locals, so the sign and lean left by one strip are where the next one starts.
void rebuild(ThunderOrbitStrip* s, const ThunderParams* p, const V3& f_axis, float l0, float step, float bend_unit,
             float rho, float& a_sign, float& tilt) {
  auto* mesh = qz_guest_ptr<EffGeometryBlock>(s->block);
  V3* v = thunder::lock_vertices(mesh);
  if (effMiscRand(nullptr) & 1) a_sign = -a_sign;
  const float a = effMiscRandFloat(nullptr) * kPi;
  float amp = amplitude(a_sign);
  // Two neighbouring wave samples give the slope of the first segment: the rise divided by the
  // hypotenuse over length l0, turned into an angle. With l0 4 and a rise of 3 the ratio is 3 / 5
  // = 0.6. The loop needs this as its previous angle.
  const float p0 = func_0052e878(a) * amp;
  float phase = qzpc_ee_add(a, step);
  float o_prev = func_0052e878(phase) * amp;
  const float d0 = qzpc_ee_sub(o_prev, p0);
  float angle_prev = func_0052ea00(qzpc_ee_div(d0, func_0052c398(qzpc_ee_add(d0 * d0, l0 * l0))));
  float k = qzpc_ee_add(effMiscRandFloat(nullptr) * 0.7f, 0.3f);
  const float n = static_cast<float>(s->counter + 1);
  // Motion under constant acceleration, worked out afresh from the counter rather than summed.
  // With phaseStart 0, speed 0.1, acceleration 0.02 and n = 2 the angle is (0.1 + 0.02) x 2 =
  // 0.24.
  const float phi = qzpc_ee_add(s->phaseStart, qzpc_ee_add(s->speed, (p->orbitAccel * n) * 0.5f) * n);
  // The rotation registers are shared, and the row loop below overwrites them with its own axis
  // turns, so the circle's rotation has to be loaded again for every strip.
  circle_rotation(*s);
  V3 e = circle_point(phi, rho);
  const V3 normal = thunder::normalise(e);
  // The strip runs in the direction of travel, from the orbit point of the last rebuild to the
  // present one. The circle is centred on the origin, so the normalised point itself serves as the
  // outward normal.
  V3 b = thunder::normalise(thunder::sub(e, V3{s->anchor[0], s->anchor[1], s->anchor[2]}));
  const V3 binormal = thunder::cross(b, normal);
  const V3 side = thunder::normalise(thunder::cross(b, f_axis));

  const thunder::Ribbon ribbon(p);

  const uint32_t count = mesh->vertexCount;
  // The lift raises only the first row's position. e stays on the circle, so the anchor and the
  // bending below are measured without it.
  const V3 start{e.x, qzpc_ee_add(e.y, s->lift), e.z};
  if (count >= 5)
    for (int j = 0; j < 5; ++j) v[j] = thunder::add(thunder::mul(side, ribbon.across[j]), start);
  float mitre[5] = {0, 0, 0, 0, 0};
  // The anchor must be saved before the loop walks e along the strip. Otherwise the next rebuild
  // would take its direction from the strip's tail.
  std::memcpy(s->anchor, &e, 12);
  float bend = k * bend_unit;

  // A row is five vertices, so a second row exists only from ten upwards.
  if (count >= 10) {
    const uint32_t rows = count / 5;
    const float normal_axis[3] = {normal.x, normal.y, normal.z};
    const float binormal_axis[3] = {binormal.x, binormal.y, binormal.z};
    for (uint32_t r = 1; r < rows; ++r) {
      const float f = qzpc_ee_add(effMiscRandFloat(nullptr) * 0.75f, 0.25f);
      // The sign for the next row is drawn now, but this row still uses the old tilt. The factor f
      // scales the twenty degrees, so a row leans by 5 to 20 degrees either way.
      const float tilt_next = (effMiscRand(nullptr) & 1) ? -tilt : tilt;
      phase = qzpc_ee_add(phase, step);
      // Taking half a turn off the phase negates a sine or cosine, and flipping a_sign cancels
      // that, so the wave runs on in the same sense while each half wave gets a new height and
      // bend.
      if (phase >= kPi) {
        phase = qzpc_ee_sub(phase, kPi);
        const float s_draw = effMiscRandFloat(nullptr);
        k = qzpc_ee_add(effMiscRandFloat(nullptr) * 0.7f, 0.3f);
        a_sign = -a_sign;
        // The amplitude formula is written out because its random number is drawn before the one
        // for k. Calling amplitude() here would change the order of the draws.
        amp = qzpc_ee_add(s_draw * 0.95f, qzpc_ee_float(0x3D4CCCD0)) * a_sign;
        bend = k * bend_unit;
      }
      const float o = func_0052e878(phase) * amp;
      const float d = qzpc_ee_sub(o, o_prev);
      const float angle =
          qzpc_ee_add(func_0052ea00(qzpc_ee_div(d, func_0052c398(qzpc_ee_add(d * d, l0 * l0)))), tilt * f);
      // Two rotations are loaded in turn. The first swings the segment about the normal by the
      // wave's angle, and the result is kept only in seg. The second bends b and e about the
      // binormal, and that bend builds up from row to row.
      effMiscAxisAngleVU(angle_prev, normal_axis);
      const V3 seg = thunder::turn(b);
      effMiscAxisAngleVU(bend, binormal_axis);
      b = thunder::turn(b);
      const V3 e_next = thunder::turn(e);
      const V3 moved = thunder::sub(e_next, e);
      // e turns about the origin, so the segment length is the chord between its old and new place
      // rather than l0.
      const float len = func_0052c398(thunder::dot(moved, moved));
      e = e_next;
      // The joint between two segments is cut along half the change of angle, so that both meet on
      // one shared row.
      const float t = func_0052e408(qzpc_ee_sub(angle, angle_prev) * 0.5f);
      thunder::mitre_row(v, r, seg, t, len, ribbon, mitre);
      tilt = tilt_next;
      o_prev = o;
      angle_prev = angle;
    }
  }
  thunder::finish_rebuild(mesh);
}

}  // namespace

// Returns null when there is no block or when any step fails. The head and all strip records lie
// in one allocation, with the strips directly behind the head.
void* ThunderOrbitBoltCreate(ThunderParams* block) {
  if (!block) return nullptr;
  const GuestAddress set = thunder::alloc_set(block->stripCount, sizeof(ThunderOrbitSet), sizeof(ThunderOrbitStrip));
  if (!set) return nullptr;
  auto* head = qz_guest_ptr<ThunderOrbitSet>(set);
  head->strips = set + sizeof(ThunderOrbitSet);
  // The set keeps its own guest address, which ThunderPaddedGeometryDestroy hands back to the
  // allocator.
  head->self = set;
  if (!thunder::fix_segments(block, false) ||
      !thunder::make_meshes(block, head->strips, sizeof(ThunderOrbitStrip), offsetof(ThunderOrbitStrip, stripColor),
                            false)) {
    sg_free_guest(set);
    return nullptr;
  }
  return head;
}
QZ_PATCH(0x69C61C, ThunderOrbitBoltCreate, "pp");

int32_t ThunderOrbitBoltInit(EffThunderInstance* t) {
  const ThunderParams* p = thunder::params_of(t);
  ThunderOrbitSet* set = set_of(t);
  set->radius = spread(p->radiusStart, p->radiusStartSpread);
  set->radiusStep = 0.0f;
  // A life of zero gives no step, so the radius stays at its start and no end value is drawn.
  // Otherwise the change is spread evenly: from 10 to 40 over a life of 30 is 1 per update.
  if (static_cast<int32_t>(p->life) >= 1) {
    const float end = spread(p->radiusEnd, p->radiusEndSpread);
    set->radiusStep = qzpc_ee_div(qzpc_ee_sub(end, set->radius), static_cast<float>(static_cast<int32_t>(p->life)));
  }
  thunder::start_counters(set->strips, sizeof(ThunderOrbitStrip), offsetof(ThunderOrbitStrip, counter), p->stripCount, 7);
  return 0;
}
QZ_PATCH(0x69C618, ThunderOrbitBoltInit, "ip");

int32_t ThunderPaddedGeometryDestroy(EffThunderInstance* t) {
  const ThunderOrbitSet* set = set_of(t);
  // The meshes go first, because their addresses are held in the strip records inside the set that
  // is freed next.
  thunder::destroy_meshes(set->strips, sizeof(ThunderOrbitStrip), thunder::params_of(t)->stripCount);
  sg_free_guest(set->self);
  return 0;
}
QZ_PATCH(0x69C620, ThunderPaddedGeometryDestroy, "ip");

int32_t ThunderOrbitBoltUpdateStrip(EffThunderInstance* t) {
  const ThunderParams* p = thunder::params_of(t);
  // A life of 0 means no limit. Otherwise updates stop once the frame number has passed it.
  if (p->life != 0 && p->life < static_cast<uint32_t>(t->frame)) return 0;
  const float segments = static_cast<float>(p->segmentCount);
  const float l0 = qzpc_ee_div(p->length, segments);
  const float step = qzpc_ee_div(static_cast<float>(p->waveCount) * kPi, segments);
  if (!(l0 > 0.0f)) return 0;
  float forward[3];
  // Departure: without a main camera there is no view axis to face; the strips keep their shape.
  if (!thunder::camera_forward(forward)) return 0;
  const V3 f_axis{forward[0], forward[1], forward[2]};
  // The bend grows with segment length: five degrees for each ten units. A segment of 5 units
  // gives a unit of minus 2.5 degrees, which k then scales by 0.3 to 1.
  const float bend_unit = qzpc_ee_div(l0, 10.0f) * kBendPerTenUnits;
  ThunderOrbitSet* set = set_of(t);
  const float rho = set->radius;
  // The radius moves once per update, not once per strip. All strips of this pass use the old
  // value in rho, and an early return above leaves it where it was.
  set->radius = qzpc_ee_add(rho, set->radiusStep);
  float a_sign = p->amplitude;
  float tilt = kThunderTwentyDegrees;
  ThunderOrbitStrip* s = strips_of(t);
  for (int32_t i = 0; i < p->stripCount; ++i) {
    ThunderOrbitStrip& e = s[i];
    // A ready strip starts a new orbit: speed, tip and turn of its circle, and its anchor.
    auto new_orbit = [&] {
      e.speed = spread(p->orbitSpeed, p->orbitSpeedSpread);
      e.phaseStart = 0.0f;
      // Doubling a draw centred on zero gives -1 to 1. A tilted orbit therefore tips by at most 45
      // degrees and may be lifted, while an untilted one takes any pitch and no lift.
      float u = qzpc_ee_sub(effMiscRandFloat(nullptr), 0.5f);
      if (p->orbitTilted) {
        e.pitch = qzpc_ee_add(u, u) * kQuarterTurn;
        e.lift = effMiscRandFloat(nullptr) * p->liftRange;
      } else {
        e.pitch = qzpc_ee_add(u, u) * kPi;
        e.lift = 0.0f;
      }
      u = qzpc_ee_sub(effMiscRandFloat(nullptr), 0.5f);
      e.yaw = qzpc_ee_add(u, u) * kPi;
      circle_rotation(e);
      // The anchor starts at the orbit's first point, which gives the first rebuild something to
      // measure its direction of travel from.
      const V3 anchor = circle_point(e.phaseStart, rho);
      std::memcpy(e.anchor, &anchor, 12);
    };
    thunder::flash_tick(e.counter, e.stripColor, p->restartWait, new_orbit,
                        [&] { rebuild(&e, p, f_axis, l0, step, bend_unit, rho, a_sign, tilt); });
  }
  return 0;
}
QZ_PATCH(0x69C624, ThunderOrbitBoltUpdateStrip, "ip");

int32_t ThunderOrbitBoltWriteRows(EffThunderInstance* t) {
  thunder::write_rows(t, set_of(t)->strips, sizeof(ThunderOrbitStrip), offsetof(ThunderOrbitStrip, counter),
                      offsetof(ThunderOrbitStrip, stripColor), true);
  return 0;
}
QZ_PATCH(0x69C628, ThunderOrbitBoltWriteRows, "ip");
