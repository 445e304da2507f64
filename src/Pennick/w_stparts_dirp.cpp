// The mini-map's direction icon task.
#include "Pennick/w_stparts_dirp.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Pennick/w_misc.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_texture.h"

namespace {

constexpr float kEdge = 0.8125f;
// The square's corners about the icon's centre, in the horizontal plane (x, z become screen x, y).
constexpr SgV3d kCorners[4] = {{-13.0f, 0.0f, -13.0f}, {13.0f, 0.0f, -13.0f}, {-13.0f, 0.0f, 13.0f}, {13.0f, 0.0f, 13.0f}};

SmapSymbolDirp* work_of(KwlnTask* task) {
  return task ? static_cast<SmapSymbolDirp*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// The raster of the hero arrow texture the mini-map's loader keeps; 0 while none is loaded.
uint32_t arrow_raster() {
  const GuestAddress texture = qz_guest_read32(kSmapHeroArrowTexture);
  // Mended: no texture loaded yet draws untextured instead of reading a raster through address 0.
  return texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0;
}

// The world matrix of the hero's model, null when the resource holds none.
const SgMatrix* hero_matrix(GuestAddress res) {
  if (!res) return nullptr;
  void* model = res_object(qz_guest_ptr<SceneRes>(res), scene_res::kModelCharNpc);
  return model ? mdlGetMatrix(model) : nullptr;
}

}  // namespace

KwlnTask* W_StParts_CreateSmapSymbolDirpTask(KwlnTask* parent, float x, float y, int32_t width, int32_t height,
                                             float depth) {
  auto* w = static_cast<SmapSymbolDirp*>(sg_calloc(1, sizeof(SmapSymbolDirp), 0));
  if (!w) return nullptr;
  w->dirpState = kDirpNew;
  w->dirpWidth = width;
  w->dirpHeight = height;
  w->dirpX = x;
  w->dirpY = y;
  w->dirpDepth = depth;
  w->dirpRotation = 0.0f;
  w->dirpU = kEdge;
  w->dirpV = kEdge;
  w->dirpVisible = 0;
  KwlnTask* task = kwlnTaskCreate(parent, "smap_symbol_dirp", kDirpPriority, W_StParts_UpdateSmapSymbolDirpTask,
                                  W_StParts_DestroySmapSymbolDirpTask, w);
  if (!task) sg_free(w);  // Mended: no task record to own the work, so it is freed here.
  return task;
}

GuestAddress W_StParts_UpdateSmapSymbolDirpTask(KwlnTask* task) {
  SmapSymbolDirp* w = work_of(task);
  if (!w || !w->dirpVisible) return 0;
  if (w->dirpState == kDirpNew) w->dirpState = kDirpLookup;
  if (w->dirpState == kDirpLookup) {
    SceneRes* hero = MT_Scene_GetRes(kDirpHeroResId);
    // Mended: without the hero's resource the lookup is tried again next frame instead of keeping
    // a null record whose model the draw would read.
    if (!hero) return 0;
    w->dirpHeroRes = qz_h2g(hero);
    w->dirpState = kDirpReady;
  }
  const SgMatrix* hero = hero_matrix(w->dirpHeroRes);
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!hero || !camera) return 0;  // Mended: no hero model or no camera, nothing to turn or place.

  kwln::set_render_states(
      {{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 6}, {9, 2}, {12, 1}, {1, arrow_raster()}, {2, 3}});

  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  const float recip_z = qzpc_ee_div(1.0f, near_clip);
  const float z = qzpc_ee_sub(kwln::near_screen_z(), w->dirpDepth);
  const float us[4] = {0.0f, w->dirpU, 0.0f, w->dirpU};
  const float vs[4] = {0.0f, 0.0f, w->dirpV, w->dirpV};
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& v = w->dirpVertices[i];
    v.z = z;
    v.recipZ = recip_z;
    v.r = v.g = v.b = v.a = 255.0f;
    v.u = us[i];
    v.v = vs[i];
  }
  W_StParts_UpdateIconVertices(task, QDraw_MatrixYawDeg(hero));
  kwln::im2d_render_primitive(kSgPrimTriStrip, w->dirpVertices, 4);
  return 0;
}
QZ_HOSTFN(W_StParts_UpdateSmapSymbolDirpTask, "ip");

void W_StParts_DestroySmapSymbolDirpTask(KwlnTask* task) {
  SmapSymbolDirp* w = work_of(task);
  if (!w) return;
  if (w->dirpRequest) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->dirpRequest));
  if (w->dirpTexture) qzsg_SgTextureDestroy(qz_g2h(w->dirpTexture));
  sg_free(w);
}
QZ_HOSTFN(W_StParts_DestroySmapSymbolDirpTask, "vp");

void W_StParts_UpdateIconVertices(KwlnTask* task, float yaw) {
  SmapSymbolDirp* w = work_of(task);
  if (!w) return;
  float a = yaw >= 0.0f ? qzpc_ee_sub(yaw, 180.0f) : qzpc_ee_add(yaw, 180.0f);
  a = qzpc_ee_add(a, w->dirpRotation);
  SgMatrix* m = qzsg_SgMatrixCreate();
  if (!m) return;  // Mended: no scratch matrix free, the vertices keep their last places.
  const SgV3d up{0.0f, 1.0f, 0.0f};
  qzsg_SgMatrixRotate(m, &up, a, CombineReplace);
  for (int i = 0; i < 4; ++i) {
    SgV3d p;
    qzsg_SgV3dTransformPoint(&p, &kCorners[i], m);
    w->dirpVertices[i].x = qzpc_ee_add(w->dirpX, p.x);
    w->dirpVertices[i].y = qzpc_ee_add(w->dirpY, p.z);
  }
  qzsg_SgMatrixDestroy(m);
}

void W_StParts_SetIconPosition(KwlnTask* task, float x, float y) {
  if (SmapSymbolDirp* w = work_of(task)) {
    w->dirpX = x;
    w->dirpY = y;
  }
}

void W_StParts_SetIconRotation(KwlnTask* task, float degrees) {
  if (SmapSymbolDirp* w = work_of(task)) w->dirpRotation = degrees;
}

void FUN_004563c0(KwlnTask* task, uint8_t value) {
  if (SmapSymbolDirp* w = work_of(task)) w->dirpByte300 = value;
}
QZ_NATIVE(0x4563C0, FUN_004563c0, "vpi");

void FUN_004563d0(KwlnTask* task, uint64_t value) {
  if (SmapSymbolDirp* w = work_of(task)) w->dirpValue304 = value;
}
QZ_NATIVE(0x4563D0, FUN_004563d0, "vpi");

void W_StParts_SetIconVisible(KwlnTask* task, uint8_t visible) {
  if (SmapSymbolDirp* w = work_of(task)) w->dirpVisible = visible;
}
