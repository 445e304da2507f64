// The movement states: the approach test over planted skill, presentation and enemy tables; the
// approach's stop distances, the quick approach's set-down point, the stays in place; the walk back
// before a command and after the turn. The providers are recording stand-ins that make real packets
// of their kinds; the other states of the table are recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_light.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActions = 0x1E10000;  // 0x800 apart
constexpr GuestAddress kUnits = 0x1E20000;    // 0x1000 apart
constexpr GuestAddress kDats = 0x1E40000;     // 0x100 apart
constexpr GuestAddress kSkills = 0x1E50000, kPresentation = 0x1E60000, kEnemies = 0x1E70000;
// The row index used in both the skill table and the presentation table.
constexpr uint16_t kSkill = 7;
constexpr float kWalk = 2.0f;  // class 2 (party)

// One log entry. The meaning of the four floats depends on the provider: "move" stores x, z, speed
// and mode, while "move to unit" stores reach, speed and flags. Unused slots are 0.
struct Made {
  std::string what;
  float f[4];
};
std::vector<Made> made;
std::vector<std::string> entered;
// What the query providers answer. The defaults allow both kinds of approach, report no motion
// under way and put the home at the origin, where the acting unit also stands, so a walk home
// needs a test to move the home away.
struct Answers {
  int32_t targetClass = 0, physical = 0, ranged = 0, arenaOk = 1, spellOk = 1, bossPoint = 0, stumble = 0,
          movement = 1, moving = 0;
  float bossP[3] = {0, 0, 0};
  float reach = 100.0f;
  float home[3] = {0, 0, 0}, focus[3] = {0, 0, -900};
  float placeToUse[3] = {0, 0, 0}, placeOwn[3] = {0, 0, 0};
  GuestAddress playing = 0;
} ans;

// Unlike a bare log entry this creates a packet of the kind the provider stands for, so the state
// code finds the kinds it expects.
BtlPacket* mk(uint32_t kind, const std::string& what, float a = 0, float b = 0, float c = 0, float d = 0) {
  made.push_back({what, {a, b, c, d}});
  return btlPacketCreate(kind, 0);
}
std::vector<std::string> whats() {
  std::vector<std::string> v;
  for (const Made& m : made) v.push_back(m.what);
  return v;
}
// Returns the first entry of that name, or null if there is none. The pointer leads into made, so
// it is good only until made is cleared or grows.
const Made* find(const std::string& what) {
  for (const Made& m : made)
    if (m.what == what) return &m;
  return nullptr;
}
void copy3(float* out, const float* in) { std::memcpy(out, in, 12); }

BtlActionMoveCalls standins() {
  BtlActionMoveCalls c = btlActionMoveDefaultCalls();
  c.collect_for_skill = [](GuestAddress, BtlTargetSelection*, int32_t, int32_t) { return ans.targetClass; };
  c.skill_is_physical = [](int32_t) { return ans.physical; };
  c.ranged = [](GuestAddress) { return ans.ranged; };
  c.approach_allowed = [] { return ans.arenaOk; };
  c.spell_move_allowed = [] { return ans.spellOk; };
  c.boss_point = [](GuestAddress, float* p) {
    copy3(p, ans.bossP);
    return ans.bossPoint;
  };
  c.stumbles = [](GuestAddress) { return ans.stumble; };
  c.no_target_class = [](GuestAddress) { return 1; };
  c.is_movement = [](GuestAddress, int32_t, int32_t) { return ans.movement; };
  c.placement_category = [](GuestAddress, GuestAddress, int32_t, int32_t) { return 2; };
  // A call with a target gets placeToUse and a call with a null target gets placeOwn, which lets a
  // test set the two placements apart. The second vector is left unwritten.
  c.placement = [](GuestAddress, GuestAddress, GuestAddress target, int32_t, float* p, float*, int32_t) {
    copy3(p, target ? ans.placeToUse : ans.placeOwn);
  };
  // Logs the animation number without making a packet, so "reach anim" appears in the same ordered
  // list as the packets.
  c.anim_reach = [](GuestAddress, GuestAddress, int32_t anim) {
    made.push_back({"reach anim", {static_cast<float>(anim)}});
    return ans.reach;
  };
  // Both centre providers return the unit's planted position, so distances in the tests follow
  // directly from pos.
  c.centre = [](GuestAddress u, float* out) { copy3(out, btl_unit_at(u)->pos); };
  c.grid_centre_toward = [](GuestAddress u, GuestAddress, float* out) { copy3(out, btl_unit_at(u)->pos); };
  // Either output may be null and is then skipped. The unnamed vector between them is not filled
  // in.
  c.home = [](GuestAddress, float* home, float*, float* focus) {
    if (home) copy3(home, ans.home);
    if (focus) copy3(focus, ans.focus);
  };
  c.is_moving = [](GuestAddress) { return ans.moving; };
  c.playing = [] { return ans.playing; };
  // Logged in made rather than in a separate list, so the tests can check where the flush falls
  // among the packets.
  c.flush_resets = [](GuestAddress) { made.push_back({"flush", {}}); };
  c.look_at = [](GuestAddress, GuestAddress, int32_t m) { return mk(0x110, "look at", static_cast<float>(m)); };
  c.look_at_off = [](GuestAddress, int32_t) { return mk(0x111, "look off"); };
  c.set_down = [](GuestAddress, const float* p, const float*, const uint8_t*) {
    return mk(0x101, "set down", p[0], p[1], p[2]);
  };
  c.move_to_unit = [](GuestAddress, GuestAddress, float reach, float speed, int32_t flags) {
    return mk(0x102, "move to unit", reach, speed, static_cast<float>(flags));
  };
  c.move = [](GuestAddress, const float* p, float speed, int32_t mode) {
    return mk(0x103, "move", p[0], p[2], speed, static_cast<float>(mode));
  };
  c.rotate = [](GuestAddress, const float* p, int32_t) { return mk(0x106, "rotate", p[0], p[2]); };
  c.camera = [](GuestAddress, uint16_t s) { return mk(0xA00, "camera", s); };
  return c;
}

// Logs the state number at entry, which is how the tests see which state a switch chose.
void rec_init(BtlAction* a) {
  char line[32];
  std::snprintf(line, sizeof line, "init %d", a->state);
  entered.push_back(line);
}
void rec_update(BtlAction*) {}

class BtlActionMove : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    // A switch lands on these recorders instead of the real states. The tests call the movement
    // functions directly, so those still run.
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    // Tables: skill 7 with no flags, enemies walking at class 5 / 6, speeds by class.
    std::memset(qz_g2h(kSkills), 0, 44 * 464);
    std::memset(qz_g2h(kPresentation), 0, sizeof(BtlSkillPresentation) * 464);
    std::memset(qz_g2h(kEnemies), 0, kBtlEnemyModelRowBytes * 8);
    qz_guest_write32(kDatSkillRowsWord, kSkills);
    qz_guest_write32(kBtlSkillPresentationWord, kPresentation);
    qz_guest_write32(kBtlEnemyModelTableWord, kEnemies);
    // Class i walks at 10 * i, except class 2, which walks at 2. A logged speed therefore tells
    // which class was used: 50 means class 5 and 30 means class 3.
    for (uint32_t i = 0; i < 8; ++i) {
      const float v = i == 2 ? kWalk : 10.0f * static_cast<float>(i);
      // Guest memory is written here in 32-bit words, so the float is carried over as its bit
      // pattern rather than converted to an integer.
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      qz_guest_write32(kBtlWalkSpeedTable + 4 * i, bits);
    }
    ans = Answers{};
    made.clear(), entered.clear();
    // Static because btlActionMoveUseCalls receives its address and the test body runs after SetUp
    // has returned.
    static BtlActionMoveCalls c;
    c = standins();
    btlActionMoveUseCalls(&c);
    // The actor stands at the origin and the target 1000 away along -z. Their slots, 0 and 1, are
    // also their enemy ids and so their rows in the enemy table.
    a_ = plant(0, kBtlSideParty, 0, 0);
    t_ = plant(1, kBtlSideEnemy, 0, -1000);
    a_->command.kind = kBtlCommandAttack;
    a_->command.skillId = kSkill;
    // The target is stored as the guest address of its action, not of its unit.
    a_->command.targets[0] = qz_h2g(t_);
  }
  void TearDown() override {
    btlActionMoveUseCalls(nullptr);
    // The console data words this fixture planted, as it found them.
    for (GuestAddress word : {kDatSkillRowsWord, kBtlSkillPresentationWord, kBtlEnemyModelTableWord})
      qz_guest_write32(word, 0);
    btlPacketDestroyAll();
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  // Action `slot`: a unit of the side at (x, 0, z), body radius 20 (radius 40, scale 0.5), a
  // living data unit with enemy id `slot`.
  static BtlAction* plant(int slot, uint8_t side, float x, float z) {
    const GuestAddress ga = kActions + 0x800 * slot, u = kUnits + 0x1000 * slot, d = kDats + 0x100 * slot;
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    // The height of 30 is deliberate input for the geometry: the set-down point must keep it, and
    // flat distances must leave it out.
    unit->pos[0] = x, unit->pos[1] = 30.0f, unit->pos[2] = z;
    unit->radius = 40.0f, unit->scale = 0.5f;
    unit->datUnit = d;
    auto* dat = qz_guest_ptr<DatUnit>(d);
    dat->hp = 100;
    dat->charId = static_cast<int16_t>(slot);
    auto* a = qz_guest_ptr<BtlAction>(ga);
    std::memset(a, 0, sizeof *a);
    a->uid = 0x70 + static_cast<uint64_t>(slot);
    a->unit = u;
    a->flagsA = kBtlActAUpdate;
    return a;
  }
  // Sets the first byte of the skill's 44-byte row and the flags of its presentation entry, the
  // two skill inputs of the approach test.
  static void skill_flags(uint8_t row0, uint16_t presentation) {
    *qz_guest_ptr<uint8_t>(kSkills + 44 * kSkill) = row0;
    qz_guest_ptr<BtlSkillPresentation>(kPresentation)[kSkill].flags = presentation;
  }
  // Writes one 16-bit field of an enemy row by byte offset, here for the offsets 34, 36, 38 and
  // 40.
  static void enemy_field(int id, uint32_t offset, uint16_t v) {
    std::memcpy(qz_g2h(kEnemies + kBtlEnemyModelRowBytes * id + offset), &v, 2);
  }
  static BtlUnit* unit(BtlAction* a) { return btl_unit_at(a->unit); }
  BtlAction* a_ = nullptr;
  BtlAction* t_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

TEST_F(BtlActionMove, TheApproachTestFollowsTheSkillClassPresentationAndTheEnemyRow) {
  // ranged34 and fromPlace38 are named after their offsets in the enemy row. They count for an
  // enemy only: the party case with fromPlace38 set still approaches, while the enemy case with it
  // set does not.
  struct Case {
    const char* name;
    uint8_t side;
    int32_t targetClass, physical;
    uint8_t row0;
    uint16_t presentation, ranged34, fromPlace38;
    int32_t expect;
  } cases[] = {
      {"own target class", kBtlSideParty, 3, 1, 0x2, 1, 0, 0, 0},
      {"approach, party", kBtlSideParty, 0, 0, 0x2, 0, 0, 0, 1},
      {"approach, Semblan", kBtlSideSemblan, 0, 0, 0x2, 0, 0, 0, 1},
      {"approach, enemy", kBtlSideEnemy, 0, 0, 0x2, 0, 0, 0, 1},
      {"approach, ranged enemy", kBtlSideEnemy, 0, 0, 0x2, 0, 1, 0, 0},
      {"physical at target, party", kBtlSideParty, 0, 1, 0, 1, 0, 1, 1},
      {"physical at target, enemy", kBtlSideEnemy, 0, 1, 0, 1, 0, 0, 1},
      {"physical from place, enemy", kBtlSideEnemy, 0, 1, 0, 1, 0, 1, 0},
      {"physical, not presented", kBtlSideParty, 0, 1, 0, 0, 0, 0, 0},
      {"presented, not physical", kBtlSideParty, 0, 0, 0, 1, 0, 0, 0},
  };
  // All inputs are rewritten for each case, so no flag or enemy field carries over from the one
  // before.
  for (const Case& c : cases) {
    unit(a_)->side = c.side;
    ans.targetClass = c.targetClass, ans.physical = c.physical;
    skill_flags(c.row0, c.presentation);
    enemy_field(0, 34, c.ranged34);
    enemy_field(0, 38, c.fromPlace38);
    EXPECT_EQ(btlActionShouldMoveToTarget(qz_h2g(a_)), c.expect) << c.name;
  }
}

TEST_F(BtlActionMove, ARangedPartyAttackerStopsAt500OrAttacksFromItsPlace) {
  skill_flags(0x2, 0);
  ans.ranged = 1;
  unit(t_)->pos[2] = -600.0f;
  btlActionInitStateMoveTarget(a_);
  EXPECT_EQ(whats(), (std::vector<std::string>{"look at", "look off", "flush", "move to unit", "camera"}));
  // The target is 600 away, so the attacker walks until 500 remains, at the normal speed of its
  // class.
  EXPECT_EQ(find("move to unit")->f[0], 500.0f);
  EXPECT_EQ(find("move to unit")->f[1], kWalk);
  EXPECT_EQ(find("move to unit")->f[2], 0x40);
  EXPECT_EQ(find("camera")->f[0], 18);
  // The mask covers both flags, so this one check requires the look-at release to be set and the
  // no-approach flag to be clear.
  EXPECT_EQ(a_->flagsA & (kBtlActALookAtReleased | kBtlActANoApproach), kBtlActALookAtReleased);

  for (int arena = 0; arena < 2; ++arena) {  // nearer than 500, or anywhere in the boss arena
    // Removes the packets of the previous walk, so this pass starts with none pending.
    btlPacketDestroyAll();
    made.clear();
    // 499 is just inside the 500 limit. The arena pass uses 2000, where a walk would otherwise be
    // due, so staying there can come only from the refused approach.
    unit(t_)->pos[2] = arena ? -2000.0f : -499.0f;
    ans.arenaOk = arena ? 0 : 1;
    a_->flagsA = kBtlActAUpdate;
    btlActionInitStateMoveTarget(a_);
    EXPECT_EQ(whats(), (std::vector<std::string>{"look at", "look off"})) << arena;
    EXPECT_EQ(a_->flagsA & kBtlActANoApproach, 0) << arena;
  }
  btlActionUpdateStateMoveTarget(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 15"}) << "no walk: ATTACK on the first update";
}

TEST_F(BtlActionMove, TheQuickApproachSetsTheUnitDownOnItsOwnSideAndRunsStraightAndFaster) {
  skill_flags(0x2, 0);
  a_->flagsA |= kBtlActAQuick;
  // The offset from the target is (600, 0, 800), whose length is 1000, giving the direction (0.6,
  // 0, 0.8).
  unit(a_)->pos[0] = 600.0f, unit(a_)->pos[2] = -200.0f;  // 600 along x, 800 along z from the target
  ans.stumble = 1;
  btlActionInitStateMoveTarget(a_);
  EXPECT_EQ(find("reach anim")->f[0], 11) << "the attacker stumbles on the target";
  const Made* down = find("set down");
  // Checked before use, because find returns null when nothing was set down and the lines below
  // read through the pointer.
  ASSERT_NE(down, nullptr);
  // K = (20 + 20) + 100 + 50 = 190 along (0.6, 0, 0.8) from the target's centre (0, 30, -1000).
  EXPECT_NEAR(down->f[0], 114.0f, 1e-3);
  EXPECT_EQ(down->f[1], 30.0f);
  // 0.8 * 190 = 152, and -1000 + 152 = -848. A small tolerance is allowed because normalising the
  // direction rounds.
  EXPECT_NEAR(down->f[2], -848.0f, 1e-3);
  EXPECT_EQ(find("move to unit")->f[0], 100.0f);
  EXPECT_EQ(find("move to unit")->f[1], kWalk * 1.4f);
  // This is the 0x40 of the ordinary walk with bit 0x8 added.
  EXPECT_EQ(find("move to unit")->f[2], 0x48);
  EXPECT_EQ(find("camera")->f[0], 19);
}

TEST_F(BtlActionMove, APartySpellCasterStaysWhenTheGapIsShortAndWalksToItsPlacementOtherwise) {
  // gap = D - 20 - 20; below 300 + 200 it stays with the no-approach flag.
  unit(t_)->pos[2] = -539.0f;
  // The gap is 539 - 40 = 499, one below the limit of 500, so no walk is made. The skill has no
  // approach flag and is not physical, which brings it down the spell path.
  btlActionInitStateMoveTarget(a_);
  EXPECT_EQ(whats(), (std::vector<std::string>{"look at", "look off"}));
  EXPECT_TRUE(a_->flagsA & kBtlActANoApproach);

  // D = 1040, gap 1000; A = 350 from the target, H = 340, O = 30 (height ignored): reach 380.
  made.clear();
  unit(t_)->pos[2] = -1040.0f;
  ans.placeToUse[2] = -690.0f;
  // The own placement is 30 away along x. The 999 in height would swamp the result if it were
  // counted; with it ignored, 350 + 30 gives the expected 380.
  ans.placeOwn[0] = 30.0f, ans.placeOwn[1] = 999.0f;
  btlActionInitStateMoveTarget(a_);
  ASSERT_NE(find("move to unit"), nullptr);
  EXPECT_FLOAT_EQ(find("move to unit")->f[0], 380.0f);
  // The first part of the test left this flag set and nothing here clears it, so the init itself
  // must drop it when a walk is made.
  EXPECT_FALSE(a_->flagsA & kBtlActANoApproach);

  // A reach past the gap, or the boss arena: it stays.
  for (int arena = 0; arena < 2; ++arena) {
    btlPacketDestroyAll();
    made.clear();
    // In the first pass the placement is at z 100, 1140 from the target at -1040, which is farther
    // than the unit already stands. The second pass restores the usable placement and refuses the
    // move instead.
    ans.placeToUse[2] = arena ? -690.0f : 100.0f;  // A = 1140 > gap + 40
    ans.spellOk = arena ? 0 : 1;
    btlActionInitStateMoveTarget(a_);
    EXPECT_EQ(find("move to unit"), nullptr) << arena;
    EXPECT_TRUE(a_->flagsA & kBtlActANoApproach) << arena;
  }
}

TEST_F(BtlActionMove, ABossPointWithin75RegistersNothingAndTheExecutionStateFollows) {
  skill_flags(0x2, 0);
  // Only the units change hands, so the action under test now drives the enemy at z -1000 and its
  // target is the party unit at the origin. The enemy row in use becomes row 1.
  std::swap(a_->unit, t_->unit);  // the enemy acts on the party unit
  a_->command.kind = kBtlCommandSkill;
  enemy_field(1, 36, 5);
  ans.bossPoint = 1;
  // The point is 70 away on the ground. Counting the height difference of 30 it would be about
  // 76.2, past the limit, so this case also shows that height is ignored.
  ans.bossP[0] = 70.0f, ans.bossP[2] = -1000.0f;
  btlActionInitStateMoveTarget(a_);
  EXPECT_EQ(whats(), (std::vector<std::string>{"look at", "look off", "flush"}));
  btlActionUpdateStateMoveTarget(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 16"});

  made.clear();
  // At 80 the point lies beyond 75 and a walk is registered. The speed of 50 comes from class 5 in
  // the row.
  ans.bossP[0] = 80.0f;
  btlActionInitStateMoveTarget(a_);
  ASSERT_NE(find("move"), nullptr);
  EXPECT_EQ(find("move")->f[2], 50.0f) << "an approach-class skill walks at the row's offset-36 class";
  EXPECT_EQ(find("camera")->f[0], 18);
}

TEST_F(BtlActionMove, MoveHomeWalksFasterUnlessAResetOrTheHomeIsNear) {
  a_->command.kind = kBtlCommandSummon;
  // The home is 200 away, far enough to walk. The init then registers the move but stays in its
  // state until the motion ends.
  ans.home[2] = 200.0f;
  btlActionInitStateMoveHome(a_);
  EXPECT_EQ(whats(), (std::vector<std::string>{"flush", "move", "camera"}));
  EXPECT_EQ(find("move")->f[2], kWalk * 1.075f);
  EXPECT_EQ(find("camera")->f[0], 20);
  EXPECT_TRUE(entered.empty());
  // While the unit is reported as moving, the update must not switch. Once it stops, the summon
  // command selects state 18.
  ans.moving = 1;
  btlActionUpdateStateMoveHome(a_);
  EXPECT_TRUE(entered.empty());
  ans.moving = 0;
  btlActionUpdateStateMoveHome(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 18"});

  // Pass 0 puts the home exactly 75 away, which still counts as near. Pass 1 puts it 900 away but
  // has a formation reset pending. In both, the init switches at once without a flush or a packet.
  for (int reset = 0; reset < 2; ++reset) {
    made.clear(), entered.clear();
    ans.home[2] = reset ? 900.0f : 75.0f;
    btlWork()->flags = reset ? kBtlFlagResetsPending : 0;
    btlWork()->pendingResets = reset ? kBtlResetFormation : 0;
    btlActionInitStateMoveHome(a_);
    EXPECT_TRUE(made.empty()) << reset;
    EXPECT_EQ(entered, std::vector<std::string>{"init 18"}) << reset;
  }
}

TEST_F(BtlActionMove, EndHomeWalksBackAndTurnsPartyUnitsTowardTheirFocus) {
  // made is not cleared between the init and the update, so after lists the packets of both. A
  // party unit turns even when it was already near home, while an enemy turns only if it walked.
  struct Case {
    const char* name;
    uint8_t side;
    float homeZ;
    uint32_t status;
    bool keeps;
    std::vector<std::string> init, after;
    std::vector<std::string> states;  // entered by the init, then by the update
  } cases[] = {
      {"party far", kBtlSideParty, 300, 0, false, {"move"}, {"move", "rotate"}, {"init 1"}},
      {"party near", kBtlSideParty, 60, 0, false, {}, {"rotate"}, {"init 1"}},
      {"enemy near", kBtlSideEnemy, 60, 0, false, {}, {}, {"init 1"}},
      {"enemy far", kBtlSideEnemy, 300, 0, false, {"move"}, {"move", "rotate"}, {"init 1"}},
      {"knocked down", kBtlSideParty, 300, 0x100000, false, {}, {}, {"init 1"}},
      {"keeps the turn", kBtlSideParty, 300, 0, true, {}, {}, {"init 1"}},
  };
  enemy_field(0, 40, 3);  // an enemy's walk home: class 3, 30.0
  for (const Case& c : cases) {
    btlPacketDestroyAll();
    made.clear(), entered.clear();
    unit(a_)->side = c.side;
    ans.home[2] = c.homeZ;
    qz_guest_ptr<DatUnit>(unit(a_)->datUnit)->badStatus = c.status;
    // The turn is kept when the action reported as playing is this one.
    ans.playing = c.keeps ? qz_h2g(a_) : 0;
    btlActionInitStateEndHome(a_);
    EXPECT_EQ(whats(), c.init) << c.name;
    // An action that keeps its turn leaves during the init, so there is no update to run and the
    // rest of the loop body does not apply.
    if (c.keeps) {
      EXPECT_EQ(entered, c.states) << c.name;
      continue;
    }
    EXPECT_TRUE(entered.empty()) << c.name;
    btlActionUpdateStateEndHome(a_);
    EXPECT_EQ(whats(), c.after) << c.name;
    EXPECT_EQ(entered, c.states) << c.name;
    // Cases without a walk skip this check. The enemy's 30 is the class 3 planted at offset 40 of
    // its row, and the party keeps its usual speed.
    if (const Made* m = find("move")) {
      EXPECT_EQ(m->f[2], c.side == kBtlSideParty ? kWalk : 30.0f) << c.name;
    }
  }
}

TEST_F(BtlActionMove, ADeadUnitThatStaysOnTheFieldAsksForAFormationAndCameraReset) {
  // Both passes have a unit with no hit points, which leaves for state 1 in the init without a
  // packet. State bit 0x40 alone makes the difference: with it the two resets are requested,
  // without it the battle flags stay 0.
  for (int stays = 0; stays < 2; ++stays) {
    entered.clear();
    // Cleared on each pass, so that the requests seen below come from this init.
    btlWork()->flags = 0, btlWork()->pendingResets = 0;
    qz_guest_ptr<DatUnit>(unit(a_)->datUnit)->hp = 0;
    unit(a_)->state = stays ? 0x40 : 0;
    btlActionInitStateEndHome(a_);
    EXPECT_EQ(entered, std::vector<std::string>{"init 1"});
    EXPECT_EQ(btlWork()->flags, stays ? kBtlFlagResetsPending : 0u);
    EXPECT_EQ(btlWork()->pendingResets, stays ? kBtlResetFormation | kBtlResetCamera : 0);
    EXPECT_TRUE(made.empty());
  }
}

}  // namespace
