// Invitations over planted social-link tables and the data store's own link state: the
// holiday-invitation test, blackouts, the lunch candidates, planning on the next Sunday or
// holiday, the random holiday pick, the phone-call list and the commit into the invitation block.
// The effect random generator is a recording stand-in.
#include "Calendar/comu_sasoi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Calendar/calendar.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "comu_table_builder.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kMember = 0x1800000;
int gAsserts = 0;
std::vector<int32_t> gDraws;    // the bounds the generator was asked for
std::deque<int32_t> gAnswers;   // what it answers (0 once empty)

const ComuSasoiCalls kCalls = {[](int32_t n) {
  gDraws.push_back(n);
  if (gAnswers.empty()) return 0;
  const int32_t v = gAnswers.front();
  gAnswers.pop_front();
  return v;
}};

std::vector<uint8_t> invitation_row(int link, int majorA, int majorB, int value) {
  std::vector<uint8_t> r(24, 0);
  r[0] = static_cast<uint8_t>(link);
  r[2] = 7;  // place of scene A
  r[4] = static_cast<uint8_t>(majorA), r[5] = static_cast<uint8_t>(majorA >> 8);
  r[8] = 8;
  r[10] = static_cast<uint8_t>(majorB), r[11] = static_cast<uint8_t>(majorB >> 8);
  r[14] = static_cast<uint8_t>(value);
  return r;
}

class ComuSasoi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    datInitSocialLink();
    datClearFlagAll();
    datClearSocialLinkDates();
    std::memset(qz_g2h(kComuPlannedInvitation), 0, sizeof(ComuPlannedInvitation));
    std::memset(qz_g2h(kComuSasoiCandidates), 0, sizeof(ComuSasoiCandidates));
    std::memset(qz_g2h(kComuLinkTypeTable), 0, 4 * kDatSocialLinks);
    datSetDaysSinceApr5(1);  // Monday 6 April; the next Sunday is 12 April
    gAsserts = 0;
    gDraws.clear();
    gAnswers.clear();
    Q_AssertObserve([](const char*, int) { ++gAsserts; });
    comuUseSasoiCalls(&kCalls);
  }
  void TearDown() override {
    comuUseSasoiCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  void install() {
    const std::string bytes = comu_file::build(file_);
    std::memcpy(qz_g2h(kMember), bytes.data(), bytes.size());
    comuInstallTables(kMember, static_cast<uint32_t>(bytes.size()), 0, 0);
  }
  static uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
  static void rank(int32_t link, int r) { block()[dat_comu::kRank + link] = static_cast<uint8_t>(r); }
  static void link_type(int32_t link, int8_t t) { *qz_guest_ptr<int8_t>(kComuLinkTypeTable + 4 * link) = t; }
  static void pending_rank_up(int32_t link) { datSetFlag(1024 + 32 * link, 1); }
  static ComuPlannedInvitation* planned() { return qz_guest_ptr<ComuPlannedInvitation>(kComuPlannedInvitation); }
  // Holds an invitation of `link` in the data store's block.
  static void hold_invitation(int32_t link) {
    uint8_t r[56] = {static_cast<uint8_t>(link)};
    FUN_00172b80(4, 12, r, 0);
  }
  comu_file::File file_;
};

TEST_F(ComuSasoi, TheHolidayInvitationTestNeedsAMiddleRankAnInvitationRowAndNoHeldOrFinishedInvitation) {
  file_.tables[114] = comu_file::rows({invitation_row(3, 100, 101, 0), invitation_row(9, 100, 101, 0)});
  install();
  const struct {
    const char* what;
    int rank;
    int32_t link;
    std::vector<int32_t> flags;
    int32_t held;  // link whose invitation the block holds, -1 none
    int32_t expected;
  } cases[] = {
      {"qualifies", 4, 3, {}, -1, 1},          {"rank 1", 1, 3, {}, -1, 0},
      {"unformed", 0, 3, {}, -1, 0},           {"rank 10", 10, 3, {}, -1, 0},
      {"reversed", 4, 3, {2336 + 3}, -1, 0},   {"broken", 4, 3, {2368 + 3}, -1, 0},
      {"already invited", 4, 3, {2400 + 3}, -1, 0},
      {"no invitation row", 4, 5, {}, -1, 0},  {"held by the block", 4, 3, {}, 3, 0},
      {"another link held", 4, 3, {}, 9, 1},
  };
  for (const auto& c : cases) {
    datInitSocialLink();
    datClearFlagAll();
    rank(c.link, c.rank);
    for (int32_t f : c.flags) datSetFlag(f, 1);
    if (c.held >= 0) hold_invitation(c.held);
    EXPECT_EQ(func_003c2c50(c.link), c.expected) << c.what;
  }
  EXPECT_EQ(func_003c2c50(30), 0);
  EXPECT_EQ(ComuSasoiHasEntry(FUN_003bdd50(), 9), 1);
  EXPECT_EQ(ComuSasoiHasEntry(FUN_003bdd50(), 4), 0);
}

TEST_F(ComuSasoi, BlackoutsCoverDatesDateConditionsAndRanges) {
  file_.tables[104] = comu_file::rows({
      {2, 4, 20, 255, 0},   // link 2: 20 April
      {4, 255, 2, 255, 0},  // link 4: every Monday (a date condition tested against today)
      {6, 4, 1, 4, 10},     // link 6: 1 to 10 April
  });
  install();
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(2, 4, 20), 1);
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(2, 4, 21), 0);
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(4, 4, 6), 1);  // today is a Monday
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(6, 4, 10), 1);
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(6, 4, 11), 0);
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(3, 4, 20), 0);
  datSetDaysSinceApr5(2);  // Tuesday
  EXPECT_EQ(comuSasoiIsLinkBlackedOut(4, 4, 7), 0);
}

TEST_F(ComuSasoi, LunchCandidatesAreTheLinksWithAPendingRankUpThatNothingHoldsBack) {
  file_.tables[104] = comu_file::rows({{4, 255, 2, 255, 0}});  // link 4 blacked out on Mondays
  install();
  // Every link from 1 to 9 has a pending rank-up at rank 3 and a link type; each case spoils one.
  for (int32_t link = 1; link <= 9; ++link) {
    rank(link, 3);
    link_type(link, 1);
    pending_rank_up(link);
  }
  link_type(2, 0);
  rank(3, 10);
  datSetFlag(2304 + 5, 1);
  datSetFlag(1040 + 32 * 6, 1);  // the rank-up of link 6 was granted: none pending
  datSetFlag(2448 + 7, 1);
  const int32_t exclusions[] = {8};
  EXPECT_EQ(FUN_003c2630(1, exclusions, 1), 1);
  const auto* c = qz_guest_ptr<ComuSasoiCandidates>(kComuSasoiCandidates);
  ASSERT_EQ(c->count, 2);
  EXPECT_EQ(c->slots[0].link, 1);
  EXPECT_EQ(c->slots[1].link, 9);
  EXPECT_EQ(c->slots[1].type, 1);  // the record of status code 1, a rank-up
  EXPECT_EQ(c->mode, 1);
  EXPECT_EQ(comuSasoiGetCandidates(), kComuSasoiCandidates);

  // Nothing qualifies: the list is cleared, but the mode is still written.
  for (int32_t link : {1, 8, 9}) datSetFlag(2448 + link, 1);
  EXPECT_EQ(FUN_003c2630(0, nullptr, 0), 0);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->slots[0].link, 0);
  EXPECT_EQ(c->mode, 0);
}

TEST_F(ComuSasoi, APlanTakesTheNextSundayAndIsCommittedOnceIntoTheInvitationBlock) {
  file_.tables[114] = comu_file::rows(
      {invitation_row(3, 300, 301, 0), invitation_row(3, 310, 311, 1), invitation_row(3, 320, 321, 2)});
  install();
  rank(3, 3);
  EXPECT_EQ(FUN_003c3120(), 0);  // nothing pending: nothing changes
  EXPECT_FALSE(datGetFlag(2435));
  EXPECT_EQ(FUN_003c3390(), nullptr);

  uint8_t* plan = FUN_003c2ee0(3);
  ASSERT_EQ(plan, qz_g2h(kComuPlannedInvitation));
  EXPECT_EQ(FUN_003c3390(), plan);
  const ComuPlannedInvitation* p = planned();
  EXPECT_EQ(p->pending, 1);
  EXPECT_EQ(p->month * 100 + p->day, 412);
  EXPECT_EQ(p->record.type, 7);
  EXPECT_EQ(p->record.scenes[0].major, 310);  // the row of rank 3 - 2
  EXPECT_EQ(p->record.values[0], 1);

  EXPECT_EQ(FUN_003c30b0(), 1);
  EXPECT_EQ(p->pending, 0);
  int16_t held = -1;
  const uint8_t* block = FUN_00172c50(&held);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(held, 3);
  EXPECT_EQ(std::memcmp(block, &p->record, 56), 0);
  const uint8_t* logged = FUN_0017ae30(0);
  EXPECT_EQ((std::vector<uint8_t>(logged, logged + 4)), (std::vector<uint8_t>{4, 12, 3, 7}));
  EXPECT_EQ(FUN_003c3120(), 0);
  EXPECT_EQ(FUN_0017ae30(1)[0], 0);  // logged once

  // The block now holds the link: it is not planned again, and the old plan mark is gone.
  planned()->pending = 1;
  EXPECT_EQ(FUN_003c2ee0(3), nullptr);
  EXPECT_EQ(p->pending, 0);
}

TEST_F(ComuSasoi, NoPlanLandsOnANoInvitationDayOrWithoutASundayAhead) {
  file_.tables[114] = comu_file::rows({invitation_row(3, 300, 301, 0)});
  file_.tables[115] = comu_file::rows({{4, 12}});
  install();
  rank(3, 2);
  planned()->pending = 1;
  EXPECT_EQ(FUN_003c2ee0(3), nullptr);
  EXPECT_EQ(planned()->pending, 0);
  EXPECT_EQ(FUN_003c2ab0(4, 12), 1);
  int32_t m = -1, d = -1;
  EXPECT_EQ(FUN_003c2b40(&m, &d), 0);
  EXPECT_EQ(m, -1);
  datSetDaysSinceApr5(7);  // Sunday 12 April: the next is 19 April
  EXPECT_EQ(FUN_003c2b40(&m, &d), 1);
  EXPECT_EQ(m * 100 + d, 419);
  EXPECT_NE(FUN_003c2ee0(3), nullptr);
  datSetDaysSinceApr5(351);  // no Sunday or holiday is searched after day 350
  EXPECT_EQ(FUN_003c2ee0(3), nullptr);
  EXPECT_EQ(FUN_003c2ee0(30), nullptr);
  EXPECT_EQ(gAsserts, 1);
}

TEST_F(ComuSasoi, TheRandomHolidayPickSkipsCalledRestingAndHeldLinksAndKeepsThePlannedDate) {
  std::vector<std::vector<uint8_t>> rows;
  for (int link : {1, 2, 3, 4, 5, 6}) rows.push_back(invitation_row(link, 400 + link, 500 + link, 0));
  file_.tables[114] = comu_file::rows(rows);
  file_.tables[139] = comu_file::rows({{4, 12, 2}, {4, 13, 3}});
  install();
  datSetDaysSinceApr5(7);  // Sunday 12 April
  for (int link = 1; link <= 6; ++link) rank(link, 2);
  datSetFlag(2512 + 4, 1);  // link 4 was called today
  hold_invitation(5);
  planned()->month = 9;
  planned()->day = 9;
  gAnswers = {99, 2};
  int32_t picked = -1;
  ASSERT_EQ(FUN_003c3190(&picked), 1);
  EXPECT_EQ(gDraws, (std::vector<int32_t>{100, 3}));  // candidates 1, 3, 6
  EXPECT_EQ(picked, 6);
  EXPECT_EQ(gAsserts, 1);  // the held invitation
  EXPECT_EQ(planned()->pending, 1);
  EXPECT_EQ(planned()->record.scenes[0].major, 406);
  EXPECT_EQ(planned()->month * 100 + planned()->day, 909);

  // A rest row for every link today leaves no candidate; the mark is cleared all the same.
  file_.tables[139] = comu_file::rows({{4, 12, 255}});
  install();
  gDraws.clear();
  EXPECT_EQ(FUN_003c3190(&picked), 0);
  EXPECT_EQ(gDraws, std::vector<int32_t>{100});
  EXPECT_EQ(planned()->pending, 0);

  // A no-invitation day picks nobody after the first draw.
  file_.tables.erase(139);
  file_.tables[115] = comu_file::rows({{4, 12}});
  install();
  gDraws.clear();
  EXPECT_EQ(FUN_003c3190(&picked), 0);
  EXPECT_EQ(gDraws, std::vector<int32_t>{100});
}

TEST_F(ComuSasoi, PhoneCallersAreTodaysRowsWithinTheirRanksThatMayStillInvite) {
  std::vector<std::vector<uint8_t>> rows;
  for (int link : {1, 2, 3, 4, 5}) rows.push_back(invitation_row(link, 600, 601, 0));
  file_.tables[114] = comu_file::rows(rows);
  file_.tables[128] = comu_file::rows({
      {4, 6, 1, 2, 5},  // link 1
      {4, 6, 2, 5, 9},  // link 2 at rank 4: outside
      {4, 6, 3, 2, 9},  // link 3 at rank 9 with a pending rank-up
      {4, 7, 4, 2, 9},  // another day
      {4, 6, 5, 2, 9},  // link 5: called earlier today
      {4, 6, 1, 3, 3},  // link 1 again
      {4, 6, 40, 0, 9},
  });
  install();
  for (const auto& [link, r] : {std::pair{1, 3}, {2, 4}, {3, 9}, {4, 3}, {5, 3}}) rank(link, r);
  pending_rank_up(3);
  FUN_003beb70(5);
  int32_t out[32] = {};
  ASSERT_EQ(FUN_003beca0(out), 2);
  EXPECT_EQ(out[0] * 10 + out[1], 11);

  // The next Sunday is a no-invitation day: nobody calls.
  file_.tables[115] = comu_file::rows({{4, 12}});
  install();
  EXPECT_EQ(FUN_003beca0(out), 0);
}

TEST_F(ComuSasoi, TheLunchReplyIsTheFirstRowWhoseRankRangeHoldsTheRank) {
  file_.tables[131] = comu_file::rows({
      {3, 1, 3, 0, 0, 0, 0, 0, 1, 0, 2, 0},
      {3, 4, 9, 0, 0, 0, 0, 0, 3, 0, 4, 0},
      {3, 4, 9, 0, 0, 0, 0, 0, 5, 0, 6, 0},
  });
  install();
  rank(3, 5);
  const uint8_t* r = FUN_003c2780(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[8], 3);
  rank(3, 10);
  EXPECT_EQ(FUN_003c2780(3), nullptr);
  EXPECT_EQ(gAsserts, 1);
  rank(3, 0);  // an unformed link is reported, and finds no row either
  EXPECT_EQ(FUN_003c2780(3), nullptr);
  EXPECT_EQ(gAsserts, 3);
}

}  // namespace
