// The screen crossfade task: start, capture of the displayed frame into a camera raster, the
// fading draw of that copy over the main camera's picture, and the release of the copy.
#include "Graphics/Effect/eff_crossfade.h"

#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/camera_target.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_driver.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

constexpr float kScreenW = 640.0f, kScreenH = 448.0f;

template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

// Render states of the capture and the draw: fog off, depth test and write off, linear filter,
// vertex alpha on, clamped addressing; texture raster = `raster`.
void set_copy_states(GuestAddress raster) {
  kwln::set_render_states({{14, 0}, {6, 0}, {8, 0}, {9, 2}, {12, 1}, {1, raster}, {3, 3}, {4, 3}});
}

// One strip of four screen vertices at the far screen depth.
void draw_strip(const float (&xyuv)[4][4], float recip_z, float alpha) {
  // Mended: the vertices lie in guest memory, where the renderer's 2D draw takes them; a host
  // static array was refused by it, so the copy and the fade drew nothing.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return;
  const float z = kwln::far_screen_z();
  for (int i = 0; i < 4; ++i) {
    v[i] = {};
    v[i].x = xyuv[i][0], v[i].y = xyuv[i][1];
    v[i].u = xyuv[i][2], v[i].v = xyuv[i][3];
    v[i].z = z;
    v[i].recipZ = recip_z;
    v[i].r = v[i].g = v[i].b = 255.0f;
    v[i].a = alpha;
  }
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
}

// Camera, frame and copy; false (with whatever was made freed) when one cannot be made.
bool make_camera(EffCrossfadeWork* w) {
  auto* camera = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  w->camera = camera ? qz_h2g(camera) : 0;
  void* frame = camera ? qzsg_SgFrameCreate() : nullptr;
  if (frame) qzsg__sgObjectHasFrameSetFrame(camera, frame);
  void* raster = frame ? qzsg_SgRasterCreate(kEffCrossfadeWidth, kEffCrossfadeHeight, kEffCrossfadeDepth,
                                            kEffCrossfadeRasterFlags)
                       : nullptr;
  if (!raster) {
    // Departure: what was made before the failure is freed, or every retry would leak it.
    mdlEffectReleaseCameraTexture(w);
    return false;
  }
  w->raster = qz_h2g(raster);
  func_004f1780(w->raster, 1);
  qzsg_SgCameraSetProjection(camera, kSgParallel);
  camera->frameBuffer = w->raster;
  w->count = 0;
  return true;
}

}  // namespace

uint8_t effCrossfadeAlpha(uint16_t count, uint16_t duration) {
  // Mended: duration 0 divides 0 by 0; the console's division (its largest float) and saturating
  // truncation keep the alpha defined (0), so the copy is drawn once and released next update.
  const float f = qzpc_ee_sub(1.0f, qzpc_ee_div(float(count), float(duration)));
  return uint8_t(qzpc_ee_ftoi(f * 255.0f) & 0xFF);
}

int32_t mdlEffectStartCrossfade(int32_t duration) {
  KwlnTask* task = kwlnTaskGetTaskByName("effect_crossfade");
  auto* w = task ? static_cast<EffCrossfadeWork*>(kwlnTaskGetWorkData(task)) : nullptr;
  if (!w || w->state != kEffCrossfadeIdle) return 0;
  w->state = kEffCrossfadeStart;
  w->duration = uint16_t(duration);
  return 1;
}

GuestAddress mdlEffectUpdateCrossfadeTask(KwlnTask* task) {
  auto* w = static_cast<EffCrossfadeWork*>(kwlnTaskGetWorkData(task));
  if (!w) return 0;
  switch (w->state) {
    case kEffCrossfadeStart:
      if (!make_camera(w)) return 0;
      w->state = kEffCrossfadeCapture;
      [[fallthrough]];
    case kEffCrossfadeCapture:
      if (!mdlEffectCaptureCrossfadeDisplay(w)) return 0;
      w->state = kEffCrossfadeFading;
      [[fallthrough]];
    case kEffCrossfadeFading:
      mdlEffectDrawCameraFade(w);
      w->count = uint16_t(w->count + 1);
      if (w->count >= w->duration) w->state = kEffCrossfadeFinished;
      return 0;
    case kEffCrossfadeFinished:
      mdlEffectReleaseCameraTexture(w);
      w->state = kEffCrossfadeIdle;
      return 0;
    default: return 0;
  }
}

int32_t mdlEffectCaptureCrossfadeDisplay(EffCrossfadeWork* w) {
  auto* camera = host<SgCamera>(w->camera);
  if (!camera || !qzsg_SgCameraBeginUpdate(camera)) return 0;
  const GuestAddress display = func_004e3630();
  float su = 1.0f, sv = 1.0f;
  // Departure: without a displayed frame the copy samples the whole of nothing (scale 1).
  if (const auto* r = host<SgRaster>(display)) {
    su = qzpc_ee_div(kScreenW, float(r->width));
    sv = qzpc_ee_div(kScreenH, float(r->height));
  }
  effMiscGsStateSet(2, 0x2024);
  effMiscGsStateSet(3, 0x717FB);
  set_copy_states(display);
  const float cw = float(kEffCrossfadeWidth), ch = float(kEffCrossfadeHeight);
  const float xyuv[4][4] = {{0, 0, 0, 0}, {0, ch, 0, sv}, {cw, 0, su, 0}, {cw, ch, su, sv}};
  draw_strip(xyuv, qzpc_ee_div(1.0f, camera->farPlane), 255.0f);
  kwln::set_render_state(1, 0);
  qzsg_SgCameraEndUpdate(camera);
  return 1;
}

void mdlEffectDrawCameraFade(EffCrossfadeWork* w) {
  auto* main = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!main || !qzsg_SgCameraBeginUpdate(main)) return;
  const auto* camera = host<SgCamera>(w->camera);
  const uint8_t alpha = effCrossfadeAlpha(w->count, w->duration);
  effMiscGsStateSet(2, 0x44);
  effMiscGsStateSet(3, 0x717FB);
  set_copy_states(camera ? camera->frameBuffer : 0);
  const float xyuv[4][4] = {{0, 0, 0, 0}, {0, kScreenH, 0, 1}, {kScreenW, 0, 1, 0}, {kScreenW, kScreenH, 1, 1}};
  draw_strip(xyuv, qzpc_ee_div(1.0f, main->farPlane), float(alpha));
  kwln::set_render_state(1, 0);
  qzsg_SgCameraEndUpdate(main);
}

void mdlEffectReleaseCameraTexture(EffCrossfadeWork* w) {
  if (auto* camera = host<SgCamera>(w->camera)) {
    if (void* frame = host<void>(camera->frame)) {
      qzsg__sgObjectHasFrameSetFrame(camera, nullptr);
      qzsg_SgFrameDestroy(frame);
    }
    if (void* depth = host<void>(camera->zBuffer)) {
      camera->zBuffer = 0;
      qzsg_SgRasterDestroy(depth);
    }
    camera->frameBuffer = 0;
    qzsg_SgCameraDestroy(camera);
    w->camera = 0;
  }
  if (w->raster) {
    func_004f1780(w->raster, 0);
    qzsg_SgRasterDestroy(qz_g2h(w->raster));
    w->raster = 0;
  }
}
