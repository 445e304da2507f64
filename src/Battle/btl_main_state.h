// The battle's main state machine: the state table, the one step per frame and the stage calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "platform/runtime/guest_memory.h"

struct BtlStateBlock;

// Main state ids.
enum : int32_t {
  kBtlStateNull = 0,
  kBtlStateNon = 1,
  kBtlStateInit = 2,
  kBtlStateSceneSet = 3,
  kBtlStateUnitCreate = 4,
  kBtlStateUnitLoad = 5,
  kBtlStateStart = 6,
  kBtlStateAction = 7,
  kBtlStateRevivalMes = 8,
  kBtlStateRevival = 9,
  kBtlStateWin = 10,
  kBtlStateEnemyDead = 11,
  kBtlStateCondition = 12,
  kBtlStateLose = 13,
  kBtlStateFadeOut = 14,
  kBtlStateEnd = 15,
  kBtlStateResult = 16,
  kBtlStateExit = 17,
  kBtlStateTest = 18,
  kBtlStateMc = 19,
  kBtlStateCount = 20,
};

// One entry of the state table: guest function addresses (init "vp", update "ip", both called
// with the state block) and the guest address of the state's name.
struct BtlMainStateEntry {
  GuestAddress init;
  GuestAddress update;
  GuestAddress name;
};
static_assert(sizeof(BtlMainStateEntry) == 12);

// The console executable's copy of the table, bound to the same handlers.
constexpr GuestAddress kBtlMainStateTable = 0x693760;
// The message file image of the retry question.
constexpr GuestAddress kBtlRevivalMessageImage = 0x6935C0;

// The table built at start-up (20 entries).
const BtlMainStateEntry* btlMainStateTable();

// Selects a state: its init runs at once; the pending next state is kept.
void btlMainSetState(int32_t state);
// Selects NON and clears the pending next state (battle creation).
void btlMainSetStateNon();
// One step of the machine (the battle task, every frame).
void btlMainUpdateState();
// Starts loading the battle stage; 0 until the stage is ready.
void btlMainLoadScene();
int32_t btlMainTryLoadFinishScene();
// Destroys the stage.
void btlMain0029e370();

// The states' handlers (state block in, next state id or 0 out).
void btlMainInitStateNon(BtlStateBlock* b);
int32_t btlMainUpdateStateNon(BtlStateBlock* b);
void btlMainInitStateInit(BtlStateBlock* b);
int32_t btlMainUpdateStateInit(BtlStateBlock* b);
void btlMainInitStateSceneSet(BtlStateBlock* b);
int32_t btlMainUpdateStateSceneSet(BtlStateBlock* b);
void btlMainInitStateUnitCreate(BtlStateBlock* b);
int32_t btlMainUpdateStateUnitCreate(BtlStateBlock* b);
void btlMainInitStateUnitLoad(BtlStateBlock* b);
int32_t btlMainUpdateStateUnitLoad(BtlStateBlock* b);
void btlMainInitStateStart(BtlStateBlock* b);
int32_t btlMainUpdateStateStart(BtlStateBlock* b);
void btlMainInitStateAction(BtlStateBlock* b);
int32_t btlMainUpdateStateAction(BtlStateBlock* b);
void btlMainInitStateRevivalMes(BtlStateBlock* b);
int32_t btlMainUpdateStateRevivalMes(BtlStateBlock* b);
void btlMainInitStateRevival(BtlStateBlock* b);
int32_t btlMainUpdateStateRevival(BtlStateBlock* b);
void btlMainInitStateWin(BtlStateBlock* b);
int32_t btlMainUpdateStateWin(BtlStateBlock* b);
void btlMainInitStateEnemyDead(BtlStateBlock* b);
int32_t btlMainUpdateStateEnemyDead(BtlStateBlock* b);
int32_t btlMainUpdateStateCondition(BtlStateBlock* b);
void btlMainInitStateLose(BtlStateBlock* b);
int32_t btlMainUpdateStateLose(BtlStateBlock* b);
void btlMainInitStateFadeOut(BtlStateBlock* b);
int32_t btlMainUpdateStateFadeOut(BtlStateBlock* b);
void btlMainInitStateEnd(BtlStateBlock* b);
int32_t btlMainUpdateStateEnd(BtlStateBlock* b);
void btlMainInitStateResult(BtlStateBlock* b);
int32_t btlMainUpdateStateResult(BtlStateBlock* b);
void btlMainInitStateExit(BtlStateBlock* b);
int32_t btlMainUpdateStateExit(BtlStateBlock* b);
void btlMainInitStateTest(BtlStateBlock* b);
int32_t btlMainUpdateStateTest(BtlStateBlock* b);
void btlMainInitStateMc(BtlStateBlock* b);
int32_t btlMainUpdateStateMc(BtlStateBlock* b);

// The fields of the action record (Battle/btl_action.h) the main states read.
namespace btl_action {
constexpr uint32_t kUid = offsetof(BtlAction, uid);        // u64
constexpr uint32_t kState = offsetof(BtlAction, state);    // u16
constexpr uint32_t kFlagsA = offsetof(BtlAction, flagsA);  // u16; 0x4 an out-of-turn turn
constexpr uint32_t kUnit = offsetof(BtlAction, unit);      // guest pointer to the BtlUnit
constexpr uint32_t kNext = offsetof(BtlAction, next);      // guest pointer, the next action of the list
constexpr uint32_t kSize = sizeof(BtlAction);
constexpr uint16_t kOutOfTurn = kBtlActAOutOfTurn;
constexpr uint16_t kStateExit = kBtlActExit;
}  // namespace btl_action

// The fields of the unit record (Battle/btl_unit.h) the main states read and write.
namespace btl_unit {
constexpr uint32_t kState = offsetof(BtlUnit, state);        // u32: 0x2 model present, 0x8 borrowed model
constexpr uint32_t kOptions = offsetof(BtlUnit, options);    // u32: 0x1 dead pose, 0x8 on the field, 0x200 revival animation
constexpr uint32_t kSide = offsetof(BtlUnit, side);          // u8
constexpr uint32_t kCharId = offsetof(BtlUnit, charId);      // u16
constexpr uint32_t kAnimId = offsetof(BtlUnit, animId);      // u16
constexpr uint32_t kAnimMode = offsetof(BtlUnit, animMode);  // u16
constexpr uint32_t kAnimSpeed = offsetof(BtlUnit, animSpeed);  // f32
constexpr uint32_t kModelRes = offsetof(BtlUnit, modelRes);  // u16
constexpr uint32_t kModel = offsetof(BtlUnit, model);        // guest pointer to the MdlModel
constexpr uint32_t kDatUnit = offsetof(BtlUnit, datUnit);    // guest pointer to the data unit
constexpr uint32_t kNewer = offsetof(BtlUnit, next);         // toward the newer units of the list
constexpr uint32_t kOlder = offsetof(BtlUnit, prev);         // toward the older units
}  // namespace btl_unit
