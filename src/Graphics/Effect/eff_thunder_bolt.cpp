// The straight bolt, variant 1 of the Thunder variant table: strips along the instance's axis that
// wave, tilt and drift from row to row, built as mitred ribbon rows.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

// Builds, ticks and queues the straight bolt's strips. ThunderBoltCreate makes one allocation with
// a pointer word followed by the entries, and gives each entry a mesh;
// mdlEffectRandomizeEntryDelays then fills the counters before the first tick.
// ThunderBoltUpdateStrip makes a strip ready, reshapes it on three ticks while its alpha falls,
// then sends it waiting. ThunderBoltWriteRows queues the strips whose counter is above 0.
constexpr float kPi = kThunderPi;

ThunderStrip* strips_of(const EffThunderInstance* t) {
  return qz_guest_ptr<ThunderStrip>(qz_guest_read32(t->state));
}

uint32_t alpha_of(uint32_t c) { return c >> 24; }

// One rebuild of a straight-bolt strip; `a_sign` and the strip's drift `w` as the tick keeps them.
void rebuild(ThunderStrip* s, const ThunderParams* p, const V3& d_axis, const V3& f_axis, float l0, float step,
             float w, float& a_sign, float& tilt) {
  auto* mesh = qz_guest_ptr<EffGeometryBlock>(s->block);
  V3* v = thunder::lock_vertices(mesh);
  const float amp_factor = thunder::console_word(kThunderAmpFactor);
  const float tenth = qzpc_ee_float(0x3DCCCCD0);

  // Despite its name a_sign also holds the amplitude. It is passed by reference, so a flip here
  // carries over to the strips after this one.
  if (effMiscRand(nullptr) & 1) a_sign = -a_sign;
  const float a = effMiscRandFloat(nullptr) * kPi;
  float amp = qzpc_ee_add(effMiscRandFloat(nullptr) * amp_factor, tenth) * a_sign;
  // The wave is sampled one step before row 0 as well, so that the first segment already has a
  // slope and an angle.
  const float p0 = func_0052e878(a) * amp;
  float phase = qzpc_ee_add(a, step);
  float o_prev = func_0052e878(phase) * amp;
  const float d0 = qzpc_ee_sub(o_prev, p0);
  const float theta0 = func_0052ea00(qzpc_ee_div(d0, func_0052c398(qzpc_ee_add(d0 * d0, l0 * l0))));
  float angle_prev = qzpc_ee_add(theta0, s->baseAngle);

  // At right angles to both the bolt and the camera's forward axis, which turns the flat ribbon
  // towards the viewer.
  const V3 side = thunder::normalise(thunder::cross(d_axis, f_axis));
  const V3 up = thunder::cross(side, d_axis);
  const thunder::Ribbon ribbon(p);

  const uint32_t count = mesh->vertexCount;
  if (count >= 5)
    for (int k = 0; k < 5; ++k) v[k] = thunder::add(thunder::mul(side, ribbon.across[k]), thunder::mul(side, o_prev));
  // Row 0 has no bend before it, so there is nothing to carry into row 1.
  float mitre[5] = {0, 0, 0, 0, 0};

  if (count >= 10) {
    const uint32_t rows = count / 5;
    float w_r = 0.0f;
    const float up_axis[3] = {up.x, up.y, up.z};
    for (uint32_t r = 1; r < rows; ++r) {
      const float f = qzpc_ee_add(effMiscRandFloat(nullptr) * 0.75f, 0.25f);
      // Drawn now but used from the next row on; this row still bends by the previous tilt. Moving
      // the draw would change the random sequence.
      const float tilt_next = (effMiscRand(nullptr) & 1) ? -tilt : tilt;
      phase = qzpc_ee_add(phase, step);
      // Each half wave gets a new random height and the opposite sign. With a step of 0.2 pi, a
      // phase of 0.9 pi goes to 1.1 pi and wraps to 0.1 pi.
      if (phase >= kPi) {
        phase = qzpc_ee_sub(phase, kPi);
        a_sign = -a_sign;
        amp = qzpc_ee_add(effMiscRandFloat(nullptr) * amp_factor, tenth) * a_sign;
      }
      const float o = func_0052e878(phase) * amp;
      const float d = qzpc_ee_sub(o, o_prev);
      const float len = func_0052c398(qzpc_ee_add(d * d, l0 * l0));
      const float theta = func_0052ea00(qzpc_ee_div(d, len));
      // Drift adds up along the strip: 0.01 per row has turned row 3 by 0.03.
      w_r = qzpc_ee_add(w_r, w);
      const float angle = qzpc_ee_add(qzpc_ee_add(theta, qzpc_ee_add(tilt * f, w_r)), s->baseAngle);
      // The row advances along the previous angle; the new angle only shapes its mitre, at half
      // the bend between the two.
      effMiscAxisAngleVU(angle_prev, up_axis);
      const V3 dir = thunder::turn(d_axis);
      const float half = qzpc_ee_sub(angle, angle_prev) * 0.5f;
      const float t = qzpc_ee_div(func_0052e878(half), func_0052e6d8(half));
      thunder::mitre_row(v, r, dir, t, len, ribbon, mitre);
      tilt = tilt_next;
      o_prev = o;
      angle_prev = angle;
    }
  }
  thunder::finish_rebuild(mesh);
}

}  // namespace

void* ThunderBoltCreate(ThunderParams* block) {
  if (!block) return nullptr;
  const GuestAddress set = thunder::alloc_set(block->stripCount, 4, sizeof(ThunderStrip));
  if (!set) return nullptr;
  // Word 0 points at the entries right behind it, which is where the other functions look them up.
  qz_guest_write32(set, set + 4);
  // Must come before the meshes, whose size follows the segment count.
  if (!thunder::fix_segments(block, false)) {
    sg_free_guest(set);
    return nullptr;
  }
  // On failure make_meshes has already destroyed its own meshes, so only the set is left to free.
  if (!thunder::make_meshes(block, set + 4, sizeof(ThunderStrip), offsetof(ThunderStrip, stripColor), false)) {
    sg_free_guest(set);
    return nullptr;
  }
  auto* strips = qz_guest_ptr<ThunderStrip>(set + 4);
  for (int32_t i = 0; i < block->stripCount; ++i) strips[i].baseAngle = 0.0f;
  return qz_g2h(set);
}
QZ_PATCH(0x69C5EC, ThunderBoltCreate, "pp");

int32_t mdlEffectRandomizeEntryDelays(EffThunderInstance* t) {
  // A mask of 3 gives counters from -1 to -4, so the strips do not all flash on the same tick.
  thunder::start_counters(qz_guest_read32(t->state), sizeof(ThunderStrip), offsetof(ThunderStrip, counter),
                          thunder::params_of(t)->stripCount, 3);
  return 0;
}
QZ_PATCH(0x69C5E8, mdlEffectRandomizeEntryDelays, "ip");

int32_t ThunderGeometryDestroy(EffThunderInstance* t) {
  thunder::destroy_set(t, sizeof(ThunderStrip));
  return 0;
}
QZ_PATCH(0x69C5F0, ThunderGeometryDestroy, "ip");

int32_t ThunderBoltUpdateStrip(EffThunderInstance* t) {
  const ThunderParams* p = thunder::params_of(t);
  if (p->life != 0 && p->life < static_cast<uint32_t>(t->frame)) return 0;
  const float segments = static_cast<float>(p->segmentCount);
  // A length of 100 over 10 segments gives 10 per row. Creation keeps the count at 3 or more, so
  // this does not divide by zero.
  const float l0 = qzpc_ee_div(p->length, segments);
  const float step = qzpc_ee_div(static_cast<float>(p->waveCount) * kPi, segments);
  // A zero or negative length skips the whole tick, leaving counters and colours as they were.
  if (!(l0 > 0.0f)) return 0;
  // The rotation has to be used up before any rebuild, because normalise overwrites VF10.
  std::memcpy(qzpc_vu0.vf[10], t->rotation, 16);
  effMiscBuildRotationVU();
  const V3 d_axis = thunder::turn(thunder::vec_at(kThunderAxisVector));
  float forward[3];
  // Departure: without a main camera there is no view axis to face; the strips keep their shape.
  if (!thunder::camera_forward(forward)) return 0;
  const V3 f_axis{forward[0], forward[1], forward[2]};
  float a_sign = p->amplitude;
  float tilt = thunder::console_word(kThunderTiltFactor);
  ThunderStrip* s = strips_of(t);
  for (int32_t i = 0; i < p->stripCount; ++i) {
    ThunderStrip& e = s[i];
    // Becoming ready takes a whole tick: the counter stops at 0, which the queue step skips, and
    // the first shape is built on the next tick.
    if (e.counter == -1) {
      e.stripColor = 0xFFFFFFFF;
      e.counter = 0;
      continue;
    }
    const float r = effMiscRandFloat(nullptr);
    // With spread 0.2, r 0.5, drift 1 and 10 segments this is (0.8 + 0.1) / 10 = 0.09 per row.
    float w = qzpc_ee_div(qzpc_ee_add(qzpc_ee_sub(1.0f, p->driftSpread), r * p->driftSpread) * p->drift, segments);
    if (effMiscRand(nullptr) & 1) w = -w;
    // Tested after the random draws, so waiting strips use up random numbers too.
    if (alpha_of(e.stripColor) <= 0x40) {
      e.counter = thunder::spent_counter(p->restartWait);
      continue;
    }
    // Touches the alpha byte alone, which goes 0xFF, 0xBF, 0x7F, 0x3F; the test above then ends
    // the flash.
    e.stripColor -= 0x40u << 24;
    rebuild(&e, p, d_axis, f_axis, l0, step, w, a_sign, tilt);
    e.counter += 1;
  }
  return 0;
}
QZ_PATCH(0x69C5F4, ThunderBoltUpdateStrip, "ip");

int32_t ThunderBoltWriteRows(EffThunderInstance* t) {
  // No rotation is passed on, since the vertices were already built along the turned axis.
  thunder::write_rows(t, qz_guest_read32(t->state), sizeof(ThunderStrip), offsetof(ThunderStrip, counter),
                      offsetof(ThunderStrip, stripColor), false);
  return 0;
}
QZ_PATCH(0x69C5F8, ThunderBoltWriteRows, "ip");
