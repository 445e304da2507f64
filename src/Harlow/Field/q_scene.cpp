// The scene's light sets, resource light and visibility bits, the field colour scale, the filter
// forwarding, the sort switches, the field-kind tests, the camera resource, the look-at basis and
// the texture list of a load.
#include "Harlow/Field/q_scene.h"

#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath_ops.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_texture.h"

// Two sets of constants describe where the secondary matrix lies. These checks stop the build if a
// change to SceneOwnLights or to either offset makes them disagree.
static_assert(kSceneOwnLightsChar + offsetof(SceneOwnLights, secondaryMatrix) == kCharOwnSecondaryMatrix);
static_assert(kSceneOwnLightsNpc + offsetof(SceneOwnLights, secondaryMatrix) == kNpcOwnSecondaryMatrix);

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kIdentityFlags = 0x20003;
// The camera resource keeps its fixed flag in the integer slot and its field of view in the float
// slot, hence these aliases.
constexpr uint32_t kCamFixed = scene_res::kCamInt, kCamFov = scene_res::kCamFloat, kCamMatrix = scene_res::kCamMatrix;

// fld_scene_calls returns this table by reference, so replacing an entry redirects the material
// scaling or the filter setters below.
FldSceneCalls sCalls = {FldRc_ScaleMaterialColors, Q_Fldrc_SetFilterIndex, Q_Fldrc_SetFilterType,
                        Q_Fldrc_SetFilterDuration, Q_Fldrc_SetFilterAlpha};

// The offset is in bytes from the start of the resource. Nothing checks it, so the caller must
// know that this kind of resource has a T there.
template <typename T>
T* at_offset(SceneRes* r, uint32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(r) + offset);
}

// Uses only the first resource in the list of that type, and gives null when the list is empty.
// The field, character light and NPC light resources share one offset for the set.
SceneLightSet* light_set(int type) {
  SceneRes* r = MT_Scene_GetResListHead(type);
  return r ? at_offset<SceneLightSet>(r, kSceneLightSetOffset) : nullptr;
}

// The own lights of a character, NPC or Semblan resource; null for any other resource.
SceneOwnLights* own_lights(uint32_t resId) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return nullptr;
  // The three model kinds hold the same block at different offsets, so the type is read from the
  // id before the pointer is formed.
  switch (scene_res_type(resId)) {
    case kResModelChar: return at_offset<SceneOwnLights>(r, kSceneOwnLightsChar);
    case kResModelUnk: return at_offset<SceneOwnLights>(r, kSceneOwnLightsSemblan);
    case kResModelNpc: return at_offset<SceneOwnLights>(r, kSceneOwnLightsNpc);
    default: return nullptr;
  }
}

void set4(float* out, float r, float g, float b, float a) {
  out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

// Sets both lights of a unit light resource: grey ambient, grey first light, and a black second
// light that adds nothing until someone colours it. Does nothing when the resource is not loaded.
void init_unit_light(int type, float ambient, float first) {
  SceneLightSet* s = light_set(type);
  if (!s) return;
  set4(s->ambient, ambient, ambient, ambient, 0.0f);
  set4(s->first, first, first, first, 0.0f);
  set4(s->second, 0.0f, 0.0f, 0.0f, 0.0f);
  Q_Scene_BuildDefaultLightMatrix(&s->firstMatrix);
  Q_Scene_BuildDefaultLightMatrix(&s->secondMatrix);
}

void set_bit(SceneRes* r, uint32_t bit, bool on) {
  if (on)
    r->flags |= bit;
  else
    r->flags &= ~bit;
}

// A light bit of a character, Semblan or NPC resource; other resources are left alone.
void set_unit_bit(uint32_t resId, uint32_t bit, int32_t on) {
  const int type = scene_res_type(resId);
  // A range test, so it relies on the character, Semblan and NPC type numbers being adjacent, with
  // character lowest and NPC highest.
  if (type < kResModelChar || type > kResModelNpc) return;
  // Only exactly 1 sets the bit; any other value, 2 or -1 included, clears it.
  if (SceneRes* r = MT_Scene_GetRes(resId)) set_bit(r, bit, on == 1);
}

// True only when there is a scene record, it has a manager, and the id finds a resource.
bool scene_usable(uint32_t resId) {
  const SceneInfo* s = MT_Scene_GetScene();
  return s && s->manager && MT_Scene_GetRes(resId);
}

// channel x multiplier, truncated toward zero and limited to 255 by an unsigned compare (so a
// negative product also gives 255).
uint32_t scaled_channel(uint32_t channel, float multiplier) {
  using namespace qzpc_fmath;
  // 128 at 1.5 gives 192 and 100 at 0.999 gives 99. 200 at 1.5 gives 300, limited to 255; 100 at
  // -1 gives -100, which is huge as unsigned and so also becomes 255.
  const uint32_t v = static_cast<uint32_t>(to_int(Cf{static_cast<float>(channel)} * Cf{multiplier}));
  return v > 255 ? 255 : v;
}

// On false the outputs are left unset, so callers must check the result before reading either
// number.
bool scene_ids(int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  if (!s) return false;
  *major = s->major;
  *minor = s->minor;
  return true;
}

// The offset is in bytes, not words. Null when there is no scene record.
uint32_t* scene_word(uint32_t offset) {
  SceneInfo* s = MT_Scene_GetScene();
  return s ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s) + offset) : nullptr;
}

// The scene's field filter task. Mend: a zero scene record word stops the run in order, naming
// the word, where the filter setters read the record at guest address 0.
GuestAddress filter_task() {
  const SceneInfo* s = MT_Scene_GetScene();
  // The next line reads through s, so the stop must not return.
  if (!s) mt_scene_stop_without_record();
  return s->filterTask;
}

SgTexture* find_texture(SgTexDictionary* d, const char* name) { return d ? qzsg_func_003ef650(d, name) : nullptr; }

}  // namespace

FldSceneCalls& fld_scene_calls() { return sCalls; }

// ---- Light sets ----

void Q_Scene_BuildDefaultLightMatrix(SgMatrix* m) {
  // Clears the position and the flags word as well, so the matrix's earlier content does not
  // matter.
  std::memset(m, 0, sizeof *m);
  m->right = SgV3d{1.0f, 0.0f, 0.0f};
  m->up = SgV3d{0.0f, 1.0f, 0.0f};
  m->at = SgV3d{0.0f, 0.0f, 1.0f};
  m->flags |= kIdentityFlags;
  const SgV3d yAxis{0.0f, 1.0f, 0.0f}, xAxis{1.0f, 0.0f, 0.0f};
  // The half turn points the at axis from +z to -z, then the second rotation tilts it by 45
  // degrees about the fixed x axis, as both are applied after what is already there. Swapping the
  // two would tilt the light to the opposite vertical side.
  qzsg_SgMatrixRotate(m, &yAxis, -180.0f, CombinePostConcat);
  qzsg_SgMatrixRotate(m, &xAxis, -45.0f, CombinePostConcat);
}

// Touches the ambient colour and the first light only; unlike init_unit_light it leaves the second
// light as it was.
void Q_Scene_SetDefaultFieldLight() {
  SceneLightSet* s = light_set(kResFld);
  if (!s) return;
  set4(s->ambient, 0.3f, 0.3f, 0.3f, 0.0f);
  set4(s->first, 0.5f, 0.5f, 0.5f, 0.0f);
  Q_Scene_BuildDefaultLightMatrix(&s->firstMatrix);
}

void Q_Scene_InitCharLight() { init_unit_light(kResLightChar, 0.7f, 0.8f); }
void Q_Scene_InitNpcLight() { init_unit_light(kResLightNpc, 0.3f, 0.5f); }

// This and the getters below return pointers into the resource itself, so a write changes the
// light at once and the pointer must not outlive the resource. Null means no resource of that type
// is loaded.
float* Q_Scene_GetFldAmbLightColor() {
  SceneLightSet* s = light_set(kResFld);
  return s ? s->ambient : nullptr;
}
float* Q_Scene_GetFldDirLightColor() {
  SceneLightSet* s = light_set(kResFld);
  return s ? s->first : nullptr;
}
SgMatrix* Q_Scene_GetFldDirLightMat() {
  SceneLightSet* s = light_set(kResFld);
  return s ? &s->firstMatrix : nullptr;
}
float* Q_Scene_GetCharAmbLightColor() {
  SceneLightSet* s = light_set(kResLightChar);
  return s ? s->ambient : nullptr;
}
float* Q_Scene_GetCharDirLightColor() {
  SceneLightSet* s = light_set(kResLightChar);
  return s ? s->first : nullptr;
}
// Const here and for the NPC light, while the field's matrix is handed out for writing.
const SgMatrix* Q_Scene_GetCharDirLightMat() {
  SceneLightSet* s = light_set(kResLightChar);
  return s ? &s->firstMatrix : nullptr;
}
float* Q_Scene_GetNpcAmbLightColor() {
  SceneLightSet* s = light_set(kResLightNpc);
  return s ? s->ambient : nullptr;
}
float* Q_Scene_GetNpcDirLightColor() {
  SceneLightSet* s = light_set(kResLightNpc);
  return s ? s->first : nullptr;
}
const SgMatrix* Q_Scene_GetNpcDirLightMat() {
  SceneLightSet* s = light_set(kResLightNpc);
  return s ? &s->firstMatrix : nullptr;
}

// Takes a model's id and reads the lights stored in that model, not the shared set of its type.
// Null for an unknown id or another kind of resource.
float* Q_Scene_GetResAmbLightColor(uint32_t resId) {
  SceneOwnLights* l = own_lights(resId);
  return l ? l->ambient : nullptr;
}
// Returns the floats of the directional light, not a matrix; the matrix comes from
// Q_Scene_GetResDirLightMat.
float* SceneDraw_GetLightMatrixA(uint32_t resId) {
  SceneOwnLights* l = own_lights(resId);
  return l ? l->directional : nullptr;
}
SgMatrix* Q_Scene_GetResDirLightMat(uint32_t resId) {
  SceneOwnLights* l = own_lights(resId);
  return l ? &l->directionalMatrix : nullptr;
}

// ---- Resource bits ----

void SceneDraw_SetCustomLight(uint32_t resId, int32_t on) { set_unit_bit(resId, kSceneResCustomLight, on); }
void SceneDraw_SetDirectionalOnly(uint32_t resId, int32_t on) { set_unit_bit(resId, kSceneResDirectionalOnly, on); }

// Works on any kind of resource, unlike the light bits above, and returns null when the id is
// unknown.
SceneRes* SceneDraw_SetResVisible(uint32_t resId, int32_t on) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (r) set_bit(r, kSceneResVisible, on == 1);
  return r;
}

// Adds the test for a scene record and manager; null then means either an unusable scene or an
// unknown id.
SceneRes* SceneDraw_SetResVisibleChecked(uint32_t resId, int32_t on) {
  return scene_usable(resId) ? SceneDraw_SetResVisible(resId, on) : nullptr;
}

SceneRes* SceneDraw_SetResSemblan(uint32_t resId, int32_t on) {
  if (!scene_usable(resId)) return nullptr;
  // Cannot be null here, as scene_usable has just found the same id.
  SceneRes* r = MT_Scene_GetRes(resId);
  set_bit(r, kSceneResSemblan, on == 1);
  return r;
}

void Q_Scene_SetFieldResVisible(int32_t visible, int32_t alsoObjects) {
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) {
    set_bit(r, kSceneResVisible, visible == 1);
    // Written inside the loop, so the flag keeps its old value when no field resource is loaded.
    // It has the opposite sense of the argument: 1 means hidden.
    fld_state()->fieldResHidden = visible != 1 ? 1 : 0;
  }
  // Only exactly 1 carries the change over to the field's model resources.
  if (alsoObjects != 1) return;
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = scene_res_at(r->next))
    set_bit(r, kSceneResVisible, visible == 1);
}

// ---- Colour scale, fog and filter ----

void Q_Scene_SetFieldColorScale(const float* scale) {
  // Expects four floats: red, green, blue and alpha. Every field resource in the list is scaled,
  // not just the first.
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next))
    sCalls.scale_materials(res_word(r, scene_res::kFldResource), scale);
  // A field scaled to black or to zero alpha is hidden along with its models instead of being
  // drawn black; negative factors count as zero. Any one positive colour with positive alpha shows
  // it again.
  const bool black = scale[0] <= 0.0f && scale[1] <= 0.0f && scale[2] <= 0.0f;
  Q_Scene_SetFieldResVisible(black || scale[3] <= 0.0f ? 0 : 1, 1);
  const uint8_t* base = kwlnGetFieldBaseClearColor();
  uint32_t clear[4];
  // Computed from the base colour each time, so calls do not compound: a base of 200 at 0.5 gives
  // 100, and a later call at 1.0 gives 200 again.
  for (int i = 0; i < 4; ++i) clear[i] = scaled_channel(base[i], scale[i]);
  kwlnSetClearColor(clear[0], clear[1], clear[2], clear[3]);
  // Fog is kept as four 32-bit words, one per channel, of which only the low byte of the base is
  // used. It too starts from the base words, never from the last result.
  for (uint32_t i = 0; i < 4; ++i)
    qz_guest_write32(kFldFogColour + 4 * i, scaled_channel(qz_guest_read32(kFldBaseFogColour + 4 * i) & 0xFF, scale[i]));
}

int32_t FldShadow_GetFieldFogOn() { return static_cast<int32_t>(qz_guest_read32(kFldFogOnWord)); }

// The four setters fetch the filter task anew on each call, so they need a scene record but keep
// no handle between calls.
void Q_Scene_SetFilterIndex(int32_t value) { sCalls.filter_index(filter_task(), value); }
void Q_Scene_SetFilterType(int32_t value) { sCalls.filter_type(filter_task(), value); }
void Q_Scene_SetFilterDuration(int32_t value) { sCalls.filter_duration(filter_task(), value); }
void Q_Scene_SetFilterAlpha(int32_t value) { sCalls.filter_alpha(filter_task(), value); }

void Q_Scene_HideField() {
  Q_Scene_SetFieldResVisible(0, 1);
  // Needs a scene record, since filter_task stops the run without one.
  Q_Scene_SetFilterAlpha(0);
  qz_guest_write32(kwln::kClearColor, 0);  // black, alpha 0
  // The base is cleared along with the current colour, so neither word keeps the field's old
  // colour.
  qz_guest_write32(kwln::kFieldBaseClearColor, 0);
}

// ---- Sort switches ----

void Q_Scene_SetShouldSortChars(int32_t value) {
  // Stored as given, with no reduction to 0 or 1; without a scene record the call does nothing.
  if (uint32_t* w = scene_word(kSceneSortCharsOffset)) *w = static_cast<uint32_t>(value);
}
void Q_Scene_SetShouldSortNpcs(int32_t value) {
  if (uint32_t* w = scene_word(kSceneSortNpcsOffset)) *w = static_cast<uint32_t>(value);
}

// ---- Field-kind tests ----

int32_t Q_Scene_IsRandomDungeonFloor() {
  int32_t major, minor;
  // The test order matters: the two numbers are set only once scene_ids has returned true.
  return scene_ids(&major, &minor) && fld_is_random_floor(major, minor) ? 1 : 0;
}

int32_t Q_Scene_IsBossFloor() {
  int32_t major, minor;
  return scene_ids(&major, &minor) && fld_is_boss_floor(major) ? 1 : 0;
}

int32_t func_001a01c0() {
  int32_t major, minor;
  if (!scene_ids(&major, &minor)) return 0;
  // Accepts random floors, boss floors and the major numbers 30 to 38, both ends included,
  // whatever the minor number.
  return fld_is_random_floor(major, minor) || fld_is_boss_floor(major) || (major >= 30 && major <= 38) ? 1 : 0;
}

int32_t func_001a0310() {
  // Pairs of major and minor number that must both match: 26, 52 counts but 26, 50 does not.
  // Majors 4 and 5 are accepted whole below, so they need no entries here.
  static constexpr int32_t kFixed[][2] = {{8, 3}, {32, 2}, {26, 51}, {26, 52}, {26, 53}, {37, 1}, {35, 1}};
  int32_t major, minor;
  if (!scene_ids(&major, &minor)) return 0;
  if (major == 4 || major == 5) return 1;
  for (const auto& f : kFixed)
    if (f[0] == major && f[1] == minor) return 1;
  return 0;
}

// ---- Camera resource ----

SgMatrix* Q_Scene_GetCameraResMatrix() {
  SceneRes* r = MT_Scene_GetResListHead(kResFldCamera);
  // Null both when there is no camera resource and when it has no matrix. Otherwise the pointer
  // leads to the resource's live matrix, not to a copy.
  const GuestAddress m = r ? res_word(r, kCamMatrix) : 0;
  return m ? qz_guest_ptr<SgMatrix>(m) : nullptr;
}
// 0 stands for no camera resource, so callers must not use it as an angle without checking.
float Q_Scene_GetCameraResFov() {
  SceneRes* r = MT_Scene_GetResListHead(kResFldCamera);
  return r ? res_float(r, kCamFov) : 0.0f;
}
int32_t Q_Scene_IsCameraResFixed() {
  SceneRes* r = MT_Scene_GetResListHead(kResFldCamera);
  return r && res_word(r, kCamFixed) == 1 ? 1 : 0;
}

// ---- Look-at basis ----

void Q_ClumpLookAtBasis(void* camera, const SgV3d* eye, const SgV3d* target, const SgV3d* up) {
  auto* c = static_cast<SgCamera*>(camera);
  // A camera without a frame has nowhere to store the basis, so the call does nothing.
  if (!c || !c->frame) return;
  auto* frame = qz_guest_ptr<SgFrame>(c->frame);
  SgMatrix* m = &frame->modelling;
  // The modelling matrix is overwritten in place, so any earlier rotation or scale of the frame is
  // lost.
  m->pos = *eye;
  const SgV3d toTarget{qzpc_ee_sub(target->x, eye->x), qzpc_ee_sub(target->y, eye->y),
                       qzpc_ee_sub(target->z, eye->z)};
  // The eye and the target must differ, or there is no direction to normalize.
  qzsg_SgV3dNormalize(&m->at, &toTarget);
  const SgV3d down{0.0f, -1.0f, 0.0f};
  SgV3d cross;
  // The reference vector points down, not up. Looking along +z, at x (0, -1, 0) gives right = (1,
  // 0, 0), and at x right then gives up = (0, 1, 0). A caller's own vector takes the same place,
  // so it must point opposite to the wanted up and must not be parallel to the view direction.
  rwcCross(&cross, &m->at, up ? up : &down);
  qzsg_SgV3dNormalize(&m->right, &cross);
  rwcCross(&cross, &m->at, &m->right);
  qzsg_SgV3dNormalize(&m->up, &cross);
  // The axes were written directly, so the matrix has to be told to refresh what it records about
  // itself.
  qzsg_SgMatrixUpdate(m);
  // Comes last, so that objects attached to the frame pick up the finished matrix.
  qzsg_SgFrameUpdateObjects(frame);
}

// ---- Texture list ----

void Q_Scene_AppendTextureToList(GuestAddress listWord, GuestAddress texture) {
  if (!listWord || !texture) return;
  auto* t = qz_guest_ptr<SgTexture>(texture);
  qzpf_printf("%s filter mode = %x\n", 0, t->name, t->filterAddressing & 0xFF);
  SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent();
  // A name already in the dictionary is skipped, so the list gets no second node for it and the
  // texture passed in stays with the caller.
  if (!d || find_texture(d, t->name)) return;
  auto* node = static_cast<SceneTextureNode*>(sg_malloc(sizeof(SceneTextureNode), kAllocHint));
  if (!node) return;  // no node: the texture is not taken into the dictionary either
  qzsg_SgTexDictionaryAddTexture(d, t);
  // Also zeroes the next word, which marks the end of the list.
  std::memset(node, 0, sizeof *node);
  std::memcpy(node->name, t->name, kSgTextureNameSize);
  // The copy takes the full field, so the terminator is forced for names that fill it.
  node->name[kSgTextureNameSize - 1] = '\0';
  // link is the address of the word to patch, first the head and then each node's next word. An
  // empty list and a filled one are therefore handled alike, and nodes keep the order in which
  // they were added.
  GuestAddress link = listWord;
  while (const GuestAddress next = qz_guest_read32(link)) link = next + offsetof(SceneTextureNode, next);
  qz_guest_write32(link, qz_h2g(node));
}

void Q_Scene_DestroyTextureList(GuestAddress listWord) {
  if (!listWord) return;
  // Nodes hold names, not texture addresses, so the dictionary used for appending must be current
  // again here.
  SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent();
  for (GuestAddress n = qz_guest_read32(listWord); n;) {
    auto* node = qz_guest_ptr<SceneTextureNode>(n);
    // Read before the node is freed below.
    const GuestAddress next = node->next;
    // Mend: a texture no longer in the current dictionary is skipped rather than destroyed blind.
    if (SgTexture* t = find_texture(d, node->name)) qzsg_SgTextureDestroy(t);
    // Freed whether or not its texture was found.
    sg_free(node);
    n = next;
  }
  // The word is cleared so that the freed nodes cannot be walked again.
  qz_guest_write32(listWord, 0);
}
