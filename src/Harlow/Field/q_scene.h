// The scene's light sets and their getters, the per-resource light and visibility bits, the field
// colour scale and fog colour, the filter forwarding, the sort switches, the field-kind tests, the
// camera-resource getters, the look-at basis and the texture list of a load.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct SceneRes;

// A light set: the light part of the field resource (type 12, first light only) and of the
// character and NPC light sets (types 4 and 5).
struct SceneLightSet {
  float ambient[4];
  float first[4];
  SgMatrix firstMatrix;
  float second[4];
  SgMatrix secondMatrix;
};
static_assert(sizeof(SceneLightSet) == 176 && offsetof(SceneLightSet, firstMatrix) == 32 &&
              offsetof(SceneLightSet, second) == 96 && offsetof(SceneLightSet, secondMatrix) == 112);
constexpr uint32_t kSceneLightSetOffset = 256;  // types 4, 5 and 12

// The own lights of a character, NPC or Semblan resource (types 1, 3 and 2).
struct SceneOwnLights {
  float ambient[4];
  float secondary[4];
  uint32_t reserved;
  SgMatrix secondaryMatrix;
  float directional[4];
  SgMatrix directionalMatrix;
};
static_assert(sizeof(SceneOwnLights) == 180 && offsetof(SceneOwnLights, secondaryMatrix) == 36 &&
              offsetof(SceneOwnLights, directional) == 100 && offsetof(SceneOwnLights, directionalMatrix) == 116);
constexpr uint32_t kSceneOwnLightsChar = 300, kSceneOwnLightsSemblan = 284, kSceneOwnLightsNpc = 308;

// Resource flag bits of the light sets and the draw tasks.
constexpr uint32_t kSceneResVisible = 0x2;
constexpr uint32_t kSceneResSemblan = 0x10000;
constexpr uint32_t kSceneResDirectionalOnly = 0x40000000u;
constexpr uint32_t kSceneResCustomLight = 0x80000000u;

// The scene record's sort switches (1 = sort).
constexpr uint32_t kSceneSortCharsOffset = 24, kSceneSortNpcsOffset = 28;

// ---- Fixed guest words ----
// The field fog words have no known place in the console executable's data; they sit in the
// field's own words beside the start-up data words (q_data.h). Colours are red, green, blue
// and alpha in the low bytes of four 32-bit words.
constexpr FldFreeWord kFldFogColour{kFldFreeDataWords + 0x2030};      // used at draw time
constexpr FldFreeWord kFldBaseFogColour{kFldFreeDataWords + 0x2040};  // the field's base fog colour
constexpr FldFreeWord kFldFogOnWord{kFldFreeDataWords + 0x2050};

// What the colour scale and the filter forwarding call of the field's resources and filter task
// (tests put recorders here).
struct FldSceneCalls {
  void (*scale_materials)(GuestAddress fieldRecord, const float* scale);
  void (*filter_index)(GuestAddress task, int32_t value);
  void (*filter_type)(GuestAddress task, int32_t value);
  void (*filter_duration)(GuestAddress task, int32_t value);
  void (*filter_alpha)(GuestAddress task, int32_t value);
};
FldSceneCalls& fld_scene_calls();
// Of the parts not built yet (trap bodies in this folder's pending.cpp).
void FldRc_ScaleMaterialColors(GuestAddress fieldRecord, const float* scale);
void Q_Fldrc_SetFilterIndex(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterType(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterDuration(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterAlpha(GuestAddress task, int32_t value);

// ---- Light sets ----
// The default light matrix: the identity turned by -180 degrees about y, then -45 about x.
void Q_Scene_BuildDefaultLightMatrix(SgMatrix* out);
void Q_Scene_SetDefaultFieldLight();
void Q_Scene_InitCharLight();
void Q_Scene_InitNpcLight();
float* Q_Scene_GetFldAmbLightColor();
float* Q_Scene_GetFldDirLightColor();
SgMatrix* Q_Scene_GetFldDirLightMat();
float* Q_Scene_GetCharAmbLightColor();
float* Q_Scene_GetCharDirLightColor();
const SgMatrix* Q_Scene_GetCharDirLightMat();
float* Q_Scene_GetNpcAmbLightColor();
float* Q_Scene_GetNpcDirLightColor();
const SgMatrix* Q_Scene_GetNpcDirLightMat();
float* Q_Scene_GetResAmbLightColor(uint32_t resId);
float* SceneDraw_GetLightMatrixA(uint32_t resId);  // the resource's own directional colour
SgMatrix* Q_Scene_GetResDirLightMat(uint32_t resId);

// ---- Resource bits ----
void SceneDraw_SetCustomLight(uint32_t resId, int32_t on);
void SceneDraw_SetDirectionalOnly(uint32_t resId, int32_t on);
SceneRes* SceneDraw_SetResVisible(uint32_t resId, int32_t on);
SceneRes* SceneDraw_SetResVisibleChecked(uint32_t resId, int32_t on);
SceneRes* SceneDraw_SetResSemblan(uint32_t resId, int32_t on);
void Q_Scene_SetFieldResVisible(int32_t visible, int32_t alsoObjects);

// ---- Colour scale, fog and filter ----
void Q_Scene_SetFieldColorScale(const float* scale);
int32_t FldShadow_GetFieldFogOn();
void Q_Scene_SetFilterIndex(int32_t value);
void Q_Scene_SetFilterType(int32_t value);
void Q_Scene_SetFilterDuration(int32_t value);
void Q_Scene_SetFilterAlpha(int32_t value);

// ---- Sort switches ----
void Q_Scene_SetShouldSortChars(int32_t value);
void Q_Scene_SetShouldSortNpcs(int32_t value);

// ---- Field-kind tests (on the current scene's ids) ----
int32_t Q_Scene_IsRandomDungeonFloor();
int32_t Q_Scene_IsBossFloor();
int32_t func_001a01c0();  // a tower field
int32_t func_001a0310();  // the fixed field set

// ---- Camera resource ----
SgMatrix* Q_Scene_GetCameraResMatrix();
float Q_Scene_GetCameraResFov();
int32_t Q_Scene_IsCameraResFixed();

// ---- Look-at basis ----
// The camera frame's matrix at eye looking at target; with no up vector (0, -1, 0) is taken.
void Q_ClumpLookAtBasis(void* camera, const SgV3d* eye, const SgV3d* target, const SgV3d* up);

// ---- Texture list ----
// A texture list node (68 bytes, engine memory).
struct SceneTextureNode {
  char name[64];
  GuestAddress next;
};
static_assert(sizeof(SceneTextureNode) == 68);
// The arguments come in the order the model reader passes them: the list's word (which holds the
// first node), then the texture.
void Q_Scene_AppendTextureToList(GuestAddress listWord, GuestAddress texture);
// Releases every texture of the list from the current dictionary and frees the nodes; the list's
// word is cleared.
void Q_Scene_DestroyTextureList(GuestAddress listWord);
