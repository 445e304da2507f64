// Boss rule overrides: the animation maps by encounter and enemy with their scratch rules, blends,
// cast and swing animations (the cast rows of ordinary battles too), weapon idles and formation
// records, reach and cell points (console float bit patterns), geometry and bounds rows, the
// boss-battle turning and framing tests, the boss test and 0x1A5's extra down. The work, genus,
// units, actions and tables are planted in guest memory; the providers are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_action_attack.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kGenus = 0x1D01000;
constexpr GuestAddress kActions = 0x1D10000;  // 0x1000 apart
constexpr GuestAddress kUnits = 0x1D20000;    // 0x1000 apart
constexpr GuestAddress kDats = 0x1D40000;     // 0x100 apart
constexpr GuestAddress kCamera = 0x1D50000;
constexpr GuestAddress kTables = 0x1D60000;
// Four tables inside the one block that SetUp clears (0x8000 bytes from kTables), so an entry a
// test does not write reads as 0. A table moved past that range would keep stale bytes.
constexpr GuestAddress kAttackKinds = kTables, kCastRows = kTables + 0x1000, kBounds = kTables + 0x2000,
                       kBehaviour = kTables + 0x3000;

// Provider calls in order, one string each. Tests compare the whole list, so an unexpected extra
// call fails just as a missing one does; clear it before a call that is to be checked alone.
std::vector<std::string> said;
struct Answers {
  int32_t lowHp = 0, buff = 0, physical = 0, weapon = 0, knockDown = 0, movement = 0, noTarget = 0, index = -1;
} ans;

// The lambdas capture nothing, so a test steers them through ans and reads them back through said,
// both at file scope. Some only answer and leave no trace in said.
BtlBossOverrideCalls standins() {
  BtlBossOverrideCalls c{};
  c.idle_weapon_anim = [](BtlAction* a) {
    said.push_back("idle " + std::to_string(qz_h2g(a)));
    return int32_t{1};
  };
  c.is_movement = [](GuestAddress u, int32_t skill, int32_t nt) {
    said.push_back("movement " + std::to_string(u) + " " + std::to_string(skill) + " " + std::to_string(nt));
    return ans.movement;
  };
  c.no_target_class = [](GuestAddress) { return ans.noTarget; };
  c.skill_is_physical = [](int32_t) { return ans.physical; };
  c.is_weapon_skill = [](int32_t) { return ans.weapon; };
  // Logs guest addresses of the two data units, which lets a test see that the override went from
  // action to unit to data unit before asking.
  c.knock_down_test = [](DatUnit* s, DatUnit* t, int32_t skill, int32_t hit) {
    said.push_back("down " + std::to_string(qz_h2g(s)) + " " + std::to_string(qz_h2g(t)) + " " +
                   std::to_string(skill) + " " + std::to_string(hit));
    return ans.knockDown;
  };
  c.low_hp = [](DatUnit*) { return ans.lowHp; };
  // Answers for buff 11 alone. An override that asked about another buff would get 0 and fail the
  // 0x1AC shield cases.
  c.buff_level = [](DatUnit*, int32_t buff) { return buff == 11 ? ans.buff : 0; };
  c.boss_index = [](int32_t id) {
    said.push_back("index " + std::to_string(id));
    return ans.index;
  };
  c.approach_1a7 = [](GuestAddress, float* p) {
    said.push_back("approach 1a7");
    // Writes into the caller's point, so the test can see that the buffer itself was handed
    // through.
    p[0] = 1;
    return int32_t{1};
  };
  c.approach_1aa = [](GuestAddress, float*) {
    said.push_back("approach 1aa");
    // 7 rather than 1, to show that the provider's result comes back unchanged and is not reduced
    // to true or false.
    return int32_t{7};
  };
  return c;
}

// The animation maps with a marker byte in every entry.
struct Map {
  GuestAddress at;
  int8_t marker;
};
// Each map gets its own marker, so a returned value tells which map was read. Keep markers
// distinct, within a signed byte, and different from 6 and 15, the fixed animations that the
// scratch rules return without a map.
constexpr Map kMaps[] = {
    {0x699BF0, 56}, {0x699C20, 57}, {0x699C3A, 58}, {0x699C90, 59}, {0x699CE0, 60}, {0x699D30, 61},
    {0x699D4A, 62}, {0x699D64, 77}, {0x699DD0, 63}, {0x699E20, 65}, {0x699E3A, 66}, {0x69A020, 67},
    {0x69A03A, 68}, {0x69A080, 69}, {0x69A09A, 70}, {0x69A0B4, 78}, {0x69A0CE, 81}, {0x69A130, 64},
    {0x69A170, 71}, {0x69A1B0, 72}, {0x69A230, 73}, {0x69A380, 74}, {0x69A490, 94}, {0x69A4D0, 33},
    {0x69A510, 34}, {0x69A530, 35}, {0x69A570, 41}, {0x69A58A, 42},
};

class BossOverrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Guest memory has to be up before the first qz_g2h below; the ASSERT leaves SetUp at once if
    // it is not.
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    // The pointer is written before btlWork() is first used, as that call reaches the work through
    // it.
    qz_guest_write32(kBtlWorkPointer, kWork);
    auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
    std::memset(g, 0, sizeof *g);
    g->kind = kDatGenusEnemy;
    btlWork()->request.enemies = kGenus;
    // 26 bytes is the full length of a map, animations 0 to 25. Several maps lie exactly 26 bytes
    // apart, so a longer fill would spill into the next one.
    for (const Map& m : kMaps) std::memset(qz_g2h(m.at), m.marker, 26);
    std::memset(qz_g2h(kTables), 0, 0x8000);
    // These four guest words hold pointers to the tables; redirecting them makes the overrides
    // read the planted blocks.
    qz_guest_write32(0x7CE3F4, kAttackKinds);
    qz_guest_write32(0x7CE4A4, kCastRows);
    qz_guest_write32(0x7CE4C0, kBounds);
    qz_guest_write32(0x7CE42C, kBehaviour);
    ans = Answers{};
    said.clear();
    // Static, so the address handed over stays valid after SetUp returns. It is refilled for every
    // test.
    static BtlBossOverrideCalls c;
    c = standins();
    btlBossOverrideUseCalls(&c);
  }
  void TearDown() override {
    btlBossOverrideUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Encounter e; a boss battle when the set-up would make it one (0x1A0 to 0x1B4).
  static void battle(uint16_t e, bool boss = true) {
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = e;
    // Overwrites the whole flags word. The boss flag defaults to on whatever the encounter, so
    // battle(0x10) still sets it, and an ordinary battle needs false passed as well.
    btlWork()->flags = boss ? kBtlOptionBossBattle : 0;
  }
  // Returns a reference, so tests both set and read words through it. The position is the one the
  // rules are described by, such as 48 or 60.
  static uint32_t& scratch(uint32_t position) { return btlBossScratch(btlBossRecord(), position); }
  // Unit n with its data unit; side and id.
  static BtlUnit* unit(int n, uint8_t side, uint16_t id) {
    const GuestAddress u = kUnits + 0x1000 * n, d = kDats + 0x100 * n;
    // Wipes the slot and its data unit first. Calling it again with the same n invalidates what an
    // earlier pointer to that slot was set up for, and fields such as radius or badStatus must be
    // set afterwards.
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlUnit* p = btl_unit_at(u);
    p->side = side;
    p->charId = id;
    p->datUnit = d;
    p->scale = 1.0f;
    return p;
  }
  // Action n on unit n, with a unit.
  static GuestAddress action(int n, uint8_t side, uint16_t id) {
    const GuestAddress a = kActions + 0x1000 * n;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    // Plants unit n along with action n, so an action must not share its number with a unit the
    // test still needs.
    btl_action_at(a)->unit = qz_h2g(unit(n, side, id));
    btl_action_at(a)->flagsB = kBtlActBHasUnit;
    return a;
  }
};

TEST_F(BossOverrideTest, AnimationMapsByEncounterAndEnemyWithTheirScratchRules) {
  struct Case {
    const char* what;
    uint16_t encounter;
    uint8_t side;
    uint16_t id;
    int32_t anim;
    uint32_t s48, s52, s56, s60, s64;
    int32_t buff, lowHp;
    uint32_t status;
    int32_t expected;
    // Inputs come first, then the animation expected and the values words 56 and 60 must hold
    // after the call, because the lookup also updates them. In 0x1A5 word 56 follows word 48: 0
    // becomes 1 while charging, and 1 becomes 0 when not. In 0x1AC word 60 becomes 1 for any buff
    // level but 0, so -1 counts too, and it is updated even when a party unit is asked about and
    // the answer is -1.
    uint32_t s56After, s60After;
  } cases[] = {
      {"1C8", 0x1C8, 1, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"ordinary", 0x10, 1, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"1A0 boss", 0x1A0, 1, 256, 4, 0, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0},
      {"1A0 of a party unit", 0x1A0, 0, 256, 4, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"1A0 other enemy", 0x1A0, 1, 300, 4, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"1A3 boss", 0x1A3, 1, 260, 25, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0},
      {"1A1 258", 0x1A1, 1, 258, 1, 0, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0},
      {"1A1 256", 0x1A1, 1, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"1A4 277", 0x1A4, 1, 277, 1, 0, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0},
      {"1A5 charging stance", 0x1A5, 1, 263, 3, 1, 0, 0, 0, 0, 0, 0, 0, 15, 1, 0},
      {"1A5 charging other", 0x1A5, 1, 263, 5, 1, 0, 1, 0, 0, 0, 0, 0, 63, 1, 0},
      {"1A5 not charging", 0x1A5, 1, 263, 17, 0, 0, 1, 0, 0, 0, 0, 0, 63, 0, 0},
      {"1A6 265 hidden", 0x1A6, 1, 265, 9, 0, 0, 0, 1, 0, 0, 0, 0, 6, 0, 1},
      {"1A6 265 shown", 0x1A6, 1, 265, 9, 0, 0, 0, 2, 0, 0, 0, 0, 65, 0, 2},
      {"1A6 266", 0x1A6, 1, 266, 9, 0, 0, 0, 1, 0, 0, 0, 0, 66, 0, 1},
      {"1A8 269 first", 0x1A8, 1, 269, 2, 0, 0, 0, 0, 0, 0, 0, 0, 69, 0, 0},
      {"1A8 269 second", 0x1A8, 1, 269, 2, 0, 0, 0, 0, 3, 0, 0, 0, 70, 0, 0},
      {"1A8 279", 0x1A8, 1, 279, 2, 0, 0, 0, 0, 0, 0, 0, 0, 78, 0, 0},
      {"1A8 295 status", 0x1A8, 1, 295, 3, 0, 0, 0, 0, 0, 0, 0, 0x400, 15, 0, 0},
      {"1A8 281 status other anim", 0x1A8, 1, 281, 4, 0, 0, 0, 0, 0, 0, 0, 0x400, 81, 0, 0},
      {"1A8 281", 0x1A8, 1, 281, 3, 0, 0, 0, 0, 0, 0, 0, 0, 81, 0, 0},
      {"1AA 271", 0x1AA, 1, 271, 0, 0, 0, 0, 0, 0, 0, 0, 0, 71, 0, 0},
      {"1AC shield stance", 0x1AC, 1, 300, 17, 0, 0, 0, 0, 0, 1, 0, 0, 15, 0, 1},
      {"1AC shield other", 0x1AC, 1, 300, 5, 0, 0, 0, 1, 0, 1, 0, 0, 73, 0, 1},
      {"1AC lowered shield", 0x1AC, 1, 300, 0, 0, 0, 0, 1, 0, -1, 0, 0, 73, 0, 1},
      {"1AC no shield", 0x1AC, 1, 300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 73, 0, 0},
      {"1AC party", 0x1AC, 0, 300, 0, 0, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1},
      {"1AE 294", 0x1AE, 1, 294, 0, 0, 0, 0, 0, 0, 0, 0, 0, 94, 0, 0},
      {"1B2 237", 0x1B2, 1, 237, 0, 0, 0, 0, 0, 0, 0, 0, 0, 35, 0, 0},
      {"1B2 241", 0x1B2, 1, 241, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {"1B4 low", 0x1B4, 1, 241, 2, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0, 0},
      {"1B4 low other anim", 0x1B4, 1, 241, 3, 0, 0, 0, 0, 0, 0, 1, 0, 41, 0, 0},
      {"1B4 healthy", 0x1B4, 1, 241, 2, 0, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0},
      {"1B4 second form", 0x1B4, 1, 241, 2, 0, 1, 0, 0, 0, 0, 1, 0, 42, 0, 0},
      {"id past the map", 0x1A0, 1, 256, 26, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    battle(c.encounter);
    BtlUnit* u = unit(0, c.side, c.id);
    // Set after unit(), which zeroes the data unit.
    qz_guest_ptr<DatUnit>(u->datUnit)->badStatus = c.status;
    scratch(48) = c.s48, scratch(52) = c.s52, scratch(56) = c.s56, scratch(60) = c.s60, scratch(64) = c.s64;
    ans.buff = c.buff, ans.lowHp = c.lowHp;
    // A worked row: 0x1B4, enemy 241, animation 2 with low HP gives 6. Animation 3 falls through
    // to the map and gives 41, and with word 52 set the second map answers 42 even at low HP.
    EXPECT_EQ(btlBossGetUnitAnimation(u, c.anim), c.expected) << c.what;
    EXPECT_EQ(scratch(56), c.s56After) << c.what;
    EXPECT_EQ(scratch(60), c.s60After) << c.what;
  }
  // A map byte 0xFF stands for no override.
  battle(0x1A0);
  *qz_guest_ptr<uint8_t>(0x699BF0 + 7) = 0xFF;
  EXPECT_EQ(btlBossGetUnitAnimation(unit(0, 1, 256), 7), -1);
}

TEST_F(BossOverrideTest, BlendsAndCastAnimations) {
  uint16_t record[2] = {0, 0};
  struct Blend {
    uint16_t encounter, id, anim;
    uint32_t s48;
    int32_t expected;
  } blends[] = {
      {0x1A8, 269, 25, 0, 0}, {0x1A8, 269, 24, 0, -1}, {0x1A5, 263, 23, 1, 0}, {0x1A5, 263, 22, 1, 12},
      {0x1A5, 263, 22, 0, -1}, {0x1A5, 269, 25, 1, -1}, {0x1A8, 263, 23, 1, -1},
  };
  for (const Blend& b : blends) {
    battle(b.encounter);
    scratch(48) = b.s48;
    // The animation is taken from the second halfword of the record; the first stays 0 throughout.
    record[1] = b.anim;
    EXPECT_EQ(func_002f9560(unit(0, 1, b.id), record), b.expected) << std::hex << b.encounter << std::dec << " " << b.anim;
  }

  // Enemy 150's cast row: skills 10, 11, 12, 13.
  const uint16_t row[4] = {10, 11, 12, 13};
  // The four halfwords fill the second eight-byte row. A skill's place in the row picks the
  // animation, 4, 7, 23 or 24 in turn, and a skill missing from the row, such as 99, gives 7.
  std::memcpy(qz_g2h(kCastRows + 8), row, sizeof row);
  struct Cast {
    uint16_t encounter;
    uint8_t side;
    uint16_t id;
    int32_t skill, physical;
    uint32_t s64;
    int32_t expected;
  } casts[] = {
      {0x1A1, 1, 257, 368, 0, 0, 23}, {0x1A1, 1, 258, 368, 0, 0, 23}, {0x1A1, 1, 257, 367, 0, 0, -1},
      {0x1A1, 0, 257, 368, 0, 0, -1}, {0x1A2, 1, 259, 355, 0, 0, 23},  {0x1A3, 1, 260, 5, 1, 0, 24},
      {0x1A3, 1, 260, 5, 0, 0, -1},   {0x1A5, 1, 263, 363, 0, 0, 23},  {0x1A5, 1, 263, 364, 0, 0, 25},
      {0x1A6, 1, 266, 131, 0, 0, 24}, {0x1A6, 1, 266, 130, 0, 0, -1},  {0x1A8, 1, 269, 308, 0, 1, 21},
      {0x1A8, 1, 269, 308, 0, 0, 7},  {0x1B4, 1, 241, 295, 0, 0, 0},   {0x1B4, 1, 241, 297, 0, 0, -1},
      {0x10, 1, 150, 10, 0, 0, 4},    {0x10, 1, 150, 11, 0, 0, 7},     {0x10, 1, 150, 12, 0, 0, 23},
      {0x10, 1, 150, 13, 0, 0, 24},   {0x10, 1, 150, 99, 0, 0, 7},     {0x1A0, 1, 150, 12, 0, 0, 23},
      {0x1A1, 1, 150, 12, 0, 0, -1},  {0x10, 1, 157, 12, 0, 0, -1},    {0x10, 0, 150, 12, 0, 0, -1},
  };
  for (const Cast& c : casts) {
    battle(c.encounter);
    scratch(64) = c.s64;
    ans.physical = c.physical;
    // The boss rules take precedence by encounter. Enemy 150 still gets its row in 0x1A0, where
    // skill 12 gives 23, but in 0x1A1 the same call gives -1. Party units and enemy 157 get -1 as
    // well.
    EXPECT_EQ(func_002f8fd0(qz_h2g(unit(0, c.side, c.id)), c.skill), c.expected)
        << std::hex << c.encounter << std::dec << " " << c.id << " skill " << c.skill;
  }

  // The skill state's follow-up and 294's swing variants.
  for (uint16_t e : {0x1AE, 0x1AF, 0x1B3, 0x1B4}) {
    battle(e);
    // Tries both ends of the range 0x1AF to 0x1B3 and the encounter just outside each end.
    EXPECT_EQ(func_002f9690(qz_h2g(unit(0, 1, 300))), e >= 0x1AF && e <= 0x1B3 ? 0 : -1) << e;
    EXPECT_EQ(func_002f9690(qz_h2g(unit(0, 0, 300))), -1) << e;
  }
  battle(0x1AE);
  const GuestAddress u294 = qz_h2g(unit(0, 1, 294));
  *qz_guest_ptr<uint8_t>(kAttackKinds + 2 * 20) = 2;
  *qz_guest_ptr<uint8_t>(kAttackKinds + 2 * 21) = 3;
  *qz_guest_ptr<uint8_t>(kAttackKinds + 2 * 22 + 1) = 1;  // the second byte is not read
  // Two bytes per skill, the first one deciding: 2 gives 6, 0 gives 4 and 3 gives -1. Skill 22 has
  // only its second byte set, so it counts as 0. Skill 464 lies past the range that is looked up;
  // were its zero byte read, the answer would be 4 instead of -1.
  EXPECT_EQ(func_002f8eb0(u294, 20), 6);
  EXPECT_EQ(func_002f8eb0(u294, 21), -1);
  EXPECT_EQ(func_002f8eb0(u294, 22), 4);
  EXPECT_EQ(func_002f8eb0(u294, 464), -1) << "the byte there is 0 but is not read";
  EXPECT_EQ(func_002f8eb0(qz_h2g(unit(1, 1, 293)), 20), -1);
  battle(0x1AD);
  EXPECT_EQ(func_002f8eb0(u294, 20), -1);
}

TEST_F(BossOverrideTest, WeaponIdlesAndFormationRecords) {
  struct Boss {
    uint16_t encounter, id;
    bool weapon;
  } bosses[] = {
      {0x1A7, 267, true}, {0x1A7, 268, true}, {0x1A9, 264, true},  {0x1AA, 271, true},  {0x1AB, 272, true},
      {0x1AE, 294, true}, {0x1AF, 233, true}, {0x1B0, 234, true},  {0x1B1, 235, true},  {0x1B3, 240, true},
      {0x1A7, 264, false}, {0x1A9, 271, false}, {0x1B2, 241, false}, {0x1A0, 256, false}, {0x10, 267, false},
  };
  for (const Boss& b : bosses) {
    battle(b.encounter);
    scratch(48) = 0xA0, scratch(52) = 0xA4, scratch(56) = 0xA8;
    const GuestAddress a = action(0, 1, b.id);
    said.clear();
    FUN_002fd8a0(a);
    EXPECT_EQ(said, b.weapon ? std::vector<std::string>{"idle " + std::to_string(a)} : std::vector<std::string>{})
        << b.id;
    GuestAddress out[3] = {1, 2, 3};
    // On success the three scratch words 48, 52 and 56 are copied out in order. On failure the
    // caller's array keeps its old contents, which the starting values 1 and 3 show.
    EXPECT_EQ(func_002fcaa0(a, out), b.weapon ? 1 : 0) << b.id;
    EXPECT_EQ(out[0], b.weapon ? 0xA0u : 1u);
    EXPECT_EQ(out[2], b.weapon ? 0xA8u : 3u);
  }
  battle(0x1A7);
  const GuestAddress a = action(0, 1, 267);
  btl_action_at(a)->flagsB = 0;
  GuestAddress out[3] = {};
  EXPECT_EQ(func_002fcaa0(a, out), 0) << "without the unit flag";
  FUN_002fd8a0(action(1, 0, 267));
  // Relies on the last row of the loop above having logged nothing, as said is not cleared in
  // between.
  EXPECT_TRUE(said.empty()) << "a party unit of that id";

  struct Record {
    uint16_t encounter, id;
    int32_t buff;
    GuestAddress semblan, skill, attack;
  } records[] = {
      {0x1AE, 294, 0, 0xB60, 0, 0}, {0x1B0, 234, 0, 0xB60, 0, 0},   {0x1AE, 234, 0, 0, 0, 0},
      {0x1AD, 274, 0, 0, 0xB48, 0}, {0x1B4, 241, 0, 0, 0xB48, 0},   {0x1AD, 241, 0, 0, 0, 0},
      {0x1AC, 300, 1, 0, 0, 0xB48}, {0x1AC, 300, 0, 0, 0, 0},       {0x1AC, 300, -1, 0, 0, 0},
      {0x1AB, 300, 1, 0, 0, 0},
  };
  for (const Record& r : records) {
    battle(r.encounter);
    scratch(48) = 0xB48, scratch(60) = 0xB60;
    ans.buff = r.buff;
    const GuestAddress act = action(0, 1, r.id);
    // Each getter returns a scratch word as a guest address: word 60 for FUN_002fcf50, word 48 for
    // the other two. func_002fd160 wants a buff level above 0, so -1 gives no record, unlike the
    // animation rule, which treats -1 as shielded.
    EXPECT_EQ(FUN_002fcf50(act), r.semblan) << r.id;
    EXPECT_EQ(func_002fd060(act), r.skill) << r.id;
    EXPECT_EQ(func_002fd160(act), r.attack) << r.id;
  }

  // 0x1B4's skill callback: the skill in +72, the registered callback for 293, 295 and 296.
  battle(0x1B4);
  for (int32_t skill : {293, 294, 295, 296, 297}) {
    const GuestAddress fn = FUN_002fded0(skill);
    EXPECT_EQ(fn, skill == 294 || skill == 297 ? 0u : 0x2F6BC0u) << skill;
    // The skill is stored even for 294, which has no callback, while 297 stores -1. Outside 0x1B4
    // the word is left alone, as the 5 below shows.
    EXPECT_EQ(scratch(72), skill == 297 ? 0xFFFFFFFFu : static_cast<uint32_t>(skill)) << skill;
  }
  // The address handed out is a bound native body of the call site's signature.
  const QzNativeRow* bound = nullptr;
  for (size_t i = 0; i < qzpc_native_count; ++i)
    if (qzpc_native_table[i]->guest == 0x2F6BC0) bound = qzpc_native_table[i];
  // Stops the test here when no row matches, before the null pointer would be read.
  ASSERT_NE(bound, nullptr);
  EXPECT_STREQ(bound->signature, "ip");
  battle(0x1B3);
  scratch(72) = 5;
  EXPECT_EQ(FUN_002fded0(293), 0u);
  EXPECT_EQ(scratch(72), 5u);
}

TEST_F(BossOverrideTest, ReachAndCellPointsFollowTheConsoleAdd) {
  // Declared ahead of the first float, because the bit patterns below hold only under the
  // console's arithmetic.
  QzpcEeFloatModeScope mode;
  // r = 1 + 3 * 2^-17: r + 500 lies three quarters of a step above 501, which the console's
  // truncating add drops (the host's rounding would give the next float up).
  const float r = qzpc_ee_float(0x3F8000C0);
  struct Case {
    uint8_t attackerSide;
    uint16_t id;
    int32_t kind;
    // Bits rather than floats, since one step is the whole point. r exceeds 1 by 3 * 2^-17, and a
    // step doubles in size with each power of two: near 51 that excess is 6 steps, near 101 it is
    // 3, near 151 it is 1.5 and cut to 1, and from 256 up it is under one step and vanishes.
    uint32_t bits;  // 0xBF800000: -1, none
  } cases[] = {
      {2, 241, 0, 0x43FA8000},  // 501
      {2, 241, 2, 0x43FA8000},
      {0, 241, 0, 0xBF800000},
      {2, 241, 4, 0x4409C000},  // (r + 450) + 100 = 551
      {0, 256, 5, 0x43170001},  // 151 + 1.5 steps, truncated
      {0, 256, 3, 0xBF800000},
      {0, 259, 11, 0x42CA0003}, // 101 + 3 steps, exact
      {0, 262, 6, 0x43300001},  // 176 + 1 step
      {0, 263, 4, 0x42FC0003},  // 126 + 3 steps
      {0, 265, 4, 0x3F8000C0},  // r
      {0, 266, 4, 0x43490001},  // 201 + 1 step
      {0, 282, 4, 0x43BC0000},  // 376
      {0, 293, 4, 0x43BC0000},
      {0, 294, 4, 0xBF800000},
      {0, 296, 4, 0x43BC0000},
      {0, 277, 4, 0x424C0006},  // 51 + 6 steps
  };
  // One encounter serves every row although the enemies belong to different ones: within a boss
  // battle, reach goes by the target's id, the kind and, for 241, the attacker's side.
  battle(0x1A0);
  for (const Case& c : cases) {
    BtlUnit* t = unit(1, kBtlSideEnemy, c.id);
    // The target sits in slot 1, so planting the attacker in slot 0 in the call below leaves this
    // radius in place.
    t->radius = r;
    EXPECT_EQ(qzpc_ee_bits(func_002fc5d0(unit(0, c.attackerSide, 1), t, c.kind)), c.bits)
        << c.id << " kind " << c.kind;
  }
  BtlUnit* party = unit(1, kBtlSideParty, 256);
  EXPECT_EQ(func_002fc5d0(unit(0, 1, 1), party, 4), -1.0f) << "party target";
  battle(0x10, false);
  BtlUnit* t = unit(1, kBtlSideEnemy, 256);
  t->radius = r;
  EXPECT_EQ(func_002fc5d0(unit(0, 0, 1), t, 4), -1.0f) << "ordinary battle";

  // Cell points: x = 25 cx - 1750, z = (25 cz - 1750) + (r + 200), y kept.
  BtlUnit* u = unit(2, 1, 241);
  u->radius = r;
  u->pos[1] = 12.5f;
  u->cellX = 70, u->cellZ = 70;
  float p[3] = {};
  FUN_002fddb0(qz_h2g(u), p);
  // Compared as bits so that a negative zero would fail; 25 * 70 - 1750 is exactly 0.
  EXPECT_EQ(qzpc_ee_bits(p[0]), 0u);
  EXPECT_EQ(p[1], 12.5f);
  EXPECT_EQ(qzpc_ee_bits(p[2]), 0x43490001u);  // 0 + (r + 200): 201 + 1 step
  u->cellX = 0, u->cellZ = 80;
  // Scale multiplies the radius but not the 200: 2r + 200 is 202 and 3 steps. Added to 25 * 80 -
  // 1750 = 250 it gives 452, where steps are twice as large.
  u->scale = 2.0f;
  FUN_002fddb0(qz_h2g(u), p);
  EXPECT_EQ(p[0], -1750.0f);
  EXPECT_EQ(qzpc_ee_bits(p[2]), 0x43E20001u);  // 250 + (202 + 3 steps): 452 + 1.5 steps, truncated
}

TEST_F(BossOverrideTest, GeometryAndBoundsRows) {
  struct Case {
    uint16_t encounter, id;
    uint32_t s52, s64;
    GuestAddress expected;
  } cases[] = {
      {0x1A8, 269, 0, 1, 0x69A0E8}, {0x1A8, 269, 0, 2, 0}, {0x1A8, 241, 1, 1, 0},
      {0x1B4, 241, 1, 0, 0x69A5A8}, {0x1B4, 241, 0, 1, 0}, {0x1A0, 269, 1, 1, 0},
  };
  for (const Case& c : cases) {
    battle(c.encounter);
    scratch(52) = c.s52, scratch(64) = c.s64;
    EXPECT_EQ(func_002fc410(unit(0, 1, c.id)), c.expected) << c.id;
  }
  EXPECT_EQ(func_002fc410(unit(0, 0, 269)), 0u);
  float o[3] = {};
  EXPECT_EQ(func_002f8ea0(unit(0, 1, 241), o), 0);

  for (int32_t index : {-1, 20, 21, 0, 3}) {
    ans.index = index;
    said.clear();
    const GuestAddress row = func_002fc520(unit(0, 1, 250));
    EXPECT_EQ(said, std::vector<std::string>{"index 250"});
    // Rows are 12 bytes and the address handed back starts 2 bytes in, so index 3 gives kBounds +
    // 38. Indexes from 0 to 19 are accepted; -1, 20 and 21 give 0, though the provider has been
    // asked by then.
    EXPECT_EQ(row, index >= 0 && index < 20 ? kBounds + 12u * index + 2 : 0u) << index;
  }
  said.clear();
  EXPECT_EQ(func_002fc520(unit(0, 0, 250)), 0u);
  EXPECT_TRUE(said.empty()) << "a party unit is not looked up";
}

TEST_F(BossOverrideTest, TurningFramingAndBossTests) {
  // Outside a boss battle.
  battle(0x1C8, false);
  BtlUnit* e1 = unit(0, 1, 241);
  BtlUnit* e2 = unit(1, 1, 242);
  BtlUnit* p1 = unit(2, 0, 1);
  BtlUnit* p2 = unit(3, 0, 2);
  // Uses slot 4, as its unit is planted too and would otherwise overwrite one of the four above.
  // The later battle() calls change only encounter and flags, so all five units stay usable.
  const GuestAddress a = action(4, 1, 241);
  EXPECT_EQ(FUN_002fdbb0(a, qz_h2g(e1)), 0);
  EXPECT_EQ(FUN_002fdcb0(qz_h2g(e1)), 0);
  EXPECT_EQ(FUN_002fdb70(), 1);
  EXPECT_EQ(FUN_002fdb90(), 1);
  EXPECT_EQ(btlBossFlagPairOk(e1, e2), 1);
  EXPECT_EQ(btlBossUnitsSameGenus(p1, p2), 0);
  float point[3] = {};
  EXPECT_EQ(FUN_002fde40(a, point), 0);

  battle(0x1A7);
  EXPECT_EQ(FUN_002fdcb0(qz_h2g(e1)), 1);
  EXPECT_EQ(FUN_002fdcb0(qz_h2g(p1)), 0);
  EXPECT_EQ(FUN_002fdb70(), 0);
  EXPECT_EQ(FUN_002fdb90(), 0);
  // In a boss battle two enemies fail the pair test and a mixed pair passes, while outside one two
  // enemies pass.
  EXPECT_EQ(btlBossFlagPairOk(e1, e2), 0);
  EXPECT_EQ(btlBossFlagPairOk(e1, p1), 1);
  // Two different party units give 1. The same unit twice, a mixed pair and two enemies all give
  // 0, so an equal side alone is not enough.
  EXPECT_EQ(btlBossUnitsSameGenus(p1, p2), 1);
  EXPECT_EQ(btlBossUnitsSameGenus(p1, p1), 0);
  EXPECT_EQ(btlBossUnitsSameGenus(p1, e1), 0);
  EXPECT_EQ(btlBossUnitsSameGenus(e1, e2), 0);
  EXPECT_EQ(FUN_002fde40(a, point), 1);
  EXPECT_EQ(point[0], 1.0f);
  battle(0x1AA);
  EXPECT_EQ(FUN_002fde40(a, point), 7);
  battle(0x1A8);
  EXPECT_EQ(FUN_002fde40(a, point), 0);
  // said has not been cleared since SetUp, so this also proves that the calls outside a boss
  // battle and in 0x1A8 reached neither provider.
  EXPECT_EQ(said, (std::vector<std::string>{"approach 1a7", "approach 1aa"}));

  // The Semblan unit's behaviour row (by its id) decides the single camera.
  battle(0x1A0);
  BtlUnit* semblan = unit(5, 2, 40);
  btl_action_at(a)->command.skillId = 321;
  struct Row {
    uint8_t bits;
    int32_t movement, noTarget, expected;
    // With bit 0x01 set the movement provider is asked and the result is the opposite of its
    // answer. With it clear nobody is asked, and the result is 1 only if bit 0x20 is set and
    // noTarget is 0.
    bool asks;
  } rows[] = {
      {0x01, 0, 0, 1, true}, {0x01, 1, 0, 0, true}, {0x21, 0, 1, 1, true}, {0x00, 0, 1, 0, false},
      {0x20, 0, 1, 0, false}, {0x20, 0, 0, 1, false}, {0x00, 1, 0, 0, false},
  };
  for (const Row& r : rows) {
    *qz_guest_ptr<uint8_t>(kBehaviour + 88 * 40) = r.bits;
    ans.movement = r.movement, ans.noTarget = r.noTarget;
    said.clear();
    EXPECT_EQ(FUN_002fdbb0(a, qz_h2g(semblan)), r.expected) << int(r.bits) << " " << r.movement << r.noTarget;
    // The unit comes from the second argument and skill 321 from the action's command; the
    // noTarget answer is passed along as the last argument.
    const std::string ask = "movement " + std::to_string(qz_h2g(semblan)) + " 321 " + std::to_string(r.noTarget);
    EXPECT_EQ(said, r.asks ? std::vector<std::string>{ask} : std::vector<std::string>{});
  }

  // FUN_002fdfa0 holds everywhere but 0x1B4.
  EXPECT_EQ(FUN_002fdfa0(qz_h2g(e1)), 1);
  battle(0x1B4);
  EXPECT_EQ(FUN_002fdfa0(qz_h2g(e1)), 0);

  // The camera's action: one target, a physical non-weapon skill, on enemy 241.
  std::memset(qz_g2h(kCamera), 0, sizeof(BtlCameraWork));
  const GuestAddress actor = action(6, 0, 1);
  const GuestAddress target = action(7, 1, 241);
  // The camera holds an action's address, and that action's targets are actions too; the enemy id
  // is found through the target action's unit.
  qz_guest_ptr<BtlCameraWork>(kCamera)->camParam = actor;
  BtlCommand& cmd = btl_action_at(actor)->command;
  cmd.targets[0] = target;
  cmd.targetCount = 1;
  ans.physical = 1;
  EXPECT_EQ(FUN_002fdfe0(kCamera), 1);
  // From here each check breaks a single condition of the passing case above and puts it back
  // before the next, so a failure points at one condition.
  ans.weapon = 1;
  EXPECT_EQ(FUN_002fdfe0(kCamera), 0) << "weapon skill";
  ans.weapon = 0, ans.physical = 0;
  EXPECT_EQ(FUN_002fdfe0(kCamera), 0) << "not physical";
  ans.physical = 1, cmd.targetCount = 2;
  EXPECT_EQ(FUN_002fdfe0(kCamera), 0) << "two targets";
  cmd.targetCount = 1;
  btl_unit_at(btl_action_at(target)->unit)->charId = 242;
  EXPECT_EQ(FUN_002fdfe0(kCamera), 0) << "another enemy";
  btl_unit_at(btl_action_at(target)->unit)->charId = 241;
  battle(0x1B3);
  EXPECT_EQ(FUN_002fdfe0(kCamera), 0) << "another encounter";
}

TEST_F(BossOverrideTest, TheEncountersBossAndTheExtraDownOf1A5) {
  struct Boss {
    uint16_t encounter, id;
    int32_t expected;
  } bosses[] = {
      {0x1A0, 256, 1}, {0x1A0, 257, 0}, {0x1A1, 258, 1}, {0x1A2, 259, 1}, {0x1A3, 260, 1}, {0x1A4, 277, 1},
      {0x1A5, 263, 1}, {0x1A6, 265, 0}, {0x1A6, 266, 1}, {0x1A7, 267, 0}, {0x1A8, 269, 1}, {0x1A8, 278, 0},
      {0x1AC, 999, 1}, {0x1B4, 242, 1}, {0x1AD, 274, 1}, {0x1AE, 294, 0}, {0x1B1, 235, 0}, {0x1C8, 256, 0},
  };
  for (const Boss& b : bosses) {
    battle(b.encounter);
    EXPECT_EQ(btlBossUnitIsBoss(unit(0, 1, b.id)), b.expected) << std::hex << b.encounter << std::dec << " " << b.id;
  }
  battle(0x1AC);
  EXPECT_EQ(btlBossUnitIsBoss(unit(0, 0, 1)), 0);

  const GuestAddress src = action(0, 0, 1), tgt = action(1, 1, 263);
  struct Down {
    uint16_t encounter;
    int32_t knockDown;
    uint32_t s48, s52;
    int32_t expected;
  } downs[] = {
      {0x1A5, 1, 1, 0, 1}, {0x1A5, 1, 1, 2, 0}, {0x1A5, 1, 0, 0, 0}, {0x1A5, 0, 1, 0, 0}, {0x1A6, 1, 1, 0, 0},
  };
  for (const Down& d : downs) {
    battle(d.encounter);
    ans.knockDown = d.knockDown;
    scratch(48) = d.s48, scratch(52) = d.s52;
    said.clear();
    EXPECT_EQ(FUN_002fd220(src, tgt, 77, 2), d.expected);
  }
  battle(0x1A5);
  said.clear();
  // Works with what the last row left behind, a knock-down answer of 1 with words 48 and 52 at 1
  // and 0. If that row changes, the provider may no longer be reached and the log below would be
  // empty.
  FUN_002fd220(src, tgt, 77, 2);
  EXPECT_EQ(said, std::vector<std::string>{"down " + std::to_string(kDats) + " " + std::to_string(kDats + 0x100) +
                                           " 77 2"});
}

}  // namespace
