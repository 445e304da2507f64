// Result packets registered and run on the packet lists: the result packet's own copy of the hit,
// HP, SP and statuses under the battle flags, defeats counted once, the hero's death rumble and
// situation 19, endurance at 1 HP, the unit references held while a packet lives, the knock-down
// chain, the buff clears and the cost of items and skills.
#include "Battle/btl_result_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_packet.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat.h"
#include "battle_data_fixture.h"

namespace btl_result_packet_test {

constexpr GuestAddress kCounts = 0x1BF0000;
// SetUp clears four actions, four units 0x1000 apart and four data units 0x100 apart, so the index
// given to act, unit, data or fighter must stay within 0 to 3.
constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B80000, kDataUnits = 0x1BC0000;

// Log of the replaced calls in the order they happen. It sits at namespace scope because the
// captureless lambdas in SetUp have to reach it.
std::vector<std::string> seen;
GuestAddress g(const void* p) { return qz_h2g(p); }

class ResultPacket : public battle_data_test::BattleDataTest {
 protected:
  // One test calls this again halfway through to start over, so the work block, actions, units,
  // data units, flags and log are all put back here and not in a constructor.
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    btlPacket0027edf0();
    std::memset(qz_g2h(kActions), 0, 4 * sizeof(BtlAction));
    std::memset(qz_g2h(kUnits), 0, 4 * 0x1000);
    std::memset(qz_g2h(kDataUnits), 0, 4 * 0x100);
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // the hero wears nothing
    // Both gates are open by default; a test that wants HP and SP or statuses held back overwrites
    // this word.
    w()->flags = kBtlFlagResultsHpSp | kBtlFlagResultsStatus;
    seen.clear();
    // Starting from the default table keeps the default behaviour of the calls that are not
    // replaced below.
    BtlResultPacketCalls c = btlResultPacketDefaultCalls();
    c.show_damage = [](int32_t id) { seen.push_back("panel " + std::to_string(id)); };
    c.clear_turns = [](GuestAddress, uint32_t m) { seen.push_back("turns " + std::to_string(m)); };
    // to_string promotes the int8_t count to int, so a count of 1 is logged as "1" and not as a
    // character.
    c.apply_buffs = [](GuestAddress, uint32_t m, int8_t n) {
      seen.push_back("buffs " + std::to_string(m) + " " + std::to_string(n));
    };
    c.rumble = [](int32_t a, int32_t b, int32_t c2, int32_t d) {
      seen.push_back("rumble " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c2) + " " +
                     std::to_string(d));
      return int32_t{0};
    };
    c.request = [](GuestAddress, int32_t s, int32_t a, int32_t, int32_t f) {
      seen.push_back("situation " + std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(f));
      return int32_t{1};
    };
    c.boss_result = [](GuestAddress, GuestAddress, GuestAddress) {
      seen.push_back("boss");
      return int32_t{0};
    };
    c.idle_anim = [](GuestAddress, int32_t blend) { seen.push_back("idle " + std::to_string(blend)); };
    c.apply_buff_clears = [](DatUnit*) { seen.push_back("clears"); };
    btlResultPacketUseCalls(&c);
    BtlTargetCalcCalls t = btlTargetCalcDefaultCalls();
    t.boss_voice = [](GuestAddress, int32_t) {};
    btlTargetCalcUseCalls(&t);
  }
  void TearDown() override {
    btlResultPacketUseCalls(nullptr);
    btlTargetCalcUseCalls(nullptr);
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static BtlAction* act(int i) { return qz_guest_ptr<BtlAction>(kActions + i * sizeof(BtlAction)); }
  static BtlUnit* unit(int i) { return qz_guest_ptr<BtlUnit>(kUnits + i * 0x1000); }
  static DatUnit* data(int i) { return qz_guest_ptr<DatUnit>(kDataUnits + i * 0x100); }
  static DatUnit* d(int i) { return qz_guest_ptr<DatUnit>(unit(i)->datUnit); }
  // Party units fight with their character's record, enemies with a data unit of their own.
  static void fighter(int i, uint8_t side, int16_t id, uint16_t hp) {
    // The party record belongs to the character id, so two party fighters with one id would share
    // their HP. Neither sp nor badStatus is set here; a test that needs SP writes it after this
    // call.
    DatUnit* du = side == kBtlSideParty ? datGetUnit(id) : data(i);
    act(i)->unit = g(unit(i));
    act(i)->flagsB = kBtlActBHasUnit;
    unit(i)->side = side;
    unit(i)->charId = static_cast<uint16_t>(id);
    unit(i)->datUnit = g(du);
    du->flags = side == kBtlSideEnemy ? kDatUnitEnemy : 0;
    du->charId = id;
    du->hp = hp;
    du->level = 9;
  }
  // Registers the packet on list 1 and runs the list until it is gone.
  static void run(BtlPacket* p) {
    // A fatal assertion leaves only this helper, not the test that called it, but it keeps a null
    // packet from being registered.
    ASSERT_NE(p, nullptr);
    btlPacketRegister(p, 1);
    // The cap of eight passes turns a packet that does not finish into a failed count below
    // instead of an endless loop.
    for (int i = 0; i < 8 && btlPacketCount() > 0; ++i) btlPacketUpdateList(1);
    EXPECT_EQ(btlPacketCount(), 0);
  }
};

TEST_F(ResultPacket, AKillingHitCountsTheDefeatOnce) {
  plant_enemy(20, 100, 0);
  fighter(0, kBtlSideParty, 1, 50);
  fighter(1, kBtlSideEnemy, 20, 30);
  BtlResolution h{};
  h.hpDelta = -45;
  h.flags = kBtlHitHpKind16;
  BtlPacket* p = btlTargetCreateResultPacket(g(act(0)), g(act(1)), &h, 1, 0x2 | 0x4);
  h.hpDelta = 0;  // the packet keeps its own copy
  EXPECT_EQ(p->kindId, kBtlPacketKindResult);
  // Registered by hand instead of through run, so that the references on the source's and the
  // target's unit can be read while the packet is still alive.
  btlPacketRegister(p, 1);
  EXPECT_EQ(unit(0)->packetCount, 1);
  EXPECT_EQ(unit(1)->packetCount, 1);
  for (int i = 0; i < 8 && btlPacketCount() > 0; ++i) btlPacketUpdateList(1);
  EXPECT_EQ(unit(0)->packetCount, 0);
  EXPECT_EQ(unit(1)->packetCount, 0);
  // 30 HP less 45 stops at 0 instead of wrapping in the unsigned field.
  EXPECT_EQ(d(1)->hp, 0);
  // Nothing was inflicted by the hit, so this status comes from the HP reaching 0.
  EXPECT_TRUE(d(1)->badStatus & 0x80000);
  EXPECT_EQ(unit(1)->options, kBtlUnitOptDead);
  EXPECT_EQ(act(1)->flagsA, kBtlActAHit | kBtlActACritical);
  EXPECT_EQ(w()->enemiesDefeated, 1);
  EXPECT_EQ(w()->enemiesDefeatedByKind16, 1);
  EXPECT_EQ(w()->result.defeatedLevel, 9);
  EXPECT_EQ(w()->result.topDefeatedLevel, 9);
  // The inflicted mask is empty, yet the turn clearing is still called with 0. An enemy target
  // logs no panel, and the defeat is reported as situation 27.
  EXPECT_EQ(seen, (std::vector<std::string>{"turns 0", "situation 27 0 0", "boss", "idle 6"}));

  // Already dead: no second count.
  h.hpDelta = -5;
  run(btlTargetCreateResultPacket(g(act(0)), g(act(1)), &h, 1, 0));
  EXPECT_EQ(w()->enemiesDefeated, 1);
  EXPECT_EQ(w()->result.defeatedLevel, 9);
}

TEST_F(ResultPacket, TheHerosDeathRumblesAndEnduranceKeepsOneHp) {
  fighter(0, kBtlSideParty, 1, 40);
  w()->heroAction = g(act(0));
  BtlResolution h{};
  h.hpDelta = -10;
  // The damage alone would leave 40 - 10 = 30 HP; it is this inflicted status that defeats the
  // hero.
  h.inflicted = 0x80000;
  run(btlTargetCreateResultPacket(g(act(2)), g(act(0)), &h, 1, 0));
  // The panel gets the hero's character id, and 524288 is the inflicted 0x80000 in decimal. The
  // order matters: the whole log is compared.
  EXPECT_EQ(seen, (std::vector<std::string>{"panel 1", "turns 524288", "rumble 25 150 25 0", "situation 19 1 2",
                                            "boss", "idle 6"}));

  SetUp();
  fighter(0, kBtlSideParty, 1, 40);
  w()->heroAction = g(act(0));
  // The hit keeps its -10 and the inflicted 0x80000. Endurance cancels the defeat and leaves
  // exactly 1 HP, not the 30 that the subtraction would give.
  h.flags = kBtlHitEndured;
  run(btlTargetCreateResultPacket(g(act(2)), g(act(0)), &h, 1, 0));
  EXPECT_EQ(d(0)->hp, 1);
  EXPECT_FALSE(d(0)->badStatus & 0x80000);
  EXPECT_TRUE(unit(0)->options & kBtlUnitOptEnduring);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "rumble 25 150 25 0"), 0);
}

TEST_F(ResultPacket, TheBattleFlagsGateHpSpAndStatuses) {
  plant_enemy(20, 100, 50);
  fighter(1, kBtlSideEnemy, 20, 90);
  d(1)->sp = 20;
  w()->flags = kBtlFlagResultsStatus;
  BtlResolution h{};
  h.hpDelta = -10, h.spDelta = -5, h.inflicted = 0x8, h.effect = 0x40;
  // A source of 0 is accepted: the packet then works on the target alone.
  run(btlTargetCreateResultPacket(0, g(act(1)), &h, 1, 0));
  EXPECT_EQ(d(1)->hp, 90);
  EXPECT_EQ(d(1)->sp, 20);
  EXPECT_TRUE(d(1)->badStatus & 0x8);
  // Masks are logged in decimal: 0x8 as 8 and 0x40 as 64, the latter with the count 1 from the
  // packet's fourth argument.
  EXPECT_EQ(seen, (std::vector<std::string>{"turns 8", "buffs 64 1", "boss", "idle 6"}));

  // Newly low: situation 26. A record no longer taking part is dropped.
  w()->flags = kBtlFlagResultsHpSp;
  seen.clear();
  // 90 - 70 leaves 20 HP. With the status gate closed, the log has no "turns" entry, unlike the
  // killing hit, which logged one even for an empty mask.
  h.hpDelta = -70, h.inflicted = 0, h.effect = 0;
  run(btlTargetCreateResultPacket(0, g(act(1)), &h, 1, 0));
  EXPECT_EQ(d(1)->hp, 20);
  EXPECT_EQ(seen, (std::vector<std::string>{"situation 26 0 0", "boss", "idle 6"}));
  // Without the has-unit flag the packet still runs to its end, but HP stays at 20 and not even
  // the boss and idle calls are made.
  act(1)->flagsB = 0;
  seen.clear();
  run(btlTargetCreateResultPacket(0, g(act(1)), &h, 1, 0));
  EXPECT_EQ(d(1)->hp, 20);
  EXPECT_TRUE(seen.empty());
}

TEST_F(ResultPacket, TheChainTheBuffClearsAndTheCost) {
  fighter(0, kBtlSideParty, 1, 50);
  // Each packet with value 1 adds one extra turn, 0 to 1 to 2; the value 3 below sets the count
  // back to 0.
  for (uint32_t f : {1u, 1u}) run(btlTargetCreateActionPacket(g(act(0)), f));
  EXPECT_EQ(act(0)->extraTurns, 2);
  run(btlTargetCreateActionPacket(g(act(0)), 3));
  EXPECT_EQ(act(0)->extraTurns, 0);

  run(btlTargetCreateRecordPacket(g(act(0))));
  EXPECT_EQ(seen, (std::vector<std::string>{"clears"}));

  // The hero's item comes from the shared stock; a member's from its first slot holding it.
  act(0)->command.kind = kBtlCommandItem;
  act(0)->command.itemId = 4001;
  std::memset(qz_g2h(kCounts), 0, 0x1000);
  datGameData().heroCounts = kCounts;
  datSetItemCount(1, 4001, 3);
  run(btlTargetCreateHitPacket(g(act(0))));
  EXPECT_EQ(datGetItemCount(1, 4001), 2);
  fighter(1, kBtlSideParty, 3, 50);
  act(1)->command = act(0)->command;
  // A slot holds the item id followed by its count. Slots 4 and 7 both hold the item, so the
  // checks below can tell which one paid: 2 becomes 1 and 5 stays.
  datGetItemSlotPtr(3, 4)[0] = 4001, datGetItemSlotPtr(3, 4)[1] = 2;
  datGetItemSlotPtr(3, 7)[0] = 4001, datGetItemSlotPtr(3, 7)[1] = 5;
  run(btlTargetCreateHitPacket(g(act(1))));
  EXPECT_EQ(datGetItemSlotValue(3, 4), 1);
  EXPECT_EQ(datGetItemSlotValue(3, 7), 5);

  // A skill paid from SP (cost kind 2) and from HP (1).
  plant_enemy(20, 100, 40);
  fighter(2, kBtlSideEnemy, 20, 50);
  skill(120).costType = 2, skill(120).costAmount = 6;
  skill(121).costType = 1, skill(121).costAmount = 7;
  d(2)->sp = 30;
  act(2)->command.kind = kBtlCommandSkill;
  act(2)->command.skillId = 120;
  // This table starts from the defaults again, so the logging calls from SetUp are no longer in
  // place for the hits that follow.
  BtlResultPacketCalls c = btlResultPacketDefaultCalls();
  c.skill_cost = [](DatUnit*, int32_t skill) { return skill == 120 ? int32_t{6} : int32_t{7}; };
  btlResultPacketUseCalls(&c);
  const int32_t spCost = 6, hpCost = 7;
  run(btlTargetCreateHitPacket(g(act(2))));
  act(2)->command.skillId = 121;
  run(btlTargetCreateHitPacket(g(act(2))));
  // The SP skill takes 30 to 24 and leaves HP alone; the HP skill then takes 50 to 43.
  EXPECT_EQ(d(2)->sp, 30 - spCost);
  EXPECT_EQ(d(2)->hp, 50 - hpCost);
  // An enemy pays no item.
  act(2)->command.kind = kBtlCommandItem;
  run(btlTargetCreateHitPacket(g(act(2))));
  EXPECT_EQ(datGetItemCount(1, 4001), 2);
  EXPECT_EQ(unit(0)->packetCount, 0);
}

}  // namespace btl_result_packet_test
