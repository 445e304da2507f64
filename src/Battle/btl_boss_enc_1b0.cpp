// Boss encounters 0x1B0 to 0x1B3. 0x1B0's boss (enemy 234) copies the party: each time its AI
// asks, it picks at random one of the members it has copied least often (never member 9, never
// the one copied last), records the Semblan its AI script reads back and takes on that member's
// affinities. 0x1B1 to 0x1B3 are duels of the hero and member 9 against bosses 235 to 240, each
// with a Semblan unit of its own and a short death scene.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_ai_script.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kMimic = 234;
constexpr uint16_t kPartner = 9;  // member 9 is never copied
constexpr uint32_t kOptionSceneHold = 0x80000;
constexpr uint16_t kDatBossMark = 0x40;
constexpr GuestAddress kMimicSlots = 0x7CC9E8;  // formation slots of the other members (every second byte)
constexpr int32_t kCopyIds = 11;                // copy counters for member ids 0 to 10
constexpr int32_t kNoChange = -1;

// The copy table by member id: the Semblan the boss uses and the affinity id it takes on (0: its
// own enemy id); ids 3 and 6 change neither.
struct Copy {
  int32_t semblan, affinity;
};
constexpr Copy kCopies[kCopyIds] = {
    {kNoChange, 0}, {225, 297}, {224, 298}, {kNoChange, 0}, {226, 299},  {227, 300},
    {kNoChange, 0}, {228, 301}, {229, 302}, {231, 0},       {230, 303},
};

uint16_t copies(int32_t id) { return get<uint16_t>(72 + 2 * static_cast<uint32_t>(id)); }

// The bosses of the duels: Semblan, x, death-scene formation record.
struct Duelist {
  uint16_t id;
  int32_t semblan;
  float x;
  uint16_t record;
};
constexpr Duelist kDuelists[6] = {{235, 203, -150.0f, 2}, {236, 205, 150.0f, 3}, {237, 199, 150.0f, 2},
                                  {238, 207, -150.0f, 3}, {239, 193, -150.0f, 2}, {240, 197, 150.0f, 3}};
const Duelist* duelist(const BtlUnit* u) {
  for (const Duelist& d : kDuelists)
    if (enemy_is(u, d.id)) return &d;
  return nullptr;
}

}  // namespace

// ---- 0x1B0 ----

void btlBossPlaceUnits1B0() {
  static constexpr Spot kHero = {-130.0f, 200.0f, 1};
  static constexpr float kOthers[3][2] = {{-350.0f, 50.0f}, {130.0f, 200.0f}, {350.0f, 50.0f}};
  Spot others[3];
  for (int i = 0; i < 3; ++i)
    others[i] = {kOthers[i][0], kOthers[i][1], static_cast<int8_t>(*qz_guest_ptr<uint8_t>(kMimicSlots + 2 * i))};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, others, 3, last);
  static constexpr EnemySpot kBoss = {kMimic, 0.0f, -300.0f};
  place_enemies(last, &kBoss, 1);
}

int32_t btlBossOnActionCreate1B0(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 0;
  BtlUnit* u = btl_unit_at(a->unit);
  if (!enemy_is(u, kMimic)) return 0;
  a->flagsB |= kBtlActBSemblan;
  u->options |= 0x1C0u;
  set<uint32_t>(64, 1);
  set<uint32_t>(68, 225);
  if (uint8_t* copied = record_at(72)) std::memset(copied, 0, 2 * kCopyIds);
  set<uint16_t>(74, 1);  // the hero counts as copied once
  btlUnitInitSemblan(u, 6);
  return 0;
}

void func_002f5030(GuestAddress action) {
  if (btlBossEncounterId() != 0x1B0) return;
  BtlAction* a = btl_action_at(action);
  const BtlUnit* boss = unit_of(action);
  // The candidates in party-list order, and the smallest copy count among them.
  uint16_t ids[kCopyIds];
  int n = 0;
  uint16_t fewest = 0xFFFF;
  const uint32_t previous = get<uint32_t>(64);
  for (const BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    const uint16_t id = u->charId;
    // Mend: a member id past the copy counters has no counter to read; it is never copied.
    if (id == kPartner || id == previous || id >= kCopyIds || n == kCopyIds) continue;
    ids[n++] = id;
    if (copies(id) < fewest) fewest = copies(id);
  }
  if (n == 0) return;
  int tied = 0;
  for (int i = 0; i < n; ++i)
    if (copies(ids[i]) == fewest) ids[tied++] = ids[i];
  const uint16_t picked = ids[datCalcRand(tied)];
  if (copies(picked) == 0) {
    // The first copy of a member: its skill voice plays, and the boss is to be analysed anew.
    if (a) a->flagsA = static_cast<uint16_t>(a->flagsA & ~kBtlActACutInVoice);
    if (boss) datClearCharIdBit(boss->charId);
  }
  set<uint32_t>(64, picked);
  set<uint16_t>(72 + 2 * picked, static_cast<uint16_t>(copies(picked) + 1));
  const Copy& c = kCopies[picked];
  if (c.semblan == kNoChange) return;
  set<uint32_t>(68, static_cast<uint32_t>(c.semblan));
  if (boss && boss->datUnit)
    qz_guest_ptr<DatUnit>(boss->datUnit)->secondId = static_cast<int16_t>(c.affinity ? c.affinity : boss->charId);
}
QZ_NATIVE(0x2F5030, func_002f5030, "vi");

int32_t func_002f5320() { return btlBossEncounterId() == 0x1B0 ? static_cast<int32_t>(get<uint32_t>(68)) : 7; }
QZ_NATIVE(0x2F5320, func_002f5320, "i");

void btlBossEnemyDead1B0() { death_scene(last_enemy(kMimic), 2, nullptr); }

// ---- 0x1B1 to 0x1B3 ----

void btlBossPlaceUnits1B1To1B3() {
  const bool mirrored = btlBossEncounterId() == 0x1B2;
  const NamedSpot named[2] = {{1, {mirrored ? 150.0f : -150.0f, 300.0f, static_cast<int8_t>(mirrored ? 1 : 0)}},
                              {kPartner, {mirrored ? -150.0f : 150.0f, 300.0f, static_cast<int8_t>(mirrored ? 0 : 1)}}};
  float last[2] = {0.0f, 0.0f};
  place_party(named, 2, nullptr, 0, last);
  EnemySpot spots[6];
  for (int i = 0; i < 6; ++i) spots[i] = {kDuelists[i].id, kDuelists[i].x, -300.0f};
  place_enemies(last, spots, 6);
}

int32_t btlBossOnActionCreate1B1To1B3(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 0;
  BtlUnit* u = btl_unit_at(a->unit);
  const Duelist* d = duelist(u);
  if (!d) return 0;
  a->flagsB |= kBtlActBSemblan;
  u->options |= 0x1C0u;
  if (u->datUnit) qz_guest_ptr<DatUnit>(u->datUnit)->flags |= kDatBossMark;
  btlUnitInitSemblan(u, d->semblan);
  return 0;
}

void func_002f5660(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* u = unit_of(action);
  btlWork()->flags |= kOptionSceneHold;
  const Duelist* d = duelist(u);
  // Mend: an action without a dueling boss has nobody to stage.
  if (!d) return;
  const GuestAddress f = formation_state(d->record);
  fall(u, f, uid_of(action), 3, 1);
  calls().release_state(f);
}

// The step is 0x1A7's death-scene step: wait for the scene's packets, then kill and fade.
int32_t func_002f5870(void* arg) { return func_002ef250(arg); }
