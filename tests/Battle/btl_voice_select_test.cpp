// Voice-line selectors: the win line's HP bands, the table-driven kinds with their conditions,
// alternate and scenario lines, the coin tosses and which generator they draw from, the partner
// remark of kind 9, the blocked-attribute steps, and the first-time and alternate-line flags.
#include "Battle/btl_voice_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/h_snd.h"
#include "battle_data_fixture.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;

using Selector = int32_t (*)(GuestAddress, int32_t, int32_t);

class VoiceSelect : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    for (int c = 0; c <= 10; ++c) qz_guest_write32(kBtlVoiceAltFlags + 4 * c, 0xFFFFFFFFu);
    datSetScenarioMode(0);
    std::memset(sChannels, 0, sizeof sChannels);  // channel 4 silent
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 1234);
  }
  void TearDown() override {
    datSetScenarioMode(0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Action i drives unit i of `side` whose data unit has id `id`, linked into its side's list.
  static GuestAddress action(int i, uint8_t side, uint16_t id) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 64 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 60);
    const uint16_t has_unit = 1;
    std::memcpy(qz_g2h(a + 26), &has_unit, 2);
    qz_guest_write32(a + 44, u);
    auto* unit = qz_guest_ptr<BtlUnit>(u);
    unit->side = side;
    unit->datUnit = d;
    std::memcpy(qz_g2h(d + 2), &id, 2);
    const uint16_t hp = 100;
    std::memcpy(qz_g2h(d + 8), &hp, 2);
    BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
    // Appended as the list's newest: it links back to the older units through `prev`.
    unit->prev = w->unitLists[side].newest;
    if (unit->prev) qz_guest_ptr<BtlUnit>(unit->prev)->next = u;
    else w->unitLists[side].oldest = u;
    w->unitLists[side].newest = u;
    return a;
  }
  static GuestAddress data_of(GuestAddress a) { return qz_guest_ptr<BtlUnit>(qz_guest_read32(a + 44))->datUnit; }
  static void set_alt(int character, int32_t flag, bool on) {
    qz_guest_write32(kBtlVoiceAltFlags + 4 * character, static_cast<uint32_t>(flag));
    datSetFlag(flag, on ? 1 : 0);
  }
  // The percent roll the next datCalcRand(100) gives, without using it up.
  static int32_t next_percent() {
    const EffRandState saved = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    const uint32_t last = qz_guest_read32(kDatLastPercentRoll);
    const int32_t r = datCalcRand(100);
    *qz_guest_ptr<EffRandState>(kEffRandGlobalState) = saved;
    qz_guest_write32(kDatLastPercentRoll, last);
    return r;
  }
};

TEST_F(VoiceSelect, TheWinLineFollowsTheHpBandAndTurnsAndIsNeverTheHeros) {
  const GuestAddress a = action(0, 0, 2);
  // The speaker's maximum HP is read through an enemy row here (the data unit is marked enemy).
  const uint16_t enemy = kDatUnitEnemy;
  std::memcpy(qz_g2h(data_of(a)), &enemy, 2);
  plant_enemy(2, 100, 10);
  struct Case {
    uint16_t hp;
    uint32_t turns;
    int32_t want;
  };
  const Case cases[] = {{71, 2, 156}, {71, 3, 157}, {100, 0, 156}, {70, 0, 157}, {31, 0, 157}, {30, 0, 158}, {0, 9, 158}};
  for (const Case& c : cases) {
    std::memcpy(qz_g2h(data_of(a) + 8), &c.hp, 2);
    qz_guest_write32(a + 32, c.turns);
    EXPECT_EQ(btlVoiceSelectWin(a, 0, 0), c.want) << c.hp << " " << c.turns;
  }
  set_alt(2, 4000, true);
  EXPECT_EQ(btlVoiceSelectWin(a, 0, 0), 161);
  qz_guest_ptr<BtlWork>(kWork)->heroAction = a;
  EXPECT_EQ(btlVoiceSelectWin(a, 0, 0), -1);
}

TEST_F(VoiceSelect, TableKindsTakeTheCharactersLineUnderTheirConditions) {
  struct Case {
    const char* what;
    Selector select;
    uint16_t character;
    int32_t want;
  };
  datSetFlag(kBtlVoicePromptFlag, 1);
  const Case cases[] = {
      {"kind 5, character 10", FUN_002de2a0, 10, -1},   {"kind 5, character 7", FUN_002de2a0, 7, 523},
      {"kind 5, character 8", FUN_002de2a0, 8, 563},    {"kind 1, character 3", btlVoiceSelectEscapePrompt, 3, 219},
      {"kind 4, character 10", btlVoiceSelectRoundUpPrompt, 10, 712}, {"kind 2, the hero", btlVoiceSelectEscape, 1, -1},
      {"kind 2, character 6", btlVoiceSelectEscape, 6, -1}, {"kind 20, character 9", FUN_002e2030, 9, 623},
      {"kind 8, character 5", btlVoiceSelectBadStatus, 5, 419}, {"kind 11, character 8", FUN_002e0540, 8, 618},
  };
  for (const Case& c : cases) EXPECT_EQ(c.select(action(0, 0, c.character), 0, 0), c.want) << c.what;
  // Conditions and variants.
  const GuestAddress three = action(0, 0, 3);
  set_alt(3, 4100, true);
  EXPECT_EQ(btlVoiceSelectEscapePrompt(three, 0, 0), 220);
  EXPECT_EQ(FUN_002e0540(three, 0, 0), 326);  // no alternate take in kind 11
  datSetFlag(kBtlVoicePromptFlag, 0);
  EXPECT_EQ(btlVoiceSelectEscapePrompt(three, 0, 0), -1);
  EXPECT_EQ(btlVoiceSelectRoundUpPrompt(three, 0, 0), -1);
  datSetScenarioMode(1);
  EXPECT_EQ(btlVoiceSelectEscape(action(0, 0, 9), 0, 0), 1118);
  EXPECT_EQ(btlVoiceSelectEscape(action(0, 1, 2), 0, 0), -1);  // an enemy speaker
  EXPECT_EQ(btlVoiceSelectSemblanChange(action(0, 1, 294), 0, 0), 828);
  EXPECT_EQ(btlVoiceSelectSemblanChange(action(0, 0, 294), 0, 0), -1);
  // Kind 14 is silent while flags bit 21 is set; kind 26 while the tactic is 9.
  qz_guest_ptr<BtlWork>(kWork)->flags = 0x200000;
  EXPECT_EQ(FUN_002e12d0(action(0, 0, 2), 0, 0), -1);
  const GuestAddress waiting = action(0, 0, 4);
  *qz_guest_ptr<uint8_t>(data_of(waiting) + 16) = 9;
  EXPECT_EQ(btlVoiceSelectWait(waiting, 0, 0), -1);
}

TEST_F(VoiceSelect, CoinTossesDrawTheBattleRollInBothModesAndKinds21And22TheEffectGenerator) {
  const GuestAddress two = action(0, 0, 2);
  for (int i = 0; i < 6; ++i) {
    const int32_t r = next_percent();
    EXPECT_EQ(FUN_002e0350(two, 0, 0), r < 50 ? 216 : 215);
  }
  // Scenario mode: the main line's draw is still made; kind 10's scenario line has no coin,
  // kind 14's has one.
  datSetScenarioMode(1);
  const GuestAddress nine = action(0, 0, 9);
  for (int i = 0; i < 4; ++i) {
    const EffRandState before = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    EXPECT_EQ(FUN_002e0350(nine, 0, 0), 1187);
    EXPECT_NE(std::memcmp(&before, qz_g2h(kEffRandGlobalState), sizeof before), 0);
    const int32_t r = next_percent();
    EXPECT_EQ(FUN_002e12d0(nine, 0, 0), r < 50 ? 1185 : 1184);
  }
  // Kinds 21 and 22: one draw of the effect generator, the battle roll untouched.
  qz_guest_write32(kDatLastPercentRoll, 77);
  for (const bool scen : {false, true}) {
    datSetScenarioMode(scen ? 1 : 0);
    EffRandState copy = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    const uint32_t r21 = effMiscRand(&copy), r22 = effMiscRand(&copy);
    EXPECT_EQ(FUN_002e2110(two, 0, 0), static_cast<int32_t>(scen ? 1188 + r21 % 8 : 311 + r21 % 9));
    EXPECT_EQ(FUN_002e22a0(two, 0, 0), static_cast<int32_t>(scen ? 1196 + r22 % 5 : 320 + r22 % 5));
    EXPECT_EQ(std::memcmp(&copy, qz_g2h(kEffRandGlobalState), sizeof copy), 0);
  }
  EXPECT_EQ(qz_guest_read32(kDatLastPercentRoll), 77u);
  EXPECT_EQ(FUN_002e2110(action(0, 1, 2), 0, 0), -1);
}

TEST_F(VoiceSelect, KindNinePicksAPartnerFromTheLivingPartyAndMayPickTheActor) {
  // Party list (newest first): the actor 9, character 4 with status bit 0x100, the hero.
  action(0, 0, 1);
  const GuestAddress quiet = action(1, 0, 4), actor = action(2, 0, 9);
  qz_guest_write32(data_of(quiet) + 12, 0x100);
  datSetScenarioMode(1);
  // Only the actor itself is a candidate: in scenario mode actor 9 with partner 9 gives 1152,
  // then the coin.
  for (int i = 0; i < 4; ++i) {
    auto* global = qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    const EffRandState start = *global;
    effMiscRand(global);  // the partner's draw among one candidate
    const int32_t r = next_percent();
    *global = start;
    EXPECT_EQ(FUN_002defe0(actor, 0, 0), r < 50 ? 1153 : 1152);
  }
  // Main story: actor 9 with partner 9 is 657 (+ the coin); a charmed actor, a playing channel
  // or an enemy actor has no remark.
  datSetScenarioMode(0);
  const int32_t main = FUN_002defe0(actor, 0, 0);
  EXPECT_TRUE(main == 657 || main == 658) << main;
  qz_guest_write32(data_of(actor) + 12, 0x1);
  EXPECT_EQ(FUN_002defe0(actor, 0, 0), -1);
  qz_guest_write32(data_of(actor) + 12, 0);
  EXPECT_EQ(FUN_002defe0(action(3, 1, 9), 0, 0), -1);
}

TEST_F(VoiceSelect, TheBlockedAttributeStepsAndTheFlagsOfTheCharacters) {
  const GuestAddress two = action(0, 0, 2);
  const int32_t steps[10] = {0, 1, 2, 3, 4, 6, 5, 9, 7, 8};
  for (int a = 0; a < 10; ++a) EXPECT_EQ(FUN_002e1500(two, a, 0), 203 + steps[a]) << a;
  EXPECT_EQ(FUN_002e1500(two, 5, 0), 209);
  EXPECT_EQ(FUN_002e1500(two, 6, 0), 208);
  for (int32_t a : {-1, 10}) EXPECT_EQ(FUN_002e1500(two, a, 0), -1) << a;
  EXPECT_EQ(FUN_002e1500(action(0, 0, 10), 0, 0), -1);
  datSetScenarioMode(1);
  EXPECT_EQ(FUN_002e1500(action(0, 0, 9), 7, 0), 1183);

  // First-time flags 4951..4958 for characters 2, 3, 4, 5, 7, 8, 9, 10.
  const int characters[] = {2, 3, 4, 5, 7, 8, 9, 10};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(func_002ddc80(characters[k]), 1);
    datSetFlag(kBtlVoiceFirstCallFlag + k, 1);
    EXPECT_EQ(func_002ddc80(characters[k]), 0);
  }
  for (int c : {0, 1, 6, 11}) EXPECT_EQ(func_002ddc80(c), 0) << c;
  // Alternate-line flags: none for ids 0 and 1 and for -1.
  set_alt(5, 4200, false);
  EXPECT_EQ(btlSupportIsCharEventFlagSet(5), 0);
  datSetFlag(4200, 1);
  EXPECT_EQ(btlSupportIsCharEventFlagSet(5), 1);
  set_alt(1, 4200, true);
  EXPECT_EQ(btlSupportIsCharEventFlagSet(1), 0);
  EXPECT_EQ(btlSupportIsCharEventFlagSet(6), 0);
}

// Kind 12: nothing without a Semblan out; enemies by id; the hero names the Semblan; members speak
// their first-time line once, then a coin between the Semblan line and the ordinary line.
TEST_F(VoiceSelect, TheSemblanCallByEnemyHeroAndMemberWithTheFirstTimeFlag) {
  constexpr GuestAddress kSemblan = kUnits + 2616 * 20;
  std::memset(qz_g2h(kSemblan), 0, sizeof(BtlUnit));
  const auto with_semblan = [&](GuestAddress a, uint16_t id) {
    qz_guest_ptr<BtlUnit>(kSemblan)->charId = id;
    qz_guest_ptr<BtlUnit>(qz_guest_read32(a + 44))->semblan = kSemblan;
    return a;
  };
  EXPECT_EQ(FUN_002e0620(action(0, 0, 4), 196, 0), -1) << "no Semblan out";
  EXPECT_FALSE(datGetFlag(kBtlVoiceFirstCallFlag + 2)) << "no flag set without a Semblan";
  struct Enemy {
    uint16_t id;
    int32_t semblan, want;
  };
  for (const Enemy& e : std::initializer_list<Enemy>{{233, 0, 1134}, {234, 192, 887}, {234, 207, 902},
                                                     {234, 211, 903}, {234, 208, -1}, {236, 0, 571},
                                                     {272, 0, 760}, {241, 0, -1}})
    EXPECT_EQ(FUN_002e0620(with_semblan(action(0, 1, e.id), 0), e.semblan, 0), e.want) << e.id << " " << e.semblan;

  const GuestAddress hero = with_semblan(action(1, 0, 1), 0);
  qz_guest_ptr<BtlWork>(kWork)->heroAction = hero;
  struct Hero {
    int32_t scenario, semblan, want;
  };
  for (const Hero& h : std::initializer_list<Hero>{
           {0, 169, 1}, {0, 145, 145}, {0, 146, 864}, {1, 169, 904}, {1, 145, 1048}})
  {
    datSetScenarioMode(h.scenario);
    EXPECT_EQ(FUN_002e0620(hero, h.semblan, 0), h.want) << h.scenario << " " << h.semblan;
  }
  datSetScenarioMode(0);

  const GuestAddress four = with_semblan(action(2, 0, 4), 196);
  EXPECT_EQ(func_002ddc80(4), 1);
  EXPECT_EQ(FUN_002e0620(four, 0, 0), 350);
  EXPECT_EQ(func_002ddc80(4), 0);
  EXPECT_TRUE(datGetFlag(4953));
  set_alt(4, 4300, true);
  for (int i = 0; i < 12; ++i) {
    const bool semblanLine = next_percent() < 50;
    EXPECT_EQ(FUN_002e0620(four, 0, 0), semblanLine ? 351 : 349) << i;
  }
  with_semblan(four, 197);  // not character 4's own Semblan
  for (int i = 0; i < 12; ++i) {
    const bool semblanLine = next_percent() < 50;
    EXPECT_EQ(FUN_002e0620(four, 0, 0), semblanLine ? 352 : 349) << i;
  }
  datSetScenarioMode(1);
  const GuestAddress nine = with_semblan(action(3, 0, 9), 0);
  EXPECT_EQ(FUN_002e0620(nine, 0, 0), 1133);
  for (int i = 0; i < 8; ++i) {
    const bool semblanLine = next_percent() < 50;
    EXPECT_EQ(FUN_002e0620(nine, 0, 0), semblanLine ? 1134 : 1132) << i;
  }
  EXPECT_EQ(FUN_002e0620(with_semblan(action(4, 0, 6), 0), 0, 0), -1);
}

// Kind 23: a random living, speaking member other than the speaker and the hero gives kind 13's
// enemies-left line.
TEST_F(VoiceSelect, TheFormationChangeLinePicksAnotherLivingMember) {
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  std::vector<GuestAddress> list;
  const auto link = [&](GuestAddress a) {
    const uint16_t flags = kBtlActBHasUnit | kBtlActBInBattle;
    std::memcpy(qz_g2h(a + 26), &flags, 2);
    if (!list.empty()) qz_guest_ptr<BtlAction>(list.back())->next = a;
    else w->actionList = a;
    list.push_back(a);
    return a;
  };
  const GuestAddress speaker = link(action(0, 0, 3));
  w->heroAction = link(action(1, 0, 1));
  const GuestAddress dead = link(action(2, 0, 4));
  qz_guest_write32(data_of(dead) + 12, 0x80000);
  const GuestAddress down = link(action(3, 0, 5));
  qz_guest_write32(data_of(down) + 12, 0x100000);
  link(action(4, 0, 10));
  link(action(5, 1, 300));
  link(action(6, 1, 301));  // two enemies left
  EXPECT_EQ(btlVoiceSelectChangeFormation(speaker, 0, 0), -1) << "nobody fit to speak";
  EXPECT_EQ(btlVoiceSelectChangeFormation(list[5], 0, 0), -1) << "an enemy speaker";
  link(action(7, 0, 7));
  link(action(8, 0, 8));
  int seen7 = 0, seen8 = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t line = btlVoiceSelectChangeFormation(speaker, 0, 0);
    ASSERT_TRUE(line == 527 || line == 600) << line;
    (line == 527 ? seen7 : seen8)++;
  }
  EXPECT_GT(seen7, 0);
  EXPECT_GT(seen8, 0);
}

}  // namespace
