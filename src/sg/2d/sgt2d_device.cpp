// The 2D device: the bound camera, the device matrices, the metric, pixel steps and the
// flattening tolerance; and the transformation stack.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_float.h"
#include "sg/sg_raster.h"

void t2d_set_identity(SgMatrix* m);

namespace {

SgMatrix* matrix_at(GuestAddress a) { return qz_guest_ptr<SgMatrix>(a); }
SgCamera* bound_camera() { return t2d().camera ? qz_guest_ptr<SgCamera>(t2d().camera) : nullptr; }
float depth_of(const SgCamera* cam) { return cam->projection == kSgParallel ? 1.0f : t2d().flatDepth; }
void stale() {
  t2d().deviceValid = 0;
  t2d().toleranceValid = 0;
}
SgMatrix* current() { return matrix_at(t2d().ctmStack[t2d().ctmTop]); }
// The stack has its base level only while the toolkit is open; the operations on the current
// level do nothing without it (the kernel applies its set-up even when the open found no engine).
bool has_level() { return t2d().ctmStack[t2d().ctmTop] != 0; }
// A camera bound on an open toolkit: else the device is the identity.
bool device_ready() { return bound_camera() && has_level(); }

// Opens a level above the top: the level's matrix, created on first use, or null when the stack
// is full or no matrix can be created.
SgMatrix* open_level() {
  Toolkit2dState& s = t2d();
  if (s.ctmTop > 30 || !has_level()) return nullptr;
  GuestAddress& level = s.ctmStack[s.ctmTop + 1];
  if (!level) {
    // A failed matrix create counts as a full stack (nothing is pushed).
    SgMatrix* m = qzsg_SgMatrixCreate();
    if (!m) return nullptr;
    level = qz_h2g(m);
  }
  ++s.ctmTop;
  return matrix_at(level);
}

}  // namespace

int func_004aa410(void* cam) {
  Toolkit2dState& s = t2d();
  if (!cam) {
    s.camera = 0;
    return 0;
  }
  auto* c = static_cast<SgCamera*>(cam);
  if (!c->frameBuffer) return 0;
  const SgRaster* raster = qz_guest_ptr<SgRaster>(c->frameBuffer);
  s.rasterHeight = static_cast<float>(raster->height);
  s.rasterWidth = static_cast<float>(raster->width);
  const Toolkit2dQueries& q = t2d_queries();
  const bool wide = q.widescreen() != 0;
  float a = 2.0f;
  if (wide) a = q.widescreenFade() ? 2.65625f : 2.0f;
  s.viewWidth = c->viewWindow.x * a;
  if (wide && !q.menuOpen()) s.viewWidth = s.viewWidth * 0.75f;
  s.viewHeight = a * c->viewWindow.y;
  const GuestAddress g = qz_h2g(cam);
  if (c->endUpdate != kEndUpdateHook && g != s.camera) {
    s.savedEndUpdate = c->endUpdate;
    c->endUpdate = kEndUpdateHook;
  }
  s.camera = g;
  s.deviceValid = 0;
  return 1;
}
QZ_NATIVE(0x4AA410, func_004aa410, "ip");

GuestAddress FUN_004aa540() { return t2d().camera; }
QZ_NATIVE(0x4AA540, FUN_004aa540, "i");

int func_004aa3d0(float depth) {
  if (!(depth > 0.0f)) return 0;
  t2d().flatDepth = depth;
  t2d().deviceValid = 0;
  return 1;
}
QZ_NATIVE(0x4AA3D0, func_004aa3d0, "ix");

int func_004aa390(float scale) {
  if (!(scale > 0.0f)) return 0;
  t2d().toleranceScale = scale;
  t2d().toleranceValid = 0;
  return 1;
}
QZ_NATIVE(0x4AA390, func_004aa390, "ix");

GuestAddress func_004aae60() {
  Toolkit2dState& s = t2d();
  const SgCamera* cam = bound_camera();
  if (!device_ready()) {
    // No camera bound (a start-up without a main camera): the device stays the identity and no
    // camera is read; drawing then draws nothing.
    t2d_set_identity(&s.deviceMatrix);
    t2d_set_identity(&s.deviceInverse);
    t2d_set_identity(&s.deviceToWorld);
    return kToolkit2dState + offsetof(Toolkit2dState, deviceToWorld);
  }
  if (!s.deviceValid) {
    const float v = depth_of(cam);
    SgMatrix m;
    qzsg_SgMatrixMultiply(&m, current(), &s.metricMatrix);
    const SgV3d depth{v, v, 1.0f};
    qzsg_SgMatrixScale(&m, &depth, CombinePostConcat);
    const float side = s.viewWidth < s.viewHeight ? s.viewWidth : s.viewHeight;
    const SgV3d flip{-side, side, 1.0f};
    qzsg_SgMatrixScale(&m, &flip, CombinePostConcat);
    const SgV3d corner{(s.viewWidth * 0.5f) * v, (s.viewHeight * 0.5f) * -v, 0.0f};
    qzsg_SgMatrixTranslate(&m, &corner, CombinePostConcat);
    s.deviceMatrix = m;
    qzsg_SgMatrixInvert(&s.deviceInverse, &s.deviceMatrix);
    s.deviceValid = 1;
  }
  qzsg_SgMatrixMultiply(&s.deviceToWorld, &s.deviceMatrix, qzsg_SgFrameGetLTM(qz_g2h(cam->frame)));
  return kToolkit2dState + offsetof(Toolkit2dState, deviceToWorld);
}
QZ_NATIVE(0x4AAE60, func_004aae60, "i");

namespace {
void put2(SgV2d* v, float x, float y) {
  v->x = x;
  v->y = y;
}

void pixel_steps(SgV2d* xStep, SgV2d* yStep, SgV2d* origin) {
  Toolkit2dState& s = t2d();
  const SgCamera* cam = bound_camera();
  if (!device_ready()) {
    // No camera: the identity steps (see the device update).
    func_004aae60();
    put2(xStep, 1.0f, 0.0f);
    put2(yStep, 0.0f, 1.0f);
    put2(origin, 0.0f, 0.0f);
    return;
  }
  const float v = depth_of(cam);
  const float w = s.viewWidth, h = s.viewHeight, rw = s.rasterWidth, rh = s.rasterHeight;
  func_004aae60();
  SgV3d out;
  const SgV3d dx{sgf::div(w, rw) * -v, 0.0f, 0.0f};
  qzsg_SgV3dTransformVector(&out, &dx, &s.deviceInverse);
  put2(xStep, out.x, out.y);
  const SgV3d dy{0.0f, sgf::div(h, rh) * v, 0.0f};
  qzsg_SgV3dTransformVector(&out, &dy, &s.deviceInverse);
  put2(yStep, out.x, out.y);
  const SgV3d o{(w * 0.5f) * v, v * (h * -0.5f), 0.0f};
  qzsg_SgV3dTransformPoint(&out, &o, &s.deviceInverse);
  put2(origin, out.x, out.y);
}
}  // namespace

float func_004a9d80(GuestAddress xStep, GuestAddress yStep, GuestAddress origin) {
  pixel_steps(qz_guest_ptr<SgV2d>(xStep), qz_guest_ptr<SgV2d>(yStep), qz_guest_ptr<SgV2d>(origin));
  return 0.0f;
}
QZ_NATIVE(0x4A9D80, func_004a9d80, "xiii");

int func_004a9f20(float x, float y, float w, float h) {
  Toolkit2dState& s = t2d();
  if (!has_level()) return 0;
  t2d_set_identity(&s.metricMatrix);
  // On a full stack the temporary push fails: the caller's top is saved and put back instead of
  // being overwritten and popped.
  const int pushed = func_004aaa60();
  SgMatrix saved{};
  if (!pushed) saved = *current();
  t2d_set_identity(current());
  stale();
  SgV2d xs, ys, o;
  pixel_steps(&xs, &ys, &o);
  const float sx = sgf::div(s.rasterWidth, w), sy = sgf::div(s.rasterHeight, h);
  xs.x = xs.x * sx;
  xs.y = xs.y * sx;
  ys.x = ys.x * sy;
  ys.y = ys.y * sy;
  const float lx = sgf::root(sgf::add(xs.x * xs.x, xs.y * xs.y));
  const float ly = sgf::root(sgf::add(ys.x * ys.x, ys.y * ys.y));
  const SgV3d to{o.x, o.y, 0.0f}, scale{lx, ly, 1.0f}, from{sgf::neg(x), sgf::neg(y), 0.0f};
  qzsg_SgMatrixTranslate(&s.metricMatrix, &to, CombinePreConcat);
  qzsg_SgMatrixScale(&s.metricMatrix, &scale, CombinePreConcat);
  qzsg_SgMatrixTranslate(&s.metricMatrix, &from, CombinePreConcat);
  if (pushed) {
    func_004aad50();
  } else {
    *current() = saved;
    stale();
  }
  s.deviceValid = 0;
  return 1;
}
QZ_NATIVE(0x4A9F20, func_004a9f20, "ixxxx");

float func_004aa2c0() {
  Toolkit2dState& s = t2d();
  if (!s.toleranceValid) {
    func_004aae60();
    if (!device_ready()) {
      // No camera: the tolerance in identity units.
      s.toleranceSq = s.toleranceScale * s.toleranceScale;
    } else {
      const float d = (sgf::div(s.viewWidth, s.rasterWidth) * s.flatDepth) * s.toleranceScale;
      const SgV3d in{d, 0.0f, 0.0f};
      SgV3d t;
      qzsg_SgV3dTransformVector(&t, &in, &s.deviceInverse);
      s.toleranceSq = sgf::add(sgf::add(t.x * t.x, t.y * t.y), t.z * t.z);
    }
    s.toleranceValid = 1;
  }
  return s.toleranceSq;
}
QZ_NATIVE(0x4AA2C0, func_004aa2c0, "x");

int FUN_004a9be0(GuestAddress camera) {
  const GuestAddress saved = t2d().savedEndUpdate;
  // Nothing saved: calling guest 0 would stop the program; the camera is the callback's result.
  if (!saved) return static_cast<int>(camera);
  return qz_fn_call_target<int(GuestAddress)>(saved, qz_fn_sig_parse("ii"))(camera);
}
QZ_NATIVE(0x4A9BE0, FUN_004a9be0, "ii");

// ---- Transformation stack ----

int func_004aaa60() {
  const int32_t t = t2d().ctmTop;
  SgMatrix* below = matrix_at(t2d().ctmStack[t]);
  SgMatrix* level = open_level();
  if (!level) return 0;
  *level = *below;
  return 1;
}
QZ_NATIVE(0x4AAA60, func_004aaa60, "i");

int func_004aab40(GuestAddress m) {
  const int32_t t = t2d().ctmTop;
  SgMatrix* below = matrix_at(t2d().ctmStack[t]);
  SgMatrix* level = open_level();
  if (level) {
    if (m) {
      qzsg_SgMatrixMultiply(level, matrix_at(m), below);
    } else {
      *level = *below;
    }
  }
  stale();
  return level ? 1 : 0;
}
QZ_NATIVE(0x4AAB40, func_004aab40, "ii");

int func_004aac70(GuestAddress m) {
  SgMatrix* level = open_level();
  if (level) *level = *matrix_at(m);
  stale();
  return level ? 1 : 0;
}
QZ_NATIVE(0x4AAC70, func_004aac70, "ii");

int func_004aad50() {
  if (t2d().ctmTop <= 0) return 0;
  --t2d().ctmTop;
  stale();
  return 1;
}
QZ_NATIVE(0x4AAD50, func_004aad50, "i");

int func_004aada0(float sx, float sy) {
  if (!has_level()) return 0;
  const SgV3d s{sx, sy, 1.0f};
  qzsg_SgMatrixScale(current(), &s, CombinePreConcat);
  stale();
  return 1;
}
QZ_NATIVE(0x4AADA0, func_004aada0, "ixx");

int func_004aae00(float tx, float ty) {
  if (!has_level()) return 0;
  const SgV3d t{tx, ty, 0.0f};
  qzsg_SgMatrixTranslate(current(), &t, CombinePreConcat);
  stale();
  return 1;
}
QZ_NATIVE(0x4AAE00, func_004aae00, "ixx");

int func_004a9bf0() {
  if (!has_level()) return 0;
  t2d_set_identity(current());
  stale();
  return 1;
}
QZ_NATIVE(0x4A9BF0, func_004a9bf0, "i");

GuestAddress FUN_004ab0c0() { return t2d().ctmStack[t2d().ctmTop]; }
QZ_NATIVE(0x4AB0C0, FUN_004ab0c0, "i");
