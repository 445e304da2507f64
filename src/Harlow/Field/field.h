// Field: start-up loaders, scene drawing tasks, the shadow VBLANK handler and the tiled screenshot.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

void Q_FldFilter_Init();
void Q_Support_LoadFieldIconTextures();
int func_001b7d00();
void Q_Data_LoadFldMainScript();
void Q_Data_LoadDngFloorsData(int32_t n);
void Q_FldCamera_LoadOpmap();
void Q_Data_LoadDivaScript();
void Q_Data_CreateFldBaseMdl();
void Q_FldUnit_LoadEnemyTable();
void Q_Data_LoadComuTable();
void Q_Data_LoadNpcComuScript();
// Installs the VBLANK-start handler that halves the dispatch rate.
void FldShadow_InstallIntcHandler();
// Renders a tiled high-resolution screenshot of the main camera.
int func_001e7720();
// The scene drawing tasks (priorities 2069 to 4183) under a parent.
KwlnTask* Q_SceneDraw_CreateTasks(KwlnTask* parent);
KwlnTask* Q_SPipe_Create3DDrwTask(KwlnTask* parent);
// Resets the field's four party-model slots.
void Q_FldUnit_ResetPcModelSlots();
// The current dungeon floor number.
int32_t Q_FldDungeon_GetCurrentFloor();

// ---- The field parts of the scene resources ----
// The field state record (FldState, 4,636 bytes at a fixed guest block).
void* Q_Field_Get();
constexpr uint32_t kFldStateInitStep = 4184;     // step word of Q_Fldrc_Init
constexpr uint32_t kFldStateObjectModel1 = 4588;  // model of "field/grmd/fobj001.RMD"
constexpr uint32_t kFldStateObjectModel2 = 4592;  // model of "field/grmd/fobj002.RMD"
// The dungeon words the scene teardown clears.
constexpr GuestAddress kFldDungeonFloorModel = 0x7CE280;
constexpr GuestAddress kFldDungeonResources = 0x86BDC0;  // nine words
constexpr int kFldDungeonResourceCount = 9;

void Q_Fldrc_RequestFldPac(int32_t major, int32_t minor);
void Q_Fldrc_QueueFieldResources(int32_t major, int32_t minor);
KwlnTask* Q_Fldrc_CreateFilterTask(KwlnTask* parent);
int32_t Q_Fldrc_Init();  // one loader step: 0 while loading
void Q_Scene_InitCharLight();
void Q_Scene_InitNpcLight();
void FldRc_Destroy(void* resource);
void Q_Data_ReleasePackData();
void Q_Data_ReleaseNmScript();
void Q_Data_ReleaseNsScript();
void Q_FldEvent_ReleaseTableData();
KwlnTask* Q_FldFrame_CreateCtlTask(KwlnTask* parent, int32_t resId, int32_t zero, float radius);
KwlnTask* Q_FldShadow_CreateRenderTexTask(KwlnTask* parent, int32_t resId, int32_t shadow);
void Q_FldShadow_SetRenderTexMode(KwlnTask* shadowTask, int32_t mode);
// Four corners (4 x 3 floats) of a rotated rectangle.
void Vpad_BuildRotatedQuad(float* corners, const float* centre, float width, float depth, float angle);
// Non-zero when p lies in the triangle (a, b, c) seen along up.
int32_t Q_FldFrame_IsPointInTriangle(const float* p, const float* a, const float* b, const float* c,
                                     const float* up);
void Q_View_SetFov(void* camera, float fov);

// New-game resets: the field state record and the field event globals.
void Q_Field_Init();
void Q_FldEvent_ClearFieldGlobals();
// The field's start-up data loader tasks of the two data sets (main story, epilogue).
KwlnTask* Q_Data_CreateReadStartupDataTask(KwlnTask* parent);
KwlnTask* Q_Data_CreateReadStartupDataAnswerTask(KwlnTask* parent);

// ---- Clump drawing and material user data, as the models call them (guest addresses) ----
int32_t Q_Clump_MatUsrDataGetInt(GuestAddress material, const char* name);
void Q_Fldrc_SetMaterialColorUserData(GuestAddress material, const uint8_t* rgba);
void Q_Fldrc_EnsureMaterialColorBackup(GuestAddress material);
void Q_Clump_RenderVisibleAtomics(GuestAddress clump);
void func_001a7b50(GuestAddress buckets, int32_t z);
void func_001a7fc0(GuestAddress buckets, int32_t z);
void func_001a8140(GuestAddress buckets, int32_t z);
