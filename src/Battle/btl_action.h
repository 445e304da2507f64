// Battle actions: the record that carries one unit's turn through the 36 action states, the
// action list of the battle work, the state table and its dispatch, creation, the delayed switch,
// the per-frame update, destruction, the look-ups and the flush of the pending scene resets.
// Actions are guest addresses of their records; state handlers take the host record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// One landed result on one target (28 bytes).
struct BtlResolution {
  int32_t hpDelta;  // negative is damage
  int32_t spDelta;
  uint32_t inflicted;  // status bits; 0x100000 knocked down
  uint32_t cured;
  int32_t effect;
  int16_t drainHp;
  int16_t drainSp;
  int8_t reaction;    // reaction animation id
  uint8_t attribute;  // 0xFF in a cleared record
  uint16_t flags;     // 0x1 gets up, 0x2 get-up animation, 0x4 the attacker stumbles
};
static_assert(sizeof(BtlResolution) == 28 && offsetof(BtlResolution, attribute) == 25);

// The command and its targets (80 bytes).
struct BtlCommand {
  GuestAddress targets[12];  // the targets' action records; slot 0 the first target
  uint8_t aiScriptPending;
  uint8_t pad49;
  uint16_t targetCount;
  int16_t kind;  // kBtlCommand* below
  uint16_t skillId;
  uint16_t itemId;
  uint16_t chosenSkillId;
  uint16_t semblanId;
  int16_t summonIds[3];
  uint16_t savedKind, savedSkill;
  uint16_t overrideItem, overrideChance;
  GuestAddress aiScriptTask;
};
static_assert(sizeof(BtlCommand) == 80);

// The target cursor's candidate list (64 bytes).
struct BtlTargetSelection {
  GuestAddress candidates[12];
  uint64_t rememberedUid;
  uint16_t count;
  uint16_t current;
  uint8_t pad60[4];
};
static_assert(sizeof(BtlTargetSelection) == 64 && offsetof(BtlTargetSelection, rememberedUid) == 48);

// What the result resolution stores for an action as actor and as target.
struct BtlResultBlock {
  uint8_t entryCount;
  uint8_t swingCount;
  uint8_t turnBonus;
  uint8_t pad3;
  int16_t outcome;  // 1 hit, 4 miss, 0x100 absorbed, 0x200 repelled, 0x400 blocked
  int16_t hitKind;  // 1 normal, 2 critical, 4 weak, 8, 16
  int32_t killed;
  int32_t repelled;
  int32_t cannotUse;
  int16_t messageId;
  int16_t commentIndex;
  BtlResolution entries[32];
};
static_assert(sizeof(BtlResultBlock) == 920 && offsetof(BtlResultBlock, entries) == 24);

// The action record (1,200 bytes of guest memory).
struct BtlAction {
  uint64_t uid;  // owner of the packets its states create
  int32_t runningId;
  uint16_t state;
  uint16_t pendingState;  // 0 none
  uint16_t prevState;
  uint16_t pendingDelay;
  uint16_t decisionState;
  uint16_t outOfTurnState;
  uint16_t flagsA;  // kBtlActA* below
  uint16_t flagsB;  // kBtlActB* below
  int32_t frames;   // state frame counter: 0 on entry, +2 per update call
  uint32_t turnCount;
  int32_t idleAnimTimer;
  uint8_t extraTurns;
  uint8_t bonusTurns;
  uint8_t pad42[2];
  GuestAddress unit;  // the BtlUnit; 0 none
  uint16_t idleShuffleCount;
  uint16_t idleShuffleCountdown;
  BtlCommand command;
  uint8_t pad132[4];
  BtlTargetSelection selection;
  BtlResultBlock result;
  int16_t endureId;
  uint8_t ailmentTurns[24];
  uint8_t pad1146[2];
  uint32_t work[3];
  int16_t work4;
  uint8_t pad1162[2];
  GuestAddress work5;
  uint32_t work6;
  uint16_t eventReturnState;
  uint8_t pad1174[2];
  GuestAddress eventCallback;  // "i", polled by the EVENT state
  // Bytes no reader names: the links keep the record's last eight bytes.
  uint8_t reserved1180[12];
  GuestAddress prev;
  GuestAddress next;
};
static_assert(sizeof(BtlAction) == 1200);
static_assert(offsetof(BtlAction, runningId) == 8 && offsetof(BtlAction, state) == 12 &&
              offsetof(BtlAction, flagsA) == 24 && offsetof(BtlAction, flagsB) == 26 &&
              offsetof(BtlAction, frames) == 28 && offsetof(BtlAction, turnCount) == 32 &&
              offsetof(BtlAction, unit) == 44 && offsetof(BtlAction, command) == 52 &&
              offsetof(BtlAction, selection) == 136 && offsetof(BtlAction, result) == 200 &&
              offsetof(BtlAction, endureId) == 1120 && offsetof(BtlAction, work) == 1148 &&
              offsetof(BtlAction, eventReturnState) == 1172 && offsetof(BtlAction, eventCallback) == 1176 &&
              offsetof(BtlAction, prev) == 1192 && offsetof(BtlAction, next) == 1196);

// Flags word A.
constexpr uint16_t kBtlActAUpdate = 0x0001, kBtlActADecided = 0x0002, kBtlActAOutOfTurn = 0x0004,
                   kBtlActAKnockDown = 0x0008, kBtlActANoApproach = 0x0010, kBtlActALeaves = 0x0020,
                   kBtlActACutInVoice = 0x0040, kBtlActAEscapeDeclined = 0x0080, kBtlActAAssist = 0x0100,
                   kBtlActALookAtReleased = 0x0200, kBtlActASemblanChange = 0x0400, kBtlActACritical = 0x0800,
                   kBtlActAHit = 0x1000, kBtlActAKnockedDown = 0x2000, kBtlActAQuick = 0x4000,
                   kBtlActASkipTurn = 0x8000;
// Flags word B.
constexpr uint16_t kBtlActBHasUnit = 0x01, kBtlActBRelease = 0x02, kBtlActBSuspended = 0x04,
                   kBtlActBInBattle = 0x08, kBtlActBSemblan = 0x10, kBtlActBRewards = 0x20, kBtlActBTurn = 0x40;

// Command kinds.
constexpr int16_t kBtlCommandAttack = 1, kBtlCommandSkill = 2, kBtlCommandItem = 3, kBtlCommandSelect = 4,
                  kBtlCommandSemblan = 5, kBtlCommandEscape = 6, kBtlCommandSummon = 9, kBtlCommandAnalyze = 10,
                  kBtlCommandEnemyEscape = 12, kBtlCommandRush = 13;

// State ids.
enum BtlActionState : uint16_t {
  kBtlActNon, kBtlActStandBy, kBtlActStart, kBtlActStartHome, kBtlActChangeFormation, kBtlActCommand,
  kBtlActTarget, kBtlActAnalyze, kBtlActAI, kBtlActAuto, kBtlActSupport, kBtlActBad, kBtlActReady,
  kBtlActMoveTarget, kBtlActMoveHome, kBtlActAttack, kBtlActSkill, kBtlActReinforce, kBtlActSummon,
  kBtlActAssist, kBtlActEvent, kBtlActError, kBtlActEndure, kBtlActWait, kBtlActSemblan, kBtlActBadDamage,
  kBtlActEscapeMes, kBtlActEscape, kBtlActRoundUpMes, kBtlActRoundUp, kBtlActPacket, kBtlActEnd,
  kBtlActEndHome, kBtlActDead, kBtlActExit, kBtlActTest, kBtlActStateCount
};

// One row of the action state table: guest function addresses ("vp") and the name's guest address.
struct BtlActionStateEntry {
  GuestAddress init;
  GuestAddress update;
  GuestAddress name;
};
static_assert(sizeof(BtlActionStateEntry) == 12);
// The table the machine reads (tests put recording handlers in it).
BtlActionStateEntry* btlActionStateTable();

// The battle pending-reset bits (BtlWork::pendingResets) and their flag in BtlWork::flags.
constexpr uint32_t kBtlFlagResetsPending = 0x400000;
constexpr uint16_t kBtlResetIdle = 0x01, kBtlResetFormation = 0x02, kBtlResetCamera = 0x04,
                   kBtlResetCrossfade = 0x08, kBtlResetFadeIn = 0x10, kBtlResetLookAt = 0x20;

// The record at a guest address (null for 0).
inline BtlAction* btl_action_at(GuestAddress a) { return a ? qz_guest_ptr<BtlAction>(a) : nullptr; }

GuestAddress btlActionCreate();
GuestAddress btlActionCreateWithUnit(int16_t side, uint16_t charId, GuestAddress dataUnit);
void btlActionSetUnit(GuestAddress action, GuestAddress unit);
void btlActionEnableUpdate(GuestAddress action);
void btlActionDisableUpdate(GuestAddress action);
int32_t btlActionSetState(GuestAddress action, uint16_t state);
void btlActionSetStateWithDelay(GuestAddress action, uint16_t state, uint16_t delay);
void btlActionUpdateAll();
void btlActionDestroyAll();
GuestAddress btlActionFindById(int32_t runningId);
GuestAddress btlActionFindByUnit(GuestAddress unit);
void btlActionFlushPendingResets(GuestAddress action);
// Helpers of the approach and the plain attack: 1 when the unit attacks from a distance; the
// four effect formation slots the plain attack plays for a skill.
int32_t btlActionUsesRangedAttack(GuestAddress action);
void btlActionGetAttackEffectFormations(GuestAddress action, uint16_t skill, int16_t* swing, int16_t* heavy,
                                        int16_t* finishLight, int16_t* finishHeavy);
// Clears a result record: all bytes 0 but the attribute, 0xFF.
void btlActionResolutionReset(void* record);

// The program-wide running-id counter (first value 1); tests set it to reach the wrap.
int32_t btl_action_next_id();
void btl_action_set_next_id(int32_t id);

// The state handlers (the table's entries). NON's do nothing; the others belong to the states'
// own modules.
#define BTL_ACTION_STATE_HANDLERS(X)                                                                     \
  X(StandBy) X(Start) X(StartHome) X(ChangeFormation) X(Command) X(Target) X(Analyze) X(AI) X(Auto)      \
  X(Support) X(Bad) X(Ready) X(MoveTarget) X(MoveHome) X(Attack) X(Skill) X(Reinforce) X(Summon)         \
  X(Assist) X(Event) X(Error) X(Endure) X(Wait) X(Semblan) X(BadDamage) X(EscapeMes) X(Escape)          \
  X(RoundUpMes) X(RoundUp) X(Packet) X(End) X(EndHome) X(Dead) X(Exit) X(Test)
#define BTL_ACTION_DECLARE_STATE(Name)              \
  void btlActionInitState##Name(BtlAction* action); \
  void btlActionUpdateState##Name(BtlAction* action);
void btlActionInitStateNon(BtlAction* action);
void btlActionUpdateStateNon(BtlAction* action);
BTL_ACTION_STATE_HANDLERS(BTL_ACTION_DECLARE_STATE)

// Services of other battle modules that actions call (trap bodies in pending.cpp where their
// module is not built yet).
void btlTargetInit(BtlCommand* command);
int32_t btlOrderAddAction(GuestAddress action);
int32_t btlBossOnActionCreate(GuestAddress action);  // 1 for the bosses it marks (unread)
int32_t FUN_002d5bf0(GuestAddress unit);  // the hero in scenario mode
struct BtlPacket;
BtlPacket* btlUnitCreateLookAtDeactivatePacket(GuestAddress unit, int32_t mode);
BtlPacket* btlUnitCreateReturnToIdleAnimPacket(GuestAddress unit, int32_t blend);
BtlPacket* btlMainCreateUnitFadeInPacket(int32_t frames);
