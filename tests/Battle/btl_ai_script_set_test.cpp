// AI script command setters: the action words the setters write (attack, wait, escape, summons by
// word, skills, cast messages, items by their skill card), the summon and skill commands with
// their picker and check, the Semblan child, the override pair, the down and slip guards, the
// affinity row reset, the explicit and the hero's target, the commands of particular boss
// encounters, and a script without an acting action. Commands run through their entries of the
// script command table.
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/dat.h"
#include "btl_ai_script_fixture.h"

namespace {

using namespace ai_script_test;

std::vector<int> sAsserts;

class AiScriptSet : public AiScriptTest {
 protected:
  void SetUp() override {
    AiScriptTest::SetUp();
    sAsserts.clear();
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    AiScriptTest::TearDown();
  }
  static void clear(GuestAddress a) {
    std::memset(&cmd(a), 0, sizeof(BtlCommand));
    btl_action_at(a)->result.messageId = 0;
  }
};

TEST_F(AiScriptSet, SettersWriteTheActionWordsKindsSkillsItemsSummonsAndMessages) {
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    int16_t kind;
    uint16_t skill, item;
    int16_t summon0, summon1, message;
  };
  const Case cases[] = {
      {0x70, {}, kBtlCommandAttack, 77, 0, 0, 0, 0},
      {0x71, {0}, kBtlCommandAttack, 77, 0, 0, 0, 0},
      {0x71, {-5}, kBtlCommandWaitCaption, 0, 0, 0, 0, 0},
      {0x71, {0x1003}, kBtlCommandSummon, 0x155, 0, 3, 0, 0},
      {0x71, {42}, kBtlCommandSkill, 42, 0, 0, 0, 0},
      {0x71, {0x3202A}, kBtlCommandWaitCaption, 0, 0, 0, 0, 0x2A},  // 16 bits of the word: 0x202A
      {0x72, {}, kBtlCommandEscape, 0, 0, 0, 0, 0},
      {0x73, {}, kBtlCommandWaitCaption, 0, 0, 0, 0, 0},
      {0x90, {}, kBtlCommandWaitSilent, 0, 0, 0, 0, 0},
      {0x1d2, {55}, kBtlCommandWaitCaption, 0, 0, 0, 0, 55},
      {0xeb, {-1}, kBtlCommandWaitCaption, 0, 0, 0, 0, 0},
      {0xeb, {4012}, kBtlCommandItem, 321, 4012, 0, 0, 0},
      {0x74, {6}, kBtlCommandSummon, 0x155, 0, 6, 0, 0},
      {0xa5, {6, 8}, kBtlCommandSummon, 0x155, 0, 6, 8, 0},
      {0x181, {30}, kBtlCommandAttack, 30, 0, 0, 0, 0},
  };
  constexpr GuestAddress kUsable = 0x1A50000;
  std::memset(qz_g2h(kUsable), 0, 300 * sizeof(DatUsableRecord));
  qz_guest_write32(kDatUsableTableWord, kUsable);
  qz_guest_ptr<DatUsableRecord>(kUsable + 12 * sizeof(DatUsableRecord))->skill = 321;
  skill(30).flags = 0x02;
  action(1, 0);
  const GuestAddress me = action(0, 1);
  enemy(10).attackSkill = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << (c.params.empty() ? 0 : c.params[0]));
    clear(me);
    EXPECT_EQ(run(c.id, me, c.params), 1);
    EXPECT_EQ(result(), kUnset) << "setters give no result";
    const BtlCommand& k = cmd(me);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.skillId, c.skill);
    EXPECT_EQ(k.itemId, c.item);
    EXPECT_EQ(k.summonIds[0], c.summon0);
    EXPECT_EQ(k.summonIds[1], c.summon1);
    EXPECT_EQ(btl_action_at(me)->result.messageId, c.message);
  }
  EXPECT_TRUE(sAsserts.empty());
  // The summons then run the own-side picker: the summoner alone on its side aims at itself.
  clear(me);
  run(0x74, me, {6});
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
  // A skill without the weapon-skill flag is still set, and the check fires.
  clear(me);
  run(0x181, me, {31});
  EXPECT_EQ(cmd(me).kind, kBtlCommandAttack);
  EXPECT_EQ(cmd(me).skillId, 31);
  EXPECT_EQ(sAsserts, std::vector<int>{4491});
}

TEST_F(AiScriptSet, OverridePairGuardsAndAffinityRow) {
  const GuestAddress me = action(0, 1);
  run(0x1ed, me, {0x1234, 0x10063});
  EXPECT_EQ(cmd(me).overrideItem, 0x1234);
  EXPECT_EQ(cmd(me).overrideChance, 0x0063);
  // Non-zero lets the unit be knocked down (or slip): the guard bit is cleared; zero sets it.
  struct Guard {
    uint32_t id;
    int32_t on;
    uint16_t before, after;
  };
  for (const Guard& g : {Guard{0x12e, 1, 0x31, 0x21}, Guard{0x12e, 0, 0x01, 0x11}, Guard{0x12f, 5, 0x31, 0x11},
                         Guard{0x12f, 0, 0x11, 0x31}}) {
    data(me)->flags = g.before;
    run(g.id, me, {g.on});
    EXPECT_EQ(data(me)->flags, g.after) << std::hex << g.id << " " << g.on;
  }
  // A new affinity row: the analysis of the enemy id is forgotten (not in encounter 436) and
  // buffs 13 to 16 end; buff 12 stays.
  for (uint16_t encounter : {uint16_t{5}, uint16_t{436}}) {
    rec().encounter = encounter;
    FUN_0017b1e0(10);
    for (int b : {12, 13, 14, 15, 16}) FUN_00301030(data(me), b, 2);
    run(0x11e, me, {9});
    EXPECT_EQ(data(me)->secondId, 9);
    EXPECT_EQ(datIsCharIdBitSet(10) != 0, encounter == 436) << encounter;
    EXPECT_EQ(datCalcGetBuffLevel(data(me), 12), 2);
    for (int b : {13, 14, 15, 16}) EXPECT_EQ(datCalcGetBuffLevel(data(me), b), 0) << b;
  }
  EXPECT_EQ(ask(0x13e, me), 9) << "the affinity row reads back";
}

TEST_F(AiScriptSet, ExplicitTargetHeroTargetAndDefaultPicker) {
  const GuestAddress p1 = action(1, 0, 40), p2 = action(2, 0, 90);
  const GuestAddress me = action(0, 1);
  // A single-target skill: the handle's unit; a handle of no unit leaves the list.
  run(0xfd, me, {handle(p2)});
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p2});
  run(0xfd, me, {-1});
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p2});
  // A skill that hits all: every candidate, whatever the handle.
  rec().hitsAll = 1;
  run(0xfd, me, {handle(p2)});
  EXPECT_EQ(targets(me), (std::vector<GuestAddress>{p2, p1}));
  rec().hitsAll = 0;
  rec().rolls = {1};
  run(0x5f, me);
  EXPECT_EQ(targets(me).size(), 1u);
  // A party member aims at the hero's appointed target.
  const GuestAddress e = action(3, 1), mate = action(4, 0);
  const GuestAddress hero = action(5, 0);
  cmd(mate) = BtlCommand{};
  run(0xb4, mate);
  EXPECT_EQ(targets(mate), std::vector<GuestAddress>{}) << "no hero action: nothing";
  work()->heroAction = hero;
  btl_action_at(hero)->selection.rememberedUid = btl_action_at(e)->uid;
  run(0xb4, mate);
  EXPECT_EQ(btl_action_at(mate)->selection.rememberedUid, btl_action_at(e)->uid);
  EXPECT_EQ(targets(mate), std::vector<GuestAddress>{e});
}

TEST_F(AiScriptSet, EncounterCommandsCallTheBossRulesOfTheirEncounters) {
  action(1, 0);
  const GuestAddress me = action(0, 1);
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    uint16_t encounter;
    int32_t bossValue;
    std::vector<std::string> log;
    int16_t kind;
    uint16_t skill;
    int32_t result;
  };
  const Case cases[] = {
      {0x143, {104, 1, 2, 3}, 0, 0, {"voice104"}, 8, 104, kUnset},
      {0x143, {306, 1, 2, 3}, 0, 0, {"voice104"}, 8, 306, kUnset},
      {0x143, {307, 1, 2, 3}, 0, 0, {"voice307"}, 8, 307, kUnset},
      {0x143, {50, 1, 2, 3}, 0, 0, {}, kBtlCommandSummon, 50, kUnset},
      {0x149, {}, 0, 0, {"voiceA"}, 8, 0, kUnset},
      {0x14a, {}, 0, 0, {"voiceB"}, 8, 0, kUnset},
      {0x175, {4}, 436, 0, {"store436 4"}, kBtlCommandSkill, 294, kUnset},
      {0x175, {4}, 421, 0, {"store421 4"}, kBtlCommandSkill, 363, kUnset},
      {0x175, {4}, 5, 0, {}, 0, 0, kUnset},
      {0x176, {}, 436, 9, {}, 0, 0, 1},
      {0x176, {}, 436, 0, {}, 0, 0, 0},
      {0x176, {}, 421, 3, {}, 0, 0, 1},
      {0x176, {}, 5, 3, {}, 0, 0, kUnset},
      {0x1ec, {}, 432, 5, {}, 0, 0, 105},
      {0x1ec, {}, 431, 5, {}, 0, 0, 7},
      {0x1df, {}, 432, 0, {"change432"}, kBtlCommandSemblan, 0, kUnset},
      {0x1df, {}, 5, 0, {}, kBtlCommandSemblan, 0, kUnset},
      {0x17a, {}, 0, 0x40, {}, 0, 0, 1},
      {0x17a, {}, 0, 0, {}, 0, 0, 0},
      {0x17c, {6}, 0, 1, {"flag 6"}, 8, 0, kUnset},
      {0x17c, {6}, 0, 0, {"flag 6"}, 0, 0, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " encounter " << c.encounter);
    cmd(me) = BtlCommand{};
    rec().log.clear();
    rec().encounter = c.encounter;
    rec().bossValue = c.bossValue;
    EXPECT_EQ(run(c.id, me, c.params), 1);
    EXPECT_EQ(rec().log, c.log);
    EXPECT_EQ(cmd(me).kind, c.kind);
    EXPECT_EQ(cmd(me).skillId, c.skill);
    EXPECT_EQ(result(), c.result);
  }
  // The summon form keeps its three ids and aims with the own-side picker (the summoner alone).
  cmd(me) = BtlCommand{};
  run(0x143, me, {50, 1, 2, 3});
  EXPECT_EQ(cmd(me).summonIds[0], 1);
  EXPECT_EQ(cmd(me).summonIds[1], 2);
  EXPECT_EQ(cmd(me).summonIds[2], 3);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
}


TEST_F(AiScriptSet, SemblanChildTakesTheIdAndTheActionWord) {
  constexpr GuestAddress kSemblan = 0x1B58000, kRows = 0x1B5C000;
  std::memset(qz_g2h(kSemblan), 0, sizeof(BtlUnit));
  std::memset(qz_g2h(kRows), 0, 88 * 8);
  qz_guest_write32(kDatSemblanFlagRowsWord, kRows);
  const GuestAddress me = action(0, 0);
  qz_guest_ptr<BtlUnit>(kSemblan)->side = kBtlSideSemblan;
  qz_guest_ptr<BtlUnit>(btl_action_at(me)->unit)->semblan = kSemblan;
  EXPECT_EQ(run(0x177, me, {5, 0x8001}), 1);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kSemblan)->charId, 5);
  EXPECT_EQ(cmd(me).kind, kBtlCommandEscape);
}

TEST_F(AiScriptSet, AScriptWithoutAnActingActionChangesNothingAndFindsNoUnit) {
  const GuestAddress p = action(1, 0, 10), e = action(2, 1);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(kActions)),
                                    static_cast<uint8_t*>(qz_g2h(kActions)) + 3 * 1200);
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    int32_t want;
  };
  const Case cases[] = {
      {0x70, {}, kUnset}, {0x71, {5}, kUnset}, {0xeb, {4012}, kUnset}, {0x74, {3}, kUnset}, {0xfd, {0}, kUnset},
      {0x5f, {}, kUnset}, {0x60, {}, kUnset}, {0x12e, {1}, kUnset}, {0x11e, {3}, kUnset}, {0x143, {1, 2, 3, 4}, kUnset},
      {0x33, {100}, 0}, {0xa7, {11, 100}, 0}, {0x195, {0}, 0}, {0xec, {0, 10}, 0}, {0x1de, {}, 0},
      {0x101, {5}, -1}, {0x103, {5}, -1}, {0x19b, {0}, -1}, {0x10f, {}, handle(e)}, {0x10c, {}, handle(e)},  // no actor: the fallback of a living enemy
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.id, 0, c.params), c.want) << std::hex << c.id;
  const std::vector<uint8_t> after(static_cast<uint8_t*>(qz_g2h(kActions)),
                                   static_cast<uint8_t*>(qz_g2h(kActions)) + 3 * 1200);
  EXPECT_TRUE(before == after) << "no action record changed";
  (void)p;
}

}  // namespace
