// Boss encounter 0x1A5: boss 263 charges. A charge carries a guard that damage wears down; with
// the guard gone a qualifying hit knocks the boss down, which ends the charge, as does the boss's
// own result that carries the ending flag. The model's effect fades in while the charge shows.
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "platform/runtime/bindings.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kEncounter = 0x1A5;
constexpr uint16_t kBoss = 263;
constexpr uint16_t kResultEndsCharge = 0x80;
constexpr uint32_t kResultKnockDown = 0x100000;
constexpr uint32_t kModelBossFlags = 904, kModelEffectFade = 1053;  // MdlModel bytes
constexpr uint8_t kModelBossMark = 0x08;

// Scratch words: +48 charging, +52 guard left, +56 the charge effect shown.
uint8_t& model_byte(const BtlUnit* u, uint32_t offset) { return *qz_guest_ptr<uint8_t>(u->model + offset); }

}  // namespace

void btlBossPlaceUnits1A5() {
  static constexpr Spot kHero = {150.0f, 450.0f, 2};
  static constexpr Spot kOthers[3] = {{-350.0f, 250.0f, 0}, {-150.0f, 450.0f, 1}, {350.0f, 250.0f, 3}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (enemy_is(u, kBoss)) last[0] = 0.0f, last[1] = -400.0f;
    place(u, last[0], last[1]);
  }
}

void btlBossOnUnitLoad1A5() {
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (!enemy_is(u, kBoss)) continue;
    set<float>(56, 0.0f);
    // Mend: a boss without a model has no model bytes to set.
    if (!u->model) continue;
    model_byte(u, kModelBossFlags) |= kModelBossMark;
    model_byte(u, kModelEffectFade) = 0;
  }
}

int32_t func_002ec4b0(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!enemy_is(u, kBoss) || !(u->flags & kBtlUnitHasModel) || !u->model) return 0;
  glow_step(model_byte(u, kModelEffectFade), get<uint32_t>(56) != 0);
  return 0;
}

int32_t func_002ec190(GuestAddress source, GuestAddress target, GuestAddress result) {
  if (btlBossEncounterId() != kEncounter || !result) return 0;
  int32_t hp;
  uint32_t word;
  uint16_t flags;
  std::memcpy(&hp, qz_g2h(result), 4);
  std::memcpy(&word, qz_g2h(result + 8), 4);
  std::memcpy(&flags, qz_g2h(result + 26), 2);
  if (enemy_is(unit_of(source), kBoss) && (flags & kResultEndsCharge)) set<uint32_t>(48, 0);
  if (enemy_is(unit_of(target), kBoss)) {
    if (word & kResultKnockDown) set<uint32_t>(48, 0);
    if (hp < 0) {
      const int32_t guard = get<int32_t>(52);
      set<int32_t>(52, guard <= -hp ? 0 : guard + hp);
    }
  }
  return 0;
}

void func_002ec560(int32_t guard) {
  if (btlBossEncounterId() != kEncounter) return;
  set<uint32_t>(48, 1);
  set<int32_t>(52, guard);
}
QZ_NATIVE(0x2EC560, func_002ec560, "vi");

int32_t func_002ec590() { return btlBossEncounterId() == kEncounter ? static_cast<int32_t>(get<uint32_t>(48)) : 0; }
QZ_NATIVE(0x2EC590, func_002ec590, "i");

void btlBossEnemyDead1A5() { death_scene(last_enemy(kBoss), 2, "E1A5_99.ADX"); }
