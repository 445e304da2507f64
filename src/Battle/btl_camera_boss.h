// The boss variants of the battle camera's states: the bodies the three boss camera sets name
// (Battle/btl_boss_res.h holds the sets' address), the boss data block they read and the fixed
// points and moves they play.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_camera.h"
#include "platform/runtime/guest_memory.h"

// A move of the boss data: two point pairs played over `frames` frames.
struct BtlBossCameraMove {
  int16_t frames;
  uint8_t pad2[2];
  float startEye[3];
  float startLook[3];
  float endEye[3];
  float endLook[3];
};
static_assert(sizeof(BtlBossCameraMove) == 52 && offsetof(BtlBossCameraMove, startEye) == 4 &&
              offsetof(BtlBossCameraMove, endEye) == 28 && offsetof(BtlBossCameraMove, endLook) == 40);

// A fixed point of the boss data: the eye and the point it looks at.
struct BtlBossCameraPoint {
  float eye[3];
  float look[3];
};
static_assert(sizeof(BtlBossCameraPoint) == 24);

// Parts of the boss data block (the record's cameraBlock) the camera reads, by byte offset.
constexpr uint32_t kBtlBossDataExecPcMoves = 4;       // 4 slots x 2 moves
constexpr uint32_t kBtlBossDataEnemyAllMoves = 420;   // 2 moves
constexpr uint32_t kBtlBossDataAllMoves = 524;        // 2 moves
constexpr uint32_t kBtlBossDataCommand = 628;         // 2 points by phase
constexpr uint32_t kBtlBossDataCommandStatus = 676;   // 2 points, an enemy with bad status 0x100000
constexpr uint32_t kBtlBossDataTargetEnemies = 724;   // 2 points, only enemies targeted
constexpr uint32_t kBtlBossDataTargetParty = 772;     // 2 points, only party members targeted
constexpr uint32_t kBtlBossDataTargetMixed = 820;     // 2 points, any other mix
constexpr uint32_t kBtlBossDataOrder = 868;           // 1 point
constexpr uint32_t kBtlBossDataFree = 892;            // 1 point
constexpr uint32_t kBtlBossDataMode6Move = 940;       // 1 move

// Console data: the move every attack state of set 2 plays.
constexpr GuestAddress kBtlBossCamSet2AttackMove = 0x699240;
// Console data: a height share the boss attack framer uses for three boss enemies (f32).
constexpr GuestAddress kBtlCamBossHeightRate = 0x7CAD78;
// The enemy bad-status bit that switches the command view to its second table.
constexpr uint32_t kBtlBossCamCommandStatus = 0x100000;

// The boss bodies, called like standard state bodies with the camera block (the two set-2 bodies
// take nothing and work on the battle's camera block).
void btlBossCameraInitStateRoundup(BtlCameraWork* camera);
void btlBossCameraUpdateStateRoundup(BtlCameraWork* camera);
void btlBossCameraInitStateOwn(BtlCameraWork* camera);
void btlBossCameraInitStateAttackShort(BtlCameraWork* camera);
void btlBossCameraUpdateStateAttackShort(BtlCameraWork* camera);
void btlBossCameraInitStateAttackLong(BtlCameraWork* camera);
void btlBossCameraUpdateStateAttackLong(BtlCameraWork* camera);
void btlBossCameraInitStateAttackDownP(BtlCameraWork* camera);
void btlBossCameraUpdateStateAttackDownP(BtlCameraWork* camera);
void btlBossCameraInitStateAttackDownE(BtlCameraWork* camera);
void btlBossCameraUpdateStateAttackDownE(BtlCameraWork* camera);
void btlBossCameraInitStateAttackSlip(BtlCameraWork* camera);
void btlBossCameraUpdateStateAttackSlip(BtlCameraWork* camera);
void btlBossCameraInitStateSkillReciteP(BtlCameraWork* camera);
void btlBossCameraUpdateStateSkillReciteP(BtlCameraWork* camera);
void btlBossCameraInitStateSkillReciteE(BtlCameraWork* camera);
void btlBossCameraInitStateMoveTarget(BtlCameraWork* camera);
void btlBossCameraInitStateMoveHome(BtlCameraWork* camera);
void btlBossCameraInitStateSkillExecPc(BtlCameraWork* camera);
void btlBossCameraInitStateSkillExecEc(BtlCameraWork* camera);
void btlBossCameraUpdateStateSkillExecEc(BtlCameraWork* camera);
void btlBossCameraInitStateCommand(BtlCameraWork* camera);
void btlBossCameraInitStateTarget(BtlCameraWork* camera);
void btlBossCameraUpdateStateTarget(BtlCameraWork* camera);
void btlBossCameraInitStateFree(BtlCameraWork* camera);
void btlBossCameraInitStateOrder(BtlCameraWork* camera);
void btlBossCameraInitStateAll(BtlCameraWork* camera);
void btlBossCameraInitStateEnemyAll(BtlCameraWork* camera);
void btlBossCameraInitStateAttackSet2();
void btlBossCameraInitStateMoveSet2();

// Console data: the turn (radians, f32) beyond which a long boss move is handed over or cut, the
// fixed points of encounter 0x1B4 (the OWN viewpoints of enemy 241, then their look points, on a
// 16-byte stride) and the move of a party member's approach there.
constexpr GuestAddress kBtlCamTurnLimit = 0x7CAD58;
constexpr GuestAddress kBtlBossCam1B4OwnEyes = 0x69A5C8, kBtlBossCam1B4OwnLooks = 0x69A5E8;
constexpr GuestAddress kBtlBossCam1B4ApproachMove = 0x697C80;

// Plays a BtlBossCameraMove of guest memory on the camera curve: from its start eye looking at its
// start look point to its end eye looking at its end look point, over its frames. The two poses
// go to the outs that are not null.
void btl_boss_cam_play_move(BtlCameraWork* camera, GuestAddress move, BtlCameraPose* start = nullptr,
                            BtlCameraPose* end = nullptr);
// The same on the battle camera's curve with the halves of the poses given out (nulls skipped).
void btlVoicePlayCameraVoice(const BtlBossCameraMove* move, float* startRot, float* endRot, float* startPos,
                             float* endPos);
// A party member's action turns its enemy targets toward the actor.
struct BtlAction;
void btl_boss_cam_face_enemy_targets(const BtlAction* action);
// The pose at `eye` looking at `look`; the camera's current pose.
BtlCameraPose btl_boss_cam_pose(const float* eye, const float* look);
BtlCameraPose btl_boss_cam_current(const BtlCameraWork* camera);
// The unit of the action's first target (0 for none); the enemy table's camera flag of a unit's data.
GuestAddress btl_boss_cam_first_target(const BtlAction* action);
struct BtlUnit;
bool btl_boss_cam_enemy_flag(const BtlUnit* unit);
// A field of the camera block at a byte offset.
template <class T>
T& btl_boss_cam_field(BtlCameraWork* camera, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(camera) + offset);
}

// The boss OWN shot of enemy 241 in encounter 0x1B4: 1 when it framed the shot.
int32_t func_002f6330(BtlCameraWork* camera);

// The recital shots of encounter 0x1B4: 1.
int32_t func_002f6510(BtlCameraWork* camera);

// The long-move rule the boss OWN, recital and approach states share: 1 for a long move.
int32_t btlBossCameraIsLongMove(const BtlCameraWork* camera);

// The boss attack framer's look points A (attacker) and B (target) and its distance factor; the
// framer itself, played over `length` seconds.
float func_002e6130(const BtlUnit* attacker, const BtlUnit* target, float* a, float* b);
void func_002e6a20(BtlCameraWork* camera, float length);

// The side framer of an enemy's skill on the party.
void func_002e7db0(BtlCameraWork* camera);

// The framing-mode selector of the skill executions, in a table so that tests can stand in for it;
// null restores the default.
int32_t btlCameraSelectMode(BtlCameraWork* camera);
struct BtlBossCameraCalls {
  int32_t (*select_mode)(BtlCameraWork* camera);  // btlCameraSelectMode
};
void btlBossCameraUseCalls(const BtlBossCameraCalls* calls);

// What the boss states call of the standard ROUNDUP orbit and the ATTACK_LONG framer.
void FUN_002b4db0(BtlCameraWork* camera, float distanceFactor);
void FUN_002b0280(BtlCameraWork* camera, float threshold, int32_t targetSide, int32_t actorSide);
// ... and of the down-attack sequence player (inside the camera block): its start, and the step the
// next frame plays (0 for none).
void FUN_002b6bf0(void* player, GuestAddress attacker, GuestAddress target, GuestAddress sequence, uint16_t options);
GuestAddress FUN_002b6cd0(void* player);
