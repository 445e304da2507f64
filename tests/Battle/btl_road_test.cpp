// The battle road's single rules: the retry offer of a lost battle, the won battle's CONDITION
// step (fatigue wear, the one condition change and its presentation) and the all-out attack
// offer with its joining members. Party units use the characters' own records as data units;
// enemies get planted data units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_action_end.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_cutin.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/game_heap.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"
#include "platform/runtime/trap.h"

namespace btl_road_test {

// Actions are 0x800 apart and units 0x1000 apart, so 32 of each fit before the next block begins.
// Tests that build many line-ups must set count_ back to 0 to reuse the places.
constexpr GuestAddress kWork = 0x1C00000, kActions = 0x1C10000, kUnits = 0x1C20000, kEnemyDats = 0x1C40000,
                       kHeroCounts = 0x1C50000;

// Builds small line-ups straight in guest memory and calls the battle rules on them. The results
// are read from the characters' records, the action fields and the packets left waiting on the
// lists, which these tests do not run.
class Road : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    // The cut-in packets start tasks: fresh task lists (the kernel words) and a game heap.
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);
    // The variable must be set before the configure call, which reads it. With it, code that
    // reaches a trap goes on, which the state with the missing formation step relies on.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    // The uid counter is eight bytes wide and starts at 1, well below the 0x500 from which add
    // numbers the actions.
    const uint64_t one = 1;
    std::memcpy(qz_g2h(kBtlUidCounter), &one, 8);
    // A fixed seed makes the rolls repeat from run to run; the contagion test seeds again for each
    // of its line-ups.
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 7);
    datSetScenarioMode(0);
    btlMainUseTimeLimitClock([] { return clock_; });
    clock_ = -1;
    count_ = 0;
  }
  // The packet lists live in the work block, so the packets have to be destroyed while the work
  // pointer is still valid.
  void TearDown() override {
    btlPacketDestroyAll();
    btlMainUseTimeLimitClock(nullptr);
    datSetScenarioMode(0);
    qz_guest_write32(kBtlWorkPointer, 0);
    // Configuring once more after the variable is gone takes back the trap setting made in SetUp.
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // A new action with its unit, appended to the action list and made its side's newest unit. A
  // party unit's data unit is the character's own record (living, 100 HP); an enemy's is planted.
  static BtlAction* add(uint8_t side, int16_t id) {
    const int i = count_++;
    const GuestAddress ga = kActions + 0x800 * i, gu = kUnits + 0x1000 * i;
    auto* a = qz_guest_ptr<BtlAction>(ga);
    std::memset(a, 0, sizeof *a);
    std::memset(qz_g2h(gu), 0, sizeof(BtlUnit));
    BtlUnit* u = btl_unit_at(gu);
    u->side = side;
    u->charId = static_cast<uint16_t>(id);
    u->options = kBtlUnitOptOnField;
    DatUnit* d;
    if (side == kBtlSideParty) {
      d = datGetUnit(id);
    } else {
      d = qz_guest_ptr<DatUnit>(kEnemyDats + 0x100 * i);
      std::memset(d, 0, sizeof *d);
      d->flags = kDatUnitEnemy;
      d->charId = id;
    }
    d->hp = 100;
    d->badStatus = 0;
    u->datUnit = qz_h2g(d);
    // Units are linked both ways: prev leads to the older unit and next to the newer. The
    // condition step visits the newest first, so the order of the add calls decides who is looked
    // at first.
    u->prev = w()->unitLists[side].newest;
    if (BtlUnit* older = btl_unit_at(u->prev)) older->next = gu;
    else w()->unitLists[side].oldest = gu;
    w()->unitLists[side].newest = gu;
    a->uid = 0x500 + static_cast<uint64_t>(i);
    a->unit = gu;
    a->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    // Following the address of the link instead of the node lets an empty list and a filled one
    // share the same code: the new action lands in the first link that is 0.
    GuestAddress* link = &w()->actionList;
    while (*link) link = &btl_action_at(*link)->next;
    *link = ga;
    return a;
  }
  static DatUnit* dat(const BtlAction* a) { return qz_guest_ptr<DatUnit>(btl_unit_at(a->unit)->datUnit); }
  static GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
  static std::vector<BtlPacket*> packets(int list) {
    // The pointers lead into guest memory and are good only until the packets are destroyed, so
    // tests collect them again after that.
    std::vector<BtlPacket*> out;
    for (GuestAddress p = w()->packetLists[list].head; p; p = qz_guest_ptr<BtlPacket>(p)->next)
      out.push_back(qz_guest_ptr<BtlPacket>(p));
    return out;
  }
  // The next n percent rolls, without using them up.
  static std::vector<int32_t> next_rolls(int n) {
    // Both the generator state and the stored last roll are changed by drawing, so both are saved
    // and put back. The code under test then draws exactly the rolls returned here.
    const EffRandState saved = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    const uint32_t last = qz_guest_read32(kDatLastPercentRoll);
    std::vector<int32_t> r;
    for (int i = 0; i < n; ++i) r.push_back(datCalcRand(100));
    *qz_guest_ptr<EffRandState>(kEffRandGlobalState) = saved;
    qz_guest_write32(kDatLastPercentRoll, last);
    return r;
  }
  static void member(int c, int condition, int16_t counter) {
    datSetPhysicalCondition(c, condition);
    datSetOldFatigueCounter(c, 20);
    datSetFatigueCounter(c, counter);
  }
  // Static so that the captureless clock lambda can read it. A value of -1 lets the retry through,
  // like a positive time left; 0 refuses it.
  static inline int32_t clock_ = -1;
  static inline int count_ = 0;
};

TEST_F(Road, ARetryNeedsTheRetryFlagTimeLeftAndTheRevivalItem) {
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  std::memset(qz_g2h(kHeroCounts), 0, 600);
  datGameData().heroCounts = kHeroCounts;  // the hero's item counts
  struct Case {
    bool flag;
    int32_t clock, items, want;
  };
  // The first two rows pass, without a limit and with 30 left. Each of the other three spoils one
  // condition: the flag, the time, then the item.
  const Case cases[] = {{true, -1, 1, 1}, {true, 30, 2, 1}, {false, -1, 1, 0}, {true, 0, 1, 0}, {true, -1, 0, 0}};
  for (const Case& c : cases) {
    // 0x7FFFFF sets every bit below the retry flag, so the refusal shows that no lower flag can
    // stand in for 0x800000.
    w()->flags = c.flag ? 0x800000u : 0x7FFFFFu;
    clock_ = c.clock;
    datSetItemCount(1, 4040, c.items);
    EXPECT_EQ(btlCanReviveOnDefeat(), c.want) << c.flag << " " << c.clock << " " << c.items;
  }
  w()->flags = 0x800000u;
  datSetItemCount(1, 4040, 1);
  w()->heroAction = 0;
  EXPECT_EQ(btlCanReviveOnDefeat(), 0) << "no hero's unit, no bag";
}

TEST_F(Road, ConditionWearsTheCountersAndTurnsTheFirstSpentMemberTired) {
  // List order, newest first: 5 (dead, condition 0), 4 (condition 2, counter 1), 3 (condition 0,
  // counter 1), 2 (condition 3, counter 5).
  member(2, 3, 5);
  BtlAction* two = add(kBtlSideParty, 2);
  member(3, 0, 1);
  add(kBtlSideParty, 3);
  member(4, 2, 1);
  BtlAction* four = add(kBtlSideParty, 4);
  member(5, 0, 7);
  BtlAction* five = add(kBtlSideParty, 5);
  dat(five)->hp = 0;
  // The flag is checked before any counter is worn; the same step is run again below with it
  // cleared, on untouched values.
  datSetFlag(370, 1);
  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetFatigueCounter(4), 1) << "flag 370: nothing happens";
  EXPECT_EQ(btlPacketCount(), 0);
  datSetFlag(370, 0);

  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetFatigueCounter(5), 6) << "the dead wear down too";
  EXPECT_EQ(datGetFatigueCounter(4), 0);
  EXPECT_EQ(datGetFatigueCounter(3), 0);
  EXPECT_EQ(datGetFatigueCounter(2), 5) << "condition 3 does not wear down";
  // The newest unit, 5, goes from 7 to 6 and is not spent. Next comes 4, whose counter goes from 1
  // to 0 and takes the one change; 3 reaches 0 as well but has to wait.
  EXPECT_EQ(datGetPhysicalCondition(4), 3) << "counter 1 in condition 2 ends tired";
  EXPECT_EQ(datGetPhysicalCondition(3), 0) << "only one member changes per battle";
  EXPECT_EQ(datGetPhysicalCondition(5), 0);

  // List 0 holds the camera packet and list 1 what is shown with it. The first four on list 1
  // start once the camera packet, named by its uid, is running.
  const std::vector<BtlPacket*> cams = packets(0);
  ASSERT_EQ(cams.size(), 1u);
  EXPECT_EQ(cams[0]->kindId, kBtlPacketKindCameraSetState);
  EXPECT_EQ(cams[0]->actionUid, four->uid);
  EXPECT_EQ(cams[0]->startDelay, 8);
  const std::vector<BtlPacket*> shown = packets(1);
  ASSERT_EQ(shown.size(), 5u) << "crossfade, animation, cue, voice, support comment";
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(shown[k]->startWaits[0].kind, kBtlWaitUidRunning) << k;
    EXPECT_EQ(shown[k]->startWaits[0].param, cams[0]->uid) << k;
  }
  // The other kind of wait: this one is released when the named packet no longer exists, not when
  // it starts.
  EXPECT_EQ(shown[4]->startWaits[0].kind, kBtlWaitUidGone) << "the comment follows the voice";
  EXPECT_EQ(shown[4]->startWaits[0].param, shown[3]->uid);
  ASSERT_EQ(shown[3]->kindId, kBtlPacketKindVoiceRequest);
  const auto* voice = qz_guest_ptr<BtlVoiceRequestPayload>(shown[3]->payload);
  // 19 goes with turning tired; the change to condition 5 in the next test asks for 18.
  EXPECT_EQ(voice->kind, 19);
  EXPECT_EQ(voice->action, g(four));

  // The answer scenario does not wear the counters; the next spent member turns tired.
  btlPacketDestroyAll();
  // Member 4 is already in condition 3 and 5 still has 6 left, so 3, whose counter was left at 0
  // by the earlier step, is the first spent member. The 6 staying 6 shows that no counter was
  // worn.
  datSetScenarioMode(1);
  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetFatigueCounter(5), 6);
  EXPECT_EQ(datGetPhysicalCondition(3), 3);
  (void)two;
}

TEST_F(Road, ConditionFourBecomesFiveByBattleCountAndContagionSpreadsButNotToCharacterThree) {
  // Condition 4 with 90 battles or more: always 5, character 3 excepted (its roll is drawn).
  datGameData().totalBattles = 90;
  member(3, 4, 9);
  add(kBtlSideParty, 3);
  member(2, 4, 9);
  add(kBtlSideParty, 2);  // newest: visited first
  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetPhysicalCondition(2), 5);
  // On this run 2 has already used up the one change, so this alone does not prove the exception
  // for 3; the second run below does, where 2 no longer changes.
  EXPECT_EQ(datGetPhysicalCondition(3), 4);
  ASSERT_EQ(packets(1).size(), 5u);
  EXPECT_EQ(qz_guest_ptr<BtlVoiceRequestPayload>(packets(1)[3]->payload)->kind, 18);
  btlPacketDestroyAll();
  // 2 is 5 now: the contagion roll is drawn, 2 is skipped, 3 keeps 4 with its own roll drawn.
  const std::vector<int32_t> before = next_rolls(3);
  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetPhysicalCondition(3), 4);
  // Three rolls were looked at beforehand. If the next one now equals the third, exactly two have
  // been used.
  EXPECT_EQ(next_rolls(1)[0], before[2]) << "the contagion roll and character 3's roll were drawn";
  EXPECT_EQ(btlPacketCount(), 0);
}

TEST_F(Road, ContagionStartsOnTenRollsOfAHundredAndUsesTheThresholdOfTheCondition) {
  // Newest first: 4 (condition 1, counter 9), 2 (condition 5, alive). Rolls: contagion, then 4's.
  int spread = 0, kept = 0;
  // Seeds 1 to 59 are run in any case, and the loop then goes on until both outcomes have been
  // seen. Needing two rolls below 10 makes a spread rare, about one seed in a hundred.
  for (uint32_t seed = 1; seed < 3000 && (spread == 0 || kept == 0 || seed < 60); ++seed) {
    // Clearing the count and the work block empties the unit and action lists, so each seed builds
    // the same two members in the same places.
    count_ = 0;
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), seed);
    member(2, 5, 9);
    add(kBtlSideParty, 2);
    member(4, 1, 9);
    add(kBtlSideParty, 4);
    // Looked at only after the line-up is complete, directly before the step that will draw them.
    const std::vector<int32_t> r = next_rolls(2);
    // Rolls run from 0 to 99, so r[0] <= 9 covers ten values. With 9 and 9 member 4 falls to
    // condition 5; with 9 and 10, or 10 and 0, it stays in 1.
    const bool want = r[0] <= 9 && r[1] < 10;
    btlMainInitStateCondition(&w()->stateBlock);
    ASSERT_EQ(datGetPhysicalCondition(4), want ? 5 : 1) << seed << ": " << r[0] << " " << r[1];
    (want ? spread : kept)++;
    btlPacketDestroyAll();
  }
  // Without this, a loop that met no spread in any seed would pass, having checked only the case
  // where nothing changes.
  EXPECT_GT(spread, 0);
  // A dead member in condition 5 carries nothing: no contagion roll is drawn.
  count_ = 0;
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  member(2, 5, 9);
  dat(add(kBtlSideParty, 2))->hp = 0;
  member(4, 1, 9);
  add(kBtlSideParty, 4);
  const std::vector<int32_t> r = next_rolls(1);
  btlMainInitStateCondition(&w()->stateBlock);
  EXPECT_EQ(datGetPhysicalCondition(4), 1);
  // The next roll is still the one seen before the step, so the generator was not touched.
  EXPECT_EQ(next_rolls(1)[0], r[0]);
}

TEST_F(Road, TheAllOutAttackNeedsTheHeroEveryEnemyDownAndAnotherMember) {
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  BtlAction* two = add(kBtlSideParty, 2);
  BtlAction* three = add(kBtlSideParty, 3);
  BtlAction* e1 = add(kBtlSideEnemy, 300);
  BtlAction* four = add(kBtlSideParty, 4);
  BtlAction* e2 = add(kBtlSideEnemy, 301);
  // Down is a status bit here: both enemies keep their 100 HP, and the offer depends on the bit.
  dat(e1)->badStatus = kDatStatusDown;
  dat(e2)->badStatus = kDatStatusDown;
  // Member 3 stays shocked through all the cases below, so the most that can join is two.
  dat(three)->badStatus = 0x40;  // shock: cannot join
  EXPECT_EQ(btlActionCanRoundUp(g(two)), 1);
  ASSERT_EQ(w()->allOutMemberCount, 2);
  // The members are stored oldest first, unlike the condition step's order, and the hero is not
  // among them even though the attack needs him.
  EXPECT_EQ(w()->allOutMembers[0], g(two));
  EXPECT_EQ(w()->allOutMembers[1], g(four));

  struct Case {
    const char* what;
    void (*change)(BtlAction* hero, BtlAction* e2, BtlAction* four, BtlAction* two);
    int32_t want;
    // The member count after the call. Since 9 is planted before it, 9 means the test ended before
    // gathering, while 2 or 0 means the members were gathered and the answer was decided
    // afterwards.
    int count;
  };
  // Read together, the rows give the order of the checks: the hero first, then the gathering of
  // members, then the enemies. A standing enemy therefore refuses the offer but still leaves a
  // count of 2.
  const Case cases[] = {
      {"an enemy standing", [](BtlAction*, BtlAction* e, BtlAction*, BtlAction*) { dat(e)->badStatus = 0; }, 0, 2},
      {"a standing enemy off the field",
       [](BtlAction*, BtlAction* e, BtlAction*, BtlAction*) {
         // Standing but without the on-field option, this enemy is left out of the check, and the
         // first enemy, still down, carries the offer.
         dat(e)->badStatus = 0;
         btl_unit_at(e->unit)->options = 0;
       },
       1, 2},
      {"a dead enemy", [](BtlAction*, BtlAction* e, BtlAction*, BtlAction*) { dat(e)->badStatus = kDatStatusDead; }, 1, 2},
      {"the hero knocked down", [](BtlAction* h, BtlAction*, BtlAction*, BtlAction*) { dat(h)->badStatus = kDatStatusDown; }, 0, 9},
      {"the hero dead", [](BtlAction* h, BtlAction*, BtlAction*, BtlAction*) { dat(h)->hp = 0; }, 0, 9},
      {"nobody else can join",
       [](BtlAction*, BtlAction*, BtlAction* f, BtlAction* t) {
         // Each is ruled out for a different reason, one by a status and one by having no HP; with
         // 3 shocked, the count drops to 0.
         dat(f)->badStatus = 0x1;  // charm
         dat(t)->hp = 0;
       },
       0, 0},
  };
  for (const Case& c : cases) {
    // Undoes whatever the case before changed, so that each row starts from the offer that was
    // accepted above.
    dat(hero)->badStatus = 0, dat(hero)->hp = 100, dat(e2)->badStatus = kDatStatusDown;
    btl_unit_at(e2->unit)->options = kBtlUnitOptOnField;
    dat(four)->badStatus = 0, dat(two)->hp = 100;
    c.change(hero, e2, four, two);
    w()->allOutMemberCount = 9;
    EXPECT_EQ(btlActionCanRoundUp(g(two)), c.want) << c.what;
    EXPECT_EQ(w()->allOutMemberCount, c.count) << c.what;
  }
  // Every enemy dead: nothing is down, no offer.
  dat(hero)->badStatus = 0, dat(hero)->hp = 100;
  dat(e1)->hp = 0, dat(e2)->hp = 0;
  EXPECT_EQ(btlActionCanRoundUp(g(two)), 0);
  // A dead enemy actor ends the test before the members are gathered.
  dat(e2)->hp = 100, dat(e2)->badStatus = kDatStatusDown, dat(e1)->hp = 100;
  w()->allOutMemberCount = 9;
  dat(e1)->badStatus = kDatStatusDead;
  EXPECT_EQ(btlActionCanRoundUp(g(e1)), 0);
  EXPECT_EQ(w()->allOutMemberCount, 9);
}

TEST_F(Road, AnEnemysSemblanChangePlaysItsPacketsAndReturnsToTheDecisionState) {
  BtlAction* boss = add(kBtlSideEnemy, 300);
  boss->command.kind = 5;
  // The state to go back to afterwards. It is set by hand because the test enters the change
  // directly.
  boss->decisionState = kBtlActStandBy;
  boss->flagsA = kBtlActASemblanChange;
  btlActionInitStateSemblan(boss);
  // The flag and the pending reset bit are raised together; the prompt test below shows them being
  // dropped together.
  EXPECT_EQ(w()->flags & 0x400000u, 0x400000u);
  EXPECT_EQ(w()->pendingResets & 0x04, 0x04);
  const std::vector<BtlPacket*> cams = packets(0), shown = packets(1);
  ASSERT_EQ(cams.size(), 1u);
  EXPECT_EQ(cams[0]->kindId, kBtlPacketKindCameraSetState);
  ASSERT_EQ(shown.size(), 3u) << "animation 23, voice request 25, channel cue (the formation is still a trap)";
  EXPECT_EQ(qz_guest_ptr<BtlVoiceRequestPayload>(shown[1]->payload)->kind, 25);
  EXPECT_EQ(shown[2]->startWaits[0].kind, kBtlWaitUidRunning);
  for (BtlPacket* p : shown) EXPECT_EQ(p->actionUid, boss->uid);
  // The update looks for live packets carrying the action's uid. The first call finds them and
  // leaves the state alone; once they are destroyed, the second returns to the decision state.
  btlActionUpdateStateSemblan(boss);
  EXPECT_NE(boss->state, kBtlActStandBy) << "its packets still live";
  btlPacketDestroyAll();
  btlActionUpdateStateSemblan(boss);
  EXPECT_EQ(boss->state, kBtlActStandBy);
  EXPECT_EQ(boss->flagsA, kBtlActASemblanChange) << "only a party member loses the second change";
}

TEST_F(Road, ThePromptPicksAJoiningSpeakerSetsUpItsCutInsAndEndsOnceAnswered) {
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  BtlAction* two = add(kBtlSideParty, 2);
  BtlAction* four = add(kBtlSideParty, 4);
  BtlAction* enemy = add(kBtlSideEnemy, 300);
  dat(enemy)->badStatus = kDatStatusDown;
  // This call also fills the list of joining members, from which the prompt then takes its
  // speaker, so it has to come before the states are set up.
  ASSERT_EQ(btlActionCanRoundUp(g(two)), 1);
  // A party actor speaks itself; an enemy actor's target speaks when it joins, else a drawn member.
  btlActionInitStateRoundUpMes(four);
  // work[0] holds the speaker, work[1] the step, work[2] the answer and work4 a countdown from 18.
  EXPECT_EQ(four->work[0], g(four));
  EXPECT_EQ(four->work[1], 0u);
  EXPECT_EQ(four->work4, 18);
  btlPacketDestroyAll();
  enemy->command.targets[0] = g(two);
  btlActionInitStateRoundUpMes(enemy);
  EXPECT_EQ(enemy->work[0], g(two));
  btlPacketDestroyAll();
  enemy->command.targets[0] = g(hero);  // the hero never joins: a member is drawn
  // Planted so that there is something to drop: the set-up has to clear the flag and all three
  // reset bits.
  w()->flags |= 0x400000u;
  w()->pendingResets = 0x07;
  btlActionInitStateRoundUpMes(enemy);
  // The draw may fall on either joining member, so both are accepted.
  EXPECT_TRUE(enemy->work[0] == g(two) || enemy->work[0] == g(four));
  EXPECT_EQ(w()->flags & 0x400000u, 0u) << "the pending resets are dropped";
  EXPECT_EQ(w()->pendingResets, 0);
  int idles = 0;
  for (BtlPacket* p : packets(1)) idles += p->kindId == kBtlPacketUnitReturnToIdle;
  // The hero, 2, 4 and the enemy: the enemy is down but alive, so it counts too.
  EXPECT_EQ(idles, 4) << "every living unit back to idle";

  // Step 0 waits while the prompt cut-in is being made.
  btlPacketDestroyAll();
  // This packet stands in for the cut-in being made. While one of its kind is on the lists,
  // neither the step nor the countdown moves.
  btlPacketRegister(btlPacketCreate(0xC03, 0), 1);
  btlActionUpdateStateRoundUpMes(enemy);
  EXPECT_EQ(enemy->work[1], 0u);
  EXPECT_EQ(enemy->work4, 18) << "the countdown starts with step 0";
  btlPacketDestroyAll();
  btlActionUpdateStateRoundUpMes(enemy);
  EXPECT_EQ(enemy->work[1], 1u);
  // The first update after the wait does both: the step goes from 0 to 1 and the countdown from 18
  // to 17.
  EXPECT_EQ(enemy->work4, 17);
  bool voice4 = false;
  for (BtlPacket* p : packets(1))
    if (p->kindId == kBtlPacketKindVoiceRequest) voice4 = qz_guest_ptr<BtlVoiceRequestPayload>(p->payload)->kind == 4;
  EXPECT_TRUE(voice4) << "the speaker's prompt line";
  EXPECT_EQ(btlActionIsRoundUpPromptDone(enemy), 0);
  // Once answered and the action's packets are gone, the state hands over to PACKET.
  btlPacketDestroyAll();
  // The answer alone is not enough; the packets were destroyed first because the state also waits
  // for those of its action.
  enemy->work[2] = 1;
  EXPECT_EQ(btlActionIsRoundUpPromptDone(enemy), 1);
  btlActionUpdateStateRoundUpMes(enemy);
  EXPECT_EQ(enemy->state, kBtlActPacket);
}

// No enemy is added, so nobody can have been killed, and the member list is written by hand
// instead of being gathered by the offer test.
TEST_F(Road, TheAllOutAttackWithoutAKillTakesTheNoKillSkillAndHandsOverToPacket) {
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  BtlAction* two = add(kBtlSideParty, 2);
  w()->allOutMembers[0] = g(two);
  w()->allOutMemberCount = 1;
  hero->work5 = g(two);
  btlActionInitStateRoundUp(hero);
  EXPECT_EQ(hero->command.kind, kBtlCommandSkill);
  EXPECT_EQ(hero->command.targetCount, 0);
  EXPECT_EQ(hero->command.skillId, 332) << "one member and nobody killed";
  EXPECT_EQ(hero->work6, 1u);
  two->extraTurns = 1;
  // A single update queues the packets and moves on; the waits between the packets, not further
  // updates of this state, then keep them in order.
  btlActionUpdateStateRoundUp(hero);
  EXPECT_EQ(hero->state, kBtlActPacket);
  const std::vector<BtlPacket*> l1 = packets(1);
  ASSERT_GE(l1.size(), 3u);
  // The cut-in's end waits for the all-out cut-in to be made and the prompt's cut-in to end.
  bool seen = false;
  for (BtlPacket* p : l1)
    if (p->kindId == kBtlPacketSbnEfect2End) {
      seen = true;
      // Unlike the uid waits of the condition step, this one names a packet kind, so it holds for
      // as long as a packet of that kind exists.
      EXPECT_EQ(p->startWaits[0].kind, kBtlWaitKindGone);
      EXPECT_EQ(p->startWaits[0].param, kBtlPacketSbnEfect2);
      EXPECT_EQ(p->startWaits[1].param, kBtlPacketSbnEfect1End);
    }
  // Without this check the loop would pass even if the end packet had not been queued.
  EXPECT_TRUE(seen);
}

}  // namespace btl_road_test
