// Rules around a fight: a defeated enemy's experience under the two raising flags (console float
// products), its spoils with the special drop, the gate draw and the weighted slot walk, the
// escape roll's clamp in the game modes, the fusion spell the hero can cast, and the restoring of
// the characters through script command 0x93.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Battle/btl_camera_geom.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datScript.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "battle_data_fixture.h"
#include "battle_table_builder.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kFusionTable = 0x1A70000;
constexpr int kFusionRows = 33;

std::vector<std::string> sAsserts;
void record_assert(const char* source, int) { sAsserts.emplace_back(source); }

// Stand-in of formula 7 (the escape chance): stores the planted chance and notes its units.
int32_t sChance = 0;
GuestAddress sFormulaSource = 0, sFormulaTarget = 0;
int32_t planted_escape_chance() {
  sFormulaSource = datScriptContext()->source;
  sFormulaTarget = datScriptContext()->target;
  datScriptSetCalculationResult(sChance);
  return 1;
}

class RewardTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    const GuestAddress escape = qz_fn_h2g_sig(reinterpret_cast<const void*>(&planted_escape_chance), "i");
    for (GuestAddress t : {kDatFormulaTableMode0, kDatFormulaTableMode1, kDatFormulaTableMode2})
      qz_guest_write32(t + 4 * 7, escape);
    qz_guest_write32(kBtlWorkPointer, 0);
    battle_table::plant_fusion_table(kFusionTable, 900, 901);
    sAsserts.clear();
    Q_AssertObserve(record_assert);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    while (qzpc_rng_injection().active) qzpc_dcr_inject(0xFFFFFFFFu);
  }
  // Arms a table of {maximum, value} rolls for the next datCalcRand calls.
  static void rolls(std::initializer_list<std::pair<uint16_t, uint16_t>> list) { battle_data_test::arm_rolls(list); }
  // Rolls taken from the table (a draw with another maximum stops the table where it is).
  static int drawn() { return qzpc_rng_injection().position; }
  static DatFusionSpellRow& fusion(int r) {
    return *qz_guest_ptr<DatFusionSpellRow>(kFusionTable + r * sizeof(DatFusionSpellRow));
  }
  static void stock(int slot, uint16_t id, bool valid = true) {
    datGameData().stock[slot].id = id;
    datGameData().stock[slot].flags = valid ? 1 : 0;
  }
  static void equip_stock(int slot) { datGameData().equippedStockSlot = static_cast<int16_t>(slot); }

  QzpcEeFloatModeScope floatMode;
};

TEST_F(RewardTest, ExperienceIsRaisedByTruncatedConsoleProducts) {
  // Expected values from the console float rules (products rounded toward zero, see
  // tests/platform/guestlib/fmath_model.py): 100 x 1.3f is 0x4301FFFF (129.99998), so the
  // raise of 100 is 129, and 129 x 1.2f is 0x431ACCCD (154.8).
  struct Case {
    uint16_t exp;
    int raise, mode1;
    uint32_t want;
  } cases[] = {
      {100, 0, 0, 100}, {100, 1, 0, 129}, {100, 0, 1, 120},   {100, 1, 1, 154},
      {7, 1, 1, 10},    {1000, 1, 1, 1558}, {65535, 1, 1, 102234}, {0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    plant_enemy(40, 100, 10).exp = c.exp;
    DatUnit* u = enemy_unit(40);
    datSetFlag(3024, c.raise);
    datSetFlag(kDatFlagMode1, c.mode1);
    EXPECT_EQ(datCalcGetEnemyExperience(u), c.want) << c.exp << " raise " << c.raise << " mode1 " << c.mode1;
  }
  datSetFlag(kDatFlagMode1, 0);
  datSetFlag(kDatFlagMode2, 1);
  datSetFlag(3024, 0);
  plant_enemy(40, 100, 10).exp = 65535;
  EXPECT_EQ(datCalcGetEnemyExperience(enemy_unit(40)), 65535u) << "game mode 2 raises nothing";
  EXPECT_TRUE(sAsserts.empty());
  datGetUnit(1)->flags = 0;
  datCalcGetEnemyExperience(datGetUnit(1));
  EXPECT_EQ(sAsserts.size(), 1u) << "a party unit is an assertion case";
}

TEST_F(RewardTest, ASingleDropSlotPassesTheGateOnItsRateAndIsThenPicked) {
  DatEnemyRow& r = plant_enemy(41, 100, 10);
  r.drops[2] = {4010, 50};
  DatUnit* u = enemy_unit(41);
  struct Case {
    int scarce;
    uint16_t gateMax, gate;
    uint16_t want;
    int draws;
  } cases[] = {
      {0, 200, 49, 4010, 2}, {0, 200, 50, 0, 1}, {0, 200, 199, 0, 1},
      {1, 66, 49, 4010, 2},  {1, 66, 50, 0, 1},  {1, 66, 65, 0, 1},
  };
  for (const Case& c : cases) {
    datSetFlag(3032, c.scarce);
    rolls({{c.gateMax, c.gate}, {50, 37}});
    int32_t special = 7;
    EXPECT_EQ(datCalcRollEnemySpoils(u, &special), c.want) << c.scarce << " gate " << c.gate;
    EXPECT_EQ(special, 0);
    EXPECT_EQ(drawn(), c.draws) << "the gate draws from " << c.gateMax << ", the pick from the rate sum";
  }
  // No eligible slot: nothing is drawn.
  r.drops[2] = {4010, 0};
  rolls({{200, 0}});
  EXPECT_EQ(datCalcRollEnemySpoils(enemy_unit(41), nullptr), 0);
  EXPECT_EQ(drawn(), 0);
}

TEST_F(RewardTest, ThePickWalksTheEligibleSlotsByTheirRates) {
  DatEnemyRow& r = plant_enemy(42, 100, 10);
  r.drops[0] = {4001, 10};
  r.drops[1] = {5003, 40};          // a key item: eligible only while not held (flag 515)
  r.drops[2] = {0, 50};             // no item
  r.drops[3] = {4002, 0x1E14};      // rate 20 in the low byte
  DatUnit* u = enemy_unit(42);
  struct Case {
    int held;
    uint16_t sum, pick, want;
  } cases[] = {
      {1, 30, 0, 4001},  {1, 30, 9, 4001},  {1, 30, 10, 4002}, {1, 30, 29, 4002},
      {0, 70, 9, 4001},  {0, 70, 10, 5003}, {0, 70, 49, 5003}, {0, 70, 50, 4002},
  };
  for (const Case& c : cases) {
    datSetFlag(5003 - 4488, c.held);
    // A flag 5512 - id is not the key item's: it leaves the slot as it is.
    datSetFlag(5512 - 5003, 1);
    rolls({{200, static_cast<uint16_t>(c.sum - 1)}, {c.sum, c.pick}});
    EXPECT_EQ(datCalcRollEnemySpoils(u, nullptr), c.want) << "held " << c.held << " pick " << c.pick;
    EXPECT_EQ(drawn(), 2) << "the rate sum is " << c.sum;
  }
  // The gate compares with the sum: a draw of the sum itself gives nothing.
  datSetFlag(5003 - 4488, 1);
  rolls({{200, 30}});
  EXPECT_EQ(datCalcRollEnemySpoils(u, nullptr), 0);
  EXPECT_EQ(drawn(), 1);
}

TEST_F(RewardTest, TheSpecialDropIsRolledOnlyWhenItsFlagIsSet) {
  DatEnemyRow& r = plant_enemy(43, 100, 10);
  r.drops[0] = {4005, 20};
  r.specialFlag = 700;
  r.specialItem = 4090;
  r.specialRate = 30;
  DatUnit* u = enemy_unit(43);
  struct Case {
    int flag;
    uint16_t specialFlag, specialItem;
    std::vector<std::pair<uint16_t, uint16_t>> rolls;
    uint16_t want;
    int32_t special;
    int draws;
  } cases[] = {
      {0, 700, 4090, {{200, 0}, {20, 0}}, 4005, 0, 2},             // flag clear: no special draw
      {1, 700, 4090, {{100, 29}}, 4090, 1, 1},                      // below the rate
      {1, 700, 4090, {{100, 30}, {200, 19}, {20, 5}}, 4005, 0, 3},  // the rate itself: regular slots
      {1, 700, 0, {{200, 0}, {20, 0}}, 4005, 0, 2},                 // no special item
      {1, 0, 4090, {{200, 0}, {20, 0}}, 4005, 0, 2},                // flag number 0
  };
  for (const Case& c : cases) {
    r.specialFlag = c.specialFlag;
    r.specialItem = c.specialItem;
    datSetFlag(700, c.flag);
    datSetFlag(0, 1);
    QzpcRollSnapshot snap;
    rngEmpty(&snap);
    for (const auto& p : c.rolls) {
      snap.roll_max[snap.roll_count] = p.first;
      snap.roll_value[snap.roll_count++] = p.second;
    }
    rngApply(&snap, "test", 0);
    int32_t special = 7;
    EXPECT_EQ(datCalcRollEnemySpoils(u, &special), c.want) << c.flag << " " << c.specialFlag << " " << c.specialItem;
    EXPECT_EQ(special, c.special);
    EXPECT_EQ(drawn(), c.draws);
  }
  rolls({{100, 0}});
  r.specialItem = 4090;
  r.specialFlag = 700;
  datSetFlag(700, 1);
  EXPECT_EQ(datCalcRollEnemySpoils(u, nullptr), 4090) << "the out word may be null";
}

TEST_F(RewardTest, TheEscapeChanceIsClampedToTheModesRange) {
  struct Case {
    int mode;  // 0, 1 or 2
    int32_t chance;
    bool skill;
    int32_t rate;
  } cases[] = {
      {0, 40, false, 50}, {0, 50, false, 50}, {0, 51, false, 51}, {0, 90, false, 90}, {0, 91, false, 90},
      {0, -20, false, 50}, {0, 500, false, 90}, {1, 40, false, 50}, {1, 75, false, 75},
      {0, 45, true, 55},  {0, 85, true, 90},  {2, 3, false, 5},   {2, 5, false, 5},   {2, 6, false, 6},
      {2, 40, false, 40}, {2, 95, false, 90}, {2, -5, true, 5},
      {0, 0x10000 + 60, false, 60},  // held as 16 bits
  };
  for (const Case& c : cases) {
    plant_enemy(44, 100, 10, c.skill ? std::initializer_list<uint16_t>{12, 536} : std::initializer_list<uint16_t>{12});
    DatUnit* u = enemy_unit(44);
    datSetFlag(kDatFlagMode1, c.mode == 1);
    datSetFlag(kDatFlagMode2, c.mode == 2);
    sChance = c.chance;
    sFormulaSource = sFormulaTarget = 0;
    rolls({{100, static_cast<uint16_t>(c.rate - 1)}});
    EXPECT_EQ(FUN_0030c2a0(u), 1) << "mode " << c.mode << " chance " << c.chance;
    EXPECT_EQ(sFormulaSource, qz_h2g(u));
    EXPECT_EQ(sFormulaTarget, qz_h2g(u));
    rolls({{100, static_cast<uint16_t>(c.rate)}});
    EXPECT_EQ(FUN_0030c2a0(u), 0) << "mode " << c.mode << " chance " << c.chance;
    EXPECT_EQ(drawn(), 1);
  }
}

TEST_F(RewardTest, TheFirstRowWithTheEquippedSemblanAndItsPartnerInTheStockIsOffered) {
  equip_stock(0);
  stock(0, 120);
  stock(1, 130);
  fusion(1) = {273, 120, 125};  // names the equipped Semblan; its partner is not held
  fusion(3) = {275, 120, 130};
  const auto* got = reinterpret_cast<const DatFusionSpellRow*>(datCalcGetAvailableFusionSpell());
  EXPECT_EQ(got, &fusion(3));
  EXPECT_EQ(reinterpret_cast<const int16_t*>(got)[0], 275);

  // The equipped Semblan as B, its partner A.
  fusion(3) = {275, 130, 121};
  fusion(5) = {277, 130, 120};
  EXPECT_EQ(reinterpret_cast<const DatFusionSpellRow*>(datCalcGetAvailableFusionSpell()), &fusion(5));

  struct Case {
    const char* what;
    int slot;
    bool valid;
    int offeredRow;  // -1: none
  } cases[] = {
      {"partner in the last slot of the capacity", 3, true, 5},
      {"partner beyond the capacity", 4, true, -1},
      {"partner's slot not valid", 2, false, -1},
  };
  for (const Case& c : cases) {
    stock(1, 0, false);
    for (int s = 2; s < 6; ++s) stock(s, 0, false);
    stock(c.slot, 130, c.valid);
    const auto* row = reinterpret_cast<const DatFusionSpellRow*>(datCalcGetAvailableFusionSpell());
    EXPECT_EQ(row, c.offeredRow < 0 ? nullptr : &fusion(c.offeredRow)) << c.what;
  }

  // The last row, spell 304, is never offered.
  for (int r = 0; r < kFusionRows; ++r) fusion(r) = {static_cast<uint16_t>(272 + r), 900, 901};
  stock(1, 130);
  fusion(32) = {304, 120, 130};
  EXPECT_EQ(datCalcGetAvailableFusionSpell(), nullptr);
  fusion(31) = {303, 130, 120};
  EXPECT_EQ(reinterpret_cast<const DatFusionSpellRow*>(datCalcGetAvailableFusionSpell()), &fusion(31));
  // The epilogue scenario offers none.
  datSetScenarioMode(1);
  EXPECT_EQ(datCalcGetAvailableFusionSpell(), nullptr);
  datSetScenarioMode(0);
  EXPECT_TRUE(sAsserts.empty());
}

TEST_F(RewardTest, FusionSpellIdsAndTheirRows) {
  struct Case {
    int32_t skill, is;
  } cases[] = {{271, 0}, {272, 1}, {288, 1}, {304, 1}, {305, 0}, {-1, 0}, {0, 0}, {272 + 0x10000, 0}};
  for (const Case& c : cases) EXPECT_EQ(datCalcIsFusionSpell(c.skill), c.is) << c.skill;
  EXPECT_EQ(FUN_0030c220(272), &fusion(0));
  EXPECT_EQ(FUN_0030c220(304), &fusion(32));
  EXPECT_EQ(FUN_0030c220(304)->spell, 304);
  EXPECT_TRUE(sAsserts.empty());
  EXPECT_EQ(qz_h2g(FUN_0030c220(305)), kFusionTable + 33 * 6) << "computed all the same";
  EXPECT_EQ(sAsserts.size(), 1u);
}

TEST_F(RewardTest, ScriptCommand93RestoresCharactersOneToTen) {
  datGetUnit(1)->level = 5;
  for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // the hero holds nothing
  set_base(1, 5, 101, 51);
  for (int c = 2; c <= 10; ++c) {
    member_semblan(c, 5);
    set_base(c, 5, static_cast<uint16_t>(100 + c), static_cast<uint16_t>(50 + c));
  }
  for (int c = 1; c <= 11; ++c) {
    datGetUnit(c)->hp = 3;
    datGetUnit(c)->sp = 2;
    datGetUnit(c)->badStatus = 0xFFFFFFFFu;
  }
  EXPECT_EQ(datScriptRestorePartyCommand(), 1);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(datGetUnit(c)->hp, 100 + c) << c;
    EXPECT_EQ(datGetUnit(c)->sp, 50 + c) << c;
    EXPECT_EQ(datGetUnit(c)->badStatus, 0u) << c;
  }
  EXPECT_EQ(datGetUnit(11)->hp, 3) << "character 11 is not restored";
  EXPECT_EQ(datGetUnit(11)->badStatus, 0xFFFFFFFFu);
}

}  // namespace
