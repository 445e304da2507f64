// The sector marker task and the matrix angle helpers of the field's draw module.
#include "Harlow/Field/q_sector_marker.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_fan.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Runs a task that draws one flat fan through the main camera, and reads three angles out of a
// matrix. func_001a5320 allocates the work and the shape and builds a first red fan; the setters
// then change those blocks between updates. The draw word starts at 0, so nothing shows until it
// is set. A new centre reaches the vertices when func_001a57a0 next rebuilds them, whereas a
// colour is written at once. The update places the fan on the followed model and draws it, and the
// destroy function gives back whatever had been made.
constexpr uint32_t kStateShadeMode = 7, kStateDepthTest = 6, kStateDepthWrite = 8, kStateVertexAlpha = 12;
constexpr uint32_t kShadeGouraud = 2;
constexpr int32_t kGsAlpha = 2, kGsTest = 3;
constexpr uint32_t kGsAlphaBlend = 0x44, kGsTestDefault = 0x717FB;
constexpr float kFirstRadius = 400.0f;
constexpr uint8_t kFirstColour[4] = {255, 0, 0, 128};
constexpr uint8_t kMaterialColour[4] = {255, 255, 255, 254};

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
float pi() { return qzpc_ee_float(kFldPiBits); }

SectorMarkerWork* work_of(KwlnTask* task) { return static_cast<SectorMarkerWork*>(kwlnTaskGetWorkData(task)); }
SectorShape* shape_of(KwlnTask* task) { return at<SectorShape>(work_of(task)->shape); }
SgpAtomic* atomic_of(const SectorShape* s) { return s ? at<SgpAtomic>(s->atomic) : nullptr; }
SgpGeometry* geometry_of(const SectorShape* s) {
  const SgpAtomic* a = atomic_of(s);
  return a ? at<SgpGeometry>(a->geometry) : nullptr;
}
SgV3d* positions(SgpGeometry* g) { return at<SgV3d>(at<SgpMorphTarget>(g->morphTarget)->verts); }

// Writes four bytes for each vertex, 34 x 4 = 136 in all, into the geometry's own colour array;
// callers hold the geometry lock meanwhile.
void write_colours(SgpGeometry* g, const uint8_t* rgba) {
  uint8_t* c = at<uint8_t>(g->preLitLum);
  for (int i = 0; i < kSectorVertices; ++i) std::memcpy(c + 4 * i, rgba, 4);
}

void build(SectorShape* s) {
  uint8_t colours[4 * kSectorVertices];
  for (int i = 0; i < kSectorVertices; ++i) std::memcpy(colours + 4 * i, kFirstColour, 4);
  const QFan fan = QFan_Build(kMaterialColour, kFirstRadius, colours);
  s->material = fan.material;
  s->atomic = fan.atomic;
}

// False without a current camera. The update asks this while the main camera's update is open,
// since the test goes by the current camera word and not by a parameter.
bool in_view(SgpAtomic* atomic) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  return camera && qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera),
                                                  qzsg_SgpAtomicGetWorldBoundingSphere(atomic)) != 0;
}

// atan2 (console rules) scaled to degrees: (atan2 x factor) / pi.
float degrees(float y, float x, float factor) { return qzpc_ee_div(func_0052ea18(y, x) * factor, pi()); }
SgMatrix orthonormal(const SgMatrix* m) {
  SgMatrix copy = *m;
  SgMatrix out = copy;
  qzsg_SgMatrixOrthoNormalize(&out, &copy);
  return out;
}

}  // namespace

KwlnTask* func_001a5320(KwlnTask* parent) {
  auto* w = static_cast<SectorMarkerWork*>(sg_calloc(1, sizeof(SectorMarkerWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kSectorTaskName, kSectorTaskPriority, func_001a50f0, func_001a5280, w);
  if (!task) {
    sg_free(w);  // no task to own the work
    return nullptr;
  }
  auto* s = static_cast<SectorShape*>(sg_calloc(1, sizeof(SectorShape), 0));
  // From here the task owns the work. A marker without a shape is still a valid task: the
  // functions that need a shape find none and do nothing.
  if (!s) return task;
  s->radius = kFirstRadius;
  w->shape = qz_h2g(s);
  build(s);
  return task;
}
QZ_NATIVE(0x1A5320, func_001a5320, "pp");

void func_001a56b0(KwlnTask* task, int32_t draw) { work_of(task)->draw = draw; }
void func_001a56c0(KwlnTask* task, GuestAddress model) { work_of(task)->model = model; }
QZ_NATIVE(0x1A56B0, func_001a56b0, "vpi");
QZ_NATIVE(0x1A56C0, func_001a56c0, "vpi");
// The centre is in the fan's own space: once a model is followed, its matrix is applied on top, so
// (0, 0, 0) lies at the model's origin.
void func_001a56d0(KwlnTask* task, const float* centre) {
  if (SectorShape* s = shape_of(task)) std::memcpy(s->centre, centre, 12);
}
QZ_NATIVE(0x1A56D0, func_001a56d0, "vpp");

void func_001a5700(KwlnTask* task, const uint32_t* colour) {
  SgpGeometry* g = geometry_of(shape_of(task));
  if (!g) return;
  qzsg_SgpGeometryLock(g, kSgGeometryLockAll);
  uint8_t rgba[4];
  std::memcpy(rgba, colour, 4);
  write_colours(g, rgba);
  qzsg_SgpGeometryUnlock(g);
}
QZ_NATIVE(0x1A5700, func_001a5700, "vpp");

void func_001a57a0(KwlnTask* task, float angle, float radius) {
  SectorShape* s = shape_of(task);
  SgpGeometry* g = geometry_of(s);
  if (!g) return;  // a marker whose fan could not be made
  s->radius = radius;
  s->angle = angle < 0.0f ? 0.0f : angle > 360.0f ? 360.0f : angle;
  const float f = qzpc_ee_div(s->angle, 360.0f);
  // The arc is laid symmetrically about pi/2. For 90 degrees f is 0.25, the start is pi/4 and the
  // sweep f x 2 pi is pi/2, so it runs towards 3 pi/4. For 270 degrees f is 0.75 and the start is
  // -pi/4. At 0 degrees all rim points fall together.
  const float start = f > 0.5f ? -(pi() * qzpc_ee_sub(f, 0.5f)) : pi() * qzpc_ee_sub(0.5f, f);
  const float step = qzpc_ee_div(f * (2.0f * pi()), float(kSectorTriangles));
  const SgV3d c{s->centre[0], s->centre[1], s->centre[2]};
  qzsg_SgpGeometryLock(g, kSgGeometryLockAll);
  SgV3d* v = positions(g);
  v[0] = c;
  float a = start;
  for (int k = 0; k < kSectorTriangles; ++k) {
    v[1 + k] = SgV3d{qzpc_ee_add(c.x, radius * func_0052e6d8(a)), c.y, qzpc_ee_add(c.z, radius * func_0052e878(a))};
    a = qzpc_ee_add(a, step);
  }
  // The equality is exact because larger angles were clamped to 360.0f above. At 360 the last
  // vertex repeats the first rim point and closes the circle; below it the last vertex repeats its
  // neighbour, so no edge runs back to the start.
  if (s->angle == 360.0f)
    v[kSectorVertices - 1] =
        SgV3d{qzpc_ee_add(c.x, radius * func_0052e6d8(start)), c.y, qzpc_ee_add(c.z, radius * func_0052e878(start))};
  else
    v[kSectorVertices - 1] = v[kSectorVertices - 2];
  qzsg_SgpGeometryUnlock(g);  // the bounding sphere stays the first fan's
}
QZ_NATIVE(0x1A57A0, func_001a57a0, "vpxx");

GuestAddress func_001a50f0(KwlnTask* task) {
  const SectorMarkerWork* w = work_of(task);
  SgpAtomic* atomic = atomic_of(shape_of(task));
  if (w->draw == 0 || !atomic) return 0;
  // Replacing the frame's matrix, rather than combining with it, keeps the marker from drifting as
  // updates repeat.
  if (w->model && atomic->frame) qzsg_SgFrameTransform(qz_g2h(atomic->frame), mdlGetMatrix(qz_g2h(w->model)), CombineReplace);
  auto* main = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!main || !qzsg_SgCameraBeginUpdate(main)) return 0;
  kwln::set_render_state(kStateShadeMode, kShadeGouraud);
  kwln::set_render_state(kStateDepthTest, 1);
  // Depth is tested but not written, so the translucent fan is hidden by nearer things yet hides
  // nothing drawn later.
  kwln::set_render_state(kStateDepthWrite, 0);
  kwln::set_render_state(kStateVertexAlpha, 1);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kGsTestDefault);
  if (in_view(atomic) && atomic->renderCallBack)
    qz_fn_call_target<SgpAtomic*(SgpAtomic*)>(atomic->renderCallBack, qz_fn_sig_parse("pp"))(atomic);
  qzsg_SgCameraEndUpdate(main);
  return 0;
}
QZ_NATIVE(0x1A50F0, func_001a50f0, "ip");

void func_001a5280(KwlnTask* task) {
  SectorMarkerWork* w = work_of(task);
  if (!w) return;
  if (SectorShape* s = at<SectorShape>(w->shape)) {
    if (auto* material = at<SgpMaterial>(s->material)) qzsg_SgpMaterialDestroy(material);
    if (SgpAtomic* atomic = atomic_of(s)) {
      // The atomic goes before its frame, so that it never names a freed frame.
      void* frame = at<void>(atomic->frame);
      qzsg_func_003c02e0(atomic);
      if (frame) qzsg_SgFrameDestroy(frame);
    }
    sg_free(s);
  }
  sg_free(w);
  // Clearing the pointer makes a second call return at the null test instead of freeing twice.
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_NATIVE(0x1A5280, func_001a5280, "vp");

// With right at (1, 0, 0) the yaw is 0; with right at (0, 0, -1) atan2 gives -pi/2 and the factor
// of -180 turns it into +90.
float QDraw_MatrixYawDeg(const SgMatrix* matrix) {
  const SgMatrix m = orthonormal(matrix);
  return degrees(m.right.z, m.right.x, -180.0f);
}
float QDraw_MatrixPitchDeg(const SgMatrix* matrix) {
  const SgMatrix m = orthonormal(matrix);
  return degrees(m.up.z, m.up.y, -180.0f);
}
// Unlike yaw and pitch the factor is positive: up at (1, 0, 0) gives +90 degrees.
float QDraw_MatrixRollDeg(const SgMatrix* matrix) {
  const SgMatrix m = orthonormal(matrix);
  return degrees(m.up.x, m.up.y, 180.0f);
}
