// Boss rule overrides: the questions the battle's general code (actions, units, targeting and
// camera) asks of the boss encounters, each answering "no override" unless the running encounter
// and the unit's enemy id match one of its cases. Enemy n is a unit of side 1 whose id is n.
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

BtlBossOverrideCalls default_calls() {
  BtlBossOverrideCalls c{};
  c.idle_weapon_anim = btlActionIdleWeaponAnim;
  c.is_movement = btlCommandIsMovement;
  c.no_target_class = btlActionHasNoTargetClass;
  c.skill_is_physical = btlSkillIsPhysical;
  c.is_weapon_skill = datCalcIsWeaponSkill;
  c.knock_down_test = FUN_0030af00;
  c.low_hp = datCalcIsLowHp;
  c.buff_level = datCalcGetBuffLevel;
  c.boss_index = func_002f6c50;
  c.approach_1a7 = func_002eee20;
  c.approach_1aa = func_002f1b60;
  return c;
}
BtlBossOverrideCalls& calls() {
  static BtlBossOverrideCalls c = default_calls();
  return c;
}

// Boss animation maps: one byte per battle animation id 0..25.
constexpr int32_t kAnimIds = 26;
constexpr GuestAddress kMap256 = 0x699BF0, kMap257 = 0x699C20, kMap258 = 0x699C3A, kMap259 = 0x699C90,
                       kMap260 = 0x699CE0, kMap261 = 0x699D30, kMap262 = 0x699D4A, kMap277 = 0x699D64,
                       kMap263 = 0x699DD0, kMap265 = 0x699E20, kMap266 = 0x699E3A, kMap267 = 0x69A020,
                       kMap268 = 0x69A03A, kMap269 = 0x69A080, kMap269Second = 0x69A09A, kMap278 = 0x69A0B4,
                       kMap281 = 0x69A0CE, kMap264 = 0x69A130, kMap271 = 0x69A170, kMap272 = 0x69A1B0,
                       kMap1AC = 0x69A230, kMap274 = 0x69A380, kMap294 = 0x69A490, kMap233 = 0x69A4D0,
                       kMap234 = 0x69A510, kMap235 = 0x69A530, kMap241 = 0x69A570, kMap241Second = 0x69A58A;
// Actor geometry records of the second forms.
constexpr GuestAddress kGeometry269 = 0x69A0E8, kGeometry241 = 0x69A5A8;
// Guest words of tables: the skills' attack-kind pairs, the cast-animation rows of enemies 149 to
// 156, the boss bounds rows and the behaviour rows.
constexpr GuestAddress kAttackKindsWord = 0x7CE3F4;
constexpr GuestAddress kCastRowsWord = 0x7CE4A4;
constexpr GuestAddress kBoundsRowsWord = 0x7CE4C0;
constexpr GuestAddress kBehaviourRowsWord = 0x7CE42C;
constexpr uint32_t kBoundsRowBytes = 12, kBehaviourRowBytes = 88;
constexpr int32_t kSkillIds = 464;
// The skill callback 0x1B4 hands out (a guest function, "ip").
constexpr GuestAddress kHideSecondFormCallback = 0x2F6BC0;
constexpr int32_t kShieldBuff = 11;
constexpr uint32_t kStatus1024 = 0x400;

int32_t encounter() { return btlBossEncounterId(); }
bool boss_battle() {
  const BtlWork* w = btlWork();
  return w && (w->flags & kBtlOptionBossBattle);
}
uint32_t& scratch(uint32_t position) { return btlBossScratch(btlBossRecord(), position); }

bool is_enemy(const BtlUnit* u) { return u && u->side == kBtlSideEnemy; }
bool enemy_is(const BtlUnit* u, uint16_t id) { return is_enemy(u) && u->charId == id; }
bool enemy_in(const BtlUnit* u, uint16_t first, uint16_t last) {
  return is_enemy(u) && u->charId >= first && u->charId <= last;
}
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
BtlUnit* unit_of_action(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a ? btl_unit_at(a->unit) : nullptr;
}
// Mend: a unit without a data unit has no buffs (nothing is read through a null record).
int32_t shield_level(const BtlUnit* u) {
  DatUnit* d = dat_of(u);
  return d ? calls().buff_level(d, kShieldBuff) : 0;
}

// Choice: the map bytes are read signed, so that a byte 0xFF stands for no override (-1).
int32_t map(GuestAddress table, int32_t anim) { return *qz_guest_ptr<int8_t>(table + anim); }

// The enemies of the bosses with a weapon idle and their own formation records: 267 and 268 of
// 0x1A7, 264 of 0x1A9, 271 of 0x1AA, 272 of 0x1AB, 294 of 0x1AE, 233 of 0x1AF, 234 of 0x1B0 and
// 235 to 240 of 0x1B1 to 0x1B3.
bool weapon_boss(int32_t e, const BtlUnit* u) {
  switch (e) {
    case 0x1A7:
      return enemy_is(u, 267) || enemy_is(u, 268);
    case 0x1A9:
      return enemy_is(u, 264);
    case 0x1AA:
      return enemy_is(u, 271);
    case 0x1AB:
      return enemy_is(u, 272);
    case 0x1AE:
      return enemy_is(u, 294);
    case 0x1AF:
      return enemy_is(u, 233);
    case 0x1B0:
      return enemy_is(u, 234);
    case 0x1B1:
    case 0x1B2:
    case 0x1B3:
      return enemy_in(u, 235, 240);
    default:
      return false;
  }
}

float reach_plus(float r, float amount) { return qzpc_ee_add(r, amount); }

}  // namespace

BtlBossOverrideCalls btlBossOverrideDefaultCalls() { return default_calls(); }
void btlBossOverrideUseCalls(const BtlBossOverrideCalls* c) { calls() = c ? *c : default_calls(); }

// ---- Animation and motion ----

int32_t btlBossGetUnitAnimation(BtlUnit* u, int32_t anim) {
  const int32_t e = encounter();
  if (e < kBtlBossFirst || e > kBtlBossLast || !is_enemy(u)) return -1;
  // Mend: an id outside the 26 entries of a map would read the next table; no override.
  if (anim < 0 || anim >= kAnimIds) return -1;
  const uint16_t id = u->charId;
  const bool stance = anim == 0 || anim == 3 || anim == 17;
  switch (e) {
    case 0x1A0:
    case 0x1A2:
    case 0x1A3:
      if (id == 256) return map(kMap256, anim);
      if (id == 259) return map(kMap259, anim);
      if (id == 260) return map(kMap260, anim);
      break;
    case 0x1A1:
      if (id == 257) return map(kMap257, anim);
      if (id == 258) return map(kMap258, anim);
      break;
    case 0x1A4:
      if (id == 261) return map(kMap261, anim);
      if (id == 262) return map(kMap262, anim);
      if (id == 277) return map(kMap277, anim);
      break;
    case 0x1A5:
      if (id != 263) break;
      // While charging (+48) the stance animations play the charge (15), marked in +56.
      if (stance && scratch(48) != 0) {
        scratch(56) = 1;
        return 15;
      }
      if (scratch(48) == 0) scratch(56) = 0;
      return map(kMap263, anim);
    case 0x1A6:
      if (id == 265) return (anim == 0 || anim == 3 || anim == 9 || anim == 17) && scratch(60) == 1 ? 6 : map(kMap265, anim);
      if (id == 266) return map(kMap266, anim);
      break;
    case 0x1A7:
      if (id == 267) return map(kMap267, anim);
      if (id == 268) return map(kMap268, anim);
      break;
    case 0x1A8:
      if (id == 269) return map(scratch(64) != 0 ? kMap269Second : kMap269, anim);
      if (id >= 278 && id <= 280) return map(kMap278, anim);
      if (id == 281 || id == 295) {
        DatUnit* d = dat_of(u);
        // Mend: a unit without a data unit holds no status.
        if (anim == 3 && d && datCalcChkBadStatus(d, kStatus1024)) return 15;
        return map(kMap281, anim);
      }
      break;
    case 0x1A9:
    case 0x1AA:
    case 0x1AB:
      if (id == 264) return map(kMap264, anim);
      if (id == 271) return map(kMap271, anim);
      if (id == 272) return map(kMap272, anim);
      break;
    case 0x1AC: {
      // The shield (buff 11) up: the stance animations play the shield pose, marked in +60.
      const int32_t level = shield_level(u);
      if (stance && level > 0) {
        scratch(60) = 1;
        return 15;
      }
      if (level == 0) scratch(60) = 0;
      return map(kMap1AC, anim);
    }
    case 0x1AD:
    case 0x1AE:
    case 0x1AF:
    case 0x1B0:
      if (id == 274) return map(kMap274, anim);
      if (id == 294) return map(kMap294, anim);
      if (id == 233) return map(kMap233, anim);
      if (id == 234) return map(kMap234, anim);
      break;
    case 0x1B1:
    case 0x1B2:
    case 0x1B3:
      if (id >= 235 && id <= 240) return map(kMap235, anim);
      break;
    case 0x1B4:
      if (id != 241) break;
      if (scratch(52) != 0) return map(kMap241Second, anim);
      // Mend: a unit without a data unit is not at low HP.
      if (anim == 2 && dat_of(u) && calls().low_hp(dat_of(u))) return 6;
      return map(kMap241, anim);
    default:
      break;
  }
  return -1;
}

int32_t func_002f9560(BtlUnit* u, uint16_t* record) {
  if (!record) return -1;
  const uint16_t anim = record[1];
  switch (encounter()) {
    case 0x1A8:
      if (enemy_is(u, 269)) return anim == 25 ? 0 : -1;
      break;
    case 0x1A5:
      if (enemy_is(u, 263)) {
        if (anim == 23) return 0;
        return scratch(48) != 0 ? 12 : -1;
      }
      break;
    default:
      break;
  }
  return -1;
}

int32_t func_002f8fd0(GuestAddress unit, int32_t skill) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!is_enemy(u)) return -1;
  const uint16_t id = u->charId;
  switch (encounter()) {
    case 0x1A1:
      return skill == 368 && (id == 257 || id == 258) ? 23 : -1;
    case 0x1A2:
      return skill == 355 && id == 259 ? 23 : -1;
    case 0x1A3:
      return id == 260 && calls().skill_is_physical(skill) ? 24 : -1;
    case 0x1A5:
      if (id != 263) return -1;
      return skill == 363 ? 23 : (skill == 364 ? 25 : -1);
    case 0x1A6:
      if (id != 266) return -1;
      switch (skill) {
        case 115: case 117: case 119: case 127: case 128: case 131: case 141: case 142: case 144:
          return 24;
        default:
          return -1;
      }
    case 0x1A8:
      if (id != 269 || skill != 308) return -1;
      return scratch(64) != 0 ? 21 : 7;
    case 0x1B4:
      return id == 241 && skill >= 293 && skill <= 296 ? 0 : -1;
    default: {
      if (id < 149 || id > 156) return -1;
      const GuestAddress table = qz_guest_read32(kCastRowsWord);
      // Mend: without the cast-animation table (its word 0) there is no override.
      if (!table) return -1;
      const auto* row = qz_guest_ptr<uint16_t>(table + 8u * (id - 149));
      static constexpr int32_t kCast[4] = {4, 7, 23, 24};
      for (int k = 0; k < 4; ++k)
        if (row[k] == static_cast<uint16_t>(skill)) return kCast[k];
      return 7;
    }
  }
}

int32_t func_002f9690(GuestAddress unit) {
  const int32_t e = encounter();
  return e >= 0x1AF && e <= 0x1B3 && is_enemy(btl_unit_at(unit)) ? 0 : -1;
}

int32_t func_002f8eb0(GuestAddress unit, int32_t skill) {
  if (encounter() != 0x1AE || !enemy_is(btl_unit_at(unit), 294)) return -1;
  if (skill < 0 || skill >= kSkillIds) return -1;
  const GuestAddress table = qz_guest_read32(kAttackKindsWord);
  // Mend: without the attack-kind table (its word 0) there is no variant.
  if (!table) return -1;
  const uint8_t kind = *qz_guest_ptr<uint8_t>(table + 2u * static_cast<uint32_t>(skill));
  return kind <= 2 ? kind + 4 : -1;
}

void FUN_002fd8a0(GuestAddress action) {
  if (weapon_boss(encounter(), unit_of_action(action))) calls().idle_weapon_anim(btl_action_at(action));
}

// ---- Formation records ----

int32_t func_002fcaa0(GuestAddress action, GuestAddress* out) {
  const BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit) || !weapon_boss(encounter(), btl_unit_at(a->unit))) return 0;
  out[0] = scratch(48);
  out[1] = scratch(52);
  out[2] = scratch(56);
  return 1;
}

GuestAddress FUN_002fcf50(GuestAddress action) {
  const BtlUnit* u = unit_of_action(action);
  const int32_t e = encounter();
  if ((e == 0x1AE && enemy_is(u, 294)) || (e == 0x1B0 && enemy_is(u, 234))) return scratch(60);
  return 0;
}

GuestAddress func_002fd060(GuestAddress action) {
  const BtlUnit* u = unit_of_action(action);
  const int32_t e = encounter();
  if ((e == 0x1AD && enemy_is(u, 274)) || (e == 0x1B4 && enemy_is(u, 241))) return scratch(48);
  return 0;
}

GuestAddress func_002fd160(GuestAddress action) {
  const BtlUnit* u = unit_of_action(action);
  if (encounter() == 0x1AC && is_enemy(u) && shield_level(u) > 0) return scratch(48);
  return 0;
}

GuestAddress FUN_002fded0(int32_t skill) {
  if (encounter() != 0x1B4) return 0;
  if (skill == 293 || skill == 295 || skill == 296) {
    scratch(72) = static_cast<uint32_t>(skill);
    return kHideSecondFormCallback;
  }
  scratch(72) = skill == 294 ? 294u : 0xFFFFFFFFu;
  return 0;
}

// ---- Reach, position and geometry ----

float func_002fc5d0(BtlUnit* attacker, BtlUnit* target, int32_t kind) {
  if (!boss_battle() || !is_enemy(target)) return -1.0f;
  const float r = target->radius * target->scale;
  const uint16_t id = target->charId;
  if (attacker && attacker->side == kBtlSideSemblan && id == 241 && (kind == 0 || kind == 2))
    return reach_plus(r, 500.0f);
  if (kind != 4 && kind != 5 && kind != 6 && kind != 11) return -1.0f;
  switch (id) {
    case 241:
      return reach_plus(reach_plus(r, 450.0f), 100.0f);
    case 256: case 260: case 261:
      return reach_plus(r, 150.0f);
    case 257: case 258: case 259: case 269:
      return reach_plus(r, 100.0f);
    case 262:
      return reach_plus(r, 175.0f);
    case 263:
      return reach_plus(r, 125.0f);
    case 265:
      return r;
    case 266:
      return reach_plus(r, 200.0f);
    case 273: case 296:
      return reach_plus(r, 375.0f);
    case 277:
      return reach_plus(r, 50.0f);
    default:
      if (id >= 282 && id <= 293) return reach_plus(r, 375.0f);
      return -1.0f;
  }
}

void FUN_002fddb0(GuestAddress unit, float* out) {
  const BtlUnit* u = btl_unit_at(unit);
  // Mend: without a unit there is no cell; the point is left as it is.
  if (!u || !out) return;
  const float r = u->radius * u->scale;
  out[0] = static_cast<float>(25 * u->cellX - 1750);
  out[1] = u->pos[1];
  out[2] = qzpc_ee_add(static_cast<float>(25 * u->cellZ - 1750), qzpc_ee_add(r, 200.0f));
}

GuestAddress func_002fc410(BtlUnit* u) {
  switch (encounter()) {
    case 0x1A8:
      if (enemy_is(u, 269) && scratch(64) == 1) return kGeometry269;
      break;
    case 0x1B4:
      if (enemy_is(u, 241) && scratch(52) == 1) return kGeometry241;
      break;
    default:
      break;
  }
  return 0;
}

GuestAddress func_002fc520(BtlUnit* u) {
  if (!is_enemy(u)) return 0;
  const int32_t index = calls().boss_index(u->charId);
  if (index == -1 || index == 20 || index == 21) return 0;
  const GuestAddress rows = qz_guest_read32(kBoundsRowsWord);
  // Mend: without the bounds table (its word 0) there is no override.
  if (!rows) return 0;
  // Choice: the answer is the row's five values (bytes 2 to 11), laid out as a geometry block.
  return rows + kBoundsRowBytes * static_cast<uint32_t>(index) + 2;
}

int32_t func_002f8ea0(BtlUnit*, float*) { return 0; }

// ---- Targeting, turning and framing ----

int32_t FUN_002fdbb0(GuestAddress action, GuestAddress unit) {
  if (!boss_battle()) return 0;
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = btl_unit_at(unit);
  const GuestAddress rows = qz_guest_read32(kBehaviourRowsWord);
  // Mend: without an action, a unit or the behaviour rows there is no row to ask; no override.
  if (!a || !u || !rows) return 0;
  const uint8_t bits = *qz_guest_ptr<uint8_t>(rows + kBehaviourRowBytes * u->charId);
  const int32_t noTargetClass = calls().no_target_class(action);
  if (bits & 0x01) return calls().is_movement(unit, a->command.skillId, noTargetClass) ? 0 : 1;
  if (noTargetClass) return 0;
  return (bits & 0x20) ? 1 : 0;
}

int32_t FUN_002fdcb0(GuestAddress unit) { return boss_battle() && is_enemy(btl_unit_at(unit)) ? 1 : 0; }
int32_t FUN_002fdb70() { return boss_battle() ? 0 : 1; }
int32_t FUN_002fdb90() { return boss_battle() ? 0 : 1; }

int32_t btlBossFlagPairOk(BtlUnit* a, BtlUnit* b) { return boss_battle() && is_enemy(a) && is_enemy(b) ? 0 : 1; }

int32_t btlBossUnitsSameGenus(BtlUnit* a, BtlUnit* b) {
  return boss_battle() && a && b && a != b && !is_enemy(a) && a->side == b->side ? 1 : 0;
}

int32_t FUN_002fde40(GuestAddress action, float* point) {
  if (!boss_battle()) return 0;
  switch (encounter()) {
    case 0x1A7:
      return calls().approach_1a7(action, point);
    case 0x1AA:
      return calls().approach_1aa(action, point);
    default:
      return 0;
  }
}

int32_t FUN_002fdfa0(GuestAddress) { return encounter() != 0x1B4 ? 1 : 0; }

int32_t FUN_002fdfe0(GuestAddress camera) {
  if (encounter() != 0x1B4 || !camera) return 0;
  const BtlAction* a = btl_action_at(qz_guest_ptr<BtlCameraWork>(camera)->camParam);
  if (!a || a->command.targetCount != 1) return 0;
  const int32_t skill = a->command.skillId;
  if (!calls().skill_is_physical(skill) || calls().is_weapon_skill(skill)) return 0;
  return enemy_is(unit_of_action(a->command.targets[0]), 241) ? 1 : 0;
}

int32_t btlBossUnitIsBoss(BtlUnit* u) {
  if (!is_enemy(u)) return 0;
  const uint16_t id = u->charId;
  switch (encounter()) {
    case 0x1A0:
      return id == 256;
    case 0x1A1:
      return id == 257 || id == 258;
    case 0x1A2:
      return id == 259;
    case 0x1A3:
      return id == 260;
    case 0x1A4:
      return id == 261 || id == 262 || id == 277;
    case 0x1A5:
      return id == 263;
    case 0x1A6:
      return id == 266;
    case 0x1A8:
      return id == 269;
    case 0x1AC:
    case 0x1B4:
      return 1;
    case 0x1AD:
      return id == 274;
    default:
      return 0;
  }
}

// ---- Hit rule ----

int32_t FUN_002fd220(GuestAddress action, GuestAddress target, int32_t skill, int32_t hit) {
  if (encounter() != 0x1A5) return 0;
  DatUnit* s = dat_of(unit_of_action(action));
  DatUnit* t = dat_of(unit_of_action(target));
  // Mend: without both data units the data layer's test cannot be asked; no extra down.
  if (!s || !t || !calls().knock_down_test(s, t, skill, hit)) return 0;
  if (scratch(48) == 0) return 0;
  return scratch(52) == 0 ? 1 : 0;
}
