// Boss encounters: how a battle becomes a boss battle (the set-up at INIT), the boss record inside
// the battle work, and the hooks the battle core, actions and camera call at fixed moments. Every
// hook reads the encounter id afresh from the battle's enemy genus and switches on it; ordinary
// encounters pass through every hook without effect (answer 0).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlUnit;

// The boss encounters: 0x1A0 to 0x1B4 in a row, and 0x1C8.
constexpr uint16_t kBtlBossFirst = 0x1A0;
constexpr uint16_t kBtlBossLast = 0x1B4;
constexpr uint16_t kBtlBoss1C8 = 0x1C8;

// Presence bits (BtlWork::encounterFlags), set by the set-up.
constexpr uint32_t kBtlBossOpening = 0x01;      // all 22: boss opening at unit creation, load and start
constexpr uint32_t kBtlBossEnemyDead = 0x02;    // 0x1A0..0x1B4: a won battle goes to ENEMY DEAD
constexpr uint32_t kBtlBossKeepOthers = 0x08;   // 0x1A0..0x1B4: other units are not faded out
constexpr uint32_t kBtlBossCamera = 0x10;       // all 22: boss camera states replace standard ones
constexpr uint32_t kBtlBossNoTurnStart = 0x20;  // 0x1AD: no turn-start panel call nor voice
constexpr uint32_t kBtlBossSkillPath = 0x40;    // 0x1C8: the forced skill-execution path
constexpr uint32_t kBtlBossTurnRule = 0x80;     // the formation step's turning rule
// Option bits (BtlWork::flags) the set-up changes.
constexpr uint32_t kBtlOptionResultScreens = 0x400;
constexpr uint32_t kBtlOptionIdleFidget = 0x10000;
constexpr uint32_t kBtlOptionBossBattle = 0x200000;
constexpr uint32_t kBtlOptionRushMarking = 0x4000000;

// The boss record (116 bytes inside BtlWork), cleared at the start of every battle.
struct BtlBossRecord {
  GuestAddress pakRequest;   // file request of the boss pack, 0 none
  GuestAddress cameraBlock;  // this boss's BtlBossCameraBlock
  int32_t procBattleStart;   // enemy-script procedure indices, -1 none
  int32_t procActionStart;
  int32_t procActionEnd;
  GuestAddress eventTask;      // the running boss event script task, 0 none
  int32_t phaseActionId[3];    // per event phase: the action's running id at its last start
  int32_t phaseActionTurn[3];  // per event phase: that action's turn count then
  uint32_t scratch[16];        // per-encounter words, named by record position +48 to +108
  int16_t cameraSet;           // boss camera set 0, 1 or 2
  uint8_t pad114[2];
};
static_assert(sizeof(BtlBossRecord) == 116 && offsetof(BtlBossRecord, eventTask) == 20 &&
              offsetof(BtlBossRecord, phaseActionId) == 24 && offsetof(BtlBossRecord, scratch) == 48 &&
              offsetof(BtlBossRecord, cameraSet) == 112);

// The camera data of one boss; block 0 belongs to 0x1C8, block n (1..21) to 0x1A0 + n - 1.
constexpr uint32_t kBtlBossCameraBlockBytes = 1044;

// The running battle's boss record, or null while no battle exists.
BtlBossRecord* btlBossRecord();
// The running battle's encounter id, read afresh from its enemy genus; -1 while no battle runs or
// the battle names no enemy genus.
int32_t btlBossEncounterId();
// The bytes a lookup may read of the enemy AI script image at `image` (0 for none).
uint32_t btlBossEnemyScriptBytes(GuestAddress image);
// A boss scratch word by its position in the record (48, 52, ... 108).
uint32_t& btlBossScratch(BtlBossRecord* record, uint32_t position);

// The hooks. (btlBossInitEncounter, btlBossOnUnitLoad, btlBossStart, btlBossRunEnemyDeadHook,
// func_002fac80 and FUN_002fd7c0 are declared with the main state's calls, btlBossOnActionCreate
// with the actions'.)
// Placement: 1 when the boss placed all units (the caller skips its own work), else 0.
int32_t btlBossPlaceUnits();
// The opening formation: boss pack member n played on the hero's unit, on packet list 2.
void btlBossCreateModePacket(int32_t member);
// The end check: 1 when the battle is won although enemies live.
int32_t FUN_002fd660();
// After a result is applied: forwards to the encounter's result rule (0x1A5, 0x1B4), else 0.
int32_t func_002faa50(GuestAddress source, GuestAddress target, GuestAddress result);
// Every frame for every unit.
void FUN_002fd520(GuestAddress unit);
// After the command enables are set, before the command input opens: 0x1AD's disabling.
void FUN_002fd820();

// One row of the encounter table the hooks dispatch through: the encounter's own rules for each
// hook (null where the hook does nothing for it or carries the case itself) and the answers the
// hooks give.
struct BtlBossRow {
  uint16_t first, last;  // the encounter ids the row covers
  void (*place)();
  void (*start)();       // the encounter's own opening; null plays the mode packet
  int16_t startMember;   // the mode packet's pack member
  uint8_t startAnswer;   // btlBossStart's answer
  uint8_t createAnswer;  // btlBossOnActionCreate's answer
  int32_t (*actionCreate)(GuestAddress action);
  void (*unitLoad)();
  void (*enemyDead)();
  int32_t (*endCheck)();
  int32_t (*perFrame)(GuestAddress unit);
  int32_t (*result)(GuestAddress source, GuestAddress target, GuestAddress record);
};
// The table of the boss encounters, `count` rows.
const BtlBossRow* btlBossDefaultRows(size_t* count);
// Tests install their own rows; null restores the table.
void btlBossUseRows(const BtlBossRow* rows, size_t count);

// Providers the hooks call, in one table so that tests can stand in for them. Defaults: the real
// functions (trap bodies where their module is not built yet).
struct BtlBossCalls {
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*copy_record)(GuestAddress state, GuestAddress record);
  GuestAddress (*pak_file)(uint16_t member);
  BtlPacket* (*formation_packet)(GuestAddress state, GuestAddress from, GuestAddress to, int32_t mode,
                                 int32_t flags);
  void (*release_state)(GuestAddress state);
  void (*move_genus_first)(int32_t side);
  int32_t (*move_action_to_front)(GuestAddress action);
  int32_t (*add_action)(GuestAddress action);
  void (*init_semblan)(BtlUnit* owner, int32_t semblanId);
  // The command disables of the battle panels, in the order 0x1AD applies them.
  void (*disable_attack)();
  void (*disable_wait)();
  void (*disable_item)();
  void (*disable_semblan)();
  void (*disable_operation)();
  void (*disable_escape)();
};
BtlBossCalls btlBossDefaultCalls();
// Null restores the defaults.
void btlBossUseCalls(const BtlBossCalls* calls);

// What the models ask of the boss rules.
struct BtlCameraStateEntry;

// The boss index of enemies 233 to 296, else -1.
int32_t func_002f6c50(int32_t enemy_id);
// The data address of the first member of the current battle's boss resource pack.
GuestAddress func_002f8810();
// The data of member n of the loaded boss pack.
GuestAddress btlBossGetPakFile(uint16_t member);

// Event procedures.
// Starts the running encounter's event procedure for the phase (0 BTLSTART, 1 ACTSTART, 2 ACTEND)
// as a script task; 1 when started.
int32_t btlBossStartScriptProcedure(GuestAddress action, int32_t phase);
// 1 while the remembered boss event task still exists (forgets it once ended).
int32_t btlBossIsEventTaskRunning();
// Non-zero while a boss event task is remembered.
int32_t btlBossHasEventTask();
// In a boss battle, the boss camera set's entry for the camera state when it has an init or an
// update; else null.
const BtlCameraStateEntry* btlBossGetCameraStateEntry(int32_t state);
struct BtlUnit;
// A boss override of an enemy's model animation index for a battle animation id, or -1.
int32_t btlBossGetUnitAnimation(BtlUnit* unit, int32_t anim);
// Blend frames of the return to the stance for certain bosses, or -1; reads the animation id that
// follows the flags word.
int32_t func_002f9560(BtlUnit* unit, uint16_t* animFlags);
// The unit geometry's hooks: an enemy's geometry block override (0 for none), the reach of an
// attack on a target (negative for none) and the placement answer (1 when the point was filled).
GuestAddress func_002fc410(BtlUnit* unit);
float func_002fc5d0(BtlUnit* unit, BtlUnit* target, int32_t kind);
int32_t func_002f8ea0(BtlUnit* unit, float* point);

// The rule overrides the general code asks that have no other header: a boss's own Semblan-change
// formation state (0 for none), its bounds row (the five values as a geometry block, 0 for none),
// the unit-turning tests of the formation step, the ATTACK_DOWN_P camera's tests.
GuestAddress FUN_002fcf50(GuestAddress action);
GuestAddress func_002fc520(BtlUnit* unit);
int32_t btlBossFlagPairOk(BtlUnit* a, BtlUnit* b);
int32_t btlBossUnitsSameGenus(BtlUnit* a, BtlUnit* b);
int32_t btlBossUnitIsBoss(BtlUnit* unit);
int32_t FUN_002fdfa0(GuestAddress unit);

// What the overrides call, in one table so that tests can stand in for them. Defaults: the real
// functions (trap bodies where their module is not built yet).
struct BtlAction;
struct DatUnit;
struct BtlBossOverrideCalls {
  int32_t (*idle_weapon_anim)(BtlAction* action);
  int32_t (*is_movement)(GuestAddress semblan, int32_t skill, int32_t noTargetClass);
  int32_t (*no_target_class)(GuestAddress action);
  int32_t (*skill_is_physical)(int32_t skill);
  int32_t (*is_weapon_skill)(int32_t skill);
  int32_t (*knock_down_test)(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
  int32_t (*low_hp)(DatUnit* unit);
  int32_t (*buff_level)(DatUnit* unit, int32_t buff);
  int32_t (*boss_index)(int32_t enemyId);
  int32_t (*approach_1a7)(GuestAddress action, float* point);
  int32_t (*approach_1aa)(GuestAddress action, float* point);
};
BtlBossOverrideCalls btlBossOverrideDefaultCalls();
// Null restores the defaults.
void btlBossOverrideUseCalls(const BtlBossOverrideCalls* calls);
