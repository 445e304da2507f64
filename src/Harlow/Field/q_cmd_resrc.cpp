// Field script commands over the scene resources and their models: visibility, animation, scale,
// shadow and collision radius, placing at a marker, creating models, field models and NPCs.
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/resrc_mng.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "q_command";
constexpr uint32_t kTypeParty = 1, kTypeNpc = 3, kTypeFieldModel = 10, kTypeMarker = 14;
// The low ten bits of a resID hold the index within its type and the bits above them hold the
// type: an NPC with index 5 has 3 << 10 | 5 = 3077.
constexpr uint32_t kResIndexMask = 0x3FF;
// Record bytes of the resource kinds.
constexpr uint32_t kModelPartyNpc = 296, kModelField = 260;
// The same kind of controller task sits at byte 480 in a party record but at 488 in an NPC record,
// so the type has to be known before the word is read.
constexpr uint32_t kPartyCtl = 480, kNpcCtl = 488, kNpcBaseRing = 492, kNpcShadow = 496;
constexpr uint32_t kFieldCollision = 272;
constexpr uint32_t kListNext = 248;
constexpr uint32_t kMarkerPosition = 256, kMarkerYaw = 268;
constexpr int16_t kNpcModelsPerCharacter = 50, kLastCharacterModel = 500;
constexpr int32_t kFieldModelType = 4;
constexpr float kYAxis[3] = {0.0f, 1.0f, 0.0f};

// Returning 1 tells the script the command has finished. A command that must wait returns 0
// instead and is called again.
int32_t answer(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}

uint8_t* bytes(SceneRes* r) { return reinterpret_cast<uint8_t*>(r); }
// Record fields are reached by byte offset and copied, which avoids any alignment or aliasing
// demand. The result is a guest address, so it needs translating before use, and 0 stands for
// null.
GuestAddress word(SceneRes* r, uint32_t at) {
  GuestAddress v;
  std::memcpy(&v, bytes(r) + at, 4);
  return v;
}
void set_word(SceneRes* r, uint32_t at, uint32_t v) { std::memcpy(bytes(r) + at, &v, 4); }
uint32_t type_of(const SceneRes* r) { return r->resID >> 10; }
SceneRes* next_of(SceneRes* r) {
  const GuestAddress n = word(r, kListNext);
  return n ? qz_guest_ptr<SceneRes>(n) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Only the low 16 bits of the parameter name the resource. The result can be null, which callers
// test before touching the record.
SceneRes* resource_para(int32_t n) { return MT_Scene_GetRes(static_cast<uint32_t>(scrGetIntPara(n)) & 0xFFFF); }

// The model of a party, NPC or field model resource; 0 for other types (reported).
void* model_of(SceneRes* r, int line) {
  // The type decides which offset holds the model, so a new resource kind with a model needs its
  // own branch here.
  const uint32_t t = type_of(r);
  GuestAddress m = 0;
  if (t == kTypeParty || t == kTypeNpc)
    m = word(r, kModelPartyNpc);
  else if (t == kTypeFieldModel)
    m = word(r, kModelField);
  else
    Q_Assert(kSource, line);
  // Null has two causes: a type without a model, which was reported above, or a model word of 0,
  // which passes silently. Callers therefore test the result in both cases.
  return m ? qz_g2h(m) : nullptr;
}


// The placement marker whose index is `index`, or null.
SceneRes* marker(int32_t index) {
  // The comparison uses the ten index bits alone, so a negative index or one above 1023 matches no
  // marker and the search ends in null.
  for (SceneRes* r = MT_Scene_GetResListHead(kTypeMarker); r; r = next_of(r))
    if (static_cast<int32_t>(r->resID & kResIndexMask) == index) return r;
  return nullptr;
}

// The model resources the Sync commands make, once the model has loaded.
bool loading(GuestAddress model) { return mdlStreamRead(model) != 1; }

}  // namespace

int32_t Q_Cmd_SET_RESRC_VISIBLE() {
  SceneDraw_SetResVisible(static_cast<uint32_t>(scrGetIntPara(0)) & 0xFFFF, scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9678, Q_Cmd_SET_RESRC_VISIBLE, "i");

int32_t Q_Cmd_RESRC_MDL_ANIM() {
  SceneRes* r = resource_para(0);
  if (!r) return 1;
  if (void* m = model_of(r, 10)) {
    // Truncation toward zero is exact; no arithmetic is done on the host.
    mdlAnimSet(m, 0, scrGetIntPara(1), static_cast<int32_t>(scrGetFloatPara(3)), scrGetIntPara(2) != 0 ? 1 : 0);
    // The speed goes to animation slot 0, the same slot the call above has just set.
    mdlAnimSetSpeed(m, 0, scrGetFloatPara(4));
  }
  return 1;
}
QZ_PATCH(0x7B96F8, Q_Cmd_RESRC_MDL_ANIM, "i");

// Holds the script on this command until the model's ended byte reads 1. A missing resource or
// model finishes at once, since there would be no animation whose end could release the script.
int32_t Q_Cmd_RESRC_MDL_ANIM_SYNC() {
  SceneRes* r = resource_para(0);
  if (!r) return 1;
  void* m = model_of(r, 11);
  if (!m) return 1;
  return static_cast<const uint8_t*>(m)[kMdlAnimSlotEnded] == 1 ? 1 : 0;
}
QZ_PATCH(0x7B99F8, Q_Cmd_RESRC_MDL_ANIM_SYNC, "i");

int32_t Q_Cmd_RESRC_MODEL_SCALE() {
  SceneRes* r = resource_para(0);
  if (!r) return 1;
  if (void* m = model_of(r, 12)) {
    const float s = scrGetFloatPara(1);
    const float v[3] = {s, s, s};
    mdlScale(m, v, 2);
  }
  return 1;
}
QZ_PATCH(0x7BA198, Q_Cmd_RESRC_MODEL_SCALE, "i");

// Only an NPC's ring radius changes here. Party members and field models are accepted without
// effect, and other types go to the assertion hook.
int32_t Q_Cmd_SET_NPC_SHADOW() {
  SceneRes* r = resource_para(0);
  if (!r) return 1;
  const uint32_t t = type_of(r);
  if (t == kTypeNpc) {
    if (KwlnTask* shadow = task_at(word(r, kNpcShadow))) Q_FldShadow_SetRingRadius(shadow, scrGetFloatPara(1));
  } else if (t != kTypeParty && t != kTypeFieldModel) {
    Q_Assert(kSource, 13);
  }
  return 1;
}
QZ_PATCH(0x7BA258, Q_Cmd_SET_NPC_SHADOW, "i");

int32_t Q_Cmd_RESRC_MDL_SET_COLLIS_RADIUS() {
  SceneRes* r = resource_para(0);
  if (!r) return 1;
  const float radius = scrGetFloatPara(1);
  const uint32_t t = type_of(r);
  if (t == kTypeNpc) {
    if (KwlnTask* ctl = task_at(word(r, kNpcCtl))) Q_FldFrame_CtlSetSphereCollisRadius(ctl, radius);
    // The ring is scaled by the radius itself, so its size follows the collision sphere: a radius
    // of 40 gives a scale of 40 on each axis. The ring and the controller are tested separately,
    // as either word may be 0.
    if (const GuestAddress ring = word(r, kNpcBaseRing)) {
      const float v[3] = {radius, radius, radius};
      mdlScale(qz_g2h(ring), v, 2);
      mdlUpdate(qz_g2h(ring));
    }
  } else if (t == kTypeParty) {
    if (KwlnTask* ctl = task_at(word(r, kPartyCtl))) Q_FldFrame_CtlSetSphereCollisRadius(ctl, radius);
  } else {
    Q_Assert(kSource, 14);
  }
  return 1;
}
QZ_PATCH(0x7BA010, Q_Cmd_RESRC_MDL_SET_COLLIS_RADIUS, "i");

int32_t Q_Cmd_PLACE_RESRC_AT_MARKER() {
  SceneRes* r = resource_para(0);
  SceneRes* mk = marker(scrGetIntPara(1));
  // A marker index that no marker carries finishes without effect.
  if (!r || !mk) return 1;
  const uint32_t t = type_of(r);
  // Tested ahead of model_of so that a resource of another type finishes quietly instead of
  // reaching the assertion there.
  if (t != kTypeParty && t != kTypeNpc && t != kTypeFieldModel) return 1;
  const auto* at = reinterpret_cast<const float*>(bytes(mk) + kMarkerPosition);
  float yaw;
  std::memcpy(&yaw, bytes(mk) + kMarkerYaw, 4);
  void* m = model_of(r, 15);
  if (!m) return 1;
  SgMatrix* matrix = mdlGetMatrix(m);
  // Copied by value because the calls below change the model's matrix, while the old position is
  // still needed to move back.
  const float here[3] = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
  const float back[3] = {-here[0], -here[1], -here[2]};
  // Moving to the origin, turning and moving back makes the model turn about its own position. A
  // model at (10, 0, 5) is shifted by (-10, 0, -5), rotated by the marker's yaw, then shifted by
  // (10, 0, 5).
  mdlTranslate(m, back, 2);
  mdlRotate(m, kYAxis, yaw, t == kTypeNpc ? 2 : 0);
  mdlTranslate(m, here, 2);
  // The marker's position replaces the old one outright. The field is written directly rather than
  // through an mdl call, so the matrix is optimized and updated explicitly afterwards.
  matrix->pos = SgV3d{at[0], at[1], at[2]};
  qzsg_SgMatrixOptimize(matrix, nullptr);
  qzsg_SgMatrixUpdate(matrix);
  if (t == kTypeNpc) {
    if (const GuestAddress ring = word(r, kNpcBaseRing)) {
      void* rm = qz_g2h(ring);
      KwlnTask* ctl = task_at(word(r, kNpcCtl));
      // The radius is read back from the controller so the ring matches the collision sphere. An
      // NPC without a controller gets a scale of 1.
      const float s = ctl ? Q_FldFrame_CtlGetSphereCollisRadius(ctl) : 1.0f;
      const float scale[3] = {s, s, s};
      mdlRotate(rm, kYAxis, yaw, 2);
      mdlScale(rm, scale, 2);
      mdlTranslate(rm, at, 2);
      mdlUpdate(rm);
    }
  }
  return 1;
}
QZ_PATCH(0x7B9C70, Q_Cmd_PLACE_RESRC_AT_MARKER, "i");

int32_t Q_Cmd_GET_PC_RESRC_ID() {
  const int32_t row = scrGetIntPara(0);
  // Mend: a row outside 0 to 3 answers 0 rather than reading past the party rows.
  if (row < 0 || row >= kFldPartyRowCount) return answer(0);
  const FldUnit* u = fld_party_row(row);
  // An unused party row, or one with no scene resource yet, answers 0.
  if (!u->genus || !u->sceneRes) return answer(0);
  // This is the full resID, type bits included, which is the form resource_para expects from a
  // script.
  return answer(qz_guest_ptr<SceneRes>(u->sceneRes)->resID);
}
QZ_PATCH(0x7B9C68, Q_Cmd_GET_PC_RESRC_ID, "i");

// The model's guest address travels through the script as an integer. The commands that build a
// resource read such an address back from parameter 0 and wait for its load.
int32_t Q_Cmd_CREATE_MDL() {
  return answer(static_cast<int32_t>(
      mdlCreateAndResolvePath(static_cast<uint16_t>(scrGetIntPara(0)), static_cast<int16_t>(scrGetIntPara(1)), 0)));
}
QZ_PATCH(0x7B9C78, Q_Cmd_CREATE_MDL, "i");

int32_t Q_Cmd_CREATE_FLD_MDL() {
  // A negative group selects the shared naming scheme: group -1 with id 7 gives
  // field/grmd/fobj007.RMD, while group 2 with id 15 gives field/rmd/m002_015.RMD.
  const int32_t group = scrGetIntPara(0), id = scrGetIntPara(1);
  char path[64];
  if (group < 0)
    std::snprintf(path, sizeof path, "field/grmd/fobj%03d.RMD", id);
  else
    std::snprintf(path, sizeof path, "field/rmd/m%03d_%03d.RMD", group, id);
  return answer(static_cast<int32_t>(mdlCreateFromPath(kFieldModelType, static_cast<int16_t>(id), path, 0)));
}
QZ_PATCH(0x7B9DD8, Q_Cmd_CREATE_FLD_MDL, "i");

int32_t Q_Cmd_CREATE_FLD_MDL_SYNC() {
  const auto model = static_cast<GuestAddress>(scrGetIntPara(0));
  const int32_t index = scrGetIntPara(1);
  // Nothing has been created at this point, so the command can be repeated until the model has
  // loaded.
  if (loading(model)) {
    scrSetIntReturnVal(0);
    return 0;
  }
  // An index that is already taken keeps its present resource. The newly loaded model is destroyed
  // because no resource will take it over, and the script gets 0.
  if (MT_Scene_GetRes(kTypeFieldModel << 10 | (static_cast<uint32_t>(index) & kResIndexMask))) {
    mdlDestroy(qz_g2h(model));
    return answer(0);
  }
  const uint32_t id = MT_Scene_CreateResModelFld(static_cast<uint32_t>(index), qz_g2h(model));
  const FldState* f = fld_state();
  // Placement comes from the object frame with this index in the first world. Without a world or
  // such a frame, the resource is still created and its id answered, but the steps below are
  // skipped.
  if (f->worldCount > 0) {
    int32_t collision = 0;
    if (const GuestAddress frame = FldRc_FindObjectFrame(f->worlds[0], index, &collision)) {
      const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(frame));
      const float position[3] = {ltm->pos.x, ltm->pos.y, ltm->pos.z};
      const float rotation[3] = {QDraw_MatrixPitchDeg(ltm), QDraw_MatrixYawDeg(ltm), QDraw_MatrixRollDeg(ltm)};
      // The same pose is stored twice, as position and angles in degrees on the resource and as a
      // matrix on the model, so a change to one has to be made to the other.
      MT_Scene_SetResPlacement(id, position, rotation);
      mdlTransform(mdlGetMatrix(qz_g2h(model)), ltm, 2);
      mdlSetEffectLayer(model, 3);
      mdlAnimSet(qz_g2h(model), 0, 0, 8, 1);
      if (collision == 1)
        if (SceneRes* r = MT_Scene_GetRes(id & 0xFFFF)) set_word(r, kFieldCollision, 1);
    }
  }
  return answer(static_cast<int32_t>(id & 0xFFFF));
}
QZ_PATCH(0x7B9DE0, Q_Cmd_CREATE_FLD_MDL_SYNC, "i");

int32_t Cmd_CreateModelResource() {
  const auto model = static_cast<GuestAddress>(scrGetIntPara(0));
  if (loading(model)) {
    scrSetIntReturnVal(0);
    return 0;
  }
  // The index is chosen here, not by the script, and only after loading is complete, so a waiting
  // call holds no index. No world frame is consulted for placement.
  const int32_t index = Q_Misc_FindNextFreeResId(kTypeFieldModel);
  return answer(static_cast<int32_t>(MT_Scene_CreateResModelFld(static_cast<uint32_t>(index), qz_g2h(model)) & 0xFFFF));
}
QZ_PATCH(0x7BA200, Cmd_CreateModelResource, "i");

// Sets the same word that CREATE_FLD_MDL_SYNC fills from the world's object frame, letting a
// script change it later.
int32_t func_001c4990() {
  if (SceneRes* r = resource_para(0)) set_word(r, kFieldCollision, static_cast<uint32_t>(scrGetIntPara(1)));
  return 1;
}
QZ_PATCH(0x7B9DE8, func_001c4990, "i");

int32_t Q_Cmd_CREATE_NPC_SYNC() {
  const auto model = static_cast<GuestAddress>(scrGetIntPara(0));
  if (loading(model)) {
    scrSetIntReturnVal(0);
    return 0;
  }
  const int32_t index = Q_Misc_FindNextFreeResId(kTypeNpc);
  const uint32_t id =
      MT_Scene_CreateResModelNpc(static_cast<uint32_t>(index), scrGetIntPara(1), qz_g2h(model)) & 0xFFFF;
  // Each NPC gets its own clone of the base model, since the ring is scaled and moved per NPC. The
  // word is left alone when creation gave id 0 or no base model is present.
  if (SceneRes* r = id ? MT_Scene_GetRes(id) : nullptr)
    if (const GuestAddress base = qz_guest_read32(kFldBaseModel)) set_word(r, kNpcBaseRing, mdlClone(base));
  return answer(static_cast<int32_t>(id));
}
QZ_PATCH(0x7B9C80, Q_Cmd_CREATE_NPC_SYNC, "i");

int32_t Q_Cmd_GET_NPC_COUNT() {
  int32_t n = 0;
  for (SceneRes* r = MT_Scene_GetResListHead(kTypeNpc); r; r = next_of(r)) ++n;
  return answer(n);
}
QZ_PATCH(0x7B9E70, Q_Cmd_GET_NPC_COUNT, "i");

int32_t Q_Cmd_GET_NPC_PC_ID() {
  // The n-th NPC is counted from 0 in list order. With n = 2 the loop steps twice and the failing
  // test leaves n at -1; a starting value of -1 ends at -2, which the check below rejects.
  int32_t n = scrGetIntPara(0);
  SceneRes* r = MT_Scene_GetResListHead(kTypeNpc);
  while (r && n-- > 0) r = next_of(r);
  if (!r || n < -1) return answer(0);  // no n-th NPC (a negative n names none)
  const GuestAddress m = word(r, kModelPartyNpc);
  if (!m) return answer(0);
  const int16_t id = qz_guest_ptr<MdlModel>(m)->id;
  // Ids come in blocks of fifty per character: 0 to 49 answer 1, 50 to 99 answer 2, and 500, the
  // last accepted, answers 11.
  return answer(id <= kLastCharacterModel ? id / kNpcModelsPerCharacter + 1 : 0);
}
QZ_PATCH(0x7B9E78, Q_Cmd_GET_NPC_PC_ID, "i");

int32_t Cmd_SetResourceValueByte() {
  // The script passes a bare party index. Masking keeps it out of the type bits, so index 2
  // becomes 1 << 10 | 2 = 1026.
  MT_Scene_SetModelIconById(kTypeParty << 10 | (static_cast<uint32_t>(scrGetIntPara(0)) & kResIndexMask),
                            scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9F18, Cmd_SetResourceValueByte, "i");
