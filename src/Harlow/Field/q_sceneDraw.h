// The scene's 3D drawing tasks: the "scene draw CTL" set (field world, field objects, characters,
// NPCs, Semblan models, the sorted transparent list) and the "3D Draw" phase tasks that clear the
// main camera and open and close its update around the effect layers. Their priorities give a
// frame its drawing order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SortedTransNodes;
struct SceneRes;

// ---- Priorities ----
constexpr uint32_t kSceneDrawCtlBase = 10;
constexpr uint32_t kSPipe3DDrawPriority = 5;
constexpr uint32_t kSPipeShadowNodePriority = 2069;
constexpr uint32_t kSceneDrawOpcFldPriority = 2070;
constexpr uint32_t kSceneDrawOpcFldObjPriority = 2071;
constexpr uint32_t kSceneDrawChrMdlPriority = 2084;
constexpr uint32_t kSceneDrawTrnsFldObjPCPriority = 2095;
constexpr uint32_t kSPipe3DDrawBeginPriority = 2098;
constexpr uint32_t kSPipe3DDrawEndPriority = 4167;
constexpr uint32_t kSceneDrawSmblnMdlPriority = 4168;
constexpr uint32_t kSceneDrawTrnsFldObjPriority = 4172;
constexpr uint32_t kSceneDrawTrnsFldPriority = 4173;
constexpr uint32_t kSceneDrawSortedPriority = 4183;

// Scenes of this major id and above draw their translucent field and objects at 2071.
constexpr int32_t kSceneDrawEarlyTransMajor = 200;
// The draw arrays of the character and translucent NPC tasks.
constexpr int kSceneDrawArrayMax = 64;
// The resource flag that also draws the attached model.
constexpr uint32_t kSceneResDrawAttached = 0x20000000u;
// The three effect slots of a character or NPC record (the icon effect words).
constexpr uint32_t kSceneResEffectSlots = 256;
constexpr int kSceneResEffectSlotCount = 3;
constexpr uint16_t kSceneDrawEffectHelper = 2;
constexpr float kSceneDrawEffectLift = 175.0f;
constexpr int16_t kSceneDrawEffectLayer = 5;  // "effect_2d"
constexpr int16_t kSceneDrawFieldEffectLayer = 3;
constexpr int16_t kSceneDrawSemblanLayer = 3;

// The kernel word that holds the "3D Draw" task. It has no known place in the console
// executable's data; it is among the field's own words, below the start-up data words.
constexpr FldFreeWord kSPipe3DDrawTaskWord{kFldFreeDataWords + 0x1FFC};

// The "3D Draw" task's work record.
struct SPipe3DDrawWork {
  uint32_t words[2];
};
static_assert(sizeof(SPipe3DDrawWork) == 8);

// ---- What the tasks call of the engine, the models, the effects and the field (tests put
// recorders here) ----
struct SceneDrawCalls {
  int32_t (*camera_begin)(void* camera);  // non-zero when the update began
  void (*camera_end)(void* camera);
  void (*camera_clear)(void* camera, const uint8_t* colour, int32_t mode);
  void (*render_state)(uint32_t state, uint32_t value);
  void (*field_opaque)(GuestAddress camera, GuestAddress rc);
  void (*field_transparent)(GuestAddress camera, GuestAddress rc);
  void (*draw_sorted)(SortedTransNodes* list);
  void (*model_draw)(void* model);
  void (*model_effect_layer)(GuestAddress model, int16_t layer);
  int32_t (*model_helper_position)(GuestAddress model, uint16_t helper, float* out);
  void (*effect_advance)(void* tree);
  void (*effect_queue)(void* tree, int32_t layer);
  void (*effect_set_position)(void* tree, const float* position);
  void (*update_cell_visibility)();
};
SceneDrawCalls& scene_draw_calls();
// The dungeon rooms' window around the hero (q_fldDungeonCell.cpp).
void Q_FldDungeon_UpdateCellVisibility();

// ---- The task sets ----
KwlnTask* Q_SceneDraw_CreateTasks(KwlnTask* parent);
KwlnTask* Q_SPipe_Create3DDrwTask(KwlnTask* parent);
void Q_SPipe_Destroy3DDrwTask(KwlnTask* task);
KwlnTask* Q_SPipe_CreateShadowNodeTask(KwlnTask* parent);
KwlnTask* Q_SPipe_Create3DDrwBeginTask(KwlnTask* parent);
KwlnTask* Q_SPipe_Create3DDrwEndTask(KwlnTask* parent);
KwlnTask* Q_Clump_CreateKillMetricsTask();
GuestAddress Q_Clump_UpdateKillMetricsTask(KwlnTask* task);
int32_t Q_Clump_CreateMetricsDrawTask();

// ---- Updates ----
GuestAddress Q_SPipe_UpdateShadowNodeTask(KwlnTask* task);
GuestAddress Q_SPipe_Update3DDrwBeginTask(KwlnTask* task);
GuestAddress Q_SPipe_Update3DDrwEndTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwOpcFldTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwOpcFldObjTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwChrMdlTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwTrnsFldObjPCTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwSmblnMdlTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwTrnsFldObjTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwTrnsFldTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwTrnsFldSrtTask(KwlnTask* task);
GuestAddress Q_SceneDraw_UpdateDrwTrnsNpcSrtTask(KwlnTask* task);
void Q_SceneDraw_DrawTransFldObjPreChar();
void Q_SceneDraw_DrawTransFldObjects();
// Distance comparisons of two draw-array entries (guest addresses of scene resources).
int32_t Q_SceneDraw_CompareCharCameraDistance(const void* a, const void* b);
int32_t Q_SceneDraw_CompareNpcDistToCamera(const void* a, const void* b);
// The packed field fog colour 0xAARRGGBB.
uint32_t SceneDraw_PackedFogColour();
