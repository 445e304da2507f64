// The scene draw tasks under "scene draw CTL": the field world and field objects, the
// characters, NPCs and Semblan models with their lights, and the sorted transparent list.
#include "Harlow/Field/q_sceneDraw.h"

#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldrc_draw.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_world.h"

namespace {

constexpr uint32_t kStateFog = 14, kStateFogColour = 15, kStateFogType = 16;
constexpr uint8_t kLightAtomicsAndWorld = 3;
constexpr const char* kSource = "q_sceneDraw";

// Entries are matched to SceneDrawCalls by position. Several share a signature, such as the opaque
// and transparent field drawers, so swapping two of those would still compile. The first lambda
// turns the returned pointer into 1 or 0.
SceneDrawCalls g_calls = {
    [](void* camera) -> int32_t { return qzsg_SgCameraBeginUpdate(camera) != nullptr; },
    [](void* camera) { qzsg_SgCameraEndUpdate(camera); },
    [](void* camera, const uint8_t* colour, int32_t mode) { qzsg_SgCameraClear(camera, colour, mode); },
    kwln::set_render_state,
    Q_Fldrc_DrawOpaque,
    Q_Fldrc_DrawTransparent,
    Q_FldFrame_DrawSortedTransNodes,
    mdlDraw,
    mdlSetEffectLayer,
    mdlGetHelperPosition,
    FUN_0034fd30,
    func_0034fd70,
    mdlEffectSetChildPositionVec,
    Q_FldDungeon_UpdateCellVisibility,
};

// Guest address 0 stands for "none" and becomes a null pointer instead of being translated, so
// callers test the result rather than the address.
template <typename T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress guest(void* p) { return p ? qz_h2g(p) : 0; }
bool visible(const SceneRes* r) { return (r->flags & kSceneResVisible) != 0; }
void* camera() { return kwlnGetMainCamera(); }
// Opens the main camera's update. Call end() only after a true result. On failure a non-zero
// `line` goes to Q_Assert, while 0 fails silently.
bool begin(int32_t line) {
  void* cam = camera();
  if (cam && g_calls.camera_begin(cam)) return true;
  if (line) Q_Assert(kSource, line);
  return false;
}
void end() { g_calls.camera_end(camera()); }
// With no scene the result is -1, which is below kSceneDrawEarlyTransMajor, so the separate
// translucent tasks take their normal path.
int32_t major_id() {
  SceneInfo* s = MT_Scene_GetScene();
  return s ? s->major : -1;
}
// `offset` counts bytes from the start of the scene record. With no scene the word reads as 0,
// which leaves sorting off.
uint32_t scene_word(uint32_t offset) {
  SceneInfo* s = MT_Scene_GetScene();
  return s ? *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s) + offset) : 0;
}

// ---- Kernel lights ----

enum LightSlot { kAmbient, kSecondary, kMain, kLightCount };
// The kernel is asked again on each call, so no light pointer is kept between tasks. The result
// may be null, and the setters below then do nothing.
SgpLight* light(int i) {
  void* l = i == kAmbient ? kwlnGetAmbientLight() : i == kSecondary ? kwlnGetSecondaryLight() : kwlnGetDirectionalLight();
  return static_cast<SgpLight*>(l);
}
SgFrame* light_frame(SgpLight* l) { return l ? at<SgFrame>(l->frame) : nullptr; }
void set_colour(int i, const float* colour) {
  if (SgpLight* l = light(i); l && colour) qzsg_SgpLightSetColor(l, colour);
}
// CombineReplace overwrites the frame's matrix, so applying one light set after another does not
// accumulate rotations.
void set_matrix(int i, const SgMatrix* m) {
  if (SgFrame* f = light_frame(light(i)); f && m) qzsg_SgFrameTransform(f, m, CombineReplace);
}
void apply(int i, const float* colour, const SgMatrix* m) {
  set_colour(i, colour);
  set_matrix(i, m);
}

// The three colours and the two directional frames' matrices.
struct SavedLights {
  float colour[kLightCount][4];
  // The kAmbient entry stays zero and is never written back, because ambient light is handled by
  // colour alone.
  SgMatrix matrix[kLightCount];
};
// Copies values, not pointers, so the result stays valid while the lights are changed. It must run
// before the first change. A light or frame that is missing leaves zeros here, and restore_lights
// skips it in the same way.
SavedLights save_lights() {
  SavedLights s{};
  for (int i = 0; i < kLightCount; ++i) {
    if (SgpLight* l = light(i)) std::memcpy(s.colour[i], l->colour, sizeof s.colour[i]);
    if (SgFrame* f = light_frame(light(i)); f && i != kAmbient) s.matrix[i] = f->modelling;
  }
  return s;
}
void restore_lights(const SavedLights& s) {
  for (int i = 0; i < kLightCount; ++i) {
    set_colour(i, light(i) ? s.colour[i] : nullptr);
    if (i != kAmbient) set_matrix(i, &s.matrix[i]);
  }
}

// The light set used where a scene has none of its own: the default field light.
const SceneLightSet* default_light_set() {
  // Built once, on the first call, and shared afterwards. Both directional lights get colour 0.5
  // and the same matrix, ambient gets 0.3, and the fourth component of each colour stays 0.
  static SceneLightSet set = [] {
    SceneLightSet s{};
    for (int i = 0; i < 3; ++i) s.ambient[i] = 0.3f, s.first[i] = 0.5f, s.second[i] = 0.5f;
    Q_Scene_BuildDefaultLightMatrix(&s.firstMatrix);
    s.secondMatrix = s.firstMatrix;
    return s;
  }();
  return &set;
}
// Only the first resource of the given type is consulted; later ones in the list have no effect on
// the lights.
const SceneLightSet* light_set(int type) {
  SceneRes* r = MT_Scene_GetResListHead(type);
  // Mend: a scene without this light set draws with the default field light.
  return r ? reinterpret_cast<const SceneLightSet*>(reinterpret_cast<uint8_t*>(r) + kSceneLightSetOffset)
           : default_light_set();
}
// The offset must fit the resource's type: 300 for characters, 284 for Semblan models, 308 for
// NPCs. Nothing here checks it, and a wrong one would read unrelated fields as colours and
// matrices.
const SceneOwnLights* own_lights(SceneRes* r, uint32_t offset) {
  return reinterpret_cast<const SceneOwnLights*>(reinterpret_cast<uint8_t*>(r) + offset);
}
void apply_own(const SceneOwnLights* o) {
  set_colour(kAmbient, o->ambient);
  apply(kSecondary, o->secondary, &o->secondaryMatrix);
  apply(kMain, o->directional, &o->directionalMatrix);
}
// For characters and NPCs `first` feeds the secondary light and `second` the main one. Field
// lighting reads the same structure differently: there `first` goes to the main light and `second`
// is not used.
void apply_set(const SceneLightSet* s) {
  set_colour(kAmbient, s->ambient);
  apply(kSecondary, s->first, &s->firstMatrix);
  apply(kMain, s->second, &s->secondMatrix);
}

// Field lights: the field resource's ambient and directional light, without the secondary light.
struct FieldLights {
  SavedLights saved;
  bool removed;
};
void* main_world() { return kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex))); }
// Saves the lights, takes the secondary light out of the current world, then puts the field's
// ambient and first light in place. Each call needs a matching field_lights_off with the returned
// record. `removed` is set only if there was both a light and a world, so the light is added back
// only when it was really taken out.
FieldLights field_lights_on() {
  FieldLights f{save_lights(), false};
  void* world = main_world();
  if (SgpLight* s = light(kSecondary); s && world) {
    qzsg_SgpWorldRemoveLight(static_cast<SgpWorld*>(world), s);
    f.removed = true;
  }
  const SceneLightSet* set = light_set(kResFld);
  set_colour(kAmbient, set->ambient);
  apply(kMain, set->first, &set->firstMatrix);
  return f;
}
// The world is looked up again here, so the current world index must not change between the on and
// off calls. The secondary light's colour and matrix need no restoring, as field_lights_on only
// detached it.
void field_lights_off(const FieldLights& f) {
  if (f.removed) qzsg_SgpWorldAddLight(static_cast<SgpWorld*>(main_world()), light(kSecondary));
  set_colour(kAmbient, f.saved.colour[kAmbient]);
  set_colour(kMain, f.saved.colour[kMain]);
  set_matrix(kMain, &f.saved.matrix[kMain]);
}
void set_main_flags(uint8_t flags) {
  if (SgpLight* l = light(kMain)) qzsg_SgpLightSetFlags(l, flags);
}

// ---- Field resources and objects ----

GuestAddress field_record(SceneRes* r) { return res_word(r, scene_res::kFldResource); }
MdlModel* model_at(SceneRes* r, uint32_t offset) { return at<MdlModel>(res_word(r, offset)); }
GuestAddress buckets_of(SceneRes* r) {
  MdlModel* m = model_at(r, scene_res::kModelFld);
  return m ? m->buckets : 0;
}
// A resource without a model, or a model without buckets, counts as not translucent. It then falls
// to the opaque pass, where draw_object finds no model and draws nothing.
bool has_translucent(SceneRes* r) {
  const GuestAddress b = buckets_of(r);
  return b && func_001a7660(b) != 0;
}
// This test is separate from has_translucent, and nothing here makes the two exclude each other;
// each pass applies its own.
bool has_kind9(SceneRes* r) {
  const GuestAddress b = buckets_of(r);
  return b && Q_Clump_StateFlagIsSet(b) != 0;
}
void draw_object(SceneRes* r) {
  if (MdlModel* m = model_at(r, scene_res::kModelFld)) g_calls.model_draw(m);
  if (MdlModel* a = model_at(r, scene_res::kModelFld2); a && (r->flags & kSceneResDrawAttached)) g_calls.model_draw(a);
}
void draw_transparent_field() {
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next))
    if (visible(r)) g_calls.field_transparent(guest(camera()), field_record(r));
}
bool have_field() { return MT_Scene_GetResListHead(kResFld) != nullptr; }

void fog_on() {
  g_calls.render_state(kStateFog, 1);
  g_calls.render_state(kStateFogColour, SceneDraw_PackedFogColour());
  g_calls.render_state(kStateFogType, 1);
}

// The objects chosen by the test, inside field lights and one camera update.
template <typename Chosen>
void draw_objects(int32_t line, bool fog, Chosen chosen) {
  // Leaving before the lights are touched means there is nothing to undo. Past this point
  // field_lights_off always runs, even when the camera update could not begin.
  if (!have_field()) return;
  const FieldLights lights = field_lights_on();
  if (begin(line)) {
    if (fog && FldShadow_GetFieldFogOn() == 1) fog_on();
    for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = scene_res_at(r->next))
      if (visible(r) && chosen(r)) draw_object(r);
    end();
  }
  field_lights_off(lights);
}

// ---- Characters, NPCs and Semblan models ----

MdlModel* living_model(SceneRes* r) {
  // Semblan models (kResModelUnk) keep their model word at a different offset from characters and
  // NPCs, so the type is checked before the word is read.
  return model_at(r, scene_res_type(r->resID) == kResModelUnk ? scene_res::kModelUnk : scene_res::kModelCharNpc);
}
// Each slot is one 32-bit guest address, so the three lie at 256, 260 and 264 in the record. An
// empty slot is skipped without ending the loop.
void draw_effect_slots(SceneRes* r, MdlModel* m) {
  for (int i = 0; i < kSceneResEffectSlotCount; ++i) {
    const GuestAddress tree = res_word(r, kSceneResEffectSlots + 4 * i);
    if (!tree) continue;
    float p[3];
    // When the model has no position for the helper, the effect goes above the model's origin
    // instead: a model at y = 20 gets its effect at y = 195.
    if (!g_calls.model_helper_position(guest(m), kSceneDrawEffectHelper, p)) {
      p[0] = m->matrix.pos.x, p[1] = qzpc_ee_add(m->matrix.pos.y, kSceneDrawEffectLift), p[2] = m->matrix.pos.z;
    }
    g_calls.effect_set_position(qz_g2h(tree), p);
    g_calls.effect_queue(qz_g2h(tree), kSceneDrawEffectLayer);
  }
}
// The caller must have opened the camera update and set the lights. `attached` is the caller's
// permission, and the resource flag must be set as well. The effect slots are handled for either
// value of `attached`.
void draw_living(SceneRes* r, bool attached) {
  MdlModel* m = living_model(r);
  if (!m) return;
  g_calls.model_draw(m);
  const uint32_t attachedOffset =
      scene_res_type(r->resID) == kResModelChar ? scene_res::kCharAttached : scene_res::kNpcAttached;
  if (MdlModel* a = model_at(r, attachedOffset); attached && a && (r->flags & kSceneResDrawAttached))
    g_calls.model_draw(a);
  draw_effect_slots(r, m);
}
// Without a model the alpha is 0, so such an NPC is left out of the opaque passes and collected as
// translucent, where draw_living returns without drawing.
uint8_t model_alpha(SceneRes* r) {
  MdlModel* m = living_model(r);
  return m ? m->colour[3] : 0;
}

// The draw array: at most 64 entries, sorted nearest first when asked.
struct DrawArray {
  // Holds guest addresses of SceneRes records, four bytes each, which is the element size that
  // sort() passes on.
  GuestAddress entries[kSceneDrawArrayMax];
  int32_t count;
};
template <typename Chosen>
void collect(DrawArray* a, int type, Chosen chosen, int32_t overflowLine) {
  // The count is reset here because DrawArray is declared uninitialised by its users. Entries at
  // or beyond `count` must not be read.
  a->count = 0;
  for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next)) {
    if (!chosen(r)) continue;
    // Tested before storing, so exactly 64 entries fit and the 65th match ends the walk. An
    // `overflowLine` of 0 drops the rest without an assert.
    if (a->count == kSceneDrawArrayMax) {
      // Mend: the array holds 64; the ones past it are not drawn this frame.
      if (overflowLine) Q_Assert(kSource, overflowLine);
      break;
    }
    a->entries[a->count++] = guest(r);
  }
}
// Sorts only when the scene's switch word is exactly 1; otherwise the entries keep resource-list
// order. The drawing loops run from the last entry to the first, so a sorted array is drawn
// farthest first.
void sort(DrawArray* a, uint32_t switchOffset, int32_t (*compare)(const void*, const void*)) {
  if (scene_word(switchOffset) == 1 && a->count > 1) func_005225f8(a->entries, a->count, 4, compare);
}

// Straight-line distance from the model's origin to the camera's world position: offsets of 3, 4
// and 12 give 13. If the model, camera or camera frame is missing it returns 0, which sorts as
// nearest.
float distance_to_camera(GuestAddress resource) {
  SceneRes* r = scene_res_at(resource);
  MdlModel* m = r ? living_model(r) : nullptr;
  SgCamera* cam = static_cast<SgCamera*>(camera());
  if (!m || !cam || !cam->frame) return 0.0f;
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(cam->frame));
  const float dx = qzpc_ee_sub(m->matrix.pos.x, ltm->pos.x), dy = qzpc_ee_sub(m->matrix.pos.y, ltm->pos.y),
              dz = qzpc_ee_sub(m->matrix.pos.z, ltm->pos.z);
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(dx * dx, dy * dy), dz * dz));
}
// The difference becomes an integer, so small gaps count as ties: 10.6 against 10.2 gives 0.4,
// hence 0. A positive result puts the first entry after the second, giving ascending distance.
int32_t compare_distance(const void* a, const void* b) {
  return qzpc_ee_ftoi(qzpc_ee_sub(distance_to_camera(*static_cast<const GuestAddress*>(a)),
                                  distance_to_camera(*static_cast<const GuestAddress*>(b))));
}

// The Semblan models whose visible and Semblan bits are `bits`, each with its own lights.
void draw_semblans(uint32_t bits, int32_t line) {
  // The comparison covers both bits at once. With `bits` 0x10002 only visible models with the
  // Semblan bit match, with 0x2 only visible ones without it, and hidden models match neither. The
  // lights are overwritten for each model and not put back, so the caller must save and restore
  // them.
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelUnk); r; r = scene_res_at(r->next)) {
    if ((r->flags & (kSceneResVisible | kSceneResSemblan)) != bits) continue;
    apply_own(own_lights(r, kSceneOwnLightsSemblan));
    MdlModel* m = living_model(r);
    if (!m || !begin(line)) continue;
    // The effect layer is set before the draw call, so that it is already in place when the model
    // is drawn.
    g_calls.model_effect_layer(guest(m), kSceneDrawSemblanLayer);
    g_calls.model_draw(m);
    end();
  }
}

}  // namespace

SceneDrawCalls& scene_draw_calls() { return g_calls; }

uint32_t SceneDraw_PackedFogColour() {
  // Each component has its own 32-bit word in red, green, blue, alpha order, and only the low byte
  // counts. Red 0x10, green 0x20, blue 0x30 and alpha 0xFF pack to 0xFF102030.
  auto byte = [](int i) { return qz_guest_read32(kFldFogColour + 4 * i) & 0xFF; };
  return byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
}

int32_t Q_SceneDraw_CompareCharCameraDistance(const void* a, const void* b) { return compare_distance(a, b); }
int32_t Q_SceneDraw_CompareNpcDistToCamera(const void* a, const void* b) { return compare_distance(a, b); }

// ---- The task set ----

KwlnTask* Q_SceneDraw_CreateTasks(KwlnTask* parent) {
  // If the parent task cannot be created, none of the drawing tasks is either, and the caller gets
  // null.
  KwlnTask* ctl = kwlnTaskCreateWithAutoPriority(parent, kSceneDrawCtlBase, "scene draw CTL", nullptr, nullptr, nullptr);
  if (!ctl) return nullptr;
  Q_FldShadow_CreateShadowMapTask(ctl);
  const struct {
    const char* name;
    uint32_t priority;
    KwlnTaskUpdateFn update;
  } tasks[] = {
      {"draw opac field", kSceneDrawOpcFldPriority, Q_SceneDraw_UpdateDrwOpcFldTask},
      {"draw opac field object", kSceneDrawOpcFldObjPriority, Q_SceneDraw_UpdateDrwOpcFldObjTask},
      {"draw character model", kSceneDrawChrMdlPriority, Q_SceneDraw_UpdateDrwChrMdlTask},
      {"draw trans field obj preChar", kSceneDrawTrnsFldObjPCPriority, Q_SceneDraw_UpdateDrwTrnsFldObjPCTask},
      {"draw semblan model", kSceneDrawSmblnMdlPriority, Q_SceneDraw_UpdateDrwSmblnMdlTask},
      {"draw trans field object", kSceneDrawTrnsFldObjPriority, Q_SceneDraw_UpdateDrwTrnsFldObjTask},
      {"draw trans field", kSceneDrawTrnsFldPriority, Q_SceneDraw_UpdateDrwTrnsFldTask},
      {"draw trans field(sort)", kSceneDrawSortedPriority, Q_SceneDraw_UpdateDrwTrnsFldSrtTask},
      {"draw trans NPC(sort)", kSceneDrawSortedPriority, Q_SceneDraw_UpdateDrwTrnsNpcSrtTask},
  };
  // The frame order comes from the priorities, not from the order of this table. The two sorted
  // tasks share 4183, so priority alone does not decide which of them runs first.
  for (const auto& t : tasks) kwlnTaskCreate(ctl, t.name, t.priority, t.update, nullptr, nullptr);
  return ctl;
}

// ---- Field world and objects ----

GuestAddress Q_SceneDraw_UpdateDrwOpcFldTask(KwlnTask*) {
  // Done before the loop, so that the visible bits are read after the room update. While the field
  // is hidden the update is skipped, but the loop still honours the bits as they stand.
  if (fld_state()->fieldResHidden == 0) g_calls.update_cell_visibility();
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next))
    if (visible(r)) g_calls.field_opaque(guest(camera()), field_record(r));
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwOpcFldTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwOpcFldObjTask(KwlnTask*) {
  // Without a field resource the whole task ends, including the field effects and the early
  // translucent passes below.
  if (!have_field()) return 0;
  draw_objects(256, false, [](SceneRes* r) { return !has_translucent(r); });
  for (SceneRes* r = MT_Scene_GetResListHead(kResFldEffect); r; r = scene_res_at(r->next)) {
    const GuestAddress tree = res_word(r, scene_res::kEffectTree);
    if (!visible(r) || !tree) continue;
    // Mend: the trees advance only on updates that carry game ticks, so that a raised frame
    // rate does not run them faster; they are queued on every update.
    if (qz_dt_ticks != 0) g_calls.effect_advance(qz_g2h(tree));
    g_calls.effect_queue(qz_g2h(tree), kSceneDrawFieldEffectLayer);
  }
  // Scenes from major 200 up draw their translucent parts here, and the later tasks test for below
  // 200, so each pass runs in one place only. The order differs too: here the field comes first,
  // whereas in the later tasks it follows both object passes. Keep both tests on the same
  // constant.
  if (major_id() >= kSceneDrawEarlyTransMajor) {
    draw_transparent_field();
    Q_SceneDraw_DrawTransFldObjPreChar();
    Q_SceneDraw_DrawTransFldObjects();
  }
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwOpcFldObjTask, "ip");

void Q_SceneDraw_DrawTransFldObjPreChar() { draw_objects(408, true, has_kind9); }
void Q_SceneDraw_DrawTransFldObjects() { draw_objects(337, true, has_translucent); }

GuestAddress Q_SceneDraw_UpdateDrwTrnsFldObjPCTask(KwlnTask*) {
  if (major_id() < kSceneDrawEarlyTransMajor) Q_SceneDraw_DrawTransFldObjPreChar();
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwTrnsFldObjPCTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwTrnsFldObjTask(KwlnTask*) {
  if (major_id() < kSceneDrawEarlyTransMajor) Q_SceneDraw_DrawTransFldObjects();
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwTrnsFldObjTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwTrnsFldTask(KwlnTask*) {
  if (major_id() < kSceneDrawEarlyTransMajor) draw_transparent_field();
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwTrnsFldTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwTrnsFldSrtTask(KwlnTask*) {
  auto* list = qz_guest_ptr<SortedTransNodes>(kSortedTransNodes);
  // An empty list returns before any light or camera work.
  if (list->count == 0) return 0;
  // With no field resource the list is drawn with the lights as they are.
  const bool field = have_field();
  // Stays zeroed when there is no field; field_lights_off is then not called, so the zeros never
  // reach the lights.
  FieldLights lights{};
  if (field) lights = field_lights_on(), set_main_flags(kLightAtomicsAndWorld);
  if (begin(0)) {
    g_calls.draw_sorted(list);
    end();
  }
  if (field) field_lights_off(lights), set_main_flags(kLightAtomicsAndWorld);
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwTrnsFldSrtTask, "ip");

// ---- Characters, NPCs and Semblan models ----

GuestAddress Q_SceneDraw_UpdateDrwChrMdlTask(KwlnTask*) {
  // Taken before any light changes, since the passes below overwrite all three lights and restore
  // only at the end.
  const SavedLights saved = save_lights();
  DrawArray chars;
  // Every character is collected, hidden ones included, so hidden characters also use up places
  // among the 64. Visibility is tested later, in the draw loop.
  collect(&chars, kResModelChar, [](SceneRes*) { return true; }, 471);
  sort(&chars, kSceneSortCharsOffset, Q_SceneDraw_CompareCharCameraDistance);
  const SceneLightSet* charSet = light_set(kResLightChar);
  for (int32_t i = chars.count - 1; i >= 0; --i) {
    SceneRes* r = scene_res_at(chars.entries[i]);
    // The shared ambient and secondary lights are set again for each character, because the one
    // before may have replaced them with its own.
    set_colour(kAmbient, charSet->ambient);
    apply(kSecondary, charSet->first, &charSet->firstMatrix);
    // Three cases: a custom-lit character uses all three of its own lights; a directional-only one
    // replaces just the main light and keeps the shared ambient and secondary; the others use the
    // shared set throughout. The custom bit wins if both are set.
    if (r->flags & kSceneResCustomLight) {
      apply_own(own_lights(r, kSceneOwnLightsChar));
    } else {
      const SceneOwnLights* o = own_lights(r, kSceneOwnLightsChar);
      if (r->flags & kSceneResDirectionalOnly) apply(kMain, o->directional, &o->directionalMatrix);
      else apply(kMain, charSet->second, &charSet->secondMatrix);
    }
    if (!visible(r) || !begin(549)) continue;
    draw_living(r, true);
    end();
  }
  // Only an alpha of exactly 255 is opaque. An NPC at 254 is left to the sorted NPC task, so no
  // NPC is drawn by both.
  auto opaque = [](SceneRes* r) { return model_alpha(r) == 255 && visible(r); };
  if (MT_Scene_GetResListHead(kResModelNpc)) {
    // NPCs without custom lights share one set, so it is applied once and they are all drawn
    // inside a single camera update.
    apply_set(light_set(kResLightNpc));
    if (begin(610)) {
      for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next))
        if (opaque(r) && !(r->flags & kSceneResCustomLight)) draw_living(r, true);
      end();
    }
  }
  // Custom-lit NPCs need a second walk, each with its lights set before its own camera update.
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) {
    if (!opaque(r) || !(r->flags & kSceneResCustomLight)) continue;
    apply_own(own_lights(r, kSceneOwnLightsNpc));
    if (!begin(665)) continue;
    draw_living(r, true);
    end();
  }
  draw_semblans(kSceneResVisible | kSceneResSemblan, 695);
  // Without this, later tasks would start with the lights of the last model handled here.
  restore_lights(saved);
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwChrMdlTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwSmblnMdlTask(KwlnTask*) {
  const SavedLights saved = save_lights();
  // Draws the visible models that lack the Semblan bit; those that have it were drawn by the
  // character task.
  draw_semblans(kSceneResVisible, 875);
  restore_lights(saved);
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwSmblnMdlTask, "ip");

GuestAddress Q_SceneDraw_UpdateDrwTrnsNpcSrtTask(KwlnTask*) {
  const SavedLights saved = save_lights();
  DrawArray npcs;
  // Takes the NPCs the opaque passes leave out because of their alpha. The limit of 64 applies
  // here as well, but with 0 as the last argument an overflow raises no assert.
  collect(&npcs, kResModelNpc, [](SceneRes* r) { return model_alpha(r) != 255; }, 0);
  sort(&npcs, kSceneSortNpcsOffset, Q_SceneDraw_CompareNpcDistToCamera);
  for (int32_t i = npcs.count - 1; i >= 0; --i) {
    SceneRes* r = scene_res_at(npcs.entries[i]);
    if (!visible(r)) continue;
    // Sorting can mix custom-lit and shared-lit NPCs, so the lights are chosen again for each one
    // instead of in two passes as for opaque NPCs.
    if (r->flags & kSceneResCustomLight) apply_own(own_lights(r, kSceneOwnLightsNpc));
    else apply_set(light_set(kResLightNpc));
    if (!begin(821)) continue;
    // Passing false leaves out the attached model even when the resource's flag asks for it; the
    // effect slots are still queued.
    draw_living(r, false);
    end();
  }
  restore_lights(saved);
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateDrwTrnsNpcSrtTask, "ip");
