// Field: start-up loaders, scene drawing tasks, the shadow VBLANK handler and the tiled screenshot.
#pragma once
#include <cstdint>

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
