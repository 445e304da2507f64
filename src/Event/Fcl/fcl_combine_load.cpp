// The fusion facility's load node: interprets the fixed load program, one step after another;
// every step has a start action and a completion test, and steps that complete at once run in
// the same frame as the step before them.
#include "Event/Fcl/fcl_combine_load.h"

#include <cstdio>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop_sprite.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/ps_status.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

namespace {

constexpr const char kUnit[] = "fclCombine.c";
constexpr int32_t kFusionType = 7;
constexpr int32_t kStatusKindFusion = 2;
constexpr int16_t kStatusFadeFrames = 5;
constexpr const char kEpilogueMessage[] = "facility/msg/AGS_msg_combine.bmd";

enum : uint16_t {
  kStepStatus = 1,
  kStepSpritePack = 2,
  kStepMessage = 3,
  kStepScene = 4,
  kStepBackground = 5,
  kStepTable = 6,
  kStepArchive = 7,
};

const FclCombineLoadCalls kSystem = {H_Cdvd_Request,   H_Cdvd_IsFileLoaded, H_Cdvd_CacheFindFile,
                                     psStatusStart,    psStatusIsLoaded,    datGetScenarioMode,
                                     MT_Scene_Load,    MT_Scene_TryLoadFinish, fclShopSpritePackFilesRow,
                                     fclShopBgLayoutOf};
const FclCombineLoadCalls* sCalls = &kSystem;

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
bool epilogue() { return sCalls->scenarioMode() != 0; }

FclCombineLoadWork* work_of(void* node) {
  return at<FclCombineLoadWork>(nmSeqNodeGetWork(qz_h2g(node)));
}

// A cached archive member's data; the assertion lines of a request already set and of a file
// that is not cached.
void take_cached(GuestAddress request, GuestAddress& data, const char* name, int busy_line, int missing_line) {
  if (request) Q_Assert(kUnit, busy_line);
  uint32_t size = 0;
  void* bytes = sCalls->cacheFind(name, &size);
  if (!bytes) Q_Assert(kUnit, missing_line);
  data = guest_of(bytes);
}

void start_step(FclCombineContext* ctx, const FclCombineLoadStep& step) {
  switch (step.kind) {
    case kStepStatus:
      ctx->statusPreview = guest_of(
          sCalls->statusStart(at<KwlnTask>(ctx->task), kStatusKindFusion, kStatusFadeFrames, kStatusFadeFrames));
      break;
    case kStepSpritePack:
      fclSpritePackInit(qz_h2g(FUN_003efed0(kFusionType)), static_cast<int32_t>(ctx->packRequest));
      break;
    case kStepMessage:
      take_cached(ctx->messageRequest, ctx->messageData,
                  epilogue() ? kEpilogueMessage : qz_guest_ptr<const char>(step.name), 903, 915);
      break;
    case kStepScene:
      sCalls->sceneLoad(step.sceneMajor, step.sceneMinor);
      break;
    case kStepBackground:
      fclCombine003d5420();
      break;
    case kStepTable:
      take_cached(ctx->growRequest, ctx->growData, qz_guest_ptr<const char>(step.name), 927, 933);
      break;
    case kStepArchive: {
      char path[256];
      std::snprintf(path, sizeof path, epilogue() ? "facility/AGS_%s" : "facility/%s",
                    qz_guest_ptr<const char>(step.name));
      ctx->packRequest = guest_of(sCalls->request(path, 1));
      break;
    }
    default:
      break;
  }
}

// The scene step's camera: the resource's matrix replaces the main camera frame's, and its field
// of view becomes the camera's; the field's own scene resources are shown.
void take_scene_camera() {
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (camera && camera->frame) qzsg_SgFrameTransform(qz_g2h(camera->frame), Q_Scene_GetCameraResMatrix(), CombineReplace);
  if (camera) Q_View_SetFov(camera, Q_Scene_GetCameraResFov());
  Q_Scene_SetFieldResVisible(1, 1);
}

// Whether the step has completed (kinds 2, 3 and 6 always have).
bool step_done(FclCombineContext* ctx, uint16_t kind) {
  switch (kind) {
    case kStepStatus:
      return sCalls->statusIsLoaded(at<KwlnTask>(ctx->statusPreview)) != 0;
    case kStepSpritePack:
      FUN_0040e390();
      return true;
    case kStepMessage:
      if (ctx->messageRequest) ctx->messageData = at<HCdvdRequest>(ctx->messageRequest)->data;
      return true;
    case kStepScene:
      if (!sCalls->sceneTryLoadFinish()) return false;
      take_scene_camera();
      return true;
    case kStepBackground:
      return fclCombine003d54a0() != 0;
    case kStepTable:
      if (ctx->growRequest) ctx->growData = at<HCdvdRequest>(ctx->growRequest)->data;
      return true;
    case kStepArchive: {
      auto* request = at<HCdvdRequest>(ctx->packRequest);
      if (!cdvd::loaded_or_stop(request, sCalls->isFileLoaded(request))) return false;
      ctx->packData = request->data;
      return true;
    }
    default:
      return true;  // no such kind in the program: nothing to wait for
  }
}

// The node's done step, as the sequence expects it back through a pointer result.
void* step_done_result() {
  return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii"));
}

}  // namespace

void fclCombineUseLoadCalls(const FclCombineLoadCalls* calls) { sCalls = calls ? calls : &kSystem; }

int32_t fclCombineLoadNodeInit(void*, void* node) {
  if (FclCombineLoadWork* w = work_of(node)) w->phase = 0, w->step = 0;
  return 0;
}
QZ_NATIVE(0x3D26C0, fclCombineLoadNodeInit, "ipp");

// The loaded resources stay with the facility context until its release.
int32_t fclCombineLoadNodeDestroy(int32_t, void*, int32_t) { return 0; }
QZ_NATIVE(0x3D2710, fclCombineLoadNodeDestroy, "iipi");

void* fclCombineLoadNodeUpdate(void* sequence, void* node) {
  FclCombineLoadWork* w = work_of(node);
  auto* ctx = at<FclCombineContext>(nmSeqGetExtra(qz_h2g(sequence)));
  if (!w || !ctx) return nullptr;
  while (w->step >= 0 && w->step < kFclCombineLoadStepCount) {
    const FclCombineLoadStep& step = sFclCombineLoadSteps[w->step];
    if (w->phase != 1) {
      start_step(ctx, step);
      w->phase = 1;
    }
    if (!step_done(ctx, step.kind)) return nullptr;
    ++w->step;
    if (w->step < kFclCombineLoadStepCount) w->phase = 0;
  }
  return step_done_result();
}
QZ_NATIVE(0x3D2740, fclCombineLoadNodeUpdate, "ppp");

int32_t fclCombineLoadNodeDraw() { return 0; }
QZ_NATIVE(0x3D2C00, fclCombineLoadNodeDraw, "i");

int32_t fclCombine003d5420() {
  const FclCombineContext* ctx = fclCombineGetExtra();
  if (ctx && ctx->backgroundNode) {
    const GuestAddress manager = qz_guest_read32(nmSeqNodeGetWork(ctx->backgroundNode) + 8);
    fclShopMiscBgManagerSetLayout(manager, sCalls->bgLayoutRow(kFusionType));
  }
  return 0;
}

int32_t fclCombine003d54a0() {
  const FclCombineContext* ctx = fclCombineGetExtra();
  if (!ctx || !ctx->backgroundNode) return 1;
  return FUN_004014e0(qz_guest_read32(nmSeqNodeGetWork(ctx->backgroundNode) + 8));
}

void* FUN_003efed0(int32_t kind) { return qz_g2h(sCalls->spritePackRow(kind)); }
QZ_NATIVE(0x3EFED0, FUN_003efed0, "pi");
