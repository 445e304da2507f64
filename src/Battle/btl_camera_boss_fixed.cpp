// The boss camera states that place the camera at points the boss data fixes: the command and
// target views of the party's turn, the order and free views, the whole-field and enemy-side
// moves, and the second set's attack move. Only the look rotations are computed.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_res.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr int16_t kStateEncount = 2, kStateCommand = 28, kStateTarget = 29, kStateOrder = 34;
constexpr int32_t kShowAll = 64;
constexpr int32_t kCutFrames = 8;
constexpr uint16_t kOnlyParty = 1, kOnlyEnemies = 2;

// The running boss's data block, or null.
GuestAddress boss_data() {
  const BtlBossRecord* r = btlBossRecord();
  return r ? r->cameraBlock : 0;
}

BtlCameraPose point_pose(GuestAddress point) {
  const auto* pt = qz_guest_ptr<BtlBossCameraPoint>(point);
  return btl_boss_cam_pose(pt->eye, pt->look);
}

// One of the two moves of a table, by a roll of 2.
void play_rolled_move(BtlCameraWork* c, uint32_t table) {
  const GuestAddress data = boss_data();
  const int32_t r = btl_cam_calls().rand(2);
  // Mend: without a boss data block there is no move to play.
  if (!data) return;
  btl_boss_cam_play_move(c, data + table + sizeof(BtlBossCameraMove) * static_cast<uint32_t>(r));
}

// The view cuts to the single pose `n`.
void cut_to(BtlCameraWork* c, const BtlCameraPose& n) {
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kShowAll);
  btlMainCurveReset(qz_h2g(&c->curve), n.pos);
}

// Point pair p (0 or 1, the boss camera phase) of a table of the boss data.
GuestAddress phase_point(GuestAddress data, uint32_t table) {
  const int32_t p = func_002f88c0() ? 1 : 0;
  return data + table + sizeof(BtlBossCameraPoint) * static_cast<uint32_t>(p);
}

// 1 when an enemy on the field carries the bad-status bit of the command view's second table.
bool enemy_with_command_status() {
  const BtlWork* w = btlWork();
  if (!w) return false;
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if ((u->options & kBtlUnitOptOnField) && u->datUnit &&
        datCalcChkBadStatus(qz_guest_ptr<DatUnit>(u->datUnit), kBtlBossCamCommandStatus))
      return true;
  }
  return false;
}

}  // namespace

BtlCameraPose btl_boss_cam_pose(const float* eye, const float* look) {
  BtlCameraPose p;
  std::memcpy(p.pos, eye, sizeof p.pos);
  btl_cam_look_at(p.rot, eye, look);
  return p;
}

BtlCameraPose btl_boss_cam_current(const BtlCameraWork* c) {
  BtlCameraPose p;
  std::memcpy(p.pos, c->camPos, sizeof p.pos);
  std::memcpy(p.rot, c->camRot, sizeof p.rot);
  return p;
}

void btl_boss_cam_play_move(BtlCameraWork* c, GuestAddress move, BtlCameraPose* start, BtlCameraPose* end) {
  const auto* m = qz_guest_ptr<BtlBossCameraMove>(move);
  const BtlCameraPose s = btl_boss_cam_pose(m->startEye, m->startLook);
  const BtlCameraPose e = btl_boss_cam_pose(m->endEye, m->endLook);
  btl_cam_set_curve(c, s, e, qzpc_ee_div(static_cast<float>(m->frames), 30.0f));
  if (start) *start = s;
  if (end) *end = e;
}

void btlBossCameraInitStateAll(BtlCameraWork* c) { play_rolled_move(c, kBtlBossDataAllMoves); }
QZ_PATCH(0x699564, btlBossCameraInitStateAll, "vp");  // sets 0 and 1, state 37
QZ_PATCH(0x699884, btlBossCameraInitStateAll, "vp");

void btlBossCameraInitStateEnemyAll(BtlCameraWork* c) { play_rolled_move(c, kBtlBossDataEnemyAllMoves); }
QZ_PATCH(0x699578, btlBossCameraInitStateEnemyAll, "vp");  // sets 0 and 1, state 38
QZ_PATCH(0x699898, btlBossCameraInitStateEnemyAll, "vp");

void btlBossCameraInitStateCommand(BtlCameraWork* c) {
  const GuestAddress data = boss_data();
  // Mend: without a boss data block the camera stays where it is.
  if (!data) return;
  const uint32_t table = enemy_with_command_status() ? kBtlBossDataCommandStatus : kBtlBossDataCommand;
  const BtlCameraPose n = point_pose(phase_point(data, table));
  const int16_t prev = c->camPrevState;
  if (prev == kStateEncount || prev == kStateTarget || prev == kStateOrder) {
    btl_cam_set_curve(c, btl_boss_cam_current(c), n, 1.25f);
    return;
  }
  btl_cam_calls().crossfade(kCutFrames);
  cut_to(c, n);
}
QZ_PATCH(0x6994B0, btlBossCameraInitStateCommand, "vp");  // state 28 of sets 0, 1 and 2
QZ_PATCH(0x6997D0, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699AF0, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699938, btlBossCameraInitStateCommand, "vp");  // set 2: states 6, 9, 17, 21, 22, 30, 31, 37, 38
QZ_PATCH(0x699974, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699A14, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699A64, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699A78, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699B18, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699B2C, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699BA4, btlBossCameraInitStateCommand, "vp");
QZ_PATCH(0x699BB8, btlBossCameraInitStateCommand, "vp");

void btlBossCameraInitStateTarget(BtlCameraWork* c) {
  const GuestAddress data = boss_data();
  // Mend: without a boss data block the camera stays where it is.
  if (!data) return;
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action no side is targeted, which picks the mixed points.
  const uint16_t mask = action ? btlEffectCollectGenusMask(&action->selection) : 0;
  const uint32_t table = mask == kOnlyParty     ? kBtlBossDataTargetParty
                         : mask == kOnlyEnemies ? kBtlBossDataTargetEnemies
                                                : kBtlBossDataTargetMixed;
  const BtlCameraPose n = point_pose(phase_point(data, table));
  const int16_t prev = c->camPrevState;
  if (prev == kStateEncount || prev == kStateCommand || prev == kStateOrder) {
    btl_cam_set_curve(c, btl_boss_cam_current(c), n, 1.0f);
    return;
  }
  cut_to(c, n);
}
QZ_PATCH(0x6994C4, btlBossCameraInitStateTarget, "vp");  // state 29 of sets 0, 1 and 2
QZ_PATCH(0x6997E4, btlBossCameraInitStateTarget, "vp");
QZ_PATCH(0x699B04, btlBossCameraInitStateTarget, "vp");

void btlBossCameraUpdateStateTarget(BtlCameraWork*) {}
QZ_PATCH(0x6994C8, btlBossCameraUpdateStateTarget, "vp");
QZ_PATCH(0x6997E8, btlBossCameraUpdateStateTarget, "vp");
QZ_PATCH(0x699B08, btlBossCameraUpdateStateTarget, "vp");

void btlBossCameraInitStateFree(BtlCameraWork* c) {
  const GuestAddress data = boss_data();
  // Mend: without a boss data block the camera stays where it is.
  if (!data) return;
  const BtlCameraPose n = point_pose(data + kBtlBossDataFree);
  btlMainCurveReset(qz_h2g(&c->curve), n.pos);
  // camPos and camRot lie back to back as one pose.
  FUN_002a44b0(reinterpret_cast<BtlCameraPose*>(c->camPos), &n);
}
QZ_PATCH(0x6994D8, btlBossCameraInitStateFree, "vp");  // states 30 and 31 of sets 0 and 1
QZ_PATCH(0x6994EC, btlBossCameraInitStateFree, "vp");
QZ_PATCH(0x6997F8, btlBossCameraInitStateFree, "vp");
QZ_PATCH(0x69980C, btlBossCameraInitStateFree, "vp");

void btlBossCameraInitStateOrder(BtlCameraWork* c) {
  const GuestAddress data = boss_data();
  // Mend: without a boss data block the camera stays where it is.
  if (!data) return;
  btl_cam_set_curve(c, btl_boss_cam_current(c), point_pose(data + kBtlBossDataOrder), 0.75f);
}
QZ_PATCH(0x699528, btlBossCameraInitStateOrder, "vp");  // state 34 of sets 0, 1 and 2
QZ_PATCH(0x699848, btlBossCameraInitStateOrder, "vp");
QZ_PATCH(0x699B68, btlBossCameraInitStateOrder, "vp");

// Takes no argument ("v") and works on the battle's camera block.
void btlBossCameraInitStateAttackSet2() {
  if (BtlCameraWork* c = btlCameraWork()) btl_boss_cam_play_move(c, kBtlBossCamSet2AttackMove);
}
QZ_PATCH(0x699988, btlBossCameraInitStateAttackSet2, "v");  // set 2, states 10 to 15
QZ_PATCH(0x69999C, btlBossCameraInitStateAttackSet2, "v");
QZ_PATCH(0x6999B0, btlBossCameraInitStateAttackSet2, "v");
QZ_PATCH(0x6999C4, btlBossCameraInitStateAttackSet2, "v");
QZ_PATCH(0x6999D8, btlBossCameraInitStateAttackSet2, "v");
QZ_PATCH(0x6999EC, btlBossCameraInitStateAttackSet2, "v");
