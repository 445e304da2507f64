// The closing action states: PACKET's wait for the action's visible packets, END's marks, end
// event, turn accounting (out-of-turn and skipped turns, extra and bonus turns), the decided
// battle, the knock-down offer and the leaving unit; DEAD's death effect and revival; EXIT's wait,
// group and genus clean-up and release; and the battle-end test's outcomes. Actions, units and data
// units are planted in guest memory; the providers are recording stand-ins that make real packets
// of their kinds, and the other states of the table are recorders.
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
#include "Battle/btl_action_end.h"
#include "Battle/btl_main.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// Each planted slot takes one stride in three of these areas. Slot 1 has its action at 0x1E10800,
// its unit at 0x1E21000 and its data unit at 0x1E40100, so an expectation of kDats + 0x100 refers
// to slot 1.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActions = 0x1E10000;  // 0x800 apart
constexpr GuestAddress kUnits = 0x1E20000;    // 0x1000 apart
constexpr GuestAddress kDats = 0x1E40000;     // 0x100 apart
constexpr GuestAddress kGenus = 0x1E50000;    // 0x10 apart
constexpr GuestAddress kGroup = 0x1E60000;

// The replaced calls append here in the order they run. Tests compare the whole vector, so a
// missing call, an extra one or a changed order fails alike.
std::vector<std::string> calls;
std::vector<std::string> entered;  // "init N" of the recorder states
// A packet made by a replaced provider, with its arguments as text. The pointer is kept so that a
// test can look at the list and owner the packet got afterwards; it dangles once the packets are
// destroyed.
struct Made {
  std::string what;
  BtlPacket* p;
};
std::vector<Made> made;

struct Answers {
  // Consumed from the front, one answer per check. {0, 1} lets the first check pass and has the
  // second decide the battle; an empty vector means undecided.
  std::vector<int32_t> checkEnd;  // answers in turn; 0 after
  // The tests use three kinds of clock value: -1 leaves the battle running, 0 means the time is
  // up, and a positive value is time still left.
  int32_t endEvent = 0, roundUp = 0, clock = -1;
} ans;

// Both values are passed whatever the format names; printf ignores surplus arguments, so a format
// may use none, one or both. Text beyond 95 characters is cut.
std::string fmt(const char* f, long a = 0, long b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b);
  return line;
}
// Creates the packet without registering it. The list and action uid that the DEAD test reads must
// therefore come from the code under test.
BtlPacket* mk(uint32_t kind, const std::string& what) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  made.push_back({what, p});
  return p;
}

// Starts from the default table and replaces entries one by one, so an entry left out here keeps
// its real behaviour.
BtlActionEndCalls standins() {
  BtlActionEndCalls c = btlActionEndDefaultCalls();
  c.check_end = [] {
    calls.push_back("check");
    if (ans.checkEnd.empty()) return 0;
    const int32_t r = ans.checkEnd.front();
    ans.checkEnd.erase(ans.checkEnd.begin());
    return r;
  };
  c.end_turn = [](GuestAddress) { calls.push_back("end turn"); };
  c.act_again = [](GuestAddress) { calls.push_back("act again"); };
  c.order_remove = [](GuestAddress) {
    calls.push_back("order remove");
    return 1;
  };
  c.order_add = [](GuestAddress) {
    calls.push_back("order add");
    return 1;
  };
  c.end_event = [](GuestAddress) { return ans.endEvent; };
  c.can_round_up = [](GuestAddress) { return ans.roundUp; };
  c.advance_buffs = [](GuestAddress d) { calls.push_back(fmt("age buffs %lx", d)); };
  c.clear_buffs = [](GuestAddress d) { calls.push_back(fmt("clear buffs %lx", d)); };
  c.turn_timers = [](int32_t n) { calls.push_back(fmt("timers %ld", n)); };
  c.rewards = [](GuestAddress) { calls.push_back("rewards"); };
  c.count_defeat = [](int32_t e) { calls.push_back(fmt("defeat %ld", e)); };
  c.remove_enemy = [](GuestAddress genus, DatUnit* d) {
    calls.push_back(fmt("remove enemy %lx %lx", genus, qz_h2g(d)));
    return d;
  };
  c.release_unit = [](BtlUnit* u) { calls.push_back(fmt("release %lx", qz_h2g(u))); };
  c.camera_clear = [](GuestAddress) { calls.push_back("camera clear"); };
  c.rebuild_panel = [] { calls.push_back("panel"); };
  c.colour_fade = [](GuestAddress, uint32_t colour, int32_t frames, int32_t, int32_t b, int32_t) {
    // Folds two numbers into one to fit the two-value format: 6 frames with b = 4 read as 64.
    return mk(0x40C, fmt("colour fade %lx %ld", colour, frames * 10 + b));
  };
  c.formation = [](GuestAddress s, GuestAddress, GuestAddress, int32_t, int32_t) {
    return mk(0x301, fmt("formation %lx", s));
  };
  c.channel_cue = [](int32_t a, int32_t, int32_t q) { return mk(0x902, fmt("cue %ld %ld", a, q)); };
  return c;
}

// Reads the state from the action, so the recorded number is the one already stored when init
// runs. "init 34" thus proves both that the state was set and that its init was entered.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

class BtlActionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    // The state table is shared by the whole process, so it is copied before it is overwritten;
    // TearDown puts this copy back.
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    // Replaces each row, so a change to any state is recorded and goes no further. The tests call
    // the handlers they examine directly rather than through the table.
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    calls.clear(), entered.clear(), made.clear();
    // Static because only its address is handed over and it must outlive SetUp. A static is
    // initialised once, so the assignment below refreshes it for each test.
    static BtlActionEndCalls c;
    c = standins();
    btlActionEndUseCalls(&c);
    // Reads ans.clock at the time of the call, so a test can change the clock between two checks.
    btlMainUseTimeLimitClock([] { return ans.clock; });
    a_ = plant(0, kBtlSideParty);
  }
  void TearDown() override {
    btlActionEndUseCalls(nullptr);
    btlMainUseTimeLimitClock(nullptr);
    // gtest runs TearDown even after a fatal failure in SetUp. If that happened before the table
    // was saved, saved_ is empty and this copy changes nothing.
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // Action `slot` with its unit of the side and a living data unit (character id 2 + slot),
  // linked at the head of the action list.
  static BtlAction* plant(int slot, uint8_t side) {
    // A slot may be planted once per list: planting it again would wipe a linked action and put a
    // loop in the list. The battle work must already exist, since the action is linked into it.
    const GuestAddress ga = kActions + 0x800 * slot, u = kUnits + 0x1000 * slot, d = kDats + 0x100 * slot;
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    // Unit and data unit get different ids on purpose: slot 1 has 41 here and 3 in the data unit.
    // An expected "defeat 41" therefore shows that the unit's id was used.
    unit->charId = static_cast<uint16_t>(40 + slot);
    unit->datUnit = d;
    auto* dat = qz_guest_ptr<DatUnit>(d);
    dat->hp = 100;
    dat->charId = static_cast<int16_t>(2 + slot);
    auto* a = qz_guest_ptr<BtlAction>(ga);
    std::memset(a, 0, sizeof *a);
    a->uid = 0x70 + static_cast<uint64_t>(slot);
    a->unit = u;
    a->flagsA = kBtlActAUpdate;
    a->flagsB = kBtlActBHasUnit;
    // The old head is stored as next before the list head moves, and its prev is set only if there
    // was one. Actions planted later come first in the list.
    a->next = w()->actionList;
    if (BtlAction* head = btl_action_at(w()->actionList)) head->prev = ga;
    w()->actionList = ga;
    return a;
  }
  static BtlUnit* unit_of(BtlAction* a) { return btl_unit_at(a->unit); }
  static DatUnit* dat_of(BtlAction* a) { return qz_guest_ptr<DatUnit>(unit_of(a)->datUnit); }
  // Sets HP alone and leaves the death status bit clear, so the tests see how the states react to
  // zero HP by itself.
  static void kill(BtlAction* a) { dat_of(a)->hp = 0; }
  // Both steps belong together: made holds pointers to the packets that the first call destroys.
  static void drop_packets() {
    btlPacketDestroyAll();
    made.clear();
  }
  BtlAction* a_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

// Three packets are live at once, and just one should count: own uid and still counted. Tearing
// that one down while the others remain must be enough to let the action move on.
TEST_F(BtlActionEnd, PacketWaitsForTheActionsOwnVisiblePacketsOnly) {
  BtlPacket* mine = btlPacketCreate(0x800, 0);
  mine->actionUid = a_->uid;
  btlPacketRegister(mine, 1);
  BtlPacket* other = btlPacketCreate(0x800, 0);
  other->actionUid = a_->uid + 1;
  btlPacketRegister(other, 1);
  BtlPacket* hidden = btlPacketCreate(0x800, 0);
  hidden->actionUid = a_->uid;
  // Same owner as the first packet but without the counted bit, so that bit alone must make the
  // wait pass over it.
  hidden->flags = static_cast<uint8_t>(hidden->flags & ~kBtlPacketCounted);
  btlPacketRegister(hidden, 3);
  btlActionUpdateStatePacket(a_);
  EXPECT_TRUE(entered.empty());
  btlPacketTeardown(mine);
  btlActionUpdateStatePacket(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 31"}) << "another owner's and a hidden packet do not hold it";
}

TEST_F(BtlActionEnd, EndInitTurnsTheMarksIntoPendingResetsAndRunsTheEndEventBeforeClearingTheResults) {
  const uint16_t marks = kBtlActACritical | kBtlActAHit | kBtlActAKnockedDown;
  a_->flagsA = kBtlActAUpdate | kBtlActAQuick | kBtlActAAssist | kBtlActALookAtReleased | marks;
  ans.endEvent = 1;
  // First pass, with an event to run. The event state is entered with END as its return state, so
  // this init runs a second time for the same turn and has to cope with that.
  btlActionInitStateEnd(a_);
  EXPECT_EQ(w()->flags, kBtlFlagResetsPending);
  EXPECT_EQ(w()->pendingResets, kBtlResetFormation | kBtlResetCamera | kBtlResetLookAt);
  EXPECT_EQ(entered, std::vector<std::string>{"init 20"});
  EXPECT_EQ(a_->eventReturnState, kBtlActEnd);
  EXPECT_EQ(a_->eventCallback, qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlVoiceUpdateActionEndEvent), "i"));
  EXPECT_EQ(a_->flagsA, kBtlActAUpdate | marks) << "the result marks wait until the event has ended";

  // Back from the event: no event, the marks go; nothing else is set again.
  entered.clear();
  // Cleared by hand so that a second request for the resets would show. The first pass already
  // used up the marks that cause them.
  w()->flags = 0, w()->pendingResets = 0;
  ans.endEvent = 0;
  btlActionInitStateEnd(a_);
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(a_->flagsA, kBtlActAUpdate);
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_EQ(w()->pendingResets, 0);
}

TEST_F(BtlActionEnd, EndCountsTheTurnGrantsExtraAndBonusTurnsAndHandsTheTurnBack) {
  // The address is the data unit's, not the action's: slot 0 gives "age buffs 1e40000".
  const std::string age = fmt("age buffs %lx", kDats);
  const std::vector<std::string> normal = {"check", age, "timers 1", "end turn"};
  const std::vector<std::string> again = {"check", "act again", "timers 0"};
  // Each row states the inputs and the full result of one END update. Buffs age and the timers
  // advance by 1 only where the unit's own turn really ends; a further turn passes 0 to the
  // timers, and out-of-turn or skipped turns do not touch them.
  const struct {
    const char* what;
    uint16_t flagsA;
    uint8_t extra, bonus;
    bool dead;
    uint32_t turns;
    uint8_t bonusAfter;
    std::vector<std::string> calls;
  } cases[] = {
      {"normal", 0, 0, 0, false, 1, 0, normal},
      {"out of turn", kBtlActAOutOfTurn, 0, 0, false, 0, 0, {"check", "end turn"}},
      {"skipped", kBtlActASkipTurn, 0, 2, false, 0, 2, {"check", "end turn"}},
      {"extra turn drops the bonus", 0, 1, 2, false, 1, 0, again},
      {"bonus 2 gives one more", 0, 0, 2, false, 1, 1, again},
      {"bonus 1 ends", 0, 0, 1, false, 1, 0, normal},
      {"a dead unit loses the bonus", 0, 0, 2, true, 1, 0, normal},
  };
  for (const auto& c : cases) {
    calls.clear(), entered.clear();
    a_->flagsA = static_cast<uint16_t>(kBtlActAUpdate | c.flagsA);
    // Counters, HP and marks are set anew for each row, so the expected count is the increase from
    // a single update.
    a_->turnCount = 0;
    a_->extraTurns = c.extra, a_->bonusTurns = c.bonus;
    dat_of(a_)->hp = c.dead ? 0 : 100;
    btlActionUpdateStateEnd(a_);
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(a_->turnCount, c.turns) << c.what;
    EXPECT_EQ(a_->bonusTurns, c.bonusAfter) << c.what;
    EXPECT_EQ(a_->extraTurns, c.extra) << c.what << ": END leaves the extra-turn counter alone";
    // The skip mark is used up by the turn it skips; the out-of-turn mark is still set afterwards.
    EXPECT_EQ(a_->flagsA, kBtlActAUpdate | (c.flagsA & ~kBtlActASkipTurn)) << c.what;
    EXPECT_EQ(entered, std::vector<std::string>{"init 32"}) << c.what;
  }
}

TEST_F(BtlActionEnd, ADecidedBattleKeepsTheLivingInEndAndSendsTheDeadToStandBy) {
  ans.checkEnd = {1};
  btlActionUpdateStateEnd(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"check"}) << "no hand-back once decided";
  // Flag 0x80 records that the battle is decided. While it is set, END returns early for any
  // action, which the next updates show with both a living member and a leaving enemy.
  EXPECT_EQ(w()->flags & 0x80, 0x80u);
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(a_->turnCount, 1u);
  // Every later update of any action does nothing.
  calls.clear();
  BtlAction* e = plant(1, kBtlSideEnemy);
  e->flagsA |= kBtlActALeaves;
  btlActionUpdateStateEnd(a_);
  btlActionUpdateStateEnd(e);
  EXPECT_TRUE(calls.empty() && entered.empty());
  EXPECT_EQ(a_->turnCount, 1u);

  // Decided by this turn with the unit dead: rewards and STANDBY.
  w()->flags = 0;
  kill(e);
  ans.checkEnd = {1};
  btlActionUpdateStateEnd(e);
  EXPECT_EQ(calls, (std::vector<std::string>{"check", "rewards"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 1"});
}

TEST_F(BtlActionEnd, TheKnockDownOfferWaitsForCaptionsAndCastMessages) {
  a_->flagsA |= kBtlActAKnockDown;
  ans.roundUp = 1;
  // One kind at a time, torn down before the next, so each is shown to hold the offer by itself.
  // Not even the battle-end check runs meanwhile.
  for (uint32_t kind : {0x504u, 0x506u}) {
    BtlPacket* p = btlPacketCreate(kind, 0);
    btlPacketRegister(p, 3);
    btlActionUpdateStateEnd(a_);
    EXPECT_TRUE(entered.empty() && calls.empty()) << kind;
    btlPacketTeardown(p);
  }
  btlActionUpdateStateEnd(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 28"});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(a_->turnCount, 0u) << "the turn is counted when END comes back";
  // Not offered: the turn ends as usual.
  entered.clear();
  ans.roundUp = 0;
  btlActionUpdateStateEnd(a_);
  EXPECT_EQ(calls.back(), "end turn");
  EXPECT_EQ(entered, std::vector<std::string>{"init 32"});
}

TEST_F(BtlActionEnd, ALeavingEnemyIsMarkedDeadAndMayDecideTheBattleOnItsWayToExit) {
  BtlAction* e = plant(1, kBtlSideEnemy);
  e->flagsA |= kBtlActALeaves;
  dat_of(e)->badStatus = 0x2;
  // The check after the turn passes and the one after the unit has left the order decides. The
  // enemy still goes on to EXIT, unlike a unit whose first check decides.
  ans.checkEnd = {0, 1};
  btlActionUpdateStateEnd(e);
  EXPECT_EQ(calls, (std::vector<std::string>{"check", fmt("age buffs %lx", kDats + 0x100), "timers 1", "end turn",
                                             "order remove", "check"}));
  EXPECT_EQ(dat_of(e)->badStatus, 0x80000u) << "death takes the ailment field's place";
  EXPECT_EQ(dat_of(e)->hp, 0);
  EXPECT_EQ(w()->flags & 0x80, 0x80u);
  EXPECT_EQ(entered, std::vector<std::string>{"init 34"});
  // A leaving party member keeps its status and HP.
  calls.clear(), entered.clear();
  // The enemy's second check set the decided flag; left in place, it would stop this update before
  // the leaving branch.
  w()->flags = 0;
  a_->flagsA |= kBtlActALeaves;
  btlActionUpdateStateEnd(a_);
  EXPECT_EQ(dat_of(a_)->badStatus, 0u);
  EXPECT_EQ(dat_of(a_)->hp, 100);
  EXPECT_EQ(w()->flags & 0x80, 0u);
  EXPECT_EQ(entered, std::vector<std::string>{"init 34"});
}

TEST_F(BtlActionEnd, DeadTakesAFallenEnemyOffTheFieldWithItsDeathEffect) {
  // The address the death effect must pick up; it comes back in the text as "formation 3500".
  w()->formationSlots[35] = 0x3500;
  BtlAction* e = plant(1, kBtlSideEnemy);
  const struct {
    uint32_t options, after;
    bool effect, panel;
  } cases[] = {{0x8, 0x0, true, true},       {0x48, 0x48, true, false}, {0x0, 0x0, true, false},
               {0x28, 0x20, false, true},    {0x108, 0x100, false, true}};
  for (const auto& c : cases) {
    calls.clear();
    drop_packets();
    unit_of(e)->options = c.options;
    btlActionInitStateDead(e);
    std::vector<std::string> expected = {"order remove", "defeat 41", "rewards"};
    if (c.panel) expected.push_back("panel");
    EXPECT_EQ(calls, expected) << c.options;
    EXPECT_EQ(unit_of(e)->options, c.after) << c.options;
    if (!c.effect) {
      EXPECT_TRUE(made.empty()) << c.options;
      continue;
    }
    ASSERT_EQ(made.size(), 3u) << c.options;
    EXPECT_EQ(made[0].what, "colour fade ffffff 64");
    EXPECT_EQ(made[1].what, "formation 3500");
    EXPECT_EQ(made[2].what, "cue 10 8");
    const uint8_t lists[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(made[i].p->list, lists[i]);
      // The effect packets carry the action's uid, the field by which PACKET recognises an
      // action's own packets.
      EXPECT_EQ(made[i].p->actionUid, e->uid);
    }
  }
  // A party member: its buffs go and tactic 10 becomes 1; no effect.
  calls.clear();
  drop_packets();
  dat_of(a_)->aiTactic = 10;
  btlActionInitStateDead(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"order remove", fmt("clear buffs %lx", kDats)}));
  EXPECT_EQ(dat_of(a_)->aiTactic, 1);
  EXPECT_TRUE(made.empty());
}

TEST_F(BtlActionEnd, DeadWaitsForARevivalOrSendsAnEnemyOffToExit) {
  BtlAction* e = plant(1, kBtlSideEnemy);
  BtlAction* s = plant(2, kBtlSideSemblan);
  for (BtlAction* a : {a_, e, s}) kill(a), unit_of(a)->options = 0x1;
  btlActionUpdateStateDead(e);
  EXPECT_EQ(entered, std::vector<std::string>{"init 34"}) << "an enemy that does not stay";
  entered.clear();
  // Bit 0x40 now marks the enemy as one that stays, so zero HP makes it wait here instead of going
  // to EXIT.
  unit_of(e)->options = 0x41;
  // The Semblan is given HP while the other two stay at 0, so its staying cannot be put down to
  // being dead.
  dat_of(s)->hp = 5;
  for (BtlAction* a : {a_, e, s}) btlActionUpdateStateDead(a);
  EXPECT_TRUE(entered.empty() && calls.empty()) << "dead units wait; a Semblan stays in DEAD";
  for (BtlAction* a : {a_, e}) {
    entered.clear(), calls.clear();
    dat_of(a)->hp = 1;
    btlActionUpdateStateDead(a);
    EXPECT_EQ(calls, std::vector<std::string>{"order add"});
    EXPECT_EQ(entered, std::vector<std::string>{"init 1"});
    EXPECT_EQ(unit_of(a)->options & 0x1, 0u);
  }
  EXPECT_EQ(unit_of(e)->options, 0x40u);
}

TEST_F(BtlActionEnd, ExitWaitsForTheUnitThenTakesADeadEnemyOutOfItsGroupAndReleasesIt) {
  BtlAction* e = plant(1, kBtlSideEnemy);
  w()->request.enemies = kGroup;
  // 0x9 is bit 0x8, placed, plus 0x1. Init clears only the first, and the panel is rebuilt just
  // when that bit was set, so a repeated init does nothing.
  unit_of(e)->options = 0x9;
  btlActionInitStateExit(e);
  EXPECT_EQ(unit_of(e)->options, 0x1u);
  EXPECT_EQ(calls, std::vector<std::string>{"panel"});
  calls.clear();
  btlActionInitStateExit(e);
  EXPECT_TRUE(calls.empty()) << "no longer placed";

  kill(e);
  // One outstanding packet on the unit holds the whole exit: no clean-up call is made and the
  // flags stay as they were.
  unit_of(e)->packetCount = 1;
  btlActionUpdateStateExit(e);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(e->flagsB, kBtlActBHasUnit);
  unit_of(e)->packetCount = 0;
  // Saved first, because the exit sets the action's unit to 0 and the expected text still needs
  // the address.
  const GuestAddress unit = e->unit;
  btlActionUpdateStateExit(e);
  EXPECT_EQ(calls, (std::vector<std::string>{fmt("remove enemy %lx %lx", kGroup, kDats + 0x100), fmt("release %lx", unit),
                                             "panel", "camera clear"}));
  EXPECT_EQ(e->unit, 0u);
  EXPECT_EQ(e->flagsA & kBtlActAUpdate, 0);
  EXPECT_EQ(e->flagsB, kBtlActBRelease);
  // Without a unit only the action's release is asked for.
  calls.clear();
  btlActionUpdateStateExit(e);
  EXPECT_EQ(calls, std::vector<std::string>{"camera clear"});
}

TEST_F(BtlActionEnd, ALeavingMemberClearsTheFirstMatchingGenusAndKeepsOnlyDeathAndPoison) {
  // Genus records: the hero's holds another unit; member slot 2 and absent slot 0 hold this one.
  auto genus = [](int i, GuestAddress unit) {
    const GuestAddress g = kGenus + 0x10 * i;
    std::memset(qz_g2h(g), 0, sizeof(DatUnitGenus));
    qz_guest_ptr<DatUnitGenus>(g)->unit = unit;
    *qz_guest_ptr<uint8_t>(g + 10) = 0x3;
    return g;
  };
  BtlRequest& r = w()->request;
  // Points at a data unit that no planted action uses, so the search has to pass the hero by. Its
  // byte must keep 0x3, while a match loses bit 0x1 and reads 0x2.
  r.hero = genus(0, kDats + 0x700);
  r.members[1] = genus(1, kDats);
  r.absent[0].genus = genus(2, kDats);
  a_->flagsA |= kBtlActALeaves;
  DatUnit* d = dat_of(a_);
  // The sum is 0x180082. Death (0x80000) and poison (0x80) survive, the other two bits go, and
  // 0x80080 is left.
  d->badStatus = 0x80000 | 0x80 | 0x100000 | 0x2;
  d->aiTactic = 10;
  btlActionUpdateStateExit(a_);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(r.hero + 10), 0x3);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(r.members[1] + 10), 0x2);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(r.absent[0].genus + 10), 0x3) << "only the first match";
  EXPECT_EQ(d->badStatus, 0x80080u);
  EXPECT_EQ(d->aiTactic, 1);
  EXPECT_EQ(calls.front(), fmt("clear buffs %lx", kDats));

  // No genus matches: the clean-up happens all the same.
  BtlAction* m = plant(1, kBtlSideParty);
  m->flagsA |= kBtlActALeaves;
  DatUnit* md = dat_of(m);
  md->badStatus = 0x4;
  calls.clear();
  btlActionUpdateStateExit(m);
  EXPECT_EQ(md->badStatus, 0u);
  EXPECT_EQ(calls.front(), fmt("clear buffs %lx", kDats + 0x100));
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(r.hero + 10), 0x3);
}

TEST_F(BtlActionEnd, ADeadEnemyMadeWithItsActionLeavesTheFieldAndIsFreedThroughTheRealTable) {
  std::copy(saved_.begin(), saved_.end(), btlActionStateTable());  // the real handlers
  btlActionEndUseCalls(nullptr);
  static BtlActionEndCalls c;
  c = standins();
  // These two run for real, so the group count and the unit list change and can be checked.
  // Neither appears in the recorded calls for that reason.
  c.remove_enemy = datUnitEcRemoveEnemy;
  c.release_unit = btlUnitRelease;
  btlActionEndUseCalls(&c);
  // Drops the action planted by SetUp from the list, leaving btlActionUpdateAll with just the
  // enemy created below.
  w()->actionList = 0;
  // An enemy group whose slot 0 holds a data unit at HP 0.
  std::memset(qz_g2h(kGroup), 0, sizeof(DatEnemyGroup));
  auto* group = qz_guest_ptr<DatEnemyGroup>(kGroup);
  group->header.kind = kDatGenusEnemy;
  group->header.count = 1;
  group->header.unit = kGroup + 12;
  qz_guest_ptr<DatUnit>(kGroup + 12)->charId = 40;
  w()->request.enemies = kGroup;
  const GuestAddress action = btlActionCreateWithUnit(1, 40, kGroup + 12);
  ASSERT_NE(action, 0u);
  const GuestAddress unit = btl_action_at(action)->unit;
  // One state step per update: the first enters DEAD, the second EXIT, the third cleans up and
  // asks for release, and the fourth frees the action.
  btlActionUpdateAll();
  EXPECT_EQ(btl_action_at(action)->state, kBtlActDead);
  EXPECT_EQ(btl_unit_at(unit)->options & 0x8, 0u) << "off the field";
  btlActionUpdateAll();
  EXPECT_EQ(btl_action_at(action)->state, kBtlActExit);
  btlActionUpdateAll();
  EXPECT_EQ(group->header.count, 0) << "out of its group";
  EXPECT_EQ(w()->unitLists[1].oldest, 0u) << "the unit is released";
  EXPECT_EQ(btl_action_at(action)->flagsB & kBtlActBRelease, kBtlActBRelease);
  btlActionUpdateAll();
  EXPECT_EQ(w()->actionList, 0u);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), action), freed.end());
  // The first "panel" comes from DEAD taking the enemy off the field, the second from EXIT
  // releasing the unit. EXIT's init adds none, since the unit was no longer placed.
  EXPECT_EQ(calls, (std::vector<std::string>{"order remove", "defeat 40", "rewards", "panel", "panel", "camera clear"}));
}

TEST_F(BtlActionEnd, TheBattleEndTestDecidesFromTheActionsThatTakePart) {
  // Slots: 0 the hero (data unit character 1), 1 a member, 2 and 3 enemies.
  dat_of(a_)->charId = 1;
  BtlAction* m = plant(1, kBtlSideParty);
  BtlAction* e1 = plant(2, kBtlSideEnemy);
  BtlAction* e2 = plant(3, kBtlSideEnemy);
  BtlAction* all[] = {a_, m, e1, e2};
  // The masks count slots from bit 0, so 0xC is both enemies and 0x3 the whole party. Outcome 1 is
  // a win, 2 a defeat or time up, 3 a party that has left, and 0 an undecided battle.
  const struct {
    const char* what;
    int32_t clock;
    uint8_t dead;    // bit per slot
    uint8_t leaves;  // bit per slot: flags word A 0x20
    uint8_t noUnit;  // bit per slot: flags word B 0x01 clear
    int32_t result;
    int16_t outcome;
  } cases[] = {
      {"both sides stand", -1, 0x0, 0, 0, 0, 0},
      {"time is up", 0, 0x0, 0, 0, 1, 2},
      {"seconds left", 30, 0x0, 0, 0, 0, 0},
      {"the hero falls while a member stands", -1, 0x1, 0, 0, 1, 2},
      {"a member falls", -1, 0x2, 0, 0, 0, 0},
      {"every enemy falls", -1, 0xC, 0, 0, 1, 1},
      {"the last member and the last enemy fall together", -1, 0xE, 0x1, 0, 1, 2},
      {"the party has left", -1, 0x0, 0x3, 0, 1, 3},
      {"a leaving enemy does not count", -1, 0x4, 0x8, 0, 1, 1},
      {"an action without its unit does not count", -1, 0x0, 0, 0xC, 1, 1},
  };
  for (const auto& c : cases) {
    ans.clock = c.clock;
    for (int i = 0; i < 4; ++i) {
      BtlAction* a = all[i];
      dat_of(a)->hp = (c.dead >> i) & 1 ? 0 : 10;
      a->flagsA = (c.leaves >> i) & 1 ? kBtlActALeaves : 0;
      a->flagsB = (c.noUnit >> i) & 1 ? 0 : kBtlActBHasUnit;
    }
    // A value that no row expects, so even an outcome of 0 must have been written by the call.
    w()->outcome = 9;
    EXPECT_EQ(btlCheckBattleEnd(), c.result) << c.what;
    EXPECT_EQ(w()->outcome, c.outcome) << c.what;
  }
  w()->actionList = 0;
  EXPECT_EQ(btlCheckBattleEnd(), 1);
  EXPECT_EQ(w()->outcome, 3) << "no actions at all";
}

TEST_F(BtlActionEnd, TheUnitsOwnTurnEndAgesItsBuffsThroughTheRealBuffRules) {
  static BtlActionEndCalls c;
  c = standins();
  // Puts the real ageing back while the battle-end check stays replaced, so each update below runs
  // through to the end of the turn.
  c.advance_buffs = btlActionEndDefaultCalls().advance_buffs;
  btlActionEndUseCalls(&c);
  FUN_00302380(kDats, 0x1000000 | 0x40, 1);  // buff 9 and a defence raise
  btlActionUpdateStateEnd(a_);
  EXPECT_EQ(datCalcFindExpiredBuff(dat_of(a_)), 9) << "buff 9 is due at the next turn start";
  datCalcClearBuff(dat_of(a_), 9);
  a_->extraTurns = 1;
  // END leaves the extra-turn counter alone, so one setting covers all three updates. None of them
  // may age the remaining buff.
  for (int i = 0; i < 3; ++i) btlActionUpdateStateEnd(a_);
  EXPECT_EQ(datCalcFindExpiredBuff(dat_of(a_)), 0xFF) << "turns an extra turn follows do not age buffs";
  a_->extraTurns = 0;
  // The first update aged buff 3 once and these two make three ageings, which is when it falls
  // due. Had the three extra turns counted, it would have shown up in the check before.
  for (int i = 0; i < 2; ++i) btlActionUpdateStateEnd(a_);
  EXPECT_EQ(datCalcFindExpiredBuff(dat_of(a_)), 3);
}

}  // namespace
