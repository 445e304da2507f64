// The Semblan model viewer: a kernel task that loads one Semblan's model, runs its colour and
// light fades and, while shown, draws it in front of the main camera with the Semblan's own
// placement, light colours and light direction from the Semblan model table, putting the camera
// and lights back as they were afterwards.
#include "Event/Fcl/ps_model.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"
#include "sg/sg_platform_pipes.h"
#include "sg/sg_world.h"

namespace {

constexpr const char* kSource = "src/Event/Fcl/fclMisc";
constexpr uint32_t kPriority = 5244;
constexpr uint16_t kFacilityModels = 11;
constexpr int16_t kEffectLayer = 8;
constexpr float kViewerFov = 40.0f;
// The draw-flag byte is the high byte of the model's flags: bit 0 fog, bit 1 a special-transparency option.
constexpr uint16_t kDrawFog = kMdlFlagFog, kDrawSpecialOption = kMdlFlagStOptA;
constexpr int32_t kKindNoSpecial = 4, kKindSpecialOption = 2;
constexpr uint32_t kEngineZTest = 6, kEngineZWrite = 8, kEngineFog = 14;

// One row of the Semblan model table.
struct Placement {
  int16_t x, y, z;
  uint16_t unused6;
  float scale;
  float angle;
  int16_t alpha;
  int16_t rotation;
  uint8_t ambient[4], directional[4];
  int16_t screenX, screenY;
};
static_assert(sizeof(Placement) == 32);

int32_t own_render(PsModelWork* w) { return psModelRender(w); }
const PsModelCalls kOwn = {mdlCreateAndResolvePath,   mdlStreamRead, mdlDestroy,       mdlSetEffectLayer,
                           mdlSetSpecialTransparency, mdlClearSpecialTransparency,     FUN_0017c0e0,
                           mdlAnimSet,                own_render};
const PsModelCalls* sCalls = &kOwn;
const PsModelCalls& c() { return *sCalls; }

PsModelWork* work_of(KwlnTask* task) { return task ? static_cast<PsModelWork*>(kwlnTaskGetWorkData(task)) : nullptr; }
// The work of an operation's task, or the assertion with the operation's line.
PsModelWork* checked(KwlnTask* task, int line) {
  PsModelWork* w = work_of(task);
  if (!w) Q_Assert(kSource, line);
  return w;
}
void* model_of(const PsModelWork& w) { return w.model ? qz_g2h(w.model) : nullptr; }
MdlModel* mdl(const PsModelWork& w) { return w.model ? qz_guest_ptr<MdlModel>(w.model) : nullptr; }

void destroy_model(PsModelWork& w) {
  if (w.model) c().destroy(model_of(w));
  w.model = 0;
}

// The model is in: effect layer, draw flags, transparency by the Semblan's display kind, lights.
void set_up(PsModelWork& w) {
  MdlModel* m = mdl(w);
  if (m) {
    m->flags = static_cast<uint16_t>(m->flags & ~kDrawFog);
    c().specialOn(m);
    const int32_t kind = c().displayKind(w.semblanId);
    if (kind & kKindNoSpecial) c().specialOff(m);
    if (kind & kKindSpecialOption) m->flags = static_cast<uint16_t>(m->flags | kDrawSpecialOption);
  }
  datPsModelGetAmbientColor(0, w.semblanId, w.ambient);
  datPsModelGetDirectionalColor(0, w.semblanId, w.directional);
}

// start + (target - start) x count / frames: the colour's product in integers, the rest in console floats.
void step_colour(PsModelWork& w) {
  if (w.colorCount >= w.colorFrames) return;
  w.colorCount = static_cast<int16_t>(w.colorCount + 1);
  for (int i = 0; i < 4; ++i) {
    const int32_t d = (static_cast<int32_t>(w.colorTarget[i]) - w.colorStart[i]) * w.colorCount;
    const float v = qzpc_ee_add(qzpc_ee_div(static_cast<float>(d), static_cast<float>(w.colorFrames)),
                                static_cast<float>(w.colorStart[i]));
    w.color[i] = static_cast<uint8_t>(qzpc_ee_ftoi(v));
  }
}
void step_light(float* value, const float* target, const float* start, int16_t& count, int16_t frames) {
  if (count >= frames) return;
  count = static_cast<int16_t>(count + 1);
  for (int i = 0; i < 4; ++i) {
    const float d = qzpc_ee_sub(target[i], start[i]) * static_cast<float>(count);
    value[i] = qzpc_ee_add(start[i], qzpc_ee_div(d, static_cast<float>(frames)));
  }
}
void fade_light(float* value, float* target, float* start, int16_t& count, int16_t& frames, const void* colour,
                int32_t n) {
  std::memcpy(target, colour, 4 * sizeof(float));
  if (n == 0) {
    std::memcpy(value, target, 4 * sizeof(float));
    std::memcpy(start, target, 4 * sizeof(float));
  } else {
    std::memcpy(start, value, 4 * sizeof(float));
  }
  count = 0;
  frames = static_cast<int16_t>(n);
}

// The light direction of a quaternion (x, y, z, w).
SgMatrix rotation_of(const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], qw = q[3];
  const float n = qzpc_ee_add(qzpc_ee_add(x * x, y * y), qzpc_ee_add(z * z, qw * qw));
  const float s = qzpc_ee_div(2.0f, n);
  SgMatrix m{};
  m.right = {qzpc_ee_sub(1.0f, s * qzpc_ee_add(y * y, z * z)), s * qzpc_ee_add(x * y, qw * z),
             s * qzpc_ee_sub(x * z, qw * y)};
  m.up = {s * qzpc_ee_sub(x * y, qw * z), qzpc_ee_sub(1.0f, s * qzpc_ee_add(x * x, z * z)),
          s * qzpc_ee_add(y * z, qw * x)};
  m.at = {s * qzpc_ee_add(x * z, qw * y), s * qzpc_ee_sub(y * z, qw * x),
          qzpc_ee_sub(1.0f, s * qzpc_ee_add(x * x, y * y))};
  m.flags = 3;
  return m;
}

SgFrame* frame_at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }

}  // namespace

void psModelUseCalls(const PsModelCalls* calls) { sCalls = calls ? calls : &kOwn; }

KwlnTask* psModelCreateTask(KwlnTask* parent, int32_t) {
  auto* w = static_cast<PsModelWork*>(sg_calloc(1, kPsModelWorkSize, 0));
  if (!w) return nullptr;  // the engine allocator has reported the failure
  w->semblanId = 0;
  w->state = 1;
  const SgV3d yAxis = {0.0f, 1.0f, 0.0f}, ahead = {0.0f, 0.0f, 500.0f};
  qzsg_SgMatrixRotate(&w->baseMatrix, &yAxis, 180.0f, 0);
  qzsg_SgMatrixTranslate(&w->baseMatrix, &ahead, 2);
  std::memset(w->color, 255, sizeof w->color);
  datPsModelGetAmbientColor(0, 0, w->ambient);
  datPsModelGetDirectionalColor(0, 0, w->directional);
  KwlnTask* task = kwlnTaskCreate(parent, "psModel", kPriority, psModelUpdateTask, psModelDestroyTask, w);
  if (!task) sg_free(w);
  return task;
}
QZ_NATIVE(0x3CDA60, psModelCreateTask, "ppi");

int32_t psModelSetSemblan(KwlnTask* task, int32_t id) {
  PsModelWork* w = checked(task, 2530);
  if (!w) return 0;
  if (id == w->semblanId) {
    w->pendingId = 0;
    return 0;
  }
  if (!(w->flags & kPsModelReady)) {
    w->pendingId = static_cast<int16_t>(id);
    return 0;
  }
  if (id != 0) {
    w->flags &= ~kPsModelReady;
    w->state = 2;
  } else {
    destroy_model(*w);
  }
  w->semblanId = static_cast<int16_t>(id);
  w->pendingId = 0;
  return 1;
}
QZ_NATIVE(0x3CDBA0, psModelSetSemblan, "ipi");

int32_t func_003cdc80(KwlnTask* task) {
  const PsModelWork* w = checked(task, 2561);
  return w ? static_cast<int32_t>(w->flags & kPsModelReady) : 0;
}
QZ_NATIVE(0x3CDC80, func_003cdc80, "ip");

int32_t FUN_003cdcd0(KwlnTask* task, int32_t animation, int32_t blend, int32_t loop) {
  const PsModelWork* w = checked(task, 2568);
  if (!w || !(w->flags & kPsModelReady) || !w->model) return 0;
  // The model layer's animation start gives no result here, so a started animation reports 1.
  c().animSet(model_of(*w), 0, animation, blend, loop);
  return 1;
}
QZ_NATIVE(0x3CDCD0, FUN_003cdcd0, "ipiii");

int32_t FUN_003cdd80(KwlnTask* task) {
  const PsModelWork* w = checked(task, 2576);
  if (!w) return 0;
  if (!(w->flags & kPsModelReady) || !w->model) return 1;
  return mdl(*w)->slots[0].state == 1 ? 1 : 0;
}
QZ_NATIVE(0x3CDD80, FUN_003cdd80, "ip");

int32_t FUN_003cde00(KwlnTask* task, int32_t bits) {
  if (PsModelWork* w = checked(task, 2584)) w->flags |= static_cast<uint32_t>(bits) << 16;
  return 0;
}
QZ_NATIVE(0x3CDE00, FUN_003cde00, "ipi");

int32_t FUN_003cde70(KwlnTask* task, int32_t bits) {
  if (PsModelWork* w = checked(task, 2590)) w->flags &= ~(static_cast<uint32_t>(bits) << 16);
  return 0;
}
QZ_NATIVE(0x3CDE70, FUN_003cde70, "ipi");

int32_t FUN_003cdee0(KwlnTask* task, int32_t set) {
  if (PsModelWork* w = checked(task, 2598)) w->tableSet = static_cast<int16_t>(set);
  return 0;
}
QZ_NATIVE(0x3CDEE0, FUN_003cdee0, "ipi");

int32_t psModelFadeColor(KwlnTask* task, const void* rgba, int32_t frames) {
  PsModelWork* w = checked(task, 2641);
  if (!w || !rgba) return 0;
  std::memcpy(w->colorTarget, rgba, 4);
  if (frames == 0) {
    std::memcpy(w->color, rgba, 4);
    std::memcpy(w->colorStart, rgba, 4);
  } else {
    std::memcpy(w->colorStart, w->color, 4);
  }
  w->colorCount = 0;
  w->colorFrames = static_cast<int16_t>(frames);
  return 0;
}
QZ_NATIVE(0x3CDF40, psModelFadeColor, "ippi");

int32_t psModelFadeAmbientLight(KwlnTask* task, const void* colour, int32_t frames) {
  PsModelWork* w = checked(task, 2657);
  if (w && colour)
    fade_light(w->ambient, w->ambientTarget, w->ambientStart, w->ambientCount, w->ambientFrames, colour, frames);
  return 0;
}
QZ_NATIVE(0x3CE060, psModelFadeAmbientLight, "ippi");

int32_t psModelFadeDirectionalLight(KwlnTask* task, const void* colour, int32_t frames) {
  PsModelWork* w = checked(task, 2679);
  if (w && colour)
    fade_light(w->directional, w->directionalTarget, w->directionalStart, w->directionalCount, w->directionalFrames,
               colour, frames);
  return 0;
}
QZ_NATIVE(0x3CE180, psModelFadeDirectionalLight, "ippi");

GuestAddress psModelUpdateTask(KwlnTask* task) {
  PsModelWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case 1:
      w->state = 2;
      [[fallthrough]];
    case 2:
      destroy_model(*w);
      if (w->semblanId == 0) {
        w->state = 4;
        w->flags |= kPsModelReady;
        break;
      }
      w->model = c().create(kFacilityModels, w->semblanId, 0);
      w->state = 3;
      [[fallthrough]];
    case 3:
      if (!w->model || !c().ready(w->model)) break;
      c().effectLayer(w->model, kEffectLayer);
      w->state = 4;
      w->flags |= kPsModelReady;
      if (w->pendingId != 0) {
        psModelSetSemblan(task, w->pendingId);
        break;
      }
      set_up(*w);
      break;
    case 4:
      if ((w->flags & (kPsModelReady | kPsModelShown)) != (kPsModelReady | kPsModelShown)) break;
      step_colour(*w);
      step_light(w->ambient, w->ambientTarget, w->ambientStart, w->ambientCount, w->ambientFrames);
      step_light(w->directional, w->directionalTarget, w->directionalStart, w->directionalCount,
                 w->directionalFrames);
      c().render(w);
      break;
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3CE2A0, psModelUpdateTask, "ip");

GuestAddress psModelDummyUpdateTask(KwlnTask* task) {
  const GuestAddress model = task ? qz_h2g(kwlnTaskGetWorkData(task)) : 0;
  if (!model || !c().ready(model)) return 0;
  c().destroy(qz_g2h(model));
  return kKwlnTaskEnd;
}
QZ_NATIVE(0x3CDA00, psModelDummyUpdateTask, "ip");

void psModelDestroyTask(KwlnTask* task) {
  PsModelWork* w = work_of(task);
  if (!w) return;
  if (w->model) {
    if (c().ready(w->model))
      c().destroy(model_of(*w));
    else  // a model is never destroyed while its load is in flight
      kwlnTaskCreate(nullptr, "psModel_dummy", kPriority, psModelDummyUpdateTask, nullptr, model_of(*w));
    w->model = 0;
  }
  sg_free(w);
}
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none ("v" and
// "i" make the same signature word).
QZ_NATIVE(0x3CF080, psModelDestroyTask, "vp");

int32_t psModelRender(PsModelWork* w) {
  if (!w || !w->model) return 0;  // shown without a model: nothing to draw
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  auto* ambient = static_cast<SgpLight*>(kwlnGetAmbientLight());
  auto* directional = static_cast<SgpLight*>(kwlnGetDirectionalLight());
  auto* secondary = static_cast<SgpLight*>(kwlnGetSecondaryLight());
  // Mend: without the main camera or its frame there is no place to draw the model; the console wrote through null.
  SgFrame* cameraFrame = camera ? frame_at(camera->frame) : nullptr;
  if (!cameraFrame) return 0;
  SgFrame* lightFrame = directional ? frame_at(directional->frame) : nullptr;

  const float fov = Q_View_GetFov(camera);
  const SgV2d viewOffset = camera->viewOffset;
  float savedAmbient[4] = {}, savedDirectional[4] = {};
  if (ambient) std::memcpy(savedAmbient, ambient->colour, sizeof savedAmbient);
  if (directional) std::memcpy(savedDirectional, directional->colour, sizeof savedDirectional);
  const SgMatrix savedLight = lightFrame ? lightFrame->modelling : SgMatrix{};

  Q_View_SetFov(camera, kViewerFov);
  if (ambient) qzsg_SgpLightSetColor(ambient, w->ambient);
  if (directional) qzsg_SgpLightSetColor(directional, w->directional);
  float q[4] = {};
  datPsModelGetLightRotation(0, w->semblanId, q);
  if (lightFrame) {
    const SgMatrix rotation = rotation_of(q);
    SgMatrix lit{};
    qzsg_SgMatrixMultiply(&lit, &rotation, &cameraFrame->modelling);
    qzsg_SgFrameTransform(lightFrame, &lit, 0);
    directional->flags = 3;
  }
  auto* world = static_cast<SgpWorld*>(kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex))));
  if (world && secondary) qzsg_SgpWorldRemoveLight(world, secondary);

  Placement p{};
  datPsModelGetRecord(w->tableSet, w->semblanId, &p);
  const SgV2d offset = {qzpc_ee_div(static_cast<float>(p.screenX), 640.0f),
                        qzpc_ee_div(static_cast<float>(p.screenY), 448.0f)};
  const SgV3d translation = {static_cast<float>(w->offset[0] + p.x), static_cast<float>(w->offset[1] + p.y),
                             static_cast<float>(w->offset[2] + p.z)};
  const float s = qzpc_ee_add(w->scaleOffset, p.scale);
  const float scale[3] = {s, s, s};
  uint8_t colour[4] = {w->color[0], w->color[1], w->color[2],
                       static_cast<uint8_t>(w->color[3] * static_cast<int32_t>(p.alpha) / 255)};
  SgMatrix placed = w->baseMatrix, m{};
  const SgV3d yAxis = {0.0f, 1.0f, 0.0f};
  qzsg_SgMatrixRotate(&placed, &yAxis, p.angle, 1);
  qzsg_SgMatrixTranslate(&placed, &translation, 2);
  qzsg_SgMatrixMultiply(&m, &placed, &cameraFrame->modelling);
  void* model = model_of(*w);
  mdlTransform(model, &m, 0);
  mdlScale(model, scale, 1);
  mdlSetColor(model, colour);

  qzsg_SgCameraSetViewOffset(camera, &offset);
  if (qzsg_SgCameraBeginUpdate(camera)) {
    sg_render_state_set(kEngineZTest, 1);
    sg_render_state_set(kEngineZWrite, 1);
    sg_render_state_set(kEngineFog, 0);
    SgpGsRenderStateSet(2, 0x44);
    SgpGsRenderStateSet(3, 0x717FB);
    mdlDraw(model);
    qzsg_SgCameraEndUpdate(camera);
  } else {
    Q_Assert(kSource, 2861);
  }

  Q_View_SetFov(camera, fov);
  if (ambient) qzsg_SgpLightSetColor(ambient, savedAmbient);
  if (directional) qzsg_SgpLightSetColor(directional, savedDirectional);
  if (lightFrame) {
    qzsg_SgFrameTransform(lightFrame, &savedLight, 0);
    directional->flags = 3;
  }
  qzsg_SgCameraSetViewOffset(camera, &viewOffset);
  return 0;
}
QZ_NATIVE(0x3CEA50, psModelRender, "ip");
