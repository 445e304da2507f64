// The ESCAPE state: the hero's flight after every enemy is down or a first strike, the failed
// attempt costing the other living members their turn, a lone enemy leaving, and the flight
// point's bit patterns. The ESCAPE_MES state: the prompt's packets, the dialog opening 12 frames after the prompt's owned
// packets have ended, the answer closing it, and the switch on the next update to ESCAPE or back
// to the decision state. Providers are recording stand-ins; packets are real.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_escape.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"

namespace btl_escape_mes_test {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActor = 0x1E10000, kHero = 0x1E11000, kActorUnit = 0x1E20000, kHeroUnit = 0x1E21000;
constexpr GuestAddress kMember = 0x1E12000, kMemberUnit = 0x1E22000, kDead = 0x1E13000, kDeadUnit = 0x1E23000;
// The derived fixture places data units at kDats + 0x100 * (i + 1) in the order hero, member,
// dead, actor, so 0x300 belongs to the dead member and 0x400 to the enemy. kRows is used by the
// lone enemy test alone.
constexpr GuestAddress kDats = 0x1E30000, kRows = 0x1E40000;

// made logs packets in the order they are created, calls logs effects that return no packet, and
// entered logs state inits. The tests clear them between steps, so comparing a whole list also
// proves that nothing extra happened in that step.
std::vector<std::string> made, calls, entered;
// What the query providers answer. A roll of 0 is a failed attempt, so a test that expects a
// flight while leaving this default also shows that the roll did not decide it.
struct Answers {
  int32_t owns = 0, rush = 1, answered = 0, choice = 0, roll = 0;
} ans;

// Arguments are widened to long, so formats must use %ld or %lx. A format with fewer than three
// conversions leaves the surplus arguments unread, which printf permits.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c);
  return line;
}
// Null becomes "0" and an address outside the four known units becomes "?", so a wrong unit shows
// up as a readable mismatch in the log.
const char* who(GuestAddress u) {
  return u == kActorUnit ? "A" : u == kHeroUnit ? "H" : u == kMemberUnit ? "M" : u == kDeadUnit ? "D" : u ? "?" : "0";
}
BtlPacket* mk(const std::string& what) {
  made.push_back(what);
  return btlPacketCreate(0x100, 0);
}

// Starts from the default table, so an entry that is not replaced below keeps its default.
BtlActionEscapeCalls standins() {
  BtlActionEscapeCalls c = btlActionEscapeDefaultCalls();
  c.flush_resets = [](GuestAddress) { calls.push_back("flush"); };
  c.owns_packets = [](uint64_t) { return ans.owns; };
  c.rush_allowed = [] { return ans.rush; };
  c.show_dialog = [](int32_t ch) { calls.push_back(fmt("show %ld", ch)); };
  c.dialog_answered = [] { return ans.answered; };
  c.dialog_choice = [] { return ans.choice; };
  c.close_dialog = [] { calls.push_back("close"); };
  c.request_hide = [] { calls.push_back("hide"); };
  c.clear_hide = [] { calls.push_back("unhide"); };
  c.escape_roll = [](GuestAddress) { return ans.roll; };
  c.rebuild_cycle = [] { calls.push_back("cycle"); };
  // Death is keyed to the data unit's address: kDats + 0x300 is the one given to kDead, so no hit
  // points have to be planted.
  c.is_dead = [](GuestAddress d) { return static_cast<int32_t>(d == kDats + 0x300); };
  // All units share this centre and the grid centre below. With the flight direction along +z, an
  // expected z of 480 is 500 beyond -20, and 252 is 250 beyond the grid centre's 2.
  c.sphere_centre = [](GuestAddress, float* out) { out[0] = 10.0f, out[1] = 0.0f, out[2] = -20.0f; };
  c.grid_centre = [](GuestAddress, float* out) { out[0] = 1.0f, out[1] = 0.0f, out[2] = 2.0f; };
  c.command_name = [](GuestAddress u, int32_t k) { return mk(std::string("command ") + who(u) + fmt(" %ld", k)); };
  c.cast_message = [](GuestAddress u, int32_t m) { return mk(std::string("cast ") + who(u) + fmt(" %ld", m)); };
  c.panel_hide = [] { return mk("panel hide"); };
  c.panel_show = [] { return mk("panel show"); };
  // Coordinates are truncated to whole numbers and the height is dropped. The speed is logged in
  // hundredths, with 0.5 added so that a float just under the mark still prints right: 0.2 gives
  // s20.
  c.move = [](GuestAddress u, const float* pt, float speed, int32_t m) {
    return mk(std::string("move ") + who(u) + fmt(" %ld,%ld", long(pt[0]), long(pt[2])) + fmt(" s%ld m%ld", long(speed * 100 + 0.5f), m));
  };
  c.rotate = [](GuestAddress u, const float* pt, int32_t m) {
    return mk(std::string("turn ") + who(u) + (pt ? " pt" : " none") + fmt(" %ld", m));
  };
  c.colour_fade = [](GuestAddress u, uint32_t col, int32_t x, int32_t, int32_t m, int32_t) {
    return mk(std::string("fade ") + who(u) + fmt(" %lx %ld m%ld", col, x, m));
  };
  c.comment = [](GuestAddress, int32_t i, int32_t, int32_t, int32_t) { return mk(fmt("comment %ld", i)); };
  c.turn_bonus = [](GuestAddress, uint32_t) { return mk("bonus"); };
  c.set_flags = [](uint32_t m) { return mk(fmt("set flags %lx", m)); };
  c.rotate_toward = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(std::string("toward ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.look_at = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(std::string("look ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.camera = [](GuestAddress, uint16_t s) { return mk(fmt("camera %ld", s)); };
  c.cutin_create = [](int16_t ch) { return mk(fmt("cutin %ld", ch)); };
  c.cutin_start = [] { return mk("cutin start"); };
  c.cutin_end = [] { return mk("cutin end"); };
  c.voice = [](GuestAddress, int32_t k, int32_t, int32_t) { return mk(fmt("voice %ld", k)); };
  c.channel_cue = [](int32_t a, int32_t b, int32_t q) { return mk(fmt("cue %ld %ld %ld", a, b, q)); };
  return c;
}

// Logs both state fields as they stand when the init runs, so an entry such as "init 27 from 26"
// also proves that the switch stores the new and the previous state before calling the init.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld from %ld", a->state, a->prevState)); }
void rec_update(BtlAction*) {}

class BtlActionEscapeMes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    // All states of the shared table are replaced, so a switch is logged and the next state does
    // nothing. The tests call the real ESCAPE functions directly, and TearDown copies the saved
    // entries back.
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), calls.clear(), entered.clear();
    // Static because btlActionEscapeUseCalls receives its address: the table has to outlive SetUp
    // and still be there when the test body runs.
    static BtlActionEscapeCalls c;
    c = standins();
    btlActionEscapeUseCalls(&c);
    for (GuestAddress u : {kActorUnit, kHeroUnit}) std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    btl_unit_at(kActorUnit)->charId = 5;
    for (GuestAddress x : {kActor, kHero}) std::memset(qz_g2h(x), 0, sizeof(BtlAction));
    a_ = qz_guest_ptr<BtlAction>(kActor);
    // decisionState is where a declined escape returns to, seen later as "init 5 from 26". The
    // unit's charId of 5 set above is a different number that reappears in "cutin 5" and "show 5".
    a_->unit = kActorUnit, a_->uid = 0x77, a_->state = kBtlActEscapeMes, a_->decisionState = kBtlActCommand;
    qz_guest_ptr<BtlAction>(kHero)->unit = kHeroUnit;
    btlWork()->heroAction = kHero;
    // Bit 14 starts set so that its clearing by the init can be observed; the answer to the dialog
    // sets it again.
    btlWork()->flags = 1u << 14;
  }
  void TearDown() override {
    btlPacketDestroyAll();
    btlActionEscapeUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  BtlAction* a_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

TEST_F(BtlActionEscapeMes, ThePromptOpensTheDialogTwelveFramesAfterItsPacketsEnd) {
  btlActionInitStateEscapeMes(a_);
  EXPECT_EQ(made, (std::vector<std::string>{"toward A>H 2", "look H>A 0", "look A>H 0", "camera 8", "cutin 5"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "hide"}));
  EXPECT_EQ(btlWork()->flags & (1u << 14), 0u);
  EXPECT_TRUE(a_->flagsA & kBtlActALookAtReleased);
  // The wait counter is read as a signed 16-bit value, so that the -1 stored after opening
  // compares correctly.
  EXPECT_EQ(static_cast<int16_t>(a_->work[2]), 12);

  made.clear(), calls.clear();
  ans.owns = 1;
  btlActionUpdateStateEscapeMes(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(static_cast<int16_t>(a_->work[2]), 12) << "nothing while the action owns packets";

  ans.owns = 0;
  // With no owned packets left the count runs. The prompt's three packets must appear once over
  // these eleven updates, not once per frame.
  for (int frame = 1; frame <= 11; ++frame) btlActionUpdateStateEscapeMes(a_);
  EXPECT_EQ(made, (std::vector<std::string>{"cutin start", "voice 1", "cue 10 6 11"})) << "the prompt once";
  EXPECT_TRUE(calls.empty()) << "not open after 11 frames";
  // The twelfth free update opens the dialog and leaves -1 in the counter, which keeps later
  // updates from opening it again.
  btlActionUpdateStateEscapeMes(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"show 5"});
  EXPECT_EQ(static_cast<int16_t>(a_->work[2]), -1);
}

TEST_F(BtlActionEscapeMes, TheAnswerClosesTheDialogAndTheNextUpdateSwitches) {
  struct Case {
    int32_t choice;
    const char* next;
    bool declined;
    std::vector<std::string> after;
  };
  // Choice 0 goes on to ESCAPE, state 27. Choice 1 returns to the decision state, 5, and on that
  // same update adds a voice packet and the declined flag.
  const Case cases[] = {{0, "init 27 from 26", false, {}}, {1, "init 5 from 26", true, {"voice 3"}}};
  for (const Case& c : cases) {
    // Both cases share one fixture, and the previous pass has switched the state and may have set
    // flags, so these are put back before the prompt is started again.
    a_->state = kBtlActEscapeMes, a_->flagsA = 0;
    btlActionInitStateEscapeMes(a_);
    for (int frame = 1; frame <= 12; ++frame) btlActionUpdateStateEscapeMes(a_);
    made.clear(), calls.clear(), entered.clear();
    btlActionUpdateStateEscapeMes(a_);
    EXPECT_TRUE(calls.empty()) << "waits for the answer";
    ans.answered = 1, ans.choice = c.choice;
    btlActionUpdateStateEscapeMes(a_);
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "unhide"}));
    EXPECT_EQ(made, std::vector<std::string>{"cutin end"});
    EXPECT_NE(btlWork()->flags & (1u << 14), 0u);
    EXPECT_TRUE(entered.empty()) << "the switch waits for the next update";
    made.clear();
    btlActionUpdateStateEscapeMes(a_);
    EXPECT_EQ(entered, std::vector<std::string>{c.next});
    EXPECT_EQ(made, c.after);
    EXPECT_EQ((a_->flagsA & kBtlActAEscapeDeclined) != 0, c.declined);
    // Withdraws the answer, otherwise the next case would close its dialog in the step that must
    // show it waiting.
    ans.answered = 0;
  }
}

// Actions in the battle's list: the hero, a living member, a dead member and an enemy (the actor
// of the lone-flight case), each with a data unit.
class BtlActionEscape : public BtlActionEscapeMes {
 protected:
  // The base SetUp must run first, since it makes the battle work and installs the recorders. The
  // loop then wipes the actions and units it filled, so the actor's earlier state, uid and
  // decisionState are gone.
  void SetUp() override {
    BtlActionEscapeMes::SetUp();
    const GuestAddress acts[] = {kHero, kMember, kDead, kActor}, units[] = {kHeroUnit, kMemberUnit, kDeadUnit, kActorUnit};
    const uint8_t sides[] = {kBtlSideParty, kBtlSideParty, kBtlSideParty, kBtlSideEnemy};
    for (int i = 0; i < 4; ++i) {
      auto* x = qz_guest_ptr<BtlAction>(acts[i]);
      std::memset(x, 0, sizeof *x);
      // Links the list in array order and ends it with 0 after the actor. This order is why the
      // hero's packets come before the member's in the expectations.
      x->unit = units[i], x->uid = 0x70 + i, x->next = i < 3 ? acts[i + 1] : 0;
      std::memset(qz_g2h(units[i]), 0, sizeof(BtlUnit));
      BtlUnit* u = btl_unit_at(units[i]);
      // A rotation of (0, 0, 0, 1) turns nothing, so the direction planted below is used as it is
      // and flights run along +z.
      u->side = sides[i], u->datUnit = kDats + 0x100 * (i + 1), u->rot[3] = 1.0f;
      std::memset(qz_g2h(u->datUnit), 0, sizeof(DatUnit));
    }
    btl_unit_at(kHeroUnit)->charId = 1;
    btl_unit_at(kActorUnit)->charId = 3;
    btlWork()->actionList = kHero;
    const float dir[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(qz_g2h(0x6978A0), dir, sizeof dir);
    hero_ = qz_guest_ptr<BtlAction>(kHero);
    hero_->command.kind = kBtlCommandEscape;
  }
  BtlAction* hero_ = nullptr;
};

TEST_F(BtlActionEscape, EveryEnemyDownOrAFirstStrikeMakesTheHeroEscape) {
  // The fade colour ffffff has a zero top byte, while the return after a failed attempt fades to
  // ffffffff. The dead member has no packets here.
  const std::vector<std::string> flight = {
      "command H 6", "camera 7", "cue 15 2 0", "panel hide", "move H 10,480 s50 m0", "fade H ffffff 8 m4",
      "move M 10,480 s50 m0", "fade M ffffff 8 m4", "set flags 80", "bonus"};
  // Pass 0 has the enemy carrying status bit 0x100000 and no first strike; pass 1 has a healthy
  // enemy and openingSide 1. Either one is enough alone, even though the roll is 0.
  for (int firstStrike : {0, 1}) {
    made.clear(), entered.clear();
    btlWork()->outcome = 0;
    hero_->state = kBtlActEscape;
    btlWork()->openingSide = firstStrike ? 1 : 0;
    qz_guest_ptr<DatUnit>(kDats + 0x400)->badStatus = firstStrike ? 0 : 0x100000;
    btlActionUpdateStateEscape(hero_);
    EXPECT_EQ(made, flight) << "first strike " << firstStrike;
    EXPECT_EQ(btlWork()->outcome, 3);
    EXPECT_EQ(entered, std::vector<std::string>{"init 30 from 27"});
  }
  EXPECT_EQ(btlWork()->escapeCount, 2);
  EXPECT_FALSE(qz_guest_ptr<BtlAction>(kMember)->flagsA & kBtlActASkipTurn);
}

TEST_F(BtlActionEscape, AFailedEscapeCostsTheOtherLivingMembersTheirTurn) {
  // Both low bits are planted so that the 0x1 expected at the end shows bit 1 cleared and bit 0
  // left alone.
  btlWork()->orderFlags = 0x3;
  btlActionUpdateStateEscape(hero_);
  // The party first runs out to 480 as in a success, then returns to 252 and fades back in. The
  // cue and the "set flags 80" packet of a successful flight are absent.
  EXPECT_EQ(made, (std::vector<std::string>{
                      "command H 6", "camera 7", "panel hide", "move H 10,480 s50 m8", "fade H ffffff 8 m4",
                      "move M 10,480 s50 m8", "fade M ffffff 8 m4", "panel show", "cast H 216", "comment 2",
                      "move H 1,252 s100 m9", "move H 1,252 s50 m24", "turn H none 32", "fade H ffffffff 4 m4",
                      "move M 1,252 s100 m9", "move M 1,252 s50 m24", "turn M none 32", "fade M ffffffff 4 m4",
                      "bonus"}));
  EXPECT_TRUE(qz_guest_ptr<BtlAction>(kMember)->flagsA & kBtlActASkipTurn);
  EXPECT_FALSE(hero_->flagsA & kBtlActASkipTurn);
  EXPECT_FALSE(qz_guest_ptr<BtlAction>(kDead)->flagsA & kBtlActASkipTurn) << "the dead do not flee";
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "cycle"}));
  EXPECT_EQ(btlWork()->orderFlags, 0x1);
  EXPECT_EQ(btlWork()->outcome, 0);
}

TEST_F(BtlActionEscape, AnEnemyLeavesAloneAndItsTableRowCanKeepItInPlace) {
  a_->command.kind = kBtlCommandEnemyEscape;
  a_->flagsB = kBtlActBInBattle | kBtlActBHasUnit;
  btlActionUpdateStateEscape(a_);
  // The enemy's run is shorter than the party's: -20 + 129.6 = 109.6, logged as 109.
  EXPECT_EQ(made, (std::vector<std::string>{"command A 12", "camera 9", "cue 12 2 22", "comment 4",
                                            "move A 10,109 s20 m4", "fade A ffffff 8 m4", "bonus"}));
  EXPECT_TRUE(a_->flagsA & kBtlActALeaves);
  EXPECT_EQ(a_->flagsB, kBtlActBHasUnit);
  EXPECT_EQ(btlWork()->escapeCount, 0);

  qz_guest_write32(kBtlEnemyModelTableWord, kRows);
  const int16_t stays = 1;
  // The row is picked by the unit's charId, 3, so the field lies 232 * 3 + 34 = 730 bytes into the
  // table.
  std::memcpy(qz_g2h(kRows + 232 * 3 + 34), &stays, 2);
  made.clear();
  btlActionUpdateStateEscape(a_);
  // Entry 4 is the move packet. Its z equals the centre's -20, so the move is still made but
  // covers no distance.
  EXPECT_EQ(made[4], "move A 10,-20 s20 m4");
  qz_guest_write32(kBtlEnemyModelTableWord, 0);
}

TEST_F(BtlActionEscape, AMemberOtherThanTheHeroLeavesAloneAndASemblanMovesNobody) {
  BtlAction* m = qz_guest_ptr<BtlAction>(kMember);
  m->command.kind = kBtlCommandEscape;
  // Coming from the prompt adds a voice and a comment packet between the cue and the move; coming
  // straight from the command state does not.
  for (uint16_t prev : {uint16_t(kBtlActEscapeMes), uint16_t(kBtlActCommand)}) {
    made.clear();
    m->prevState = prev;
    btlActionUpdateStateEscape(m);
    std::vector<std::string> want = {"command M 6", "camera 9", "cue 15 2 0"};
    if (prev == kBtlActEscapeMes) want.insert(want.end(), {"voice 2", "comment 3"});
    want.insert(want.end(), {"move M 10,480 s50 m0", "fade M ffffff 8 m4", "bonus"});
    EXPECT_EQ(made, want) << "previous state " << prev;
  }
  EXPECT_TRUE(m->flagsA & kBtlActALeaves);
  EXPECT_FALSE(qz_guest_ptr<BtlAction>(kHero)->flagsA & kBtlActASkipTurn);

  made.clear();
  btl_unit_at(kActorUnit)->side = kBtlSideSemblan;
  btlActionUpdateStateEscape(a_);
  EXPECT_EQ(made, (std::vector<std::string>{"command A 0", "camera 9", "bonus"}));
  EXPECT_FALSE(a_->flagsA & kBtlActALeaves);
  EXPECT_EQ(btlWork()->outcome, 0);
}

TEST_F(BtlActionEscape, TheFlightPointFollowsTheTurnedDirection) {
  const float centre[3] = {10.0f, 0.0f, -20.0f};
  float out[3];
  btlActionEscapePoint(kHeroUnit, centre, 129.6f, out);
  // Comparing bit patterns catches an error in the last place and a negative zero, which a float
  // comparison would accept as equal to 0.
  uint32_t bits[3];
  std::memcpy(bits, out, sizeof bits);
  // 129.6f is 0x4301999A; less 20 it is exact in the smaller exponent: 0x42DB3334.
  EXPECT_EQ(bits[0], 0x41200000u);
  EXPECT_EQ(bits[1], 0x00000000u);
  EXPECT_EQ(bits[2], 0x42DB3334u);
}

}  // namespace btl_escape_mes_test
