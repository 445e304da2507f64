// AI script queries: every command's table entry is bound; the condition queries with their 24-bit
// parameter; queries about a unit found by id on the own or the opposing side (the dead found
// when the bad-status parameter asks about death), on a named side (flags of its action) or by
// handle; and the other queries (side and id, place before the hero in the turn order, turn
// counters, affinity row, attributes, weaknesses, whether a plain attack finishes a unit, the
// attack-skill chooser).
#include <vector>

#include "btl_ai_script_fixture.h"

namespace {

using namespace ai_script_test;

class AiScriptQuery : public AiScriptTest {};

struct Bound {
  uint32_t id;
  int32_t (*fn)();
};
#define BOUND_ROW(id, name, ...) Bound{id, name},
const Bound kListed[] = {BTL_AI_SCRIPT_CONDITION_QUERIES(BOUND_ROW) BTL_AI_SCRIPT_SIDE_ID_QUERIES(BOUND_ROW)
                             BTL_AI_SCRIPT_OPP_SIDE_ID_QUERIES(BOUND_ROW) BTL_AI_SCRIPT_PICKERS(BOUND_ROW)};
const Bound kNamed[] = {
    {0x70, btlAICommandScriptSetDefaultAction}, {0x1d2, func_002c74e0}, {0x177, btlAICommandScriptSpawnChild},
    {0x1ed, btlAICommandScriptSetCommandOverride}, {0x12f, func_002cd940}, {0x143, func_002d05c0},
    {0x17c, func_002d0af0}, {0x1dc, btlScriptIsSideUnitDownFlagged}, {0xf9, func_002ce010},
    {0x10b, btlAICommandScriptCollectSkills}, {0x1e5, func_002cf340}, {0x1ca, btlAICommandScriptAverageOppLevel},
    {0x101, btlAICommandPickWeakCandidateGated}, {0x157, func_002d03e0}, {0x140, btlAICommandScriptPickLowestHpPc},
};

TEST_F(AiScriptQuery, CommandTableEntriesAreBoundToTheirCommands) {
  EXPECT_EQ(std::size(kListed), 70u + 15u + 13u + 31u);  // no script picker runs pickers 0, 17 and 29..32
  for (const Bound* list : {static_cast<const Bound*>(kListed), static_cast<const Bound*>(kNamed)}) {
    const size_t n = list == kListed ? std::size(kListed) : std::size(kNamed);
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(qz_fn_g2h(kCommandFns + 8 * list[i].id), reinterpret_cast<QzHostFn>(list[i].fn))
          << std::hex << list[i].id;
  }
}

TEST_F(AiScriptQuery, ConditionQueriesAskTheActingUnitWithTheLow24BitsOfTheArgument) {
  action(1, 0);
  const GuestAddress me = action(0, 1, 30);
  btl_action_at(me)->turnCount = 2;
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    int32_t want;
  };
  const Case before[] = {
      {0x33, {30}, 1}, {0x33, {29}, 0}, {0x33, {0x100001E}, 1},  // the top byte is not the parameter
      {0x3d, {0x100000}, 0}, {0x5d, {2}, 1}, {0x5d, {1}, 0}, {0x5e, {2}, 1}, {0x5e, {3}, 0},
      {0x12c, {}, 1}, {0x12d, {}, 1}, {0x1c7, {4}, 0}, {0x4b, {3}, 0}, {0x46, {}, 0},
  };
  for (const Case& c : before) EXPECT_EQ(ask(c.id, me, c.params), c.want) << std::hex << c.id;
  data(me)->badStatus = 0x100000;
  data(me)->flags = 0x30;
  rec().stated = {data_addr(me)};
  rec().weak = {data_addr(me)};
  const Case after[] = {{0x3d, {0x100000}, 1}, {0x12c, {}, 0}, {0x12d, {}, 0}, {0x1c7, {4}, 1}, {0x4b, {3}, 1}};
  for (const Case& c : after) EXPECT_EQ(ask(c.id, me, c.params), c.want) << std::hex << c.id;
}

TEST_F(AiScriptQuery, IdQueriesFindTheUnitOnTheOwnOrOpposingSide) {
  const GuestAddress party = action(2, 0, 50), ally = action(1, 1, 20);
  const GuestAddress me = action(0, 1);
  rec().stated = {data_addr(ally), data_addr(party)};
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    int32_t want;
  };
  const Case alive[] = {
      {0xa7, {11, 20}, 1}, {0xa7, {11, 19}, 0}, {0xa7, {12, 100}, 0},  // 12 is no ally
      {0x158, {12, 50}, 1}, {0x158, {11, 100}, 0}, {0xab, {11, 4}, 1}, {0x15c, {12, 4}, 1}, {0xab, {12, 4}, 0},
      {0xaa, {11, 0x1}, 0},
  };
  for (const Case& c : alive) EXPECT_EQ(ask(c.id, me, c.params), c.want) << std::hex << c.id << " " << c.params[0];
  // A dead ally is found only by the bad-status query that asks about death.
  data(ally)->badStatus = 0x80000 | 0x1;
  const Case dead[] = {{0xaa, {11, 0x80000}, 1}, {0xaa, {11, 0x1}, 0}, {0xa7, {11, 100}, 0}, {0xab, {11, 4}, 0}};
  for (const Case& c : dead) EXPECT_EQ(ask(c.id, me, c.params), c.want) << std::hex << c.id << " " << c.params[1];
  data(party)->badStatus = 0x80000;
  EXPECT_EQ(ask(0x15b, me, {12, 0x80000}), 1);
  EXPECT_EQ(ask(0x15b, party, {11, 0x80000}), 1) << "from the party side the enemies oppose";
}

TEST_F(AiScriptQuery, SideSwitchFlagAndHandleQueries) {
  const GuestAddress party = action(2, 0, 50), ally = action(1, 1, 20);
  const GuestAddress me = action(0, 1);
  btl_action_at(ally)->flagsA = kBtlActACritical;
  rec().weak = {data_addr(party)};
  struct Case {
    uint32_t id;
    std::vector<int32_t> params;
    int32_t want;
  };
  const Case cases[] = {
      {0x1af, {1, 11}, 1}, {0x1da, {1, 11}, 0}, {0x1db, {1, 11}, 1}, {0x1dc, {1, 11}, 0},
      {0x1af, {0, 12}, 0}, {0x1af, {2, 11}, 0}, {0x1db, {-1, 11}, 0},  // only sides 0 and 1
      {0x1ae, {0, 12, 5}, 1}, {0x1ae, {1, 11, 5}, 0}, {0x1ae, {2, 12, 5}, 0},
      {0x1be, {1, 11}, 0},
      {0xf8, {handle(party), 50}, 1}, {0xf8, {handle(party), 49}, 0}, {0xf8, {-1, 100}, 0},
      {0x148, {-1, 3}, 0}, {0xf9, {handle(party), 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.id, me, c.params), c.want) << std::hex << c.id << " " << c.params[0];
  FUN_0017b1e0(11);
  EXPECT_EQ(ask(0x1be, me, {1, 11}), 1) << "analysed";
  rec().stated = {data_addr(party)};
  EXPECT_EQ(ask(0xf9, me, {handle(party), 1}), 1);
}

TEST_F(AiScriptQuery, SideIdOrderAndTurnCounterQueries) {
  const GuestAddress party = action(2, 0, 50), ally = action(1, 1, 20);
  const GuestAddress me = action(0, 1);
  btl_action_at(ally)->turnCount = 4;
  btl_action_at(party)->turnCount = 6;
  EXPECT_EQ(ask(0xec, me, {1, 10}), 1);
  EXPECT_EQ(ask(0xec, me, {0, 10}), 0);
  EXPECT_EQ(ask(0xec, me, {1, 11}), 0);
  EXPECT_EQ(ask(0x188, me, {11}), 4);
  EXPECT_EQ(ask(0x188, me, {12}), 0);
  EXPECT_EQ(ask(0x189, me, {12}), 6);
  data(ally)->badStatus = 0x80000;
  EXPECT_EQ(ask(0x188, me, {11}), 0) << "the dead have no value";
  // Before the hero in the turn order: the walk from slot 1 stops at the hero or an empty slot.
  work()->heroAction = party;
  struct Order {
    std::vector<GuestAddress> slots;  // from slot 1
    int32_t want;
  };
  for (const Order& o : {Order{{ally, me, party}, 1}, Order{{ally, party, me}, 0}, Order{{ally, 0, me}, 0},
                         Order{{me}, 1}, Order{{}, 0}}) {
    std::memset(work()->order, 0, sizeof work()->order);
    for (size_t i = 0; i < o.slots.size(); ++i) work()->order[1 + i] = o.slots[i];
    work()->order[0] = me;  // slot 0 is not walked
    EXPECT_EQ(ask(0x1de, me), o.want) << o.slots.size();
  }
  std::memset(work()->order, 0, sizeof work()->order);
  work()->order[1] = party;
  EXPECT_EQ(ask(0x1de, party), 0) << "the hero is never before itself";
}

TEST_F(AiScriptQuery, AttributesWeaknessesFinishingAttackAndAttackSkill) {
  const GuestAddress party = action(2, 0, 30);
  const GuestAddress me = action(0, 1);
  skill(0).flags = 0x02;  // the plain attack is a weapon skill: an enemy's is its row's attack skill
  enemy(10).attackSkill = 40;
  enemy(10).skills[0] = 500;  // past the usable skills: passed over
  enemy(10).skills[1] = 20;
  enemy(10).skills[2] = 21;
  set_attribute(40, 3);
  set_attribute(500, 6);
  set_attribute(20, 5);
  set_attribute(21, 6);
  EXPECT_EQ(ask(0x113, me), 3);
  EXPECT_EQ(run(0x1cb, me, {21}), -1);
  EXPECT_EQ(result(), 6);
  // A weakness: the plain attack's attribute first, else the first skill's that hits one.
  struct Weak {
    std::vector<GuestAddress> weak;
    int32_t attribute;
    int32_t want;
  };
  for (const Weak& w : {Weak{{}, -2, -1}, Weak{{data_addr(party)}, -2, 3}, Weak{{data_addr(party)}, 6, 6},
                        Weak{{data_addr(party)}, 5, 5}, Weak{{data_addr(party)}, 9, -1}}) {
    rec().weak = w.weak;
    rec().weakAttribute = w.attribute;
    EXPECT_EQ(ask(0x10d, me, {handle(party)}), w.want) << w.attribute;
  }
  EXPECT_EQ(ask(0x10d, me, {-1}), -1);
  // The plain attack finishes a unit at 0 HP or below.
  for (auto [change, want] : {std::pair{-30, 1}, std::pair{-29, 0}, std::pair{-31, 1}, std::pair{0, 0}}) {
    rec().predicted = change;
    EXPECT_EQ(ask(0xfa, me, {handle(party)}), want) << change;
  }
  EXPECT_EQ(ask(0xfa, me, {-1}), 0);
  rec().reach = {party};
  EXPECT_EQ(ask(0x10b, me, {handle(party), 1, 0}), 5);
  rec().reach.clear();
  EXPECT_EQ(ask(0x10b, me, {handle(party), 1, 0}), -1);
  for (uint32_t id : {0xfbu, 0xfcu}) EXPECT_EQ(ask(id, me, {-1, 3}), 0) << std::hex << id;
  for (uint32_t id : {0x109u, 0x10au}) EXPECT_EQ(ask(id, me, {-1, 3, 0}), -1) << std::hex << id;
}

}  // namespace
