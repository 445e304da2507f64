// Battle units each frame: the update of every unit, the look-at pass and the front pass of the
// translucent models.
#include "Battle/btl_unit_update.h"

#include <cstring>

#include "Battle/btl_boss.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_light.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_math.h"
#include "sg/sg_platform_pipes.h"

namespace {

// The colour channel scale 1/255 (bit pattern 0x3B808081).
const float kChannel = qzpc_ee_float(0x3B808081u);
// Either of the two low bits starts the fade-out, and the stay-visible bit overrules both.
constexpr uint16_t kDisplayFadeOut = 0x1 | 0x2, kDisplayStayVisible = 0x4;
constexpr uint16_t kAnimDeadStance = 18;
constexpr int16_t kFrontLayer = 3;
// Scene resource fields of a unit's model resource and of the type-4 list head.
constexpr uint32_t kResModel = 296, kResDirColour = 400, kResDirMatrix = 416;
constexpr uint32_t kHeadAmbient = 256, kHeadSecondColour = 272, kHeadSecondMatrix = 288;
constexpr uint32_t kLightResType = 4;

void set_res_semblan(uint32_t res, int32_t on) { SceneDraw_SetResSemblan(res, on); }
void set_res_visible(uint32_t res, int32_t on) { SceneDraw_SetResVisibleChecked(res, on); }
// Null means no main camera or a camera without a frame; btlUnitCompareCameraDistance then
// measures from the world origin.
const SgMatrix* camera_ltm() {
  auto* cam = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!cam || !cam->frame) return nullptr;
  return qzsg_SgFrameGetLTM(qz_g2h(cam->frame));
}
// A null result tells draw_front to skip the model, in which case camera_end must not be called
// either.
void* camera_begin() {
  void* cam = kwlnGetMainCamera();
  return cam ? qzsg_SgCameraBeginUpdate(cam) : nullptr;
}
void camera_end() {
  if (void* cam = kwlnGetMainCamera()) qzsg_SgCameraEndUpdate(cam);
}
void gs_state(int32_t state, uint32_t value) { SgpGsRenderStateSet(state, value); }

BtlUnitUpdateCalls default_calls() {
  BtlUnitUpdateCalls c{};
  c.update_movement = btlUnitUpdateMovement;
  c.update_animation = btlUnitUpdateAnimation;
  c.update_look_at = btlUnitUpdateLookAt;
  c.set_res_semblan = set_res_semblan;
  c.boss_unit_hook = [](BtlUnit* u) { FUN_002fd520(qz_h2g(u)); };
  c.unit_lighting = func_0029ee20;
  c.set_res_visible = set_res_visible;
  c.refresh_obstacle = [](GuestAddress u) { btlTargetRefreshUnitObstacle(u); };
  c.model_update = mdlUpdate;
  c.slot_from_mask = btlEffectGetSlotIdFromMask;
  c.handle_get_slot = btlEffectHandleGetFormationId;
  c.handle_set_slot = btlEffectHandleSetFormationId;
  c.tint_of_mask = func_002bc0e0;
  c.handle_set_alpha = btlEffectHandleSetAlphaColor;
  c.handle_update = func_002bbe00;
  c.get_res = MT_Scene_GetRes;
  c.res_list_head = MT_Scene_GetResListHead;
  c.camera_ltm = camera_ltm;
  c.camera_begin = camera_begin;
  c.camera_end = camera_end;
  c.gs_state = gs_state;
  c.render_state = sg_render_state_set;
  c.mask_pair = mdlEffectEmitMaskedTagPair;
  c.screen_fill = effMiscDrawScreenColor;
  c.mask_restore = mdlFileRestoreFrame1Packet;
  c.model_draw = mdlDraw;
  return c;
}
// The table is built on first use and handed out by reference, so btlUnitUpdateUseCalls can
// overwrite it in place.
BtlUnitUpdateCalls& calls() {
  static BtlUnitUpdateCalls c = default_calls();
  return c;
}

// Walks one side's list from its oldest unit. The next link is read before f runs, so f may unlink
// the unit it is given, but it must not release the one after it. Without battle work nothing is
// visited.
template <class F>
void for_each_unit(uint32_t side, F&& f) {
  BtlWork* w = btlWork();
  if (!w) return;
  for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u;) {
    BtlUnit* next = btl_unit_at(u->next);
    f(u);
    u = next;
  }
}

// Rotation rows of the quaternion (x, y, z, w), position 0, matrix flags 3.
void rotation_matrix(SgMatrix& m, const float* q) {
  // The quaternion must have unit length, as nothing is normalised here. A quarter turn about y,
  // (0, 0.7071, 0, 0.7071), gives right (0, 0, -1), up (0, 1, 0) and at (1, 0, 0).
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  auto two = [](float a, float b) { return 2.0f * qzpc_ee_add(a, b); };
  auto twoSub = [](float a, float b) { return 2.0f * qzpc_ee_sub(a, b); };
  std::memset(&m, 0, sizeof m);
  m.right = {qzpc_ee_sub(1.0f, two(y * y, z * z)), two(x * y, z * w), twoSub(x * z, y * w)};
  m.up = {twoSub(x * y, z * w), qzpc_ee_sub(1.0f, two(x * x, z * z)), two(y * z, x * w)};
  m.at = {two(x * z, y * w), twoSub(y * z, x * w), qzpc_ee_sub(1.0f, two(x * x, y * y))};
  m.flags = 3;
}

// Moves the fade alpha one step per update toward 0 or 255. The limits are tested before the
// arithmetic because the byte would otherwise wrap round. At 255 the unit is no longer marked
// dirty, whereas a unit fading out is marked on each update, even once its alpha is 0.
void fade(BtlUnit* u) {
  uint8_t& a = u->fadeColor[3];
  if ((u->displayFlags & kDisplayFadeOut) && !(u->displayFlags & kDisplayStayVisible)) {
    a = a < kBtlUnitFadeStep ? 0 : static_cast<uint8_t>(a - kBtlUnitFadeStep);
    u->state |= kBtlUnitStateDirty;
  } else if (a != 255) {
    a = a > 255 - kBtlUnitFadeStep ? 255 : static_cast<uint8_t>(a + kBtlUnitFadeStep);
    u->state |= kBtlUnitStateDirty;
  }
}

// Blends from tintFrom to tintTo, weighted by the frames left. The weight is taken before the
// countdown, so the first step still shows tintFrom. With half the frames left, a channel going
// from 200 to 100 has a difference of 100 and becomes 100 + 50 = 150. The alpha byte of tintColor
// is not touched.
void blend_tint(BtlUnit* u) {
  if (!u->tintFrames) return;
  const float f = qzpc_ee_div(static_cast<float>(u->tintFrames), static_cast<float>(kBtlUnitTintFrames));
  for (int i = 0; i < 3; ++i) {
    const int32_t diff = int32_t{u->tintFrom[i]} - int32_t{u->tintTo[i]};
    u->tintColor[i] = static_cast<uint8_t>(u->tintTo[i] + qzpc_ee_ftoi(static_cast<float>(diff) * f));
  }
  u->state |= kBtlUnitStateDirty;
  --u->tintFrames;
}

// The comparison looks at the main model alone: when its word already matches, the attached models
// are not visited. Empty attachment slots are skipped.
void write_test_word(MdlModel* m, uint32_t word) {
  if (m->test_word == word) return;
  m->test_word = word;
  for (const MdlAttachSlot& s : m->attach)
    if (s.model) mdl_at(s.model)->test_word = word;
}

// The transform, colour and translucency of a dirty unit.
void push_to_model(BtlUnit* u) {
  // The rotation matrix carries a zero position, so the model's place comes from the translation
  // that follows the scale. The rotation is passed with mode 0, the scale and translation with
  // mode 2.
  void* model = qz_g2h(u->model);
  MdlModel* m = mdl_at(u->model);
  SgMatrix rot;
  rotation_matrix(rot, u->rot);
  mdlTransform(model, &rot, 0);
  const float scale[4] = {u->scale, u->scale, u->scale, 0.0f};
  mdlScale(model, scale, 2);
  // The offset shifts the model without changing pos, which stays the unit's logical position.
  const float at[3] = {qzpc_ee_add(u->pos[0], u->posOffset[0]), qzpc_ee_add(u->pos[1], u->posOffset[1]),
                       qzpc_ee_add(u->pos[2], u->posOffset[2])};
  mdlTranslate(model, at, 2);

  // The product is built in a local copy so that baseColor survives for the next push. A factor of
  // 255 leaves a channel as it is, and a 0 in any factor gives 0.
  uint8_t colour[4];
  std::memcpy(colour, u->baseColor, 4);
  btlUnitMultiplyColor(colour, u->fadeColor);
  btlUnitMultiplyColor(colour, u->effectColor);
  btlUnitMultiplyColor(colour, u->tintColor);
  // Alpha at or above the threshold is snapped to 255, so a nearly opaque unit counts as fully
  // opaque. Visibility is given back only if the scene-hidden bit shows that the branch below took
  // it away. A model hidden by its own option stays hidden, though the bit is still cleared.
  if (colour[3] >= kBtlUnitOpaqueAlpha) {
    colour[3] = 255;
    mdlClearSpecialTransparency(model);
    if ((u->options & kBtlUnitOptSceneHidden) && u->modelRes) {
      if (!(u->options & kBtlUnitOptModelHidden)) calls().set_res_visible(u->modelRes, 1);
      u->options &= ~kBtlUnitOptSceneHidden;
    }
  } else if (u->side != kBtlSideSemblan) {
    mdlSetSpecialTransparency(model);
    // An on-field translucent unit is taken out of the normal scene draw, and the bit records this
    // so that btlUnitDrawFrontModels can pick it up. Testing the bit first keeps the call from
    // being repeated on later pushes. Units in the dead stance stay in the scene.
    if (!(u->options & kBtlUnitOptSceneHidden) && (u->options & kBtlUnitOptOnField) && u->modelRes &&
        u->animId != kAnimDeadStance) {
      calls().set_res_visible(u->modelRes, 0);
      u->options |= kBtlUnitOptSceneHidden;
    }
  }
  // Choice: a translucent Semblan gets the same alpha-test word as every other unit (the word is
  // otherwise left over from the unit before it in the pass).
  write_test_word(m, kBtlUnitAlphaTestWord);
  // drive_status_effect reads this copy on every update, including those where the unit is not
  // dirty and no new colour is worked out.
  std::memcpy(u->drawColor, colour, 4);
  mdlSetColor(model, colour);
  calls().refresh_obstacle(qz_h2g(u));
  u->state &= ~kBtlUnitStateDirty;
}

// Compares the effect slot for the unit's current ailments, the low 20 bits of the word read here,
// with the slot the handle holds. The tint blend restarts only when the two differ; restarting it
// on each update would hold the tint at its starting colour.
void drive_status_effect(BtlUnit* u) {
  auto* handle = qz_guest_ptr<BtlEffectHandle>(u->effectHandle);
  if (u->datUnit) {
    const uint32_t ailments = qz_guest_read32(u->datUnit + 12) & 0xFFFFF;
    const auto slot = static_cast<int16_t>(calls().slot_from_mask(ailments));
    if (slot != calls().handle_get_slot(handle)) {
      calls().tint_of_mask(ailments, u->tintTo);
      // The blend starts from the colour now showing, so a change in the middle of a blend causes
      // no jump. blend_tint has already run for this update, so the new blend begins on the next
      // one.
      std::memcpy(u->tintFrom, u->tintColor, 4);
      u->tintFrames = kBtlUnitTintFrames;
      calls().handle_set_slot(handle, slot);
    }
  }
  uint32_t colour;
  std::memcpy(&colour, u->drawColor, 4);
  calls().handle_set_alpha(handle, colour);
  calls().handle_update(handle);
}

// Movement, animation and the enemy hook run even for a unit without a model; the rest needs one.
// Fade and tint must come before the dirty test, since they set the bit that sends their result to
// the model in the same update. The status effect comes last because it uses the draw colour
// stored by that push.
void update_unit(BtlUnit* u, uint32_t list) {
  calls().update_movement(u);
  calls().update_animation(u);
  if (list == kBtlSideSemblan && (u->state & kBtlUnitStateModel) && u->modelRes)
    calls().set_res_semblan(u->modelRes, u->semblanShow == 1 ? 1 : 0);
  else if (list == kBtlSideEnemy)
    calls().boss_unit_hook(u);
  if (!(u->state & kBtlUnitStateModel)) return;
  calls().unit_lighting(u);
  fade(u);
  blend_tint(u);
  if (u->state & kBtlUnitStateDirty) push_to_model(u);
  if (mdl_at(u->model)->flags & kMdlFlagOwnerUpdates) calls().model_update(qz_g2h(u->model));
  if (u->effectHandle && !(u->options & kBtlUnitOptModelHidden)) drive_status_effect(u);
}

// ---- Front pass ----

float* res_floats(GuestAddress res, uint32_t offset) { return qz_guest_ptr<float>(res + offset); }
const SgMatrix* res_matrix(GuestAddress res, uint32_t offset) { return qz_guest_ptr<SgMatrix>(res + offset); }

SgpLight* light_of(void* l) { return static_cast<SgpLight*>(l); }
// Null covers both a missing light and a light without a frame, which turns set_matrix and the
// matrix half of save into no-ops.
SgFrame* frame_of(SgpLight* l) { return l && l->frame ? qz_guest_ptr<SgFrame>(l->frame) : nullptr; }
void set_colour(SgpLight* l, const float* colour) {
  if (l) qzsg_SgpLightSetColor(l, colour);
}
void set_matrix(SgpLight* l, const SgMatrix* m) {
  if (SgFrame* f = frame_of(l)) qzsg_SgFrameTransform(f, m, 0);
}

struct SavedLights {
  float ambient[4], directional[4], secondary[4];
  SgMatrix dirMatrix, secondMatrix;
};
// A missing light or frame leaves the destination untouched. Restoring passes the same tests, so
// those unfilled values are never written to a light.
void save(SgpLight* l, float* colour, SgMatrix* matrix) {
  if (l) std::memcpy(colour, l->colour, 4 * sizeof(float));
  if (SgFrame* f = frame_of(l); f && matrix) *matrix = f->modelling;
}

float distance_to(const float* p, const SgV3d& cam) {
  const float dx = qzpc_ee_sub(p[0], cam.x), dy = qzpc_ee_sub(p[1], cam.y), dz = qzpc_ee_sub(p[2], cam.z);
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(dx * dx, dy * dy), dz * dz));
}
// The pointer leads into the model's own matrix, so it must not outlive the model. The resource
// must already hold a model, as its address is not checked.
const float* model_position(GuestAddress res) {
  const GuestAddress model = qz_guest_read32(res + kResModel);
  return &mdlGetMatrix(qz_g2h(model))->pos.x;
}

// Draws one model under the directional light stored in its resource. The light is changed before
// the camera test, so it stays changed even on an early return; btlUnitDrawFrontModels puts it
// back after the loop.
void draw_front(GuestAddress res, bool& first) {
  SgpLight* dir = light_of(kwlnGetDirectionalLight());
  set_colour(dir, res_floats(res, kResDirColour));
  set_matrix(dir, res_matrix(res, kResDirMatrix));
  if (!calls().camera_begin()) return;
  // The shared state and the screen fill are issued once per pass, inside the first camera update
  // that succeeds. If the camera fails to begin, the flag stays set and the next model does this
  // work.
  if (first) {
    first = false;
    calls().gs_state(2, 0x44);
    calls().gs_state(3, 0x717FB);
    calls().render_state(7, 2);   // shade mode
    calls().render_state(14, 0);  // fog
    calls().render_state(6, 0);   // Z test
    calls().render_state(8, 0);   // Z write
    calls().render_state(9, 2);   // texture filter
    calls().render_state(12, 1);  // vertex alpha
    calls().render_state(1, 0);   // texture raster
    calls().mask_pair();
    calls().screen_fill(0, 0, 0, 255, 0);
    calls().mask_restore();
  }
  const GuestAddress model = qz_guest_read32(res + kResModel);
  const int16_t layer = mdl_at(model)->effect_layer;
  // The front layer applies to this draw alone; the model's own layer is read beforehand and put
  // back afterwards.
  mdlSetEffectLayer(model, kFrontLayer);
  calls().model_draw(qz_g2h(model));
  mdlSetEffectLayer(model, layer);
  calls().camera_end();
}

}  // namespace

BtlUnitUpdateCalls btlUnitUpdateDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's struct may go away afterwards. Its entries are called
// without null checks, so a replacement has to fill in those that will be used.
void btlUnitUpdateUseCalls(const BtlUnitUpdateCalls* c) { calls() = c ? *c : default_calls(); }

// Multiplies c by p in place, alpha included, treating 255 as 1. Adding 0.5 before the conversion
// rounds to the nearest value: 128 by 128 gives about 64.25, then 64.75, and stores 64.
void btlUnitMultiplyColor(uint8_t* c, const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    const float v = (static_cast<float>(p[i]) * kChannel) * (static_cast<float>(c[i]) * kChannel) * 255.0f;
    c[i] = static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_add(v, 0.5f)));
  }
}

// The list index is passed on because update_unit chooses the Semblan and enemy steps by it.
void btlUnitUpdateAll() {
  for (uint32_t list = 0; list < 4; ++list) for_each_unit(list, [list](BtlUnit* u) { update_unit(u, list); });
}

// Issues no draw calls itself: it runs the look-at update for units that have a model, as a
// separate walk over the same four lists.
void btlUnitDrawAll() {
  for (uint32_t list = 0; list < 4; ++list)
    for_each_unit(list, [](BtlUnit* u) {
      if (u->state & kBtlUnitStateModel) calls().update_look_at(u);
    });
}

// Sort callback whose arguments point to 4-byte guest addresses of scene resources. A negative
// result puts the nearer model first. The difference is cut to a whole number, so distances of
// 10.0 and 10.7 compare as equal.
int32_t btlUnitCompareCameraDistance(const void* a, const void* b) {
  const SgMatrix* ltm = calls().camera_ltm();
  const SgV3d cam = ltm ? ltm->pos : SgV3d{0.0f, 0.0f, 0.0f};
  GuestAddress ra, rb;
  std::memcpy(&ra, a, 4);
  std::memcpy(&rb, b, 4);
  return qzpc_ee_ftoi(qzpc_ee_sub(distance_to(model_position(ra), cam), distance_to(model_position(rb), cam)));
}

void btlUnitDrawFrontModels() {
  GuestAddress found[kBtlUnitFrontMax];
  int32_t count = 0;
  for (uint32_t list = 0; list < 2; ++list)
    for_each_unit(list, [&](BtlUnit* u) {
      // Takes units whose scene-hidden bit was set by push_to_model, from the first two lists.
      if (!(u->options & kBtlUnitOptSceneHidden) || !u->modelRes) return;
      SceneRes* r = calls().get_res(u->modelRes);
      // A resource that is visible again is skipped, because this pass is for models held back
      // from the scene draw.
      if (!r || (r->flags & kSceneResVisible)) return;
      // Choice: translucent units past the fifteenth are left out of the front pass.
      if (count < kBtlUnitFrontMax) found[count++] = qz_h2g(r);
    });
  // With nothing to draw, the pass ends before it touches the lights, camera or render state.
  if (!count) return;

  SgpLight* amb = light_of(kwlnGetAmbientLight());
  SgpLight* dir = light_of(kwlnGetDirectionalLight());
  SgpLight* sec = light_of(kwlnGetSecondaryLight());
  SavedLights saved{};
  // The ambient light has no matrix to save, since this pass changes only its colour.
  save(amb, saved.ambient, nullptr);
  save(dir, saved.directional, &saved.dirMatrix);
  save(sec, saved.secondary, &saved.secondMatrix);

  // The element size of 4 matches the guest addresses in found, which the comparison reads back as
  // such.
  func_005225f8(found, count, 4, btlUnitCompareCameraDistance);

  // Mend: a scene without a light resource list keeps the kernel's ambient and secondary light.
  if (SceneRes* head = calls().res_list_head(kLightResType)) {
    const GuestAddress h = qz_h2g(head);
    // Ambient and secondary light are set once for the whole pass; the directional light differs
    // per resource and is left to draw_front.
    set_colour(amb, res_floats(h, kHeadAmbient));
    set_colour(sec, res_floats(h, kHeadSecondColour));
    set_matrix(sec, res_matrix(h, kHeadSecondMatrix));
  }
  bool first = true;
  // The sort puts the nearest model first, so the array is walked backwards to draw the farthest
  // first and let nearer translucent models blend over it.
  for (int32_t i = count - 1; i >= 0; --i) draw_front(found[i], first);

  // The three lights are shared with other drawing, so the values saved before the loop go back
  // however many models were drawn.
  set_colour(amb, saved.ambient);
  set_colour(dir, saved.directional);
  set_colour(sec, saved.secondary);
  set_matrix(dir, &saved.dirMatrix);
  set_matrix(sec, &saved.secondMatrix);
}
