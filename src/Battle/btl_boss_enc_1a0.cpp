// Boss encounters 0x1C8 and 0x1A0 to 0x1A3: fixed placements, the openings of 0x1A0 and 0x1A1,
// the bosses' falls with their voice streams, and 0x1A0's rule that the battle is won when boss
// 256 is dead even while its companions live.
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"

namespace {

using namespace btl_boss_enc;

constexpr uint32_t kSceneHold = 0x80000;         // option bit: no action enters its start state
constexpr uint16_t kSceneResets = kBtlResetIdle | kBtlResetFormation | kBtlResetCamera;

// The party unit of the character, the last one met in list order, or null.
BtlUnit* member(uint16_t charId) {
  BtlUnit* found = nullptr;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev))
    if (u->charId == charId) found = u;
  return found;
}
// The last party unit that is none of the named characters, or null.
BtlUnit* other_member(uint16_t a, uint16_t b, uint16_t c) {
  BtlUnit* found = nullptr;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev))
    if (u->charId != a && u->charId != b && u->charId != c) found = u;
  return found;
}
GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }

// The opening of 0x1A0 and 0x1A1: pack member 1 played from the hero toward `toward`, the two
// named members and the other member dispatched to their places, and an empty dispatch after it.
void opening(uint16_t a, uint16_t b, GuestAddress toward) {
  const GuestAddress f = formation_state(1);
  const GuestAddress hero = g(member(1));
  put(btlFormationDispatchPacketNew(g(member(a)), g(member(b)), g(other_member(1, a, b))), 1, 0);
  const uint64_t play = put(calls().formation_packet(f, hero, toward, 0, 512), 2, 0);
  put(btlFormationDispatchPacketNew(0, 0, 0), 1, 0, 0, play);
  calls().release_state(f);
}

}  // namespace

// ---- Placement ----

void btlBossPlaceUnits1C8() {
  static constexpr Spot kHero = {-300.0f, 200.0f, 0};
  static constexpr Spot kOthers[3] = {{0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  // The enemies by their place in the list: the first two have rows.
  static constexpr float kEnemies[2][2] = {{0.0f, -250.0f}, {200.0f, 150.0f}};
  int k = 0;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (k < 2) last[0] = kEnemies[k][0], last[1] = kEnemies[k][1], ++k;
    place(u, last[0], last[1]);
  }
}

void btlBossPlaceUnits1A0() {
  static constexpr NamedSpot kNamed[3] = {
      {1, {-250.0f, 500.0f, 0}}, {5, {0.0f, 400.0f, 1}}, {2, {250.0f, 500.0f, 2}}};
  static constexpr EnemySpot kEnemies[3] = {{256, 0.0f, -400.0f}, {276, 200.0f, 100.0f}, {275, -200.0f, 100.0f}};
  float last[2] = {0.0f, 0.0f};
  place_party(kNamed, 3, nullptr, 0, last);
  place_enemies(last, kEnemies, 3);
}

void btlBossPlaceUnits1A1() {
  static constexpr NamedSpot kNamed[3] = {
      {1, {-300.0f, 250.0f, 0}}, {7, {0.0f, 350.0f, 1}}, {5, {300.0f, 250.0f, 2}}};
  static constexpr EnemySpot kEnemies[2] = {{257, -250.0f, -350.0f}, {258, 250.0f, -350.0f}};
  float last[2] = {0.0f, 0.0f};
  place_party(kNamed, 3, nullptr, 0, last);
  place_enemies(last, kEnemies, 2);
}

void btlBossPlaceUnits1A2() {
  static constexpr NamedSpot kNamed[2] = {{2, {-150.0f, 450.0f, 1}}, {1, {150.0f, 450.0f, 2}}};
  static constexpr Spot kOthers[2] = {{-350.0f, 250.0f, 0}, {350.0f, 250.0f, 3}};
  static constexpr EnemySpot kBoss = {259, 0.0f, -300.0f};
  float last[2] = {0.0f, 0.0f};
  place_party(kNamed, 2, kOthers, 2, last);
  place_enemies(last, &kBoss, 1);
}

void btlBossPlaceUnits1A3() {
  static constexpr Spot kHero = {150.0f, 450.0f, 2};
  static constexpr Spot kOthers[3] = {{-350.0f, 250.0f, 0}, {-150.0f, 450.0f, 1}, {350.0f, 250.0f, 3}};
  static constexpr EnemySpot kBoss = {260, 0.0f, -300.0f};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  place_enemies(last, &kBoss, 1);
}

// ---- Openings ----

void btlBossStart1A0() { opening(2, 5, g(last_enemy(256))); }
void btlBossStart1A1() { opening(5, 7, g(member(1))); }

// ---- ENEMY DEAD ----

void btlBossEnemyDead1A0() { death_scene(last_enemy(256), 2, "E1A0_99.ADX"); }
void btlBossEnemyDead1A2() { death_scene(last_enemy(259), 2, "E1A2_99.ADX"); }
void btlBossEnemyDead1A3() { death_scene(last_enemy(260), 2, "E1A3_99.ADX"); }

// ---- 0x1A0's end check ----

int32_t btlBossCheck1A0() { return end_with_boss(256); }

// ---- 0x1A1's death scene (queued when 257 or 258 is left enduring by a killing blow) ----

void btlBossVoiceScene1A1Init(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* boss = unit_of(action);
  const uint64_t owner = uid_of(action);
  BtlWork* w = btlWork();
  w->flags |= kSceneHold;
  const bool first = enemy_is(boss, 257);
  const GuestAddress f = formation_state(first ? 2 : 3);
  put(btlSoundCreateStreamPacket(3, first ? "E1A1_98.ADX" : "E1A1_99.ADX"), 1, 0);
  // Mend: an action without a unit has nobody to stage; only the stream plays.
  if (boss) fall(boss, f, owner, 2, 3);
  calls().release_state(f);
  // The last boss standing hears the caption.
  if (btlTargetCountUnitsWithoutBadStatus(2, 0x80000) == 1) {
    put(btlTargetCreateEmptyPacket(), 1, owner, 45);
    put(btlTargetCreateSimplePacket(32, 23), 1, owner, 45);
  }
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets |= kSceneResets;
}

int32_t btlBossVoiceScene1A1Update(void* arg) { return death_step(arg ? qz_h2g(arg) : 0); }
