// Screen anchors through the main camera, the camera copies, the axis-angle basis and the clamp
// hooks.
#include "Graphics/Effect/eff_anchor.h"

#include <cstring>

#include "Graphics/Effect/eff_tree_internal.h"
#include "Kernel/accessors.h"
#include "platform/gl/im2d.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

namespace {

constexpr float kScreenW = 640.0f, kScreenH = 448.0f;
constexpr float kScaleFactor = 650.0f, kScaleCap = 1500.0f;

const SgCamera* camera() { return static_cast<const SgCamera*>(kwlnGetMainCamera()); }

// The input point through the scratch vector, and its camera-space form.
struct Projected {
  SgV3d world;
  SgV3d view;
  float sx, sy;
};

Projected project(const SgCamera* cam) {
  std::memcpy(qz_g2h(kEffScratchVector), qzpc_vu0.vf[10], 16);
  Projected p{};
  std::memcpy(&p.world, qz_g2h(kEffScratchVector), 12);
  // The transform may be a guest function: its point and result are guest memory (the scratch
  // vector, and a temporary on the engine's scratch stack).
  const efftree::Scratch out(16);
  auto* view = reinterpret_cast<SgV3d*>(out.floats());
  SgV3d host_view{};
  qzsg_SgV3dTransformPoint(view ? view : &host_view, qz_guest_ptr<SgV3d>(kEffScratchVector), &cam->viewMatrix);
  p.view = view ? *view : host_view;
  p.sx = qzpc_ee_div(p.view.x, p.view.z) * kScreenW;
  p.sy = qzpc_ee_div(p.view.y, p.view.z) * kScreenH;
  return p;
}

void set_vf10(float x, float y) {
  float* r = qzpc_vu0.vf[10];
  r[0] = x, r[1] = y, r[2] = 0.0f, r[3] = 0.0f;
}

bool in_clip(const SgCamera* cam, float z) { return cam->nearPlane < z && z < cam->farPlane; }

// NaN gives 0; beyond the float range the largest float of its sign; denormals 0.
float clamp_special(float v) {
  const uint32_t u = qzpc_ee_bits(v), m = u & 0x7FFFFFFFu;
  if (m > 0x7F800000u) return 0.0f;
  if (m == 0x7F800000u) return qzpc_ee_float((u & 0x80000000u) | kQzpcEeMaxBits);
  if ((u & 0x7F800000u) == 0) return 0.0f;
  return v;
}

const SgMatrix* camera_ltm() {
  const SgCamera* cam = camera();
  return cam && cam->frame ? qzsg_SgFrameGetLTM(qz_g2h(cam->frame)) : nullptr;
}

void copy_row(float* out, const SgV3d* row) {
  if (row) std::memcpy(out, row, 12);
  else out[0] = out[1] = out[2] = 0.0f;  // Departure: without a main camera the row reads as zero.
  out[3] = 0.0f;
}

}  // namespace

float mdlEffectProjectAnchorDepth() {
  const SgCamera* cam = camera();
  // Departure: without a main camera there is no screen; the point projects to (0, 0) at depth 0.
  if (!cam) {
    set_vf10(0.0f, 0.0f);
    return 0.0f;
  }
  const Projected p = project(cam);
  set_vf10(p.sx, p.sy);
  return p.view.z;
}

int32_t mdlEffectAnchorOnScreen() {
  const SgCamera* cam = camera();
  if (!cam) return 0;  // Departure: without a main camera nothing is visible.
  const Projected p = project(cam);
  if (!in_clip(cam, p.view.z)) return 0;
  if (!(0.0f <= p.sx && p.sx <= kScreenW && 0.0f <= p.sy && p.sy <= kScreenH)) return 0;
  set_vf10(p.sx, p.sy);
  return 1;
}

float mdlEffectAnchorScreenScale(float size) {
  const SgCamera* cam = camera();
  if (!cam) {  // Departure: without a main camera the scale is 0.0 at (0, 0).
    set_vf10(0.0f, 0.0f);
    return 0.0f;
  }
  const Projected p = project(cam);
  set_vf10(p.sx, p.sy);
  if (!in_clip(cam, p.view.z)) return 0.0f;
  // The camera frame's modelling position into the scratch vector.
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (cam->frame) std::memcpy(eye, &qz_guest_ptr<SgFrame>(cam->frame)->modelling.pos, 12);
  std::memcpy(qz_g2h(kEffScratchVector), eye, 12);
  const float dx = qzpc_ee_sub(p.world.x, eye[0]);
  const float dy = qzpc_ee_sub(p.world.y, eye[1]);
  const float dz = qzpc_ee_sub(p.world.z, eye[2]);
  const float d = clamp_special(qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(dx * dx, dy * dy), dz * dz)));
  float scale = qzpc_ee_div(size * kScaleFactor, d);
  if (scale > kScaleCap) scale = kScaleCap;
  set_vf10(p.sx, p.sy);
  return scale;
}

void mdlEffectCopyCameraAt(float* out) {
  const SgMatrix* m = camera_ltm();
  copy_row(out, m ? &m->at : nullptr);
}

void mdlEffectCopyCameraPosition(float* out) {
  const SgMatrix* m = camera_ltm();
  copy_row(out, m ? &m->pos : nullptr);
}

void mdlEffectAxisAngleBasisVU(float angle) {
  const float ax = qzpc_vu0.vf[10][0], ay = qzpc_vu0.vf[10][1], az = qzpc_vu0.vf[10][2];
  const float co = func_0052e6d8(angle), si = func_0052e878(angle);
  const float t = qzpc_ee_sub(1.0f, co);
  auto diag = [&](float a) { return qzpc_ee_add(a * a, qzpc_ee_sub(1.0f, a * a) * co); };
  float* r0 = qzpc_vu0.vf[28];
  float* r1 = qzpc_vu0.vf[29];
  float* r2 = qzpc_vu0.vf[30];
  r0[0] = diag(ax);
  r0[1] = qzpc_ee_add(ax * ay * t, az * si);
  r0[2] = qzpc_ee_sub(ax * az * t, ay * si);
  r0[3] = 0.0f;
  r1[0] = qzpc_ee_sub(ax * ay * t, az * si);
  r1[1] = diag(ay);
  r1[2] = qzpc_ee_add(ay * az * t, ax * si);
  r1[3] = 0.0f;
  r2[0] = qzpc_ee_add(ax * az * t, ay * si);
  r2[1] = qzpc_ee_sub(ay * az * t, ax * si);
  r2[2] = diag(az);
  r2[3] = 0.0f;
}

void mdlEffectEmitValuePacket(uint64_t clamp) { qzgl_mdleffect_clamp_set(clamp); }
void mdlEffectEmitSlotPacket() { qzgl_mdleffect_clamp_clear(); }
