// The enemy units of a field: enemy rows made from an encounter and a spawn marker, the reaper,
// their set-up, release and rebuild around battles, the field enemy table file, and the enemy pop
// scheduler task that places a floor's enemies, puts new ones on it and runs the reaper's timer.
#pragma once
#include <cstdint>

#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Words of the console executable's data ----
constexpr GuestAddress kFldEnemyPopTaskName = 0x6839A0;   // the scheduler task's name string
constexpr GuestAddress kFldEnemyTablePath0 = 0x6839F0;    // the table's path, scenario mode 0
constexpr GuestAddress kFldEnemyTablePath1 = 0x683A10;    // the table's path, other scenario modes
// The battle data's pointer to the encounter table (28-byte rows by encounter number).
constexpr GuestAddress kBtlEncountTablePointer = 0x7CE4A8;
constexpr uint32_t kBtlEncountRowSize = 28;

// ---- Kinds, encounters and flags ----
enum : int32_t { kEnemyNormal = 1, kEnemyGlowing = 2, kEnemyStrong = 3, kEnemyReaper = 4, kEnemySpecial = 5 };
constexpr int32_t kReaperEncounter = 506;
constexpr int32_t kFlagNoEnemies = 5141;      // keeps every enemy and the reaper off the fields
constexpr int32_t kFlagReaperByTimer = 5155;  // the reaper came by the timer
constexpr uint32_t kEnemyTypeMarker = 15;     // scene resource type of the spawn markers

// ---- The enemy pop scheduler's work ----
struct FldEnemyPopWork {
  int32_t state;          // 0 place the first enemies, 1 set up placed enemies, 2 running
  int32_t pausedA;        // Q_FldUnit_SetEnemyPopPaused
  int32_t pausedB;        // func_001d3810
  uint32_t reaperLimit;   // seconds; 0 no reaper on this floor
  uint32_t frames;        // frames counted in state 2
  int32_t reapers;        // reapers summoned on this floor
};
static_assert(sizeof(FldEnemyPopWork) == 24);

// ---- Enemy rows ----
FldUnit* Q_FldUnit_CreateEnemy(int32_t encounter, GuestAddress marker);
FldUnit* Q_FldUnit_CreateReaper(int32_t ignored, const float* position);
int32_t Q_FldUnit_SpawnEnemies(int32_t limit);
GuestAddress Q_FldUnit_PickEnemySpawnMarker(int32_t index, int32_t limit);
int32_t Q_FldUnit_SetupEcUnit(int32_t i);
int32_t Q_FldUnit_SetupAllEcUnits();
void Q_FldUnit_ReleaseEcSceneRes(int32_t freeModel);
void Q_FldUnit_CreateEcModels();
int32_t Q_FldUnit_AreAllEcModelsStreamed();
void Q_FldUnit_RestoreEcUnits();
void Q_FldUnit_DestroyAllEc();
void Q_FldUnit_HideEcModels();
void Q_FldUnit_ShowEcModels();
int32_t func_001d1ce0();  // 1 when no enemy fade task runs any more
int32_t Q_FldUnit_GetEnemyCount();

// ---- The field enemy table ----
int32_t Q_FldUnit_LoadEnemyTable();
GuestAddress Q_FldEnemy_RequestTable();
int32_t Q_FldEnemy_InstallTable(GuestAddress request);
// Copies a table file's bytes into the image buffer (the rest zeroed) and points sFldEnemyTable
// and sFldEnemyWeaponRecords at it; a file shorter than the think parameters and one weapon record,
// or longer than the buffer, is refused with one line (false) and the installed table stays.
constexpr uint32_t kFldEnemyWeaponRecordSize = 24;
bool Q_FldEnemy_InstallTableImage(const void* data, uint32_t size);
// The installed table's weapon record of a held weapon type; 0 without a table or for a type past
// the records the file held.
GuestAddress Q_FldEnemy_WeaponRecord(int32_t heldType);

// ---- The enemy pop scheduler ----
KwlnTask* Q_FldUnit_CreateEnemyPopSchedulerTask(KwlnTask* parent);
GuestAddress Q_FldUnit_UpdateEnemyPopSchedulerTask(KwlnTask* task);
void Q_FldUnit_DestroyEnemyPopSchedulerTask(KwlnTask* task);
int32_t Q_FldUnit_IsEnemyPopReady(KwlnTask* task);
void Q_FldUnit_SetEnemyPopPaused(KwlnTask* task, int32_t value);
void func_001d3810(KwlnTask* task, int32_t value);
void Q_FldUnit_ShortenReaperLimit(KwlnTask* task, uint32_t factor);
int32_t Q_FldUnit_GetReaperCountdownStage(KwlnTask* task);
int32_t Q_FldUnit_GetReaperSecondsRemaining(KwlnTask* task);
void Q_FldUnit_SummonReaperNow(KwlnTask* task);

// ---- Neighbours, behind one replaceable table ----
struct FldEnemyUnitCalls {
  // The battle data: a new enemy group for the encounter (its DatUnitGenus, 0 when none).
  GuestAddress (*create_genus)(int32_t encounter);
  int32_t (*flag)(int32_t flag);
  void (*set_flag)(int32_t flag, int32_t value);
  uint32_t (*scenario_mode)();
  // The encounter tables and the dungeon floor.
  int32_t (*pick_encounter)(int32_t major, int32_t minor, int32_t floor);
  int32_t (*floor_enemy_count)(int32_t major, int32_t minor, int32_t floor);
  int32_t (*floor_keep_count)(int32_t major, int32_t minor, int32_t floor);  // Q_Encount_001d76e0
  int32_t (*current_floor)();
  int32_t (*floor_effect)();
  // Models and the scene.
  GuestAddress (*create_model)(uint16_t type, int16_t id);
  int32_t (*model_ready)(GuestAddress model);  // mdlStreamRead
  GuestAddress (*create_char_res)(uint32_t index, int32_t shadow, GuestAddress model);
  void (*anim_set)(GuestAddress model, int32_t slot, int32_t motion, int32_t blend, int32_t loop);
  void (*scale)(GuestAddress model, const float* scale, int32_t mode);
  void (*attach_base_ring)(GuestAddress sceneRes, GuestAddress model, float radius);
  // The enemy's tasks and the party support's field icon.
  KwlnTask* (*create_mover)(GuestAddress sceneRes);
  KwlnTask* (*create_think)(int32_t row);
  int32_t (*will_engage)(GuestAddress row);
  KwlnTask* (*create_icon)();  // no parent, icon kind 5, priority 4184
  void (*icon_model)(KwlnTask* icon, GuestAddress model);
  void (*icon_visible)(KwlnTask* icon, int32_t on);
  // The reaper's spawn position into out.
  void (*reaper_position)(float* out);
  // Files: exists, a request read at once (0 when refused), loaded, dropped.
  int32_t (*file_exists)(const char* path);
  GuestAddress (*read_now)(const char* path);
  GuestAddress (*request)(const char* path);
  int32_t (*file_loaded)(GuestAddress request);
  void (*destroy_request)(GuestAddress request);
};
const FldEnemyUnitCalls& fld_enemy_unit_calls();
const FldEnemyUnitCalls& fld_enemy_unit_default_calls();
void Q_FldUnit_UseEnemyCalls(const FldEnemyUnitCalls* calls);

// Of neighbours not built yet (trap bodies in the pending.cpp of their folders).
GuestAddress datUnitCreateEc(int32_t encounter);
int32_t Q_FldDungeon_GetCurrentFloor();
// The reaper's spawn position (Pennick/w_stparts_ene_route.h).
void W_StParts_FindReaperSpawnPos(float* out);
