// The ESCAPE_MES state: the prompt's packets, the dialog opening 12 frames after the prompt's owned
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
#include "Battle/btl_work.h"
#include "platform/runtime/registry.h"

namespace btl_escape_mes_test {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActor = 0x1E10000, kHero = 0x1E11000, kActorUnit = 0x1E20000, kHeroUnit = 0x1E21000;

std::vector<std::string> made, calls, entered;
struct Answers {
  int32_t owns = 0, rush = 1, answered = 0, choice = 0;
} ans;

std::string fmt(const char* f, long a = 0, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c);
  return line;
}
const char* who(GuestAddress u) { return u == kActorUnit ? "A" : u == kHeroUnit ? "H" : u ? "?" : "0"; }
BtlPacket* mk(const std::string& what) {
  made.push_back(what);
  return btlPacketCreate(0x100, 0);
}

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
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), calls.clear(), entered.clear();
    static BtlActionEscapeCalls c;
    c = standins();
    btlActionEscapeUseCalls(&c);
    for (GuestAddress u : {kActorUnit, kHeroUnit}) std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    btl_unit_at(kActorUnit)->charId = 5;
    for (GuestAddress x : {kActor, kHero}) std::memset(qz_g2h(x), 0, sizeof(BtlAction));
    a_ = qz_guest_ptr<BtlAction>(kActor);
    a_->unit = kActorUnit, a_->uid = 0x77, a_->state = kBtlActEscapeMes, a_->decisionState = kBtlActCommand;
    qz_guest_ptr<BtlAction>(kHero)->unit = kHeroUnit;
    btlWork()->heroAction = kHero;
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
  EXPECT_EQ(static_cast<int16_t>(a_->work[2]), 12);

  made.clear(), calls.clear();
  ans.owns = 1;
  btlActionUpdateStateEscapeMes(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(static_cast<int16_t>(a_->work[2]), 12) << "nothing while the action owns packets";

  ans.owns = 0;
  for (int frame = 1; frame <= 11; ++frame) btlActionUpdateStateEscapeMes(a_);
  EXPECT_EQ(made, (std::vector<std::string>{"cutin start", "voice 1", "cue 10 6 11"})) << "the prompt once";
  EXPECT_TRUE(calls.empty()) << "not open after 11 frames";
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
  const Case cases[] = {{0, "init 27 from 26", false, {}}, {1, "init 5 from 26", true, {"voice 3"}}};
  for (const Case& c : cases) {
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
    ans.answered = 0;
  }
}

}  // namespace btl_escape_mes_test
