// The field units' own operations: the event grid over enemy rows, objects and the teleport pad,
// the party's rows and models, the field globals' reset, and the per-unit "badstat CTL" (poison)
// and enemy colour tasks.
#pragma once
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Words of the console executable's data ----
constexpr GuestAddress kFldTurnAxis = 0x683910;        // f32 x3: the axis of the party's start turn
constexpr GuestAddress kFldDefaultPosition = 0x683920;  // f32 x3: where a unit without a marker stands
constexpr GuestAddress kFldEnemyColourPhase = 0x7CAF38;  // f32 K of the enemy colour's sine
constexpr GuestAddress kFldEnemyColourTaskName = 0x6839C0;  // the colour task's name string

// ---- Event grid ----
// The block (column, row) of a point: its dungeon cell divided by 4. False ("none") when the cell
// lies outside the 16 x 16 grid on either axis.
bool fld_event_grid_block_of(float x, float z, int32_t* column, int32_t* row);
// Clears and refills the grid.
void Q_FldUnit_RebuildEventGrid();

// ---- Poison control and enemy colour ----
constexpr uint32_t kFldUnitTaskPriority = 10;  // base of the automatic priority
constexpr int32_t kFldPoisonDistance = 2400;   // field units walked per HP loss
constexpr int kFldEnemyColourPeriod = 31;

struct FldBadstatWork {
  uint32_t unused0;
  GuestAddress row;  // FldUnit
  int32_t playing;   // 1 while the poison effect plays
  GuestAddress slot;
  uint32_t mark;     // the walked distance at the last loss or at the effect's start
};
static_assert(sizeof(FldBadstatWork) == 20);

struct FldEnemyMatAnimWork {
  uint32_t unused0;
  GuestAddress model;
  int32_t counter;  // 0 to 30
};
static_assert(sizeof(FldEnemyMatAnimWork) == 12);

KwlnTask* Q_FldUnit_CreateBadstatCtlTask(KwlnTask* parent, FldUnit* row);
GuestAddress Q_FldUnit_UpdateBadstatCtlTask(KwlnTask* task);
void Q_FldUnit_DestroyBadstatCtlTask(KwlnTask* task);
void Q_FldUnit_DestroyPcBadstatTasks();
KwlnTask* Q_FldUnit_CreateEnemyMaterialAnimTask(KwlnTask* parent, GuestAddress model);
GuestAddress Q_FldUnit_UpdateEnemyMaterialAnimTask(KwlnTask* task);
void Q_FldUnit_DestroyEnemyMaterialAnimTask(KwlnTask* task);

// ---- Party rows and the party model cache ----
// (Q_FldUnit_DestroyPcMdl, Q_FldUnit_CreatePcUnits, Q_FldUnit_SetupPcUnits, Q_FldUnit_ShowPcModels,
// Q_FldUnit_ResetPcModelSlots and Q_FldEvent_ClearFieldGlobals are declared in field.h, where the
// field root finds them.)
GuestAddress Q_FldUnit_LoadPcModel(int32_t character);
FldUnit* Q_FldUnit_FindFreePc();
int32_t Q_FldUnit_Destroy(FldUnit* row);
void Q_FldUnit_DestroyAllPc();
void Q_FldUnit_SuspendThinkTasks();
void Q_FldUnit_HidePcModels();
// 1 when no party fade task runs any more.
int32_t func_001d1a90();
void Q_FldUnit_ReleaseSceneRes(FldUnit* row, int32_t freeModel);
void Q_FldUnit_ReleasePcSceneRes(int32_t includeHero);
void Q_FldUnit_RestorePcUnits(int32_t includeHero);
// Shared by the party's and the enemies' rows: a row's collision controller (null without one),
// and the rebuild's placement of a row whose resource was made anew (the saved world matrix, shown,
// ground snap on, its grid cell), which gives the controller.
KwlnTask* fld_unit_controller(const FldUnit* row);
KwlnTask* fld_unit_put_back(FldUnit* row);
// Fills three 272-byte marker slots with type-15 markers far from the hero and from each other.
void Q_FldUnit_PickPartySpawnMarkers(uint8_t* slots, int32_t count);
void Q_FldUnit_SetPcShadowsPaused(int32_t paused);
void Q_FldUnit_ApplyPcWeaponAnims();

// ---- The status check command ----
// sFldStatusCheckStage: i32, the stage of END_STATUS_CHECK (BEGIN_STATUS_CHECK sets it to 0). Its
// place in the executable's data is not known: the last of the field's run words.
constexpr FldFreeWord kFldStatusCheckStage{kFldFreeRunWords + 0x7C};
// END_STATUS_CHECK (character c): non-zero when done, 0 to be called again next update.
int32_t Q_Cmd_END_STATUS_CHECK();
