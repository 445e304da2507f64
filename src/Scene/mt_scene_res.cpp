// Scene resources by type: creation from the objects the callers hand over, destruction with
// each type's clean-up, and the flag helpers.
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

using namespace scene;
using namespace scene_res;

namespace {

// Turns engine objects such as models, effect trees and quads into manager records, and takes them
// apart again. A creator packs type and index into an ID, gets a zeroed record from the manager,
// stores its data at the offsets of that type and returns the ID, with 0 for failure. Callers keep
// the ID and look the record up again through the manager. MT_Scene_DestroyRes switches on the
// type held in the ID, releases what the record refers to and then lets the manager unlink and
// free the record. The manager must exist before a creator is called.
const float kZero[3] = {0.0f, 0.0f, 0.0f};

// A new record of the type for the index, or null (no manager: with the line).
SceneRes* create(int type, uint32_t index) {
  ResrcManager* m = manager();
  if (!m) {
    print_no_manager();
    return nullptr;
  }
  // The shift binds tighter than the bitwise or, so the type lands above the masked index. Indices
  // that differ just in masked-off bits give the same ID, and the second create then fails in the
  // manager as a duplicate.
  return resrcMngCreateRes(m, static_cast<uint32_t>(type) << kSceneResTypeShift | (index & kSceneResIndexMask));
}

// Zero can stand for failure because type 0 has record size 0, so the manager never hands out a
// record for it.
uint32_t id_of(SceneRes* r) { return r ? r->resID : 0; }

// The character and NPC models: the zero translation and the collision and shadow tasks.
uint32_t create_model(int type, uint32_t index, int32_t shadow, void* model) {
  // Tested ahead of the model, though create() tests it too: a missing manager is then reported
  // even when the model is null as well.
  if (!manager()) {
    print_no_manager();
    return 0;
  }
  if (!model) return 0;
  // Null for a duplicate ID or a failed allocation. The model has not been touched at this point,
  // so it stays with the caller.
  SceneRes* r = create(type, index);
  if (!r) return 0;
  const SceneCalls& c = scene_calls();
  res_word(r, kModelCharNpc) = qz_h2g(model);
  // The replace mode sets the translation instead of adding to the one the model came with; the
  // matrix update follows because it has to see the new value.
  c.mdl_translate(model, kZero, CombineReplace);
  c.matrix_update(c.mdl_get_matrix(model));
  // The control task must come first, since the shadow task is created with it as first argument.
  // Both get the resource ID, not the record pointer.
  KwlnTask* ctl = c.create_ctl_task(nullptr, r->resID, 0, 60.0f);
  // Character and NPC records keep their task words at different offsets. MT_Scene_DestroyRes and
  // FUN_003bb0c0 make the same choice by type, so a change here has to be repeated there.
  res_word(r, type == kResModelChar ? kCharCtlTask : kNpcCtlTask) = qz_h2g(ctl);
  KwlnTask* shadowTask = c.create_shadow_task(ctl, r->resID, shadow);
  res_word(r, type == kResModelChar ? kCharShadowTask : kNpcShadowTask) = qz_h2g(shadowTask);
  return r->resID;
}

// The field objects (types 10, 11 and 12): the object stored, held.
uint32_t create_held_object(int type, uint32_t index, void* object, uint32_t offset) {
  if (!manager()) {
    print_no_manager();
    return 0;
  }
  if (!object) return 0;
  SceneRes* r = create(type, index);
  if (!r) return 0;
  res_word(r, offset) = qz_h2g(object);
  // With this flag MT_Scene_IsResEnabled answers 1 from the start. create_model does not set it,
  // so its records begin with a zero flag word.
  r->flags |= kResFlagHeld;
  return r->resID;
}

// Shared by types 13 and 21. A missing manager is reported by create(), so no test of its own is
// needed; centre must point at three floats, as it is copied without a null test.
uint32_t create_quad(int type, uint32_t index, const float* centre, float width, float depth, float angle,
                     int32_t value) {
  SceneRes* r = create(type, index);
  if (!r) return 0;
  res_word(r, kHitValue) = static_cast<uint32_t>(value);
  std::memcpy(&res_float(r, kHitCentre), centre, 12);
  res_float(r, kHitWidth) = width;
  res_float(r, kHitDepth) = depth;
  res_float(r, kHitAngle) = angle;
  // Runs after the copy because it reads the centre out of the record. The corners are worked out
  // once here, so a later change to centre, width, depth or angle needs them rebuilt.
  scene_calls().build_rotated_quad(&res_float(r, kHitCorners), &res_float(r, kHitCentre), width, depth, angle);
  r->flags |= kResFlagHeld;
  return r->resID;
}

// Body of types 14 to 19, which differ in their type number alone. The position is copied, so the
// caller's array need not outlive the call.
uint32_t create_marker(int type, uint32_t index, const float* position, float size) {
  SceneRes* r = create(type, index);
  if (!r) return 0;
  std::memcpy(&res_float(r, kPosPosition), position, 12);
  res_float(r, kPosSize) = size;
  r->flags |= kResFlagHeld;
  return r->resID;
}

// Destroys the icon effects of a character or NPC model that are present.
void destroy_icons(SceneRes* r) {
  for (uint32_t slot : {kIconSlot0, kIconSlot1, kIcon10}) {
    if (void* tree = res_object(r, slot)) {
      scene_calls().eff_destroy(tree);
      // Clearing the slot makes a second call skip it instead of destroying the same tree twice.
      res_word(r, slot) = 0;
    }
  }
}

// Takes the tasks below the given one down with it, which is why callers just zero the shadow word
// afterwards. A zero word is skipped.
void end_task_word(SceneRes* r, uint32_t offset) {
  if (const GuestAddress t = res_word(r, offset)) kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(t));
  res_word(r, offset) = 0;
}

// For words that hold a model, as it calls mdl_destroy; effect trees, field resources and matrices
// have their own release calls.
void destroy_object_word(SceneRes* r, uint32_t offset) {
  if (void* model = res_object(r, offset)) scene_calls().mdl_destroy(model);
  res_word(r, offset) = 0;
}

}  // namespace

uint32_t MT_Scene_CreateResModelChar(uint32_t index, int32_t shadow, void* model) {
  return create_model(kResModelChar, index, shadow, model);
}
QZ_NATIVE(0x3B6030, MT_Scene_CreateResModelChar, "iiip");

uint32_t MT_Scene_003b6000(uint32_t index, void* model) { return MT_Scene_CreateResModelChar(index, 0, model); }
QZ_NATIVE(0x3B6000, MT_Scene_003b6000, "iip");

// Unlike the character and NPC models, this type gets no control or shadow task, so its
// destruction has just the model to release.
uint32_t MT_Scene_CreateResModelUnk(uint32_t index, void* model) {
  if (!manager()) {
    print_no_manager();
    return 0;
  }
  if (!model) return 0;
  SceneRes* r = create(kResModelUnk, index);
  if (!r) return 0;
  res_word(r, kModelUnk) = qz_h2g(model);
  scene_calls().mdl_translate(model, kZero, CombineReplace);
  return r->resID;
}
QZ_NATIVE(0x3B6180, MT_Scene_CreateResModelUnk, "iip");

uint32_t MT_Scene_CreateResModelNpc(uint32_t index, int32_t shadow, void* model) {
  return create_model(kResModelNpc, index, shadow, model);
}
QZ_NATIVE(0x3B6270, MT_Scene_CreateResModelNpc, "iiip");

uint32_t MT_Scene_CreateResLightChar(uint32_t index) { return id_of(create(kResLightChar, index)); }
QZ_NATIVE(0x3B63C0, MT_Scene_CreateResLightChar, "ii");

uint32_t MT_Scene_CreateResLightNpc(uint32_t index) { return id_of(create(kResLightNpc, index)); }
QZ_NATIVE(0x3B6440, MT_Scene_CreateResLightNpc, "ii");

// A null image is reported with its own message before a record is made, so a failed call leaves
// nothing registered.
uint32_t MT_Scene_CreateResType06(uint32_t index, const void* image, int32_t drawMode) {
  if (!manager()) {
    print_no_manager();
    return 0;
  }
  if (!image) {
    print_guest_message(kSceneNoImageMessage, 0);
    return 0;
  }
  SceneRes* r = create(kResEffect, index);
  if (!r) return 0;
  const SceneCalls& c = scene_calls();
  void* tree = c.eff_create(image);
  res_word(r, kEffectTree) = qz_h2g(tree);
  // Keeps the low 8 bits: a draw mode of 257 would be stored as 1.
  res_byte(r, kEffectDrawMode) = static_cast<uint8_t>(drawMode);
  const float child[3] = {100.0f, 0.0f, 0.0f};
  c.eff_set_child_position(tree, child);
  c.eff_set_scale(tree, 1.5f);
  return r->resID;
}
QZ_NATIVE(0x3B64C0, MT_Scene_CreateResType06, "iipi");

uint32_t MT_Scene_CreateResType07(uint32_t index) {
  SceneRes* r = create(kResCamera, index);
  if (!r) return 0;
  // The record arrives zeroed, so the field of view would be 0 without this start value.
  res_float(r, kCameraFov) = 35.0f;
  return r->resID;
}
QZ_NATIVE(0x3B5F70, MT_Scene_CreateResType07, "ii");

uint32_t MT_Scene_CreateResType08(uint32_t index) { return id_of(create(kResPoint, index)); }
QZ_NATIVE(0x3B5E90, MT_Scene_CreateResType08, "ii");

// The record takes the model over: MT_Scene_DestroyRes destroys it along with the resource, so the
// caller must not destroy it separately.
uint32_t MT_Scene_CreateResModelFld(uint32_t index, void* model) {
  return create_held_object(kResModelFld, index, model, kModelFld);
}
QZ_NATIVE(0x3B65D0, MT_Scene_CreateResModelFld, "iip");

// Stored in the same word as the tree of MT_Scene_CreateResType06, which lets one case of
// MT_Scene_DestroyRes release both types.
uint32_t MT_Scene_CreateResType11(uint32_t index, void* tree) {
  return create_held_object(kResFldEffect, index, tree, kEffectTree);
}
QZ_NATIVE(0x3B66B0, MT_Scene_CreateResType11, "iip");

uint32_t MT_Scene_CreateResFld(uint32_t index, void* resource) {
  return create_held_object(kResFld, index, resource, kFldResource);
}
QZ_NATIVE(0x3B6790, MT_Scene_CreateResFld, "iip");

uint32_t MT_Scene_CreateResFldHit(uint32_t index, const float* centre, float width, float depth, float angle,
                                  int32_t value) {
  return create_quad(kResFldHit, index, centre, width, depth, angle, value);
}
QZ_NATIVE(0x3B6870, MT_Scene_CreateResFldHit, "iipxxxi");

uint32_t MT_Scene_CreateResType21(uint32_t index, const float* centre, float width, float depth, float angle,
                                  int32_t value) {
  return create_quad(kResFloorMaterial, index, centre, width, depth, angle, value);
}
QZ_NATIVE(0x3B69A0, MT_Scene_CreateResType21, "iipxxxi");

uint32_t MT_Scene_CreateResType14(uint32_t index, const float* position, float size) {
  return create_marker(14, index, position, size);
}
QZ_NATIVE(0x3B6AD0, MT_Scene_CreateResType14, "iipx");
uint32_t MT_Scene_CreateResType15(uint32_t index, const float* position, float size) {
  return create_marker(15, index, position, size);
}
QZ_NATIVE(0x3B6B90, MT_Scene_CreateResType15, "iipx");
uint32_t MT_Scene_CreateResType16(uint32_t index, const float* position, float size) {
  return create_marker(16, index, position, size);
}
QZ_NATIVE(0x3B6C50, MT_Scene_CreateResType16, "iipx");
uint32_t MT_Scene_CreateResType17(uint32_t index, const float* position, float size) {
  return create_marker(17, index, position, size);
}
QZ_NATIVE(0x3B6D10, MT_Scene_CreateResType17, "iipx");
uint32_t MT_Scene_CreateResType18(uint32_t index, const float* position, float size) {
  return create_marker(18, index, position, size);
}
QZ_NATIVE(0x3B6DD0, MT_Scene_CreateResType18, "iipx");
uint32_t MT_Scene_CreateResType19(uint32_t index, const float* position, float size) {
  return create_marker(19, index, position, size);
}
QZ_NATIVE(0x3B6E90, MT_Scene_CreateResType19, "iipx");

// Matrix and vector are both copied, so the caller's may go after the call. The matrix copy is an
// engine matrix of its own that the record owns and MT_Scene_DestroyRes gives back.
uint32_t MT_Scene_CreateResType20(uint32_t index, int32_t value, float valueF, const SgMatrix* matrix,
                                  const float* vector, float f1, float f2) {
  SceneRes* r = create(kResFldCamera, index);
  if (!r) return 0;
  res_word(r, kCamInt) = static_cast<uint32_t>(value);
  res_float(r, kCamFloat) = valueF;
  SgMatrix* m = scene_calls().matrix_create();
  // Departure: without a matrix from the free list the word stays 0 instead of a copy through null.
  if (m) std::memcpy(m, matrix, sizeof(SgMatrix));
  res_word(r, kCamMatrix) = qz_h2g(m);
  std::memcpy(&res_float(r, kCamVector), vector, 12);
  res_float(r, kCamFloat2) = f1;
  res_float(r, kCamFloat3) = f2;
  r->flags |= kResFlagHeld;
  return r->resID;
}
QZ_NATIVE_NOSIG(0x3B6F50, MT_Scene_CreateResType20);

// An unknown ID returns silently, so destroying the same ID twice does no harm as long as no new
// resource has taken it. Pointers to the record are dead after the call, while the ID simply stops
// resolving.
void MT_Scene_DestroyRes(uint32_t resId) {
  ResrcManager* m = manager();
  if (!m) {
    print_no_manager();
    return;
  }
  SceneRes* r = resrcMngGetRes(m, resId);
  if (!r) return;
  const SceneCalls& c = scene_calls();
  const GuestAddress self = qz_h2g(r);
  switch (scene_res_type(r->resID)) {
    case kResModelChar: {
      // Read ahead of the clean-up because the word is zero by the time the message prints it.
      const uint32_t model = res_word(r, kModelCharNpc);
      end_task_word(r, kCharCtlTask);
      // The shadow task was created under the control task and is not destroyed a second time; its
      // word is just cleared.
      res_word(r, kCharShadowTask) = 0;
      res_word(r, kModelCharNpc) = 0;
      destroy_icons(r);
      if (void* attached = res_object(r, kCharAttached)) {
        // The attached model's frame is taken out of the hierarchy it hangs in before the model
        // itself is destroyed.
        c.frame_detach(c.mdl_get_clump_frame(attached));
        c.mdl_destroy(attached);
        res_word(r, kCharAttached) = 0;
      }
      qzpf_printf("delete model data =0x%x\n", 0, model);
      break;
    }
    case kResModelUnk: {
      const uint32_t model = res_word(r, kModelUnk);
      destroy_object_word(r, kModelUnk);
      qzpf_printf("delete model data =0x%x\n", 0, model);
      break;
    }
    case kResModelNpc: {
      const uint32_t model = res_word(r, kModelCharNpc);
      end_task_word(r, kNpcCtlTask);
      res_word(r, kNpcShadowTask) = 0;
      // The model goes after the tasks that work on this resource have been ended.
      destroy_object_word(r, kModelCharNpc);
      destroy_icons(r);
      // These words hold plain engine memory rather than models, hence engine_free; an empty word
      // is skipped.
      for (uint32_t block : {kNpcBlock0, kNpcBlock1}) {
        if (void* b = res_object(r, block)) {
          engine_free(b);
          res_word(r, block) = 0;
        }
      }
      destroy_object_word(r, kNpcAttached);
      qzpf_printf("delete model data =0x%x\n", 0, model);
      break;
    }
    case kResEffect:
    case kResFldEffect:
      if (void* tree = res_object(r, kEffectTree)) {
        c.eff_destroy(tree);
        res_word(r, kEffectTree) = 0;
        // The type is read again to pick the text, since both effect types share this case.
        // Nothing is printed when the record had no tree.
        qzpf_printf(scene_res_type(r->resID) == kResEffect ? "delete eff res =0x%x\n" : "delete field eff res =0x%x\n",
                    0, self);
      }
      break;
    case kResModelFld: {
      const uint32_t model = res_word(r, kModelFld);
      destroy_object_word(r, kModelFld);
      // MT_Scene_CreateResModelFld fills the first model word alone; the second stays zero, and is
      // skipped here, unless something sets it later.
      destroy_object_word(r, kModelFld2);
      qzpf_printf("delete field model data =0x%x\n", 0, model);
      break;
    }
    case kResFld:
      if (void* resource = res_object(r, kFldResource)) {
        c.fldrc_destroy(resource);
        res_word(r, kFldResource) = 0;
        qzpf_printf("delete field res =0x%x\n", 0, self);
      }
      break;
    // The quad lies inside the record itself, so there is nothing to release but the record.
    case kResFldHit:
    case kResFloorMaterial:
      qzpf_printf("delete field hit res =0x%x\n", 0, self);
      break;
    case 14:
    case 15:
    case 16:
      qzpf_printf("delete field pos res =0x%x\n", 0, self);
      break;
    case kResFldCamera:
      // The word is zero when no matrix could be had at creation. It is not cleared here, as the
      // record is freed right after the switch.
      if (void* matrix = res_object(r, kCamMatrix)) c.matrix_destroy(static_cast<SgMatrix*>(matrix));
      qzpf_printf("delete field camera res =0x%x\n", 0, self);
      break;
    default:
      break;
  }
  // Has to come last: the cases above read the record, and this call frees it.
  resrcMngDestroyRes(m, r);
}
QZ_NATIVE(0x3B7090, MT_Scene_DestroyRes, "vi");

// Exactly 1 sets the flag, and other values clear it, so passing 2 switches the resource off. The
// result tells whether there was a record, not the state of the flag.
int32_t MT_Scene_SetResEnabled(SceneRes* record, int32_t on) {
  if (!record) return 0;
  record->flags = on == 1 ? record->flags | kResFlagHeld : record->flags & ~kResFlagHeld;
  return 1;
}
QZ_NATIVE(0x3B82C0, MT_Scene_SetResEnabled, "ipi");

int32_t MT_Scene_SetResEnabledById(uint32_t resId, int32_t on) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r ? MT_Scene_SetResEnabled(r, on) : 0;
}
QZ_NATIVE(0x3B8310, MT_Scene_SetResEnabledById, "iii");

// Gives a plain 1 or 0 rather than the flag bit, and 0 for a null record.
int32_t MT_Scene_IsResEnabled(SceneRes* record) { return record && (record->flags & kResFlagHeld) ? 1 : 0; }
QZ_NATIVE(0x3B83A0, MT_Scene_IsResEnabled, "ip");

// Same contract as MT_Scene_SetResEnabled on a separate bit: neither call disturbs the other's
// flag.
int32_t MT_Scene_SetResActive(SceneRes* record, int32_t on) {
  if (!record) return 0;
  record->flags = on == 1 ? record->flags | kResFlagActive : record->flags & ~kResFlagActive;
  return 1;
}
QZ_NATIVE(0x3B9500, MT_Scene_SetResActive, "ipi");

int32_t MT_Scene_SetResActiveById(uint32_t resId, int32_t on) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r ? MT_Scene_SetResActive(r, on) : 0;
}
QZ_NATIVE(0x3B9550, MT_Scene_SetResActiveById, "iii");

int32_t MT_Scene_IsResMoving(uint32_t resId) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r && (r->flags & kResFlagMoving) ? 1 : 0;
}
QZ_NATIVE(0x3B95A0, MT_Scene_IsResMoving, "ii");

// Marks the records of all types for fast-forwarding and gives them the same frame count,
// overwriting a count still pending. The walk starts at type 1 because type 0 has no records.
void FUN_003b83d0(int32_t frames) {
  for (int t = 1; t < kSceneResTypeCount; ++t) {
    for (SceneRes* r = MT_Scene_GetResListHead(t); r; r = scene_res_at(r->next)) {
      r->flags |= kResFlagFastForward;
      r->fastForward = frames;
    }
  }
}
QZ_NATIVE(0x3B83D0, FUN_003b83d0, "vi");

// Just character and NPC resources have a shadow task. For other types, a null record or an empty
// task word it returns 0 and changes nothing.
int32_t FUN_003bb0c0(SceneRes* record, int32_t on) {
  if (!record) return 0;
  uint32_t offset;
  switch (scene_res_type(record->resID)) {
    case kResModelNpc: offset = kNpcShadowTask; break;
    case kResModelChar: offset = kCharShadowTask; break;
    default: return 0;
  }
  const GuestAddress task = res_word(record, offset);
  if (!task) return 0;
  // Again exactly 1 means on and selects mode 3; other values select mode 0.
  scene_calls().set_shadow_mode(qz_guest_ptr<KwlnTask>(task), on == 1 ? 3 : 0);
  return 1;
}
QZ_NATIVE(0x3BB0C0, FUN_003bb0c0, "ipi");

// The lookup result goes on untested because FUN_003bb0c0 answers a null record with 0.
int32_t FUN_003bb180(uint32_t resId, int32_t on) { return FUN_003bb0c0(MT_Scene_GetRes(resId), on); }
QZ_NATIVE(0x3BB180, FUN_003bb180, "iii");
