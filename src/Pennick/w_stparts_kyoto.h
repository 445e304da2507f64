// The school-trip patrol characters of field (14, 5): four characters in the patrol rows of the unit
// block, two walking laps of route markers and two standing guard. A character who touches or sees
// a party member catches the party (everything freezes and a script of the field plays); one who
// only hears a member turns to the spot, waits and turns back while the others hold still. The
// loader task puts them on the field, one think task per character drives them, and the field
// event task pauses and resumes them around its menus.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_mover.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct FldUnit;

// The work of a "Kyoto_NpcThink proc" task (1,204 bytes, zeroed).
struct KyotoNpcThink {
  uint8_t patrolState;  // kPatrol*
  uint8_t patrolKind;   // 0 or 1 walks its route; 2 stands guard
  uint8_t npcRow;       // patrol row 0 to 3
  uint8_t unused3;
  int16_t routeIndex;  // the next route marker to queue
  uint8_t lap;         // 0, 1, 2
  uint8_t alertState;  // kAlert*
  uint8_t paused;      // 1 while the field's menus pause the patrol
  uint8_t unused9[3];
  GuestAddress scriptTask;  // the running interlude or final script task
  GuestAddress waitTask;    // the running "w wait task"
  uint8_t atStop;           // 1 while standing at a stop marker
  uint8_t unused21;
  int16_t stopFrames;
  uint8_t unused24[4];
  float suspectPos[3];  // where the heard party member stood
  int16_t savedPointCount;
  uint8_t unused42[2];
  // The mover's queued points put aside during an investigation; the first point's position is
  // also the point to face when turning back (returnPos, at byte 48).
  FldMovePoint savedPoints[kFldMoverSlots];
  GuestAddress viewSectorTask;  // ground display of the view cone
  GuestAddress hearCircleTask;  // ground display of the hearing circle
};
static_assert(sizeof(KyotoNpcThink) == 1204 && offsetof(KyotoNpcThink, scriptTask) == 12 &&
              offsetof(KyotoNpcThink, waitTask) == 16 && offsetof(KyotoNpcThink, atStop) == 20 &&
              offsetof(KyotoNpcThink, stopFrames) == 22 && offsetof(KyotoNpcThink, suspectPos) == 28 &&
              offsetof(KyotoNpcThink, savedPointCount) == 40 && offsetof(KyotoNpcThink, savedPoints) == 44 &&
              offsetof(KyotoNpcThink, savedPoints) + offsetof(FldMovePoint, pos) == 48 &&
              offsetof(KyotoNpcThink, viewSectorTask) == 1196 && offsetof(KyotoNpcThink, hearCircleTask) == 1200);

// patrolState.
constexpr uint8_t kPatrolWaiting = 0, kPatrolStarting = 1, kPatrolWalking = 2, kPatrolLapDone = 3,
                  kPatrolInterlude = 4, kPatrolFinal = 5, kPatrolFinished = 6;
// alertState: 2 to 7 investigate a noise.
constexpr uint8_t kAlertPatrolling = 0, kAlertCaught = 1, kAlertHeard = 2, kAlertHolding = 8;
constexpr uint8_t kPatrolKindGuard = 2;
constexpr int kKyotoNpcCount = 4;

// One row of sUnitFxConfigs (only the first three columns are read; the rest the logic holds as
// fixed values).
struct KyotoNpcFxConfig {
  float hearingRadius;
  float viewRange;
  float viewAngle;  // degrees
  float contactDistance;
  uint16_t frames[5];
  uint8_t unused26[2];
};
static_assert(sizeof(KyotoNpcFxConfig) == 28);
extern const KyotoNpcFxConfig sUnitFxConfigs[kKyotoNpcCount];

// The think work of a patrol row's think task, null when the row has none.
KyotoNpcThink* kyoto_npc_think(int row);

// The loader.
KwlnTask* W_StParts_CreateKyotoNpcModeReadProcTask(KwlnTask* parent);
GuestAddress W_StParts_UpdateKyotoNpcModeReadProcTask(KwlnTask* task);
void W_StParts_DestroyKyotoNpcModeReadProcTask(KwlnTask* task);
FldUnit* FUN_00457410();  // the first patrol row whose genus is empty, or null
int32_t W_StParts_SetupKyotoNpcRow(int32_t row);

// The think task.
KwlnTask* W_StParts_CreateKyotoNpcThinkProcTask(KwlnTask* parent, int32_t row, int32_t kind);
GuestAddress W_StParts_UpdateKyotoNpcThinkProcTask(KwlnTask* task);
void W_StParts_DestroyKyotoNpcThinkProcTask(KwlnTask* task);
int32_t FUN_00458cb0(KwlnTask* task, int32_t row, int32_t hearing);  // detection check
int32_t FUN_00459790(KwlnTask* task, int32_t row);                   // the check without hearing
int32_t FUN_004589e0();           // no patrol mover has points and nobody is alert
int32_t FUN_00459e00(int32_t row);  // every other character holds still
void FUN_00458b00();              // every character: next lap, walking
void FUN_00458b60();              // every character: finished
void W_StParts_DestroyKyotoNpcFxTasks();

// Start, pause, resume, tear-down.
void W_StParts_StartKyotoNpcPatrol(KwlnTask* think);
void W_StParts_PauseKyotoNpcs();
void W_StParts_ResumeKyotoNpcs();
void W_StParts_DestroyKyotoNpcRows();

// The script command that starts the patrol (command 382).
int32_t W_Misc_ScrCmd_START_KYOTO_NPC_PATROL();

// Kept as part of the module; nothing calls them.
void FUN_00458920(KwlnTask* think);  // alertState 0
void FUN_00458870(KwlnTask* think);  // alertState 1
void FUN_004589d0(KwlnTask* think, uint8_t paused);
int32_t FUN_00458a80(int32_t row, int32_t marker);  // 1 when the marker is a stop marker of the row

// The patrol's neighbours behind one replaceable table: the program uses their own functions
// (trap bodies where one is not built yet), tests put recorders in their place.
struct KyotoNpcCalls {
  // Scenes: a resource record by id (0 when none), the character resource of an index for a model
  // (its record, 0 when none), visibility, the overhead icon, destruction.
  GuestAddress (*get_res)(uint32_t resId);
  GuestAddress (*create_char_res)(uint32_t index, GuestAddress model);
  void (*set_res_visible)(uint32_t resId);
  void (*set_icon)(uint32_t resId, int32_t icon);
  void (*destroy_res)(uint32_t resId);
  // Units, levels and models.
  GuestAddress (*create_genus)(int32_t character);
  void (*destroy_genus)(GuestAddress genus);
  int32_t (*level_of)(int32_t character);
  GuestAddress (*create_model)(uint16_t type, int16_t id);  // with the character's weapons attached
  int32_t (*model_loaded)(GuestAddress model);
  void (*anim_set)(GuestAddress model, int32_t motion, int32_t blend, int32_t loop);
  void (*destroy_model)(GuestAddress model);
  int32_t (*idle_anim)(int32_t character);
  // Collision controllers (the scene resource's byte 480).
  void (*ctl_rotate)(KwlnTask* ctl, const float* axis, float degrees);
  void (*ctl_set_position)(KwlnTask* ctl, const float* position);
  void (*ctl_set_flags)(KwlnTask* ctl, uint32_t bits);
  void (*ctl_get_pos)(KwlnTask* ctl, float* out);
  // Collision movers.
  KwlnTask* (*create_mover)(GuestAddress sceneRes);
  int32_t (*mover_count)(KwlnTask* mover);
  int32_t (*mover_add_move)(KwlnTask* mover, const float* position, float speed);
  int32_t (*mover_add_turn)(KwlnTask* mover, const float* position, int32_t ticks);
  FldMovePoint* (*mover_point)(KwlnTask* mover, int32_t index);
  void (*mover_set_point)(KwlnTask* mover, int32_t index, const FldMovePoint* point);
  void (*mover_set_count)(KwlnTask* mover, int32_t count);
  void (*mover_clear)(KwlnTask* mover);
  void (*mover_path_mode)(KwlnTask* mover, int32_t mode);
  void (*mover_turn_mode)(KwlnTask* mover, int32_t ticks);
  void (*mover_update_mode)(KwlnTask* mover, int32_t mode);
  // Sight and distance: strict within-distance, and the view wedge with line of sight.
  int32_t (*within_distance)(const float* a, const float* b, float distance);
  int32_t (*line_of_sight)(GuestAddress matrix, const float* target, float fov, float range);
  // Tasks the patrol starts: the "w wait task", the field's script (a copy or in place), the
  // ground display (a sector marker).
  KwlnTask* (*create_wait)(KwlnTask* parent, int32_t frames, int32_t procedure);
  KwlnTask* (*script_copy)(const void* image, uint32_t size, int32_t procedure);
  KwlnTask* (*script_in_place)(void* image, uint32_t size, int32_t procedure);
  KwlnTask* (*create_marker)(KwlnTask* parent, GuestAddress model, float angle, float radius, uint32_t colour);
  // The field lock: the hero's control flags, the enemy pop scheduler's second pause word, the
  // NPC interaction lock.
  void (*pad_flags)(KwlnTask* pad, int32_t flags);
  void (*pop_pause)(KwlnTask* pop, int32_t value);
  void (*interaction_lock)(KwlnTask* eventTask, int32_t value);
};
const KyotoNpcCalls& kyoto_npc_calls();
const KyotoNpcCalls& kyoto_npc_default_calls();
void W_StParts_UseKyotoNpcCalls(const KyotoNpcCalls* calls);  // null: the neighbours' own

// The "w wait task" (w_stparts_dead.cpp).
KwlnTask* W_StParts_CreateWaitTask(KwlnTask* parent, int32_t frames, int32_t procedure);
