// The healing talk over a small model of the party: each member's character, HP, SP and place on
// a line; skills that heal a fixed amount or the whole missing HP and cost SP; the reach and the
// marks as recorders. Command 394 runs through its command slot.
#include "Pennick/w_misc_heal_talk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "script_command.h"

namespace {

namespace sc = script_command;

constexpr GuestAddress kScenes = 0x1E40000, kControllers = 0x1E50000, kDelayTask = 0x1E58000;
constexpr uint32_t kDown = 0xD0;  // the genus the stand-in reads as defeated

struct Party {
  std::map<int32_t, int32_t> hp, sp, max;          // by character
  std::map<int32_t, std::vector<int16_t>> skills;  // by character: the eight skill slots
  std::map<int32_t, int32_t> amount = {{192, 50}, {193, 120}, {195, 40}, {196, 90}};
  std::map<int32_t, int32_t> cost = {{192, 3}, {193, 8}, {194, 20}, {195, 10}, {196, 16}, {197, 30}};
  int32_t x[4] = {};  // each row's place on a line
  std::vector<std::string> casts, marks;
};
Party& P() {
  static Party p;
  return p;
}

int row_index(GuestAddress row) { return static_cast<int>((row - kFldPartyRows) / kFldUnitRowSize); }
int32_t char_of_row(int p) { return p == 0 ? 1 : fld_party_row(p)->charId; }

int32_t needing(int32_t h);

const HealTalkCalls kModel = {
    [](int32_t ch) -> const int16_t* {
      auto it = P().skills.find(ch);
      return it == P().skills.end() ? nullptr : it->second.data();
    },
    [](int32_t ch, int32_t skill) { return P().sp[ch] >= P().cost[skill] ? 0 : 1; },
    [](int32_t skill) { return P().amount[skill]; },
    [](int32_t, int32_t skill) { return P().cost[skill]; },
    [](int32_t, int32_t) { return 2; },
    [](int32_t user, int32_t target, int32_t skill, int32_t) {
      P().casts.push_back(std::to_string(user) + ">" + std::to_string(target) + " " + std::to_string(skill));
      const bool whole = skill == 194 || skill == 197;
      P().hp[target] = whole ? P().max[target] : std::min(P().max[target], P().hp[target] + P().amount[skill]);
      return 1;
    },
    [](int32_t ch) { return P().hp[ch]; },
    [](int32_t ch, int32_t v) { P().hp[ch] = v; },
    [](int32_t ch) { return P().sp[ch]; },
    [](int32_t ch, int32_t v) { P().sp[ch] = v; },
    [](int32_t ch) { return P().max[ch]; },
    [](int32_t unit) {
      const FldUnit* r = fld_party_row(unit);
      return r->genus && r->sceneRes ? P().hp[r->charId] : 0;
    },
    needing,
    [](uint32_t genus) { return genus == kDown ? 1 : 0; },
    [](GuestAddress a, GuestAddress b, float d) {
      const FldUnit* ra = qz_guest_ptr<FldUnit>(a);
      if (!ra->genus || !ra->sceneRes) return 0;
      return std::abs(P().x[row_index(a)] - P().x[row_index(b)]) < static_cast<int32_t>(d) ? 1 : 0;
    },
    [](float* out, KwlnTask* ctl) {
      const int p = static_cast<int>((qz_h2g(ctl) - kControllers) / 16);
      out[0] = static_cast<float>(P().x[p]);
      out[1] = out[2] = 0.0f;
      return out;
    },
    [](GuestAddress task, int32_t effect, const float* pos, int32_t cue, int32_t parameter) {
      P().marks.push_back(std::to_string(task == kDelayTask) + " " + std::to_string(effect) + " x" +
                          std::to_string(static_cast<int>(pos[0])) + " " + std::to_string(cue) + " " +
                          std::to_string(parameter));
    },
};

bool on_field(int p) { return fld_party_row(p)->genus && fld_party_row(p)->sceneRes; }
int32_t needing(int32_t h) {
  int32_t n = 0;
  for (int p = 0; p < 4; ++p)
    if (on_field(p) && std::abs(P().x[p] - P().x[h]) < 500 && P().hp[char_of_row(p)] < P().max[char_of_row(p)]) ++n;
  return n;
}

class HealTalk : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    P() = Party{};
    std::memset(qz_g2h(kFldPartyRows), 0, kFldUnitRowSize * kFldPartyRowCount);
    std::memset(qz_g2h(kScenes), 0, 0x4000);
    fld_state()->eplDelayTask = kDelayTask;
    W_Misc_UseHealTalkCalls(&kModel);
    sc::bind_script_commands({394});
    member(0, 1, 300, 300, 100, 0);  // the hero
  }
  void TearDown() override { W_Misc_UseHealTalkCalls(nullptr); }

  // Party row p holds character ch with its HP and SP, at place x on the line.
  static void member(int p, int32_t ch, int32_t hp, int32_t max, int32_t sp, int32_t x) {
    FldUnit* row = fld_party_row(p);
    row->genus = 0x1E00000;
    row->sceneRes = kScenes + 0x1000 * p;
    qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, kControllers + 16 * p);
    row->charId = static_cast<uint16_t>(p == 0 ? 1 : ch);
    P().hp[ch] = hp;
    P().max[ch] = max;
    P().sp[ch] = sp;
    P().x[p] = x;
  }
  static void skills(int32_t ch, std::vector<int16_t> ids) {
    ids.resize(8, 0);
    P().skills[ch] = ids;
  }
  static int32_t ask(int32_t ch) {
    const sc::Result r = sc::run(394, {ch});
    EXPECT_EQ(r.done, 1);
    EXPECT_TRUE(r.set);
    return r.value;
  }
};

TEST_F(HealTalk, WithEveryoneFullAHealerGivesTwoAndOneWithoutHealingSkillsThree) {
  member(1, 4, 200, 200, 50, 100);
  skills(4, {10, 192});
  skills(1, {10, 11, 12});
  EXPECT_EQ(ask(4), 2);
  EXPECT_EQ(ask(1), 3);  // nobody in slots 1 to 3 is character 1: the hero heals
  EXPECT_EQ(ask(9), 3);
  EXPECT_TRUE(P().casts.empty());
  EXPECT_TRUE(P().marks.empty());
  EXPECT_EQ(datGetAuxData(0), 0);
}

TEST_F(HealTalk, AHealerShortOfSpGivesFourAndMarksNobody) {
  member(1, 4, 100, 200, 2, 100);
  skills(4, {192, 193});
  EXPECT_EQ(ask(4), 4);
  EXPECT_TRUE(P().casts.empty());
  EXPECT_TRUE(P().marks.empty());
  EXPECT_EQ(P().sp[4], 2);
}

TEST_F(HealTalk, TheCheapestSkillForTheMissingHpIsCastUntilFullAndTheMemberIsMarked) {
  // Follower 4 misses 150 of 300: N = 150 - 150 = 0, so every skill scores its cost (M = 0 x K +
  // K): 192 (cost 3) is cast; then N < 0 and 192 keeps the lower score.
  member(1, 4, 150, 300, 100, 100);
  skills(4, {193, 192});
  EXPECT_EQ(ask(4), 1);
  EXPECT_EQ(P().casts, (std::vector<std::string>{"4>4 192", "4>4 192", "4>4 192"}));
  EXPECT_EQ(P().sp[4], 91);
  EXPECT_EQ(P().hp[4], 300);
  EXPECT_EQ(P().marks, (std::vector<std::string>{"1 6 x100 3 1"}));
  EXPECT_EQ(datGetAuxData(0), 1);
}

TEST_F(HealTalk, FarBelowHalfTheLargerHealWinsOnItsScore) {
  // The hero misses 290 of 300: N = 290 - 10 = 280; 192: O = 5.6, M = 16.8; 193: O = 2.33, M = 18.7.
  // After 192 (cur 60): N = 180; 192: 3.6 x 3 = 10.8, 193: 1.5 x 8 = 12: 192 again, and so on
  // until below half, where the cheaper cost still wins.
  P().hp[1] = 10;
  member(1, 4, 200, 200, 100, 100);
  skills(4, {193, 192});
  EXPECT_EQ(ask(4), 1);
  ASSERT_FALSE(P().casts.empty());
  EXPECT_EQ(P().casts.front(), "4>1 192");
  EXPECT_EQ(P().hp[1], 300);
}

TEST_F(HealTalk, AWholeMissingHpSkillEndsThePassesInOneCast) {
  member(1, 4, 40, 300, 100, 100);
  skills(4, {194});
  EXPECT_EQ(ask(4), 1);
  EXPECT_EQ(P().casts, (std::vector<std::string>{"4>4 194"}));
  EXPECT_EQ(P().sp[4], 80);
}

TEST_F(HealTalk, ReachEndsAt500Units) {
  struct Case {
    int32_t x;
    size_t casts;
    int32_t result;
  };
  for (const Case c : {Case{499, 1, 1}, Case{500, 0, 2}, Case{-499, 1, 1}}) {
    SCOPED_TRACE(c.x);
    P().casts.clear();
    P().marks.clear();
    member(1, 4, 200, 200, 100, 0);
    member(2, 5, 20, 100, 0, c.x);
    skills(4, {194});
    EXPECT_EQ(ask(4), c.result);
    EXPECT_EQ(P().casts.size(), c.casts);
    EXPECT_EQ(datGetAuxData(0), static_cast<int32_t>(c.casts));
  }
}

TEST_F(HealTalk, AnAllPartySkillHealsTheOthersAtOnceAndMarksEveryoneWithinReach) {
  P().hp[1] = 200;
  member(1, 4, 150, 200, 100, 100);
  member(2, 5, 50, 100, 0, 200);
  member(3, 6, 10, 100, 0, 900);  // out of reach: neither healed nor marked
  skills(4, {197});
  EXPECT_EQ(ask(4), 1);  // 5 from the routine reaches the script as 1
  EXPECT_EQ(P().casts.front(), "4>1 197");
  EXPECT_EQ(P().casts, (std::vector<std::string>{"4>1 197", "4>4 197", "4>5 197"}));
  EXPECT_EQ(P().hp[6], 10);
  EXPECT_EQ(P().marks, (std::vector<std::string>{"1 6 x0 3 1", "1 6 x100 3 1", "1 6 x200 3 1"}));
  EXPECT_EQ(datGetAuxData(0), 3);
}

TEST_F(HealTalk, RunningOutOfSpAfterSomeoneWasHealedTurnsTheResultIntoNought) {
  // The hero takes the only cast the SP allows; follower 5 is visited after, with none usable.
  P().hp[1] = 250;
  member(1, 4, 200, 200, 3, 100);
  member(2, 5, 50, 100, 0, 150);
  skills(4, {192});
  EXPECT_EQ(ask(4), 0);
  EXPECT_EQ(P().casts, (std::vector<std::string>{"4>1 192"}));
  EXPECT_EQ(P().marks.size(), 1u);
  EXPECT_EQ(datGetAuxData(0), 1);
}

TEST_F(HealTalk, ADownOrAbsentTargetIsNotHealed) {
  member(1, 4, 200, 200, 100, 100);
  member(2, 5, 10, 100, 0, 150);
  fld_party_row(2)->genus = kDown;
  member(3, 6, 10, 100, 0, 150);
  fld_party_row(3)->sceneRes = 0;
  skills(4, {192});
  EXPECT_EQ(FUN_0043a9d0(1, 2, 0), kHealNothing);
  EXPECT_EQ(FUN_0043a9d0(1, 3, 0), kHealNothing);
  EXPECT_EQ(FUN_0043a9d0(1, 9, 0), kHealNothing);
  EXPECT_TRUE(P().casts.empty());
}

TEST_F(HealTalk, InModeOneTheAllPartyCostIsSharedByTheMembersInNeed) {
  // 195 costs 10, shared by the three in need: 3; 192 costs 3 too. At N = 0 the scores tie and
  // the earlier slot is cast.
  P().hp[1] = 150;
  member(1, 4, 100, 200, 100, 100);
  member(2, 5, 50, 100, 0, 150);
  skills(4, {195, 192});
  EXPECT_EQ(FUN_0043a9d0(1, 0, 1), kHealFullGroup);
  EXPECT_EQ(P().casts.front(), "4>1 195");
  P().casts.clear();
  P().hp[1] = 150;
  skills(4, {192, 195});
  EXPECT_EQ(FUN_0043a9d0(1, 0, 1), kHealFull);
  EXPECT_EQ(P().casts.front(), "4>1 192");
}

TEST_F(HealTalk, TheCommandSlotIsTheHealingTalk) {
  EXPECT_EQ(qz_fn_g2h(qz_guest_read32(sc::slot(394))), reinterpret_cast<const void*>(&W_Misc_ScrCmd_PARTY_TALK_ASK_HEAL));
}

}  // namespace
