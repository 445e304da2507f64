// The paired bolts, variant 4 of the Thunder variant table: a zig-zag of straight pieces, each a
// pair of mesh rows with one side vector, turning about the view axis and pivoting on an edge of
// the piece before.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_memory.h"

using thunder::V3;

namespace {

// One strip's record, packed in guest memory at 12 bytes each. The shared thunder helpers reach
// its fields through the size and offsets passed to them, so those must follow any change of
// layout.
struct PairedStrip {
  GuestAddress block;
  int32_t counter;
  uint32_t stripColor;
};
static_assert(sizeof(PairedStrip) == 12);

// The state points at a single word that holds the address of the strip array, hence the extra
// read.
PairedStrip* strips_of(const EffThunderInstance* t) { return qz_guest_ptr<PairedStrip>(qz_guest_read32(t->state)); }

// Component-by-component product.
V3 times(const V3& a, const V3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Half widths are vectors because the width may differ per axis. The negated outer width lets
// rebuild step back from an edge with the same add it uses to step forward.
struct Widths {
  V3 inner, outer, outer_neg;
};

// Writes five vertices from the plus side to the minus side: outer, inner, centre, inner, outer.
// Row 3 fills v[15] to v[19]. The corner code in rebuild relies on vertices 0 and 4 being the
// outer edges.
void put_row(V3* v, uint32_t row, const V3& p, const V3& side, const Widths& w) {
  const V3 so = times(side, w.outer), si = times(side, w.inner);
  V3* r = v + 5 * row;
  r[0] = thunder::add(p, so);
  r[1] = thunder::add(p, si);
  r[2] = p;
  r[3] = thunder::sub(p, si);
  r[4] = thunder::sub(p, so);
}

// amp is a reference into the update's local, so a height drawn while building one strip carries
// over to the next.
void rebuild(PairedStrip* s, const ThunderParams* p, const V3& dn, const V3& f_axis, float l0, const Widths& w,
             float& amp) {
  auto* mesh = qz_guest_ptr<EffGeometryBlock>(s->block);
  V3* v = thunder::lock_vertices(mesh);
  const float period = thunder::console_word(kThunderSwingPeriod);
  const float range = thunder::console_word(kThunderPhaseRange);
  // The sway runs at right angles to both the bolt and the view axis, so it shows as sideways
  // movement on screen.
  const V3 s0 = thunder::normalise(thunder::cross(f_axis, dn));
  float a = effMiscRandFloat(nullptr) * range;
  // wrap runs alongside the phase but starts at or below zero. It serves only to tell when a new
  // sway height is due, and the phase itself is never wound back.
  float wrap = qzpc_ee_sub(a, range);
  float o = func_0052e878(a) * amp;
  V3 at = thunder::mul(s0, o);
  const V3 first = thunder::mul(dn, l0);
  V3 next = thunder::add(at, first);
  V3 dir = thunder::normalise(first);
  // Two rows make one piece, and an odd last row is left out. 40 vertices are 8 rows and so 4
  // pieces.
  const int32_t pairs = static_cast<int32_t>(mesh->vertexCount / 5) >> 1;
  if (pairs >= 1) {
    // The phase gains four periods over the whole strip, however many pieces it has. With 8 pieces
    // each adds half a period.
    const float corner = qzpc_ee_div(period, static_cast<float>(pairs)) * 4.0f;
    const float view[3] = {f_axis.x, f_axis.y, f_axis.z};
    for (int32_t k = 0; k < pairs; ++k) {
      const float o_prev = o;
      const V3 side = thunder::normalise(thunder::cross(dir, f_axis));
      put_row(v, 2 * k, at, side, w);
      at = next;
      put_row(v, 2 * k + 1, at, side, w);
      a = qzpc_ee_add(a, corner);
      wrap = qzpc_ee_add(wrap, corner);
      if (wrap > period) {
        wrap = qzpc_ee_sub(wrap, period);
        // The new height is 5 to 100 percent of the sway. With sway 2 and a draw of 0.5 it is
        // 0.525 x 2 = 1.05.
        amp = qzpc_ee_sub(1.0f, effMiscRandFloat(nullptr) * 0.95f) * p->sway;
      }
      o = func_0052e878(a) * amp;
      const V3 step = thunder::add(thunder::mul(s0, qzpc_ee_sub(o, o_prev)), thunder::mul(dn, l0));
      const float r = effMiscRandFloat(nullptr);
      // One draw is used twice, giving -1 to 1 times twenty degrees. A draw of 0.75 turns the
      // piece by 10 degrees about the view axis.
      const float theta = qzpc_ee_add(qzpc_ee_sub(r, 0.5f), qzpc_ee_sub(r, 0.5f)) * kThunderTwentyDegrees;
      effMiscAxisAngleVU(theta, view);
      const V3 turned = thunder::turn(step);
      next = thunder::add(at, turned);
      dir = thunder::normalise(turned);
      // The sign tells which side the next piece bends towards, measured against the side vector
      // of the piece just written.
      const float c = thunder::dot(thunder::normalise(thunder::sub(next, at)), side);
      const V3 side_next = thunder::normalise(thunder::cross(dir, f_axis));
      // The next piece's first row is centred one outer half width away from the chosen edge, so
      // its own outer vertex on that side lands exactly on the old one and the corner closes. next
      // was computed before this shift, so only the start of the piece moves, not its end.
      at = c >= 0.0f ? thunder::add(v[5 * (2 * k + 1)], times(side_next, w.outer_neg))
                     : thunder::add(v[5 * (2 * k + 1) + 4], times(side_next, w.outer));
    }
  }
  thunder::finish_rebuild(mesh);
}

}  // namespace

void* ThunderPairedCreate(ThunderParams* block) {
  if (!block) return nullptr;
  const GuestAddress set = thunder::alloc_set(block->stripCount, 4, sizeof(PairedStrip));
  if (!set) return nullptr;
  // The first word holds the address of the strips, which begin right behind it. The other slots
  // read that word instead of adding 4 themselves.
  qz_guest_write32(set, set + 4);
  if (!thunder::fix_segments(block, true) ||
      !thunder::make_meshes(block, set + 4, sizeof(PairedStrip), offsetof(PairedStrip, stripColor), true)) {
    sg_free_guest(set);
    return nullptr;
  }
  return qz_g2h(set);
}
QZ_PATCH(0x69C634, ThunderPairedCreate, "pp");

int32_t ThunderPairedInitStates(EffThunderInstance* t) {
  thunder::start_counters(qz_guest_read32(t->state), sizeof(PairedStrip), offsetof(PairedStrip, counter),
                          thunder::params_of(t)->stripCount, 3);
  return 0;
}
QZ_PATCH(0x69C630, ThunderPairedInitStates, "ip");

int32_t ThunderPairedGeometryDestroy(EffThunderInstance* t) {
  thunder::destroy_set(t, sizeof(PairedStrip));
  return 0;
}
QZ_PATCH(0x69C638, ThunderPairedGeometryDestroy, "ip");

int32_t ThunderPairedUpdateStrip(EffThunderInstance* t) {
  const ThunderParams* p = thunder::params_of(t);
  if (p->life != 0 && p->life < static_cast<uint32_t>(t->frame)) return 0;
  const V3 width = thunder::vec_at(kThunderWidthVector);
  const V3 inner = thunder::mul(width, p->coreHalfWidth);
  const V3 outer = thunder::mul(width, qzpc_ee_add(p->glowWidth, p->coreHalfWidth));
  const Widths widths{inner, outer, {-outer.x, -outer.y, -outer.z}};
  // The order matters: the rotation goes into VF10, the build step makes the matrix from it, and
  // only then can turn be applied to the bolt's axis.
  std::memcpy(qzpc_vu0.vf[10], t->rotation, 16);
  effMiscBuildRotationVU();
  const V3 d = thunder::mul(thunder::turn(thunder::vec_at(kThunderAxisVector)), p->length);
  // The length is measured from the turned vector, so it also takes in the length of the axis
  // vector itself.
  const float span = qzpc_ee_sqrt(thunder::dot(d, d));
  const V3 dn = thunder::normalise(d);
  // Each piece covers two segments, since it uses a pair of rows. A span of 100 with 20 segments
  // gives pieces of 10.
  const float l0 = qzpc_ee_div(qzpc_ee_add(span, span), static_cast<float>(p->segmentCount));
  float forward[3];
  // Departure: without a main camera there is no view axis to face; the strips keep their shape.
  if (!thunder::camera_forward(forward)) return 0;
  const V3 f_axis{forward[0], forward[1], forward[2]};
  // Every update starts from the full sway. Heights drawn during the last one are not kept.
  float amp = p->sway;
  PairedStrip* s = strips_of(t);
  for (int32_t i = 0; i < p->stripCount; ++i) {
    PairedStrip& e = s[i];
    thunder::flash_tick(e.counter, e.stripColor, p->restartWait, [] {},
                        [&] { rebuild(&e, p, dn, f_axis, l0, widths, amp); });
  }
  return 0;
}
QZ_PATCH(0x69C63C, ThunderPairedUpdateStrip, "ip");

int32_t ThunderPairedWriteRows(EffThunderInstance* t) {
  thunder::write_rows(t, qz_guest_read32(t->state), sizeof(PairedStrip), offsetof(PairedStrip, counter),
                      offsetof(PairedStrip, stripColor), false);
  return 0;
}
QZ_PATCH(0x69C640, ThunderPairedWriteRows, "ip");
