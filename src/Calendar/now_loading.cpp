// The loading icon "NOW LOADING" that the field root shows while it loads a field.
#include "Calendar/now_loading.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

// Engine render states.
constexpr uint32_t kRsTexture = 1, kRsAddress = 2, kRsZTest = 6, kRsShade = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12, kRsFog = 14;

constexpr int32_t kTilt = 40, kDelay = 10, kSpinStep = 10, kAlphaStep = 20, kAlphaMax = 255;
constexpr float kCentreX = 585.0f, kCentreY = 406.0f;
constexpr float kRed = 14.0f, kGreen = 139.0f, kBlue = 236.0f;
// The quad's corners about its centre, in triangle-strip order.
constexpr SgV3d kCorners[4] = {{-15.0f, -22.0f, 0.0f}, {15.0f, -22.0f, 0.0f}, {-15.0f, 22.0f, 0.0f}, {15.0f, 22.0f, 0.0f}};

NowLoadingWork* work_of(const KwlnTask* task) {
  return task ? static_cast<NowLoadingWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// The game's cosine polynomial in the console float rules (z = r squared).
float poly_cos(float r) {
  const float z = r * r;
  float p = -1.1359648e-11f;
  for (float c : {2.0875723e-09f, -2.7557314e-07f, 2.4801588e-05f, -1.3888889e-03f, 4.1666668e-02f})
    p = qzpc_ee_add(p * z, c);
  return qzpc_ee_sub(1.0f, qzpc_ee_sub(0.5f * z, (p * z) * z));
}

// The game's sine polynomial in the console float rules.
float poly_sin(float r) {
  const float z = r * r;
  float q = 1.589691e-10f;
  for (float c : {-2.5050760e-08f, 2.7557314e-06f, -1.9841270e-04f, 8.3333338e-03f, -1.6666667e-01f})
    q = qzpc_ee_add(q * z, c);
  return qzpc_ee_add(r, (r * z) * q);
}

// Degrees brought into -180..180, in radians.
float radians(int32_t degrees) {
  while (degrees >= 181) degrees -= 360;
  while (degrees <= -181) degrees += 360;
  return qzpc_ee_div(static_cast<float>(degrees) * 3.1415927f, 180.0f);
}

void draw(const NowLoadingWork* w) { nowLoadingDrawIcon(w->tilt, w->spin, w->alpha); }

}  // namespace

KwlnTask* nowLoadingCreateTask(KwlnTask*) {
  // The icon is a top-level task: the field root's task is not its parent, it only asks it to fade.
  auto* w = static_cast<NowLoadingWork*>(H_Calloc(1, sizeof(NowLoadingWork)));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(nullptr, "NOW LOADING", kNowLoadingPriority, nowLoadingUpdateTask,
                                  nowLoadingDestroyTask, w);
  // Mend: with no task record to own it the work would be lost; it is given back.
  if (!task) H_Free(w);
  return task;
}

void nowLoadingRequestFadeOut(KwlnTask* icon) {
  // Mend: a missing icon (its creation failed) has nothing to fade.
  if (NowLoadingWork* w = work_of(icon)) w->state = kNowLoadingFadeOut;
}

GuestAddress nowLoadingUpdateTask(KwlnTask* task) {
  NowLoadingWork* w = work_of(task);
  void* camera = kwlnGetMainCamera();
  // Mend: without a main camera (or work) there is no update to begin, as when the begin fails.
  if (!w || !camera || !qzsg_SgCameraBeginUpdate(camera)) return 0;
  const uint32_t fog = kwln::get_render_state(kRsFog);
  kwln::set_render_state(kRsFog, 0);
  switch (w->state) {
    case kNowLoadingSetUp:
      w->alpha = 0;
      w->spin = 0;
      w->tilt = kTilt;
      w->delay = kDelay;
      w->state = kNowLoadingDelay;
      break;
    case kNowLoadingDelay:
      if (--w->delay < 0) w->state = kNowLoadingShow;
      break;
    case kNowLoadingShow:
      if (datGetFlag(kNowLoadingHideFlag)) {
        w->alpha = 0;
        break;
      }
      draw(w);
      w->spin += kSpinStep;
      w->alpha = w->alpha + kAlphaStep > kAlphaMax ? kAlphaMax : w->alpha + kAlphaStep;
      break;
    case kNowLoadingFadeOut:
      draw(w);
      kwln::set_render_state(kRsFog, fog);
      qzsg_SgCameraEndUpdate(camera);
      w->spin += kSpinStep;
      w->alpha -= kAlphaStep;
      return w->alpha < 0 ? kKwlnTaskEnd : 0;
    default:
      break;
  }
  kwln::set_render_state(kRsFog, fog);
  qzsg_SgCameraEndUpdate(camera);
  return 0;
}
QZ_HOSTFN(nowLoadingUpdateTask, "ip");

void nowLoadingDestroyTask(KwlnTask* task) { H_Free(work_of(task)); }
QZ_HOSTFN(nowLoadingDestroyTask, "vp");

void nowLoadingDrawIcon(int32_t tilt, int32_t spin, int32_t alpha) {
  kwln::set_render_states({{kRsZTest, 1}, {kRsShade, 2}, {kRsZWrite, 1}, {kRsFilter, 2}, {kRsVertexAlpha, 1},
                           {kRsSrcBlend, 5}, {kRsDstBlend, 6}, {kRsAddress, 4}, {kRsFog, 0}});
  SgV3d pts[4];
  std::memcpy(pts, kCorners, sizeof pts);
  const float t = radians(tilt);
  const float cos_t = poly_cos(t);
  static const SgV3d kAxisZ = {0.0f, 0.0f, 1.0f};
  SgMatrix m{};
  qzsg_SgMatrixRotateOneMinusCosineSine(&m, &kAxisZ, qzpc_ee_sub(1.0f, cos_t), poly_sin(t), CombineReplace);
  qzsg_SgV3dTransformPoints(pts, pts, 4, &m);
  const float cos_s = poly_cos(radians(spin));
  for (SgV3d& p : pts) p.x = p.x * cos_s;

  // The vertices lie in guest memory, where the renderer's 2D draw takes them.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return;
  float recip_z = 0.0f;  // Mend: drawn without a main camera there is no near plane to read.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
    recip_z = qzpc_ee_div(1.0f, near_clip);
  }
  const float z = kwln::near_screen_z();
  for (int i = 0; i < 4; ++i) {
    v[i] = {};
    v[i].x = qzpc_ee_add(kCentreX, pts[i].x);
    v[i].y = qzpc_ee_add(kCentreY, pts[i].y);
    v[i].z = z;
    v[i].recipZ = recip_z;
    v[i].r = kRed;
    v[i].g = kGreen;
    v[i].b = kBlue;
    v[i].a = static_cast<float>(alpha);
  }
  kwln::set_render_state(kRsTexture, 0);
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
}
