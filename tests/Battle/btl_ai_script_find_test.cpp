// AI script pickers and unit finders: a picker that finds nothing falls back to the default
// picker; the weak and normal-hit candidate finders with their gates and choices (single, random,
// lowest HP, level holder, ailment-free, highest level, HP need); units failing a buff-state test
// (the hero first, the last with a level); units by side and id; the lowest-HP living unit of a
// side; remembered targets; the lowest-HP enemy an attack skill reaches; and party units in an HP
// band. Units are planted so that the collection order is p1, p2, p3 (enemies e1, e2 likewise).
#include <vector>

#include "btl_ai_script_fixture.h"

namespace {

using namespace ai_script_test;

class AiScriptFind : public AiScriptTest {
 protected:
  GuestAddress p1 = 0, p2 = 0, p3 = 0, me = 0;
  // Three party units (p1 40 HP level 9, p2 20 HP level 9, p3 20 HP level 3), then the acting enemy.
  void plant() {
    p3 = action(3, 0, 20, 3);
    p2 = action(2, 0, 20, 9);
    p1 = action(1, 0, 40, 9);
    me = action(0, 1);
  }
};

TEST_F(AiScriptFind, ScriptPickersRunTheirPickerThenTheDefault) {
  plant();
  // The lowest HP (first of equals).
  run(0x60, me);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p2});
  EXPECT_EQ(result(), kUnset);
  // A bad status held by p3: the low 24 bits of the argument are the status.
  data(p3)->badStatus = 0x4;
  run(0x63, me, {0x1000004});
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p3});
  // Nobody holds it: the default picker chooses (a plain roll over the three).
  rec().rolls = {0};
  run(0x63, me, {0x8});
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p1});
  // A picker that never finds (the SP picker): the default.
  rec().rolls = {1};
  run(0x62, me);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{p2});
  run(0x66, me);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
}

TEST_F(AiScriptFind, CandidateFindersChooseAmongWeakAndNormalHitUnits) {
  plant();
  rec().weak = {data_addr(p1), data_addr(p2), data_addr(p3)};
  data(p2)->badStatus = 0x100000;  // down
  struct Case {
    uint32_t id;
    std::vector<int32_t> rolls;
    GuestAddress want;
    std::vector<int32_t> asked;
  };
  const Case cases[] = {
      {0x101, {1}, p3, {2}},    // weak, not down: p1 and p3
      {0x102, {}, p2, {}},      // weak and down: p2 alone, no roll
      {0x110, {2}, p3, {3}},    // normal hits: all three
      {0x111, {0}, p1, {2}},
      {0x112, {}, p2, {}},
      {0x103, {}, p2, {}},      // lowest HP, first of equals
      {0x104, {}, p3, {}},
      {0x105, {}, p2, {}},
      {0x106, {}, p2, {}},
      {0x107, {}, p3, {}},
      {0x108, {}, p2, {}},
  };
  for (const Case& c : cases) {
    rec().rolls = c.rolls;
    rec().asked.clear();
    EXPECT_EQ(ask(c.id, me, {5}), handle(c.want)) << std::hex << c.id;
    EXPECT_EQ(rec().asked, c.asked) << std::hex << c.id;
  }
  // Nobody qualifies: -1, and the command's targets stay as the finder found them.
  rec().weak.clear();
  for (uint32_t id : {0x101u, 0x102u, 0x103u, 0x100u}) EXPECT_EQ(ask(id, me, {5}), -1) << std::hex << id;
  rec().nulled = {data_addr(p1), data_addr(p2), data_addr(p3)};
  for (uint32_t id : {0x110u, 0x106u, 0x1ccu}) EXPECT_EQ(ask(id, me, {5}), -1) << std::hex << id;
}

TEST_F(AiScriptFind, WeakFinderUsesTheHpNeedChoiceForPhysicalAttributes) {
  plant();
  rec().weak = {data_addr(p1), data_addr(p2), data_addr(p3)};
  const int32_t weights[3] = {100, 0, 0};
  std::memcpy(qz_g2h(kBtlAiPositionWeights), weights, sizeof weights);
  // Attribute 16 has none of bits 1 to 3: random among the weak.
  rec().rolls = {2};
  EXPECT_EQ(ask(0x100, me, {16}), handle(p3));
  EXPECT_EQ(rec().asked, std::vector<int32_t>{3});
  // Attribute 2: the neediest by HP (p2 and p3 at 20 of 100 before p1; the first weight wins).
  rec().asked.clear();
  rec().rolls = {0};
  EXPECT_EQ(ask(0x100, me, {2}), handle(p2));
  EXPECT_EQ(rec().asked, std::vector<int32_t>{100});
  // A single weak unit needs no choice.
  rec().weak = {data_addr(p3)};
  rec().asked.clear();
  EXPECT_EQ(ask(0x100, me, {2}), handle(p3));
  EXPECT_TRUE(rec().asked.empty());
}

TEST_F(AiScriptFind, LevelAilmentAndNotNormalFinders) {
  plant();
  // Level holders in order: p1 (9), p2 (9); p3 (3) is not one. Highest HP among them: p1.
  EXPECT_EQ(run(0x1cc, me, {5}), -1);
  EXPECT_EQ(result(), handle(p1));
  // Among the level holders the one with the highest HP.
  data(p1)->hp = 10;
  run(0x1cc, me, {5});
  EXPECT_EQ(result(), handle(p2));
  data(p3)->hp = 95;  // more HP, but below the level held
  run(0x1cc, me, {5});
  EXPECT_EQ(result(), handle(p2));
  data(p3)->hp = 20;
  // Ailment-free (the down bit aside): p1 is poisoned.
  data(p1)->badStatus = 0x4;
  data(p2)->badStatus = 0x100000;
  rec().rolls = {1};
  EXPECT_EQ(run(0x1cd, me, {5}), -1);
  EXPECT_EQ(result(), handle(p3));
  EXPECT_EQ(rec().asked, std::vector<int32_t>{2});
  // Units the attribute does not hit normally: random among those of the highest level.
  rec().nulled = {data_addr(p2), data_addr(p3)};
  rec().asked.clear();
  EXPECT_EQ(run(0x1ce, me, {5}), -1);
  EXPECT_EQ(result(), handle(p2));
  EXPECT_TRUE(rec().asked.empty());
  rec().nulled.push_back(data_addr(p1));
  rec().rolls = {1};
  run(0x1ce, me, {5});
  EXPECT_EQ(result(), handle(p2));
  EXPECT_EQ(rec().asked, std::vector<int32_t>{2});
}

TEST_F(AiScriptFind, BuffStateFindersAndHighestLevel) {
  plant();
  const GuestAddress hero = p3;
  // Own side of p1 failing the buff state: p1, p2 and p3; the hero among them wins.
  EXPECT_EQ(ask(0x19a, p1, {4}), handle(p1)) << "no hero: random (roll 0)";
  EXPECT_EQ(rec().asked, std::vector<int32_t>{3});
  work()->heroAction = hero;
  EXPECT_EQ(ask(0x19a, p1, {4}), handle(hero));
  rec().stated = {data_addr(hero)};
  rec().rolls = {1};
  EXPECT_EQ(ask(0x19a, p1, {4}), handle(p2));
  // Opposing units failing it: the last in collection order with a level above 0.
  rec().stated.clear();
  EXPECT_EQ(ask(0x19b, me, {4}), handle(p3));
  rec().stated = {data_addr(p3)};
  EXPECT_EQ(ask(0x19b, me, {4}), handle(p2));
  rec().stated = {data_addr(p1), data_addr(p2), data_addr(p3)};
  EXPECT_EQ(ask(0x19b, me, {4}), -1);
  // Highest level among the living opposing units, random among ties.
  rec().asked.clear();
  rec().rolls = {1};
  EXPECT_EQ(ask(0x19c, me), handle(p2));
  EXPECT_EQ(rec().asked, std::vector<int32_t>{2});
  data(p1)->badStatus = 0x80000;
  rec().asked.clear();
  EXPECT_EQ(ask(0x19c, me), handle(p2));
  EXPECT_TRUE(rec().asked.empty());
}

TEST_F(AiScriptFind, SideIdLowestHpRememberedAndBandFinders) {
  plant();
  const GuestAddress e2 = action(5, 1, 70), e1 = action(4, 1, 60);
  data(me)->hp = 80;
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    GuestAddress want;  // 0: none
  };
  const Case cases[] = {
      {0xfe, {0, 12}, p2}, {0xfe, {1, 14}, e1}, {0xfe, {7, 10}, me}, {0xfe, {0, 14}, 0},
      {0xff, {}, e1},      {0x140, {}, p2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ask(c.id, me, c.params), c.want ? handle(c.want) : -1) << std::hex << c.id;
  data(e1)->badStatus = 0x80000;
  EXPECT_EQ(ask(0xff, me), handle(e2)) << "the dead are passed over";
  data(e1)->badStatus = 0;
  // Remembered targets: a living enemy, else a random living enemy.
  btl_action_at(p1)->selection.rememberedUid = btl_action_at(e2)->uid;
  EXPECT_EQ(ask(0x10c, p1), handle(e2));
  btl_action_at(p1)->selection.rememberedUid = btl_action_at(p2)->uid;  // no enemy
  rec().rolls = {1};  // the living enemies in list order: e1, e2, me
  EXPECT_EQ(ask(0x10c, p1), handle(e2));
  work()->heroAction = p3;
  btl_action_at(p3)->selection.rememberedUid = btl_action_at(e1)->uid;
  EXPECT_EQ(ask(0x10e, p1), handle(e1));
  data(e1)->badStatus = 0x80000;
  rec().rolls = {0};
  EXPECT_EQ(ask(0x10e, p1), handle(e2));
  data(e1)->badStatus = 0;
  // The lowest-HP enemy an attack skill reaches, else the lowest-HP enemy.
  rec().reach = {e2, me};
  EXPECT_EQ(ask(0x10f, p1), handle(e2));
  rec().reach.clear();
  EXPECT_EQ(ask(0x10f, p1), handle(e1));
  // Party units in an HP band: at least the minimum, at most the percent, with a bad-mask bit.
  data(p3)->badStatus = 0x4;
  struct Band {
    int32_t minimum, percent;
    uint32_t bad;
    GuestAddress want;
  };
  for (const Band& b : {Band{0, 100, 0, p2}, Band{21, 100, 0, p1}, Band{0, 19, 0, 0}, Band{0, 100, 0x4, p3},
                        Band{41, 100, 0, 0}}) {
    EXPECT_EQ(ask(0x157, me, {b.minimum, b.percent, static_cast<int32_t>(b.bad)}), b.want ? handle(b.want) : -1)
        << b.minimum << " " << b.percent << " " << b.bad;
  }
  // The dead count only when the bad mask holds the dead bit.
  data(p2)->badStatus = 0x80000;
  data(p2)->hp = 0;
  EXPECT_EQ(ask(0x157, me, {0, 100, 0}), handle(p3));
  EXPECT_EQ(ask(0x157, me, {0, 100, 0x80000}), handle(p2));
}

}  // namespace
