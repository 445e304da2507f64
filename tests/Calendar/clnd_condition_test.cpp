// The party's conditions over a planted scheduled-condition table and scripted random draws: the
// nightly roll of each condition with the hero's message flag, the members' own recovery flags,
// character 3's exceptions, the rows forced for today, the HP and SP restore, and the message task
// that shows the last set message with its fade.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Main/dat_fixture.h"
#include "Calendar/clnd_condition.h"
#include "Calendar/comu_table.h"
#include "clnd_fixture.h"
#include "comu_table_builder.h"

namespace {

using namespace clnd_test;

// Guest address the planted table file is copied to; the installer takes an address, not a host
// pointer.
constexpr GuestAddress kMember = 0x1A00000;

struct Rolls {
  std::vector<uint32_t> draws;
  // Index of the next draw, and so also the number used. Tests compare it with the script's length
  // to catch draws that were never asked for.
  size_t taken = 0;
  struct Text {
    float x, y;
    uint32_t colour;
    int32_t palette, slot, flags;
    std::string text;
  };
  std::vector<Text> texts;
};
Rolls& rolls() {
  static Rolls r;
  return r;
}
uint32_t scripted_draw() {
  Rolls& r = rolls();
  // Running out fails the test but still answers 0, so the code under test can finish and the
  // other expectations are reported too.
  if (r.taken >= r.draws.size()) {
    ADD_FAILURE() << "more random draws than scripted (" << r.draws.size() << ")";
    return 0;
  }
  return r.draws[r.taken++];
}
int32_t record_text(float x, float y, float, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                    int32_t flags) {
  // The string is copied, so it can be compared after the call; the unnamed third float is not
  // recorded.
  rolls().texts.push_back({x, y, colour, palette, slot, flags, text});
  return 0;
}
constexpr ClndConditionCalls kStandIns = {scripted_draw, record_text};

// Plants the table file with these scheduled-condition rows (none: the table is absent).
void plant(const std::vector<ClndScheduledCondition>& rows) {
  comu_file::File f;
  std::vector<std::vector<uint8_t>> bytes;
  // A row is four bytes in this order: month, day, character, condition.
  for (const ClndScheduledCondition& r : rows) bytes.push_back({r.month, r.day, r.character, r.condition});
  // The scheduled conditions are table 106. With no rows the slot stays unset, which gives the
  // absent table.
  if (!bytes.empty()) f.tables[106] = comu_file::rows(bytes);
  const std::string b = comu_file::build(f);
  std::memcpy(qz_g2h(kMember), b.data(), b.size());
  // All entries are null but one, which takes the installer's text and drops it. The calls are put
  // back to null right after the install.
  static const ComuTableCalls quiet = {nullptr, nullptr, nullptr, [](const char*) {}, nullptr, nullptr,
                                       nullptr, nullptr, nullptr};
  comuUseTableCalls(&quiet);
  comuInstallTables(kMember, static_cast<uint32_t>(b.size()), 0, 0);
  comuUseTableCalls(nullptr);
}

// The order of this array is the message number, and it is not numeric: 2712 is message 3, 2682 is
// 6 and 2717 is 9.
const std::vector<int32_t> kMessageFlags(std::begin(kClndConditionMessageFlags), std::end(kClndConditionMessageFlags));

// Lists the set flags in message order, so expected lists must be written in that order too.
std::vector<int32_t> set_message_flags() {
  std::vector<int32_t> out;
  for (int32_t f : kMessageFlags)
    if (datGetFlag(f)) out.push_back(f);
  return out;
}

class ClndCondition : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    dat_test::outside() = dat_test::Outside{};
    datUseOutsideCalls(&dat_test::kStandIns);
    clndUseConditionCalls(&kStandIns);
    rolls() = Rolls{};
    datClearAuxData();
    // Conditions and bad status are cleared by hand for characters 1 to 10, and the empty plant
    // drops rows an earlier test installed, so no character starts ill or scheduled.
    for (int32_t c = 1; c <= 10; ++c) {
      datGetUnit(c)->condition = 0;
      datGetUnit(c)->badStatus = 0;
    }
    plant({});
  }
  void TearDown() override {
    clndUseConditionCalls(nullptr);
    datUseOutsideCalls(nullptr);
    ClndTest::TearDown();
  }
  // Character c in a condition with its counter and points, bypassing the store's own resets.
  static void give(int32_t c, int32_t condition, int32_t counter, int32_t points) {
    datGetUnit(c)->condition = static_cast<uint16_t>(condition);
    // Character c's counter is aux value c + 15 and its points are c + 25, so the hero, character
    // 1, uses 16 and 26.
    datSetAuxData(c + 15, counter);
    datSetAuxData(c + 25, points);
  }
};

TEST_F(ClndCondition, TheHerosNightlyRollGivesItsConditionCounterAndOneMessage) {
  // `old`, `counter` and `points` are the state before the night, `now` and `counterAfter` the
  // state after it; `flags` are set beforehand and `messages` are those left set.
  struct Case {
    const char* what;
    int32_t old, counter, points;
    std::vector<int32_t> flags;
    std::vector<uint32_t> draws;
    int32_t now, counterAfter;
    std::vector<int32_t> messages;
  };
  // The cold roll is the draw modulo 100: 120 gives 20, a cold with counter 60; 121 gives 21, no
  // cold, and a second draw follows. There 41 takes 41 % 20 + 25 = 26, so 50 becomes 24. In a cold
  // the counter falls by the roll plus 20, or plus 50 or 80 with a medicine in place of the 20: 60
  // - 10 - 50 = 0 is cured, 100 - 0 - 80 = 20 is not. A counter of exactly 0 counts as over.
  // Conditions 0, 2 and 7 draw nothing.
  const Case cases[] = {
      {"great lasts while its counter does", 2, 3, 0, {}, {}, 2, 2, {}},
      {"great wears off", 2, 1, 0, {}, {}, 0, 0, {2716}},
      {"tiredness turns into a cold on a roll below 21", 3, 50, 0, {}, {120}, 5, 60, {2711}},
      {"no cold on 21: the counter falls by r2 % 20 + 25", 3, 50, 0, {}, {121, 41}, 3, 24, {2717}},
      {"tiredness passes when the counter runs out", 3, 30, 0, {}, {121, 5}, 0, 0, {2714}},
      {"rest cures tiredness even on the cold roll", 3, 50, 0, {2718}, {0}, 0, 0, {2765}},
      {"a cold lingers", 5, 60, 0, {}, {80}, 5, 40, {2710}},
      {"a cold heals", 5, 30, 0, {}, {10}, 0, 0, {2709}},
      {"the first medicine takes 50", 5, 60, 0, {2702}, {10}, 0, 0, {2766}},
      {"the second medicine takes 80", 5, 100, 0, {2703}, {0}, 5, 20, {2710}},
      {"rest cures a cold whatever the counter", 5, 500, 0, {2718}, {0}, 0, 0, {2719}},
      {"medicine names the cure over rest", 5, 500, 0, {2718, 2703}, {0}, 0, 0, {2766}},
      {"points give a great condition", 0, 0, 100, {}, {}, 2, 1, {2715}},
      {"points override the roll but give no message from tired", 3, 50, 150, {}, {121, 0}, 2, 1, {}},
      {"negative points are clamped", 3, 50, -5, {}, {121, 0}, 3, 25, {2717}},
      {"an unknown condition stays", 7, 9, 0, {}, {}, 7, 9, {}},
      {"rest gives great and keeps its own message", 0, 0, 0, {2682}, {}, 2, 1, {2682}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    datClearFlagAll();
    rolls() = Rolls{};
    rolls().draws = k.draws;
    give(1, k.old, k.counter, k.points);
    for (int32_t f : k.flags) datSetFlag(f, 1);
    datSetFlag(2717, 0);
    clndUpdatePartyConditions();
    // With the failure on extra draws in scripted_draw, this pins the exact number of draws, so a
    // case also fails when a roll is skipped.
    EXPECT_EQ(rolls().taken, k.draws.size());
    EXPECT_EQ(datGetPhysicalCondition(1), k.now);
    EXPECT_EQ(datGetAuxData(16), k.counterAfter);
    EXPECT_EQ(set_message_flags(), k.messages);
    // The recovery flags last one night: they are cleared whether or not they had an effect.
    for (int32_t f : {2702, 2703, 2718}) EXPECT_EQ(datGetFlag(f), 0) << f;
    // Clamping is written back to the stored points, not just applied to this night's sum.
    if (k.points < 0) {
      EXPECT_EQ(datGetAuxData(26), 0);
    }
  }
}

TEST_F(ClndCondition, MembersUseTheirOwnRecoveryFlagsAndCharacterThreeNeverFallsIllOrTurnsGreat) {
  give(2, 5, 100, 0);   // 100 - 0 - 50 (medicine) - 60 (rest) < 0: cured
  give(4, 5, 100, 0);   // 100 - 10 - 20 = 70: still sick
  give(3, 3, 50, 200);  // one draw only, no cold, points ignored: 50 - 0 - 25
  give(5, 3, 50, 0);    // the cold roll
  give(6, 0, 0, 100);   // points: great
  // A member's flag is the base minus the character number: 2604 and 2622 are member 2's, 2621 is
  // member 3's.
  datSetFlag(2606 - 2, 1);
  datSetFlag(2624 - 2, 1);
  datSetFlag(2624 - 3, 1);
  datSetFlag(2702, 1);  // the hero's medicine is not the members'
  // The hero and member 6 are in condition 0 and take no draw. Reordering the members in the
  // update would hand these values to the wrong ones.
  rolls().draws = {0, 0, 10, 5};  // members 2, 3, 4, 5 in order
  clndUpdatePartyConditions();
  EXPECT_EQ(rolls().taken, 4u);
  EXPECT_EQ(datGetPhysicalCondition(2), 0);
  EXPECT_EQ(datGetPhysicalCondition(3), 3);
  // Flag 2621 was set for member 3, yet its counter falls by the plain 0 % 20 + 25 and no more.
  EXPECT_EQ(datGetAuxData(3 + 15), 25);
  EXPECT_EQ(datGetPhysicalCondition(4), 5);
  // Had the hero's medicine counted for member 4, this would be 100 - 10 - 50 = 40.
  EXPECT_EQ(datGetAuxData(4 + 15), 70);
  EXPECT_EQ(datGetPhysicalCondition(5), 5);
  EXPECT_EQ(datGetPhysicalCondition(6), 2);
  for (int32_t f : {2604, 2622, 2621}) EXPECT_EQ(datGetFlag(f), 0) << f;
  // Members change condition without a message, even when one is cured, falls ill or turns great.
  EXPECT_EQ(set_message_flags(), std::vector<int32_t>{});
}

TEST_F(ClndCondition, TodaysScheduledRowsAreForcedAndSpareTheirCharactersFromTheRoll) {
  // Today is 6 April: the hero and member 4 are scheduled, another day's row names member 2.
  plant({{4, 6, 1, 5}, {4, 7, 2, 3}, {4, 6, 4, 3}, {5, 6, 6, 3}});
  give(1, 3, 50, 0);
  give(2, 5, 60, 0);
  give(4, 5, 60, 0);
  // Old messages and a medicine are set first, to show which of them the forced row clears.
  for (int32_t f : {2682, 2709, 2715, 2716, 2702, 2717}) datSetFlag(f, 1);
  clndApplyScheduledConditions();
  EXPECT_EQ(datGetPhysicalCondition(1), 5);
  EXPECT_EQ(datGetAuxData(16), 60);
  EXPECT_EQ(datGetPhysicalCondition(4), 3);
  // Member 2's row is for the 7th and member 6's for the 6th of May, so both day and month have to
  // match.
  EXPECT_EQ(datGetPhysicalCondition(2), 5);
  EXPECT_EQ(datGetPhysicalCondition(6), 0);
  // The forced cold sets 2712 and clears 2682, 2709, 2715 and 2716, but leaves 2717 alone.
  EXPECT_EQ(set_message_flags(), (std::vector<int32_t>{2712, 2717}));

  dat_test::outside().max_hp[datGetUnit(1)] = 321;
  dat_test::outside().max_sp[datGetUnit(1)] = 45;
  dat_test::outside().max_hp[datGetUnit(4)] = 200;
  // The dead bit together with another one, so the last check can tell clearing that bit from
  // wiping the whole word.
  datGetUnit(4)->badStatus = 0x80000 | 0x4;
  rolls().draws = {20};  // member 2 only: 60 - 20 - 20 = 20
  clndUpdatePartyConditions();
  // The hero's cold and member 4's tiredness would each need a draw, so a count of 1 shows that
  // both were spared.
  EXPECT_EQ(rolls().taken, 1u);
  EXPECT_EQ(datGetPhysicalCondition(1), 5);
  EXPECT_EQ(datGetPhysicalCondition(4), 3);
  EXPECT_EQ(datGetAuxData(2 + 15), 20);
  // The scheduled hero's flags are left as they were, its messages too.
  EXPECT_EQ(datGetFlag(2702), 1);
  EXPECT_EQ(set_message_flags(), (std::vector<int32_t>{2712, 2717}));
  // Everyone's HP and SP come back and the dead state goes, scheduled or not.
  EXPECT_EQ(datGetFlag(5148), 1);
  EXPECT_EQ(datGetHp(1), 321);
  EXPECT_EQ(datGetSp(1), 45);
  EXPECT_EQ(datGetHp(4), 200);
  EXPECT_EQ(datGetUnit(4)->badStatus, 0x4u);
}

TEST_F(ClndCondition, TheMessageTaskShowsTheLastSetMessageFadingInAndOutOver90Updates) {
  EXPECT_STREQ(qz_guest_ptr<const char>(sConditionMessages[0]), "You recovered from your cold.");
  EXPECT_STREQ(qz_guest_ptr<const char>(sConditionMessages[12]), "The medicine cured your illness.");
  for (int32_t f : {2712, 2682, 2717}) datSetFlag(f, 1);  // messages 3, 6 and 9
  KwlnTask* parent = kwlnTaskCreate(nullptr, "slot caption", 20, idle_update, nullptr, nullptr);
  KwlnTask* t = clndCreateConditionHelpDrawTask(parent);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "h_ConditionHelpDraw");
  EXPECT_EQ(t->priority, kClndConditionHelpPriority);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  auto* w = static_cast<ClndConditionHelpWork*>(kwlnTaskGetWorkData(t));
  EXPECT_EQ(w->state, 0);

  // The first update only chooses: it takes the highest message number that is set, clears all the
  // message flags and draws nothing. The 90 updates are counted from the next one.
  EXPECT_EQ(clndUpdateConditionHelpDrawTask(t), 0u);
  EXPECT_EQ(w->message, 9);
  EXPECT_EQ(set_message_flags(), std::vector<int32_t>{});
  EXPECT_TRUE(rolls().texts.empty());

  GuestAddress r = 0;
  int updates = 0;
  // The limit of 200 turns a task that never ends into a failed count instead of a hang.
  while (r == 0 && updates < 200) {
    r = clndUpdateConditionHelpDrawTask(t);
    ++updates;
  }
  EXPECT_EQ(r, kKwlnTaskEnd);
  ASSERT_EQ(updates, 90);
  // As many texts as updates, so the update that returns the end value still draws.
  ASSERT_EQ(rolls().texts.size(), 90u);
  // Alpha is tenths of 255, rounded down, in the colour's low byte. It rises with n up to 10 (9
  // gives 229.5, so 229), holds to 80, then falls with 90 - n: 81 gives 229 and 89 gives 25. It
  // never reaches 0 again before the end.
  const struct {
    int n;
    uint32_t alpha;
  } alphas[] = {{0, 0}, {1, 25}, {9, 229}, {10, 255}, {80, 255}, {81, 229}, {89, 25}};
  for (const auto& a : alphas) EXPECT_EQ(rolls().texts[a.n].colour, 0xFFFFFF00u | a.alpha) << a.n;
  const auto& first = rolls().texts.front();
  EXPECT_EQ(first.text, "You're still tired.");
  EXPECT_EQ(first.x, 320.0f);
  EXPECT_EQ(first.y, 380.0f);
  EXPECT_EQ(first.palette, 6);
  EXPECT_EQ(first.slot, 1);
  EXPECT_EQ(first.flags, 24);

  // Saved before the destroy call, which frees the work. The test drives the task's functions
  // directly, so it must call destroy itself.
  const GuestAddress work = qz_h2g(w);
  clndDestroyConditionHelpDrawTask(t);
  EXPECT_EQ(engine_standin::state().freed, std::vector<GuestAddress>{work});
}

TEST_F(ClndCondition, WithNoMessageFlagTheMessageTaskEndsAtOnce) {
  KwlnTask* t = clndCreateConditionHelpDrawTask(nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(clndUpdateConditionHelpDrawTask(t), kKwlnTaskEnd);
  // -1 stands for no message found; the task ends on its first update without drawing.
  EXPECT_EQ(static_cast<ClndConditionHelpWork*>(kwlnTaskGetWorkData(t))->message, -1);
  EXPECT_TRUE(rolls().texts.empty());
}

}  // namespace
