// Boss encounters 0x1A7, 0x1A9 to 0x1AB, 0x1AE and 0x1AF: bosses that fight with a Semblan unit
// of their own, a fixed placement, a short death staging, and for 0x1A7 and 0x1AA the point from
// which the boss strikes with a melee skill.
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

using namespace btl_boss_enc;

constexpr uint32_t kOptionSceneHold = 0x80000;
constexpr uint32_t kOptionBossBattle = 0x200000;
constexpr uint16_t kDatBossMark = 0x40;
constexpr int32_t kSkillRows = 464, kSkillRowBytes = 44;

constexpr Spot kLayoutBHero = {150.0f, 350.0f, 2};
constexpr Spot kLayoutB[3] = {{-450.0f, 250.0f, 0}, {-150.0f, 350.0f, 1}, {450.0f, 250.0f, 3}};
constexpr Spot kLayoutDHero = {-130.0f, 200.0f, 1};
constexpr Spot kLayoutD[3] = {{-350.0f, 50.0f, 0}, {130.0f, 200.0f, 2}, {350.0f, 50.0f, 3}};

void place_enemies(float last[2], std::initializer_list<EnemySpot> spots) {
  btl_boss_enc::place_enemies(last, spots.begin(), static_cast<int>(spots.size()));
}
void place_layout_d(uint16_t boss) {
  float last[2] = {0.0f, 0.0f};
  place_party(kLayoutDHero, kLayoutD, 3, last);
  place_enemies(last, {{boss, 0.0f, -300.0f}});
}

// The boss with a Semblan of its own: the action's Semblan mark, the unit's bits and the unit.
BtlUnit* bearer(GuestAddress action, std::initializer_list<uint16_t> ids) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return nullptr;
  BtlUnit* u = btl_unit_at(a->unit);
  for (uint16_t id : ids)
    if (enemy_is(u, id)) return u;
  return nullptr;
}
void give_semblan(GuestAddress action, BtlUnit* u, int32_t semblan) {
  btl_action_at(action)->flagsB |= kBtlActBSemblan;
  u->options |= 0x1C0u;
  btlUnitInitSemblan(u, semblan);
}

// The strike point of a single-target melee skill of the boss: the target's near side, the
// attack animation's reach away toward the boss.
int32_t strike_point(GuestAddress action, uint16_t boss, float* point) {
  const BtlWork* w = btlWork();
  if (!w || !(w->flags & kOptionBossBattle)) return 0;
  const BtlAction* a = btl_action_at(action);
  if (!a || !enemy_is(btl_unit_at(a->unit), boss)) return 0;
  if (a->command.targetCount != 1 || a->command.kind != 2) return 0;
  const int32_t skill = a->command.skillId;
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: a skill past the table's rows (or no table) has no melee bit to read.
  if (!rows || skill >= kSkillRows) return 0;
  if (!(*qz_guest_ptr<uint8_t>(rows + kSkillRowBytes * static_cast<uint32_t>(skill)) & 0x02)) return 0;
  const BtlUnit* target = unit_of(a->command.targets[0]);
  if (!target) return 0;  // Mend: a target slot without a unit gives no point.
  float gpos[3], t[3];
  btlUnitGetGridSphereCenter(a->unit, gpos);
  btlUnitGetGridSphereCenterTowardTarget(qz_h2g(target), a->unit, t);
  SgV3d v{qzpc_ee_sub(gpos[0], t[0]), 0.0f, qzpc_ee_sub(gpos[2], t[2])};
  qzsg_SgV3dNormalize(&v, &v);
  const int32_t anim = btlActionAnyTargetResultHasStumble(action) ? 11 : 4;
  const float r = btlUnitGetAnimReach(a->unit, qz_h2g(target), anim);
  point[0] = qzpc_ee_add(t[0], r * v.x);
  point[1] = qzpc_ee_add(t[1], r * v.y);
  point[2] = qzpc_ee_add(t[2], r * v.z);
  return 1;
}

// The ENEMY DEAD staging of a single boss.
void single_fall(uint16_t boss) { death_scene(last_enemy(boss), 2, nullptr); }

}  // namespace

// ---- Placement ----

void btlBossPlaceUnits1A7() {
  float last[2] = {0.0f, 0.0f};
  place_party(kLayoutBHero, kLayoutB, 3, last);
  place_enemies(last, {{267, -200.0f, -350.0f}, {268, 200.0f, -350.0f}});
}
void btlBossPlaceUnits1A9() { place_layout_d(264); }
void btlBossPlaceUnits1AA() { place_layout_d(271); }
void btlBossPlaceUnits1AB() { place_layout_d(272); }
void btlBossPlaceUnits1AE() { place_layout_d(294); }
void btlBossPlaceUnits1AF() {
  // Only the hero is named; the other members stand where the last write put them.
  static constexpr Spot kHero = {0.0f, 300.0f, 0};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, nullptr, 0, last);
  place_enemies(last, {{233, 0.0f, -300.0f}});
}

// ---- Action creation ----

int32_t btlBossOnActionCreate1A7(GuestAddress action) {
  if (BtlUnit* u = bearer(action, {267, 268})) {
    if (u->datUnit) qz_guest_ptr<DatUnit>(u->datUnit)->flags |= kDatBossMark;
    give_semblan(action, u, u->charId == 267 ? 208 : 209);
  }
  return 1;
}

int32_t btlBossOnActionCreate1AE(GuestAddress action) {
  if (BtlUnit* u = bearer(action, {294})) {
    btlOrderAddAction(action);
    give_semblan(action, u, 7);
  }
  return 1;
}

int32_t btlBossOnActionCreate1AF(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 0;
  const BtlUnit* u = btl_unit_at(a->unit);
  if (u && u->side == kBtlSideEnemy) {
    if (BtlUnit* b = bearer(action, {233})) give_semblan(action, b, 211);
  } else {
    a->flagsA |= kBtlActACutInVoice;  // the skill voice counts as given
  }
  return 0;
}

// ---- The strike points ----

int32_t func_002eee20(GuestAddress action, float* point) { return strike_point(action, 268, point); }
int32_t func_002f1b60(GuestAddress action, float* point) { return strike_point(action, 271, point); }

// ---- 0x1A7's death scene ----

void func_002ef000(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* u = unit_of(action);
  const uint64_t owner = uid_of(action);
  btlWork()->flags |= kOptionSceneHold;
  const bool second = enemy_is(u, 268);
  if (const GuestAddress voice = func_002e2cb0(second ? 786 : 767)) put(qz_guest_ptr<BtlPacket>(voice), 1, owner, 3);
  const GuestAddress f = formation_state(second ? 3 : 2);
  // Mend: an action without a unit has nobody to stage; only the voice plays.
  if (u) fall(u, f, owner, 3, 1);
  calls().release_state(f);
}

int32_t func_002ef250(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  scene_end(action, uid_of(action));
  return 0;
}

// ---- ENEMY DEAD ----

void btlBossEnemyDead1A9() { single_fall(264); }
void btlBossEnemyDead1AA() { single_fall(271); }
void btlBossEnemyDead1AB() { single_fall(272); }
void btlBossEnemyDead1AE() { single_fall(294); }
void btlBossEnemyDead1AF() { single_fall(233); }
