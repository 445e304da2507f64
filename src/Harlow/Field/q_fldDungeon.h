// The "automatic dungeon " task: it carries a run through the dungeon tower floor by floor from
// the floor table, creates one field root per floor, keeps the run's resources (the dungeon
// script, the shared floor-object model, the battle-effect tasks and their archive, the floor's
// effect file) and rolls each floor's effect. The queries are safe without a task.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "Harlow/Field/q_data.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Records ----
// One floor of the floor table (a plain array indexed by floor number, no header).
struct FldDungeonFloor {
  uint16_t major;
  uint16_t minor;      // 0 on random floors
  uint16_t padChance;  // teleport-pad chance in percent
  uint8_t leastRoomCells;
  uint8_t mostRoomCells;
  uint32_t flags;       // handed to the field root; bit 0: no sealing in the generator
  uint8_t blockScript;  // "field/script/dungeonat%02d.bf"
  uint8_t effectFile;   // "field/effect/DNG%02d.EPL"; kFldDungeonNoEffectFile = none
  uint8_t unused14[2];
};
static_assert(sizeof(FldDungeonFloor) == 16 && offsetof(FldDungeonFloor, flags) == 8 &&
              offsetof(FldDungeonFloor, blockScript) == 12 && offsetof(FldDungeonFloor, effectFile) == 13);
constexpr int32_t kFldDungeonFloorCount = static_cast<int32_t>(kFldFloorTableSize / sizeof(FldDungeonFloor));
constexpr uint8_t kFldDungeonNoEffectFile = 0xFF;
// Bit 31 of the root's flags: a field different from the one before (the rooms load anew).
constexpr uint32_t kFldDungeonFreshField = 0x80000000u;

// The task's work.
enum FldDungeonState : int32_t {
  kFldDungeonStart = 0,
  kFldDungeonStartEffect = 1,
  kFldDungeonCreateRoot = 2,
  kFldDungeonRunning = 3,
  kFldDungeonAdvance1 = 4,
  kFldDungeonAdvance2 = 5,
  kFldDungeonAdvance3 = 6,
  kFldDungeonNextFloor = 7,
  kFldDungeonStratum = 8,
  kFldDungeonEnd = 9,
};
struct FldDungeonWork {
  int32_t state;  // FldDungeonState
  int32_t floor;
  int32_t arrival;   // handed to the field root; 0 once the run advances
  int32_t shutdown;  // 1: the run is to end
  int32_t unused16;
  GuestAddress scriptRequest;  // HCdvdRequest of the dungeon script
  GuestAddress rootTask;
  GuestAddress stratumTask;
  GuestAddress floorTable;
  uint32_t nextFlags;   // for the next field root; cleared once it is created
  int32_t floorEffect;  // 0 to 4
  GuestAddress effectTask;  // the floor effect file's "epl(harlow)" task
  int32_t effectSlot;
  GuestAddress scriptImage;  // own copy
  uint32_t scriptSize;
  int32_t unused60;
};
static_assert(sizeof(FldDungeonWork) == 64 && offsetof(FldDungeonWork, scriptRequest) == 20 &&
              offsetof(FldDungeonWork, nextFlags) == 36 && offsetof(FldDungeonWork, effectTask) == 44 &&
              offsetof(FldDungeonWork, scriptImage) == 52);

// ---- Guest words of the run ----
// sFldDungeonTask is kFldDungeonTaskWord (q_sequence.h); sFldDungeonObjModel is
// kFldDungeonFloorModel (field.h). The executable's places of the two below are not known: they
// are among the field's run words.
constexpr FldFreeWord kFldBtlEffectArchive{kFldFreeRunWords + 0xC};          // sFldBtlEffectArchive
constexpr FldFreeWord kFldDungeonObjModelCompanion{kFldFreeRunWords + 0x10};  // cleared with the model
constexpr int32_t kFldBtlEffectSlots = 10;
constexpr int32_t kFldFlagStratum = 5153;

// ---- The task ----
KwlnTask* Q_FldDungeon_CreateTask(KwlnTask* parent, int32_t floor, int32_t arrival);
GuestAddress Q_FldDungeon_UpdateTask(KwlnTask* task);
void Q_FldDungeon_DestroyTask(KwlnTask* task);
void Q_FldDungeon_BeginNextFloor();
// Q_FldDungeon_RequestShutdown (): 0 without a task, else 1 (field.h).

// ---- Queries (neutral without a task) ----
// Q_FldDungeon_GetCurrentFloor (): field.h.
int32_t Q_FldDungeon_IsCurrentFloorExplorable();
const FldDungeonFloor* Q_FldDungeon_GetCurrentFloorData();
GuestAddress Q_FldDungeon_GetScrMemory();
uint32_t Q_FldDungeon_GetScrSize();
// Q_FldDungeon_GetFloorEffect (): q_unit_calls.h.
float Q_FldDungeon_GetExpMultiplier();
// The record of a floor, or null outside the table.
const FldDungeonFloor* fld_dungeon_floor(int32_t floor);

// ---- Run resources ----
void Q_FldDungeon_RequestScript();
int32_t Q_FldDungeon_CreateScrMemory(GuestAddress request);
void Q_FldDungeon_DestroyScrMemory();
void Q_FldDungeon_RequestBattleEffectArchive();
int32_t Q_FldDungeon_CreateBattleEffectTasks();
int32_t Q_FldDungeon_AreBattleEffectTasksLoaded();
void Q_FldDungeon_DestroyBattleEffectTasks();
GuestAddress Q_FldDungeon_RequestBlockScript(int32_t block);
int32_t Q_FldDungeon_IsRequestLoaded(GuestAddress request);
void Q_FldDungeon_StartEffectEpl();
void Q_FldDungeon_StopEffectEpl();
int32_t Q_FldDungeon_RollFloorEffect(const FldDungeonFloor* record);
// The disc paths of a block script and of a floor effect file.
void fld_dungeon_block_script_path(char* out, size_t size, int32_t block, uint32_t scenarioMode);
void fld_dungeon_effect_path(char* out, size_t size, int32_t number);

// ---- The task's neighbours (tests put recorders here) ----
struct FldDungeonTaskCalls {
  GuestAddress (*create_model)(uint16_t type, int16_t id, const char* path, uint32_t flags);
  int32_t (*model_streamed)(GuestAddress model);
  void (*destroy_model)(GuestAddress model);
  KwlnTask* (*create_epl)(KwlnTask* parent, const char* path, uint32_t length, GuestAddress archive);
  int32_t (*epl_loaded)(GuestAddress task);
  int32_t (*start_epl_slot)(GuestAddress task, const float* position);
  void (*stop_epl_slot)(GuestAddress task, int32_t slot);
  void (*stop_all_epl_slots)(GuestAddress task);
  KwlnTask* (*create_root)(KwlnTask* parent, int32_t major, int32_t minor, int32_t arrival, uint32_t flags,
                           int32_t least, int32_t most, int32_t chance);
  void (*root_shutdown)(KwlnTask* root, int32_t value);
  void (*root_fade_hold)(KwlnTask* root, int32_t value);
  KwlnTask* (*create_stratum)(KwlnTask* parent);
  void (*set_flag)(int32_t flag, int32_t value);
  int32_t (*aux)(int32_t n);
  void (*set_aux)(int32_t n, int32_t value);
  uint32_t (*scenario_mode)();
  int32_t (*party_id)(int32_t slot);
  uint32_t (*random)();
  int32_t (*random_or_boss_floor)();  // the current field
  void (*destroy_room)(GuestAddress record);
  void (*destroy_pc_badstat)();
};
// Replaces them (null: the neighbours' own functions again).
void Q_FldDungeon_UseCalls(const FldDungeonTaskCalls* calls);
