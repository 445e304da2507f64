// The planar shadow: the model and its attached models squashed along a scene light onto the
// plane y = 0 and drawn black with a fading alpha.
#include <cstddef>
#include <cstring>

#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_color.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_manager.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_hanim.h"
#include "sg/sg_light.h"

namespace {

// Draws a model's shadow by flattening its clump along a light's direction and rendering it again
// in black. The light's frame gives the direction, optionally smoothed through a quaternion kept
// in the shadow state, and a shear matrix built from it replaces the clump's frame for the draw.
// Attached models then go through the same projection and alpha. Strength, direction and elevation
// all advance inside the draw call, so their pace follows how often it is called. Render states
// are changed for the whole pass and set again at its end.
constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14;
constexpr uint32_t kTestPlain = 0x7C01B, kTestBuckets = 0x7F08B, kTestOther = 0x7D7FB, kTestDefault = 0x717FB;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float neg(float a) { return qzpc_ee_float(qzpc_ee_bits(a) ^ 0x80000000u); }

const float kHalfRoot2 = qzpc_ee_float(0x3F3504F7u);  // 0.707107
// A quarter turn about x, with the real part last: it takes the +z of kLightAxis to (0, -1, 0).
const float kStraightDown[4] = {kHalfRoot2, 0.0f, 0.0f, kHalfRoot2};
const SgV3d kLightAxis = {0.0f, 0.0f, 1.0f};  // sMdlShadowLightAxis

MdlShadowState& shadow_of(MdlModel* m) { return m->shadow; }

void quat_of(float* q, const SgMatrix& m) { qzsg_SgtQuatConvertFromMatrix(reinterpret_cast<SgtQuat*>(q), &m); }
SgV3d turned_axis(const float* q) {
  SgV3d out;
  qzsg_SgtQuatTransformVectors(&out, &kLightAxis, 1, reinterpret_cast<const SgtQuat*>(q));
  return out;
}

uint8_t step_strength(MdlShadowState& s) {
  // Widened to int so a step cannot wrap the byte: 250 with step 10 towards 255 gives 260, held to
  // 255; 5 with step 10 towards 0 gives -5, held to 0.
  const int current = s.strength, target = s.strength_target, step = s.strength_step;
  if (current < target) s.strength = static_cast<uint8_t>(current + step < target ? current + step : target);
  if (current > target) s.strength = static_cast<uint8_t>(current - step > target ? current - step : target);
  return s.strength;
}

// The frame of the model (its base x model matrix, then the projection), with the replace mode.
void project_frame(MdlModel* m, const SgMatrix& projection) {
  SgMatrix f, p;
  qzsg_SgMatrixMultiply(&f, &m->base, &m->matrix);
  qzsg_SgMatrixMultiply(&p, &f, &projection);
  // Overwrites the clump's frame, so the model's matrix has to be put back after the draw.
  qzsg_SgFrameTransform(qz_g2h(qz_guest_ptr<SgpClump>(m->clump)->frame), &p, 0);
}

// Black with alpha v times the materials' stored alpha (unless the shadow flag says to ignore it).
void shadow_colour(MdlModel* m, uint8_t v) {
  // All models share one guest colour buffer, so it is filled again just before each use.
  const uint8_t rgba[4] = {0, 0, 0, v};
  std::memcpy(qz_g2h(kMdlShadowColour), rgba, 4);
  mdlClumpApplyMatColorScale(m->clump, kMdlShadowColour, (shadow_of(m).flags & kMdlShadowIgnoreAlpha) ? 1u : 0u);
}

bool bucket_words(const MdlModel* m) {
  // Needs a non-zero buckets address; both callers test that first.
  return qz_guest_read32(m->buckets + 16) != 0 || qz_guest_read32(m->buckets + 28) != 0;
}

}  // namespace

void mdlDrawPlanarShadow(void* model) {
  MdlModel* m = static_cast<MdlModel*>(model);
  MdlShadowState& s = shadow_of(m);
  MdlCalls& c = mdl_calls();
  // Stepped before the early returns, so a fade goes on while there is no light or clump.
  const uint8_t strength = step_strength(s);
  const float product = static_cast<float>(static_cast<uint32_t>(m->colour[3]) * strength);
  // 65025 is 255 x 255, which scales the product of two bytes back to one: 128 and 128 give 16384
  // / 65025 x 255, about 64.25, so alpha 64.
  const uint8_t v = static_cast<uint8_t>(qzpc_ee_ftoi(div(product, 65025.0f) * 255.0f));

  // The override flag wins over both options: it selects the secondary light here and turns
  // smoothing off below.
  const bool directional = (s.flags & (kMdlShadowDirectional | kMdlShadowOverride)) == kMdlShadowDirectional;
  const void* light = directional ? kwlnGetDirectionalLight() : kwlnGetSecondaryLight();
  // Mend: without the scene light (or its frame) there is no direction to cast along.
  const GuestAddress light_frame = light ? static_cast<const SgpLight*>(light)->frame : 0;
  if (!light_frame || !m->clump) return;
  const SgMatrix& f = qz_guest_ptr<SgFrame>(light_frame)->modelling;
  SgV3d l;
  if ((s.flags & (kMdlShadowSmoothed | kMdlShadowOverride)) != kMdlShadowSmoothed) {
    // The quaternion is stored even without smoothing, so smoothing switched on later starts from
    // the latest direction.
    quat_of(s.q, f);
    l = f.at;
  } else {
    float target[4];
    if (s.flags & kMdlShadowFixedTarget) {
      std::memcpy(target, kStraightDown, 16);
    } else {
      quat_of(target, f);
    }
    if (s.smoothing < 1.0f) {
      float cosine = add(add(add(target[0] * s.q[0], target[1] * s.q[1]), target[2] * s.q[2]), target[3] * s.q[3]);
      // A quaternion and its negative are the same rotation, so the sign of the dot product is
      // dropped.
      if (cosine < 0.0f) cosine = neg(cosine);
      const float d = func_0052e9e8(cosine) * 2.0f;
      float t = s.smoothing;
      if (d > s.smoothing_angle) {
        // Raises the fraction so that a large difference closes by at least smoothing_angle: with
        // smoothing 0.1, angle 0.2 and d 0.5, t becomes 0.4, and 0.4 x 0.5 is 0.2.
        const float least = div(s.smoothing_angle, d);
        if (least > t) t = least;
      }
      mdl_quat_slerp(s.q, s.q, target, t);
    } else {
      std::memcpy(s.q, target, 16);
    }
    l = turned_axis(s.q);
  }
  // Placed after the smoothing, so an invisible shadow still follows its light.
  if (v == 0) return;
  // A level or upward light cannot cast onto the ground; straight down replaces it, also in the
  // stored quaternion. This also keeps l.y from being zero in the divisions below.
  if (l.y >= 0.0f) {
    std::memcpy(s.q, kStraightDown, 16);
    l = turned_axis(s.q);
  }
  // Closes a fixed fraction of the gap per call: from 0.2 towards 0.6 at rate 0.25 gives 0.3.
  if (s.elevation != s.elevation_target)
    s.elevation = add(s.elevation, sub(s.elevation_target, s.elevation) * s.elevation_rate);
  const float magnitude = l.y < 0.0f ? neg(l.y) : l.y;
  // Limits the shadow's length under a low light: with l.x 0.8 and l.y -0.1, elevation 0.4 cuts
  // the shear from 8 to 2.
  if (magnitude < s.elevation) l.y = l.y < 0.0f ? neg(s.elevation) : s.elevation;

  SgMatrix projection{};
  projection.right = {1.0f, 0.0f, 0.0f};
  // Shifts a point sideways in proportion to its height: for l = (0.6, -0.8, 0) the x term is
  // 0.75, so height 2 moves 1.5 along x. Height shrinks to a hundredth, not to zero.
  projection.up = {neg(div(l.x, l.y)), 0.01f, neg(div(l.z, l.y))};
  projection.at = {0.0f, 0.0f, 1.0f};
  projection.flags |= 0x20003u;
  project_frame(m, projection);
  MdlAnimSlotState& slot0 = m->slots[0];
  if (const GuestAddress h = slot0.hierarchy) {
    if (slot0.look.flags & kMdlLookApplied) {
      func_00311730(h, &slot0, &slot0.look, &projection);
    } else {
      func_00466ef0(h);
    }
  }

  c.state_set(kStateZTest, 1);
  c.state_set(kStateZWrite, 0);
  // Fog would tint the black, so it is off for the pass and its old value is kept for the end.
  const uint32_t fog = c.state_get(kStateFog);
  c.state_set(kStateFog, 0);
  c.gs_state_set(2, 0x44);
  shadow_colour(m, v);
  uint32_t test = kTestPlain;
  if (m->buckets) test = bucket_words(m) && !(s.flags & kMdlShadowAltTest) ? kTestBuckets : kTestOther;
  c.gs_state_set(3, test);
  c.render_visible_atomics(m->clump);
  // The frame still holds the flattened matrix at this point.
  mdlUpdateModelMatrix(m);

  for (const MdlAttachSlot& slot : m->attach) {
    if (!(slot.flags & 1) || !slot.model || !mdlStreamRead(slot.model)) continue;
    MdlModel* a = mdl_at(slot.model);
    if ((a->flags & kMdlFlagHidden) || !a->clump) continue;
    // The attached model uses its own matrices but the parent's projection, so both shadows fall
    // the same way.
    project_frame(a, projection);
    const MdlAnimSlotState& as = a->slots[0];
    const bool posed = as.hierarchy && mdl_anim_entry_plays(mdl_anim_entry(&as, as.anim_id));
    if (posed) func_00466ef0(as.hierarchy);
    shadow_colour(a, v);
    // The parent's buckets choose the test here too, but kMdlShadowAltTest is not consulted.
    c.gs_state_set(3, !m->buckets ? kTestPlain : bucket_words(m) ? kTestBuckets : kTestOther);
    c.render_visible_atomics(a->clump);
    if (posed) mdlUpdateModelMatrix(a);
  }

  c.state_set(kStateFog, fog);
  c.gs_state_set(3, kTestDefault);
  c.state_set(kStateZWrite, 1);
}
