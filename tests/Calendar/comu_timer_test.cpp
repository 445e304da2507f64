// The time-slot process run by the kernel's task pass over planted social-link tables, with
// recording stand-ins for the sequence administrator, the social-link operations and the event
// cut flags: which slot starts which routine, the chains of scenes and fields each routine plays,
// and the morning and class scene lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Calendar/comu_timer.h"
#include "Main/g_data_comu.h"
#include "clnd_fixture.h"
#include "comu_table_builder.h"
#include "platform/runtime/registry.h"

namespace {

using namespace clnd_test;

// Guest address where plant() writes each table file; a later plant() overwrites the file before
// it.
constexpr GuestAddress kMember = 0x1A00000;

struct Timer {
  int32_t busy = 0;          // queries of the administrator that still find the last start running
  int32_t cut0 = 0;          // event cut flag 0 after a scene
  int32_t picked = -1;       // the random holiday invitation's link (-1: none)
  int32_t lunch = 0;         // lunch candidates found
  int32_t record_frames = 0; // updates a record run takes before it finishes
  int32_t committed = 1;     // what the commit answers
  std::vector<int32_t> rolls;  // scripted effect random values
  // Counts draws past the end of the script too, so comparing it with rolls.size() catches a draw
  // too many as well as one too few.
  size_t rolls_taken = 0;
  int32_t in_range = 0;      // what the date range test answers
  std::vector<uint8_t> last_block;
};
Timer& timer() {
  static Timer t;
  return t;
}

// Turns a start block into a log line. Id 3 is read as three 32-bit words from byte 12; other ids
// as five 16-bit values from byte 0. It copies up to byte 24 whatever the id, so the caller must
// check the size first. The copies go through memcpy because the bytes carry no alignment
// guarantee.
std::string block_text(int32_t id, const uint8_t* b) {
  int32_t w[3];
  int16_t h[5];
  std::memcpy(w, b + 12, 12);
  std::memcpy(h, b, 10);
  if (id == 3) return "scene " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]);
  return "field " + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]) + " " +
         std::to_string(h[3]) + " " + std::to_string(h[4]);
}

// The entries are positional and must stay in the member order of ComuTimerCalls. Most log a line
// through note(), and the tests compare those lines in order; the administrator query and the cut
// flag and date range tests answer silently, so they don't appear in the expected lists.
const ComuTimerCalls kTimerStandIns = {
    [](int32_t id, const void* p, uint32_t size) {
      const auto* b = static_cast<const uint8_t*>(p);
      timer().last_block.assign(b, b + size);
      note(size == 28 ? block_text(id, b) : "seq ?");
      // A start leaves the administrator busy for two queries, so a step that doesn't wait would
      // log its next scene too early or end too soon.
      timer().busy = 2;
    },
    [] { return timer().busy > 0 ? (--timer().busy, 3) : 0; },
    [] { return -1; },
    [] { note("decay"); },
    [] { note("clear call flags"); },
    [](int32_t link) -> uint8_t* {
      note("build " + std::to_string(link));
      return qz_guest_ptr<uint8_t>(0x95B79C);
    },
    [] {
      note("commit");
      return timer().committed;
    },
    [](int32_t* link) {
      note("random invitation");
      // With no pick, *link is left untouched and the answer is 0, as opposed to a pick that
      // writes the link and answers 1.
      if (timer().picked < 0) return 0;
      *link = timer().picked;
      return 1;
    },
    [](int32_t mode, const int32_t* exclusions, int32_t count) {
      // The text shows whether an exclusion list was passed at all, not just its count.
      note("lunch " + std::to_string(mode) + (exclusions ? " list " : " none ") + std::to_string(count));
      return timer().lunch;
    },
    [](uint8_t* record) {
      // The address is logged so that a test can tell the invitation record from the pending event
      // record.
      note("run " + std::to_string(qz_h2g(record)));
      // The old value is compared, so 3 answers 1, 1, 0: three runs in all. The default 0 finishes
      // on the first run.
      return timer().record_frames-- > 1 ? 1 : 0;
    },
    [](int32_t n) { return n == 0 ? timer().cut0 : 0; },
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return timer().in_range; },
    [](int32_t n) {
      Timer& t = timer();
      const int32_t v = t.rolls_taken < t.rolls.size() ? t.rolls[t.rolls_taken] : 0;
      ++t.rolls_taken;
      note("roll " + std::to_string(n));
      return v;
    },
    [](const char*, int) { note("report"); },
};

std::vector<uint8_t> bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }
// Builds one class table row as raw bytes, with the fields not given here left zero. In the class
// test, selector 0 is the row played in slot 2 and selector 1 the row played in slot 4.
std::vector<uint8_t> class_row(int month, int day, uint32_t selector, int major, int minor, int kind) {
  ComuClassEvent r{};
  r.month = static_cast<uint8_t>(month), r.day = static_cast<uint8_t>(day), r.slotSelector = selector;
  r.major = static_cast<uint16_t>(major), r.minor = static_cast<uint8_t>(minor), r.kind = static_cast<uint8_t>(kind);
  std::vector<uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// Builds a table file from the given rows, keyed by table number, copies it into guest memory and
// installs it in place of the previous one. The quiet calls are in force only during the install,
// and are static because they are handed over by pointer.
void plant(const std::map<int, std::vector<std::vector<uint8_t>>>& tables) {
  comu_file::File f;
  for (const auto& [n, rows] : tables) f.tables[n] = comu_file::rows(rows);
  const std::string b = comu_file::build(f);
  std::memcpy(qz_g2h(kMember), b.data(), b.size());
  static const ComuTableCalls quiet = {nullptr, nullptr, nullptr, [](const char*) {}, nullptr, nullptr,
                                       nullptr, nullptr, nullptr};
  comuUseTableCalls(&quiet);
  comuInstallTables(kMember, static_cast<uint32_t>(b.size()), 0, 0);
  comuUseTableCalls(nullptr);
}

// Day counts from 5 April (a Sunday).
constexpr int32_t kSunday5April = 0, kMonday6April = 1, kSaturday11April = 6, kTuesday21April = 16;

// Each test sets the day and the scripted answers, then run() creates the slot's process and
// drives it through the kernel's task pass, returning the logged calls as the result to compare.
class ComuTimer : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    // timer() is a static that outlives a test, so busy counts and scripted rolls would leak into
    // the next one without this.
    timer() = Timer{};
    comuUseTimerCalls(&kTimerStandIns);
    // Installs a file with no rows, so a test sees only the tables it plants itself.
    plant({});
    datInitSocialLink();
  }
  void TearDown() override {
    comuUseTimerCalls(nullptr);
    ClndTest::TearDown();
  }
  // Sets the stored day and time. The routine is still chosen by the slot given to run(), which is
  // why a test can call run(7) while the stored time is 6.
  static void today(int32_t day, int32_t slot) {
    datSetDaysSinceApr5(day);
    datSetTime(slot);
  }
  // Creates the slot's process and runs the task pass until it ends; the calls it made.
  static Calls run(int32_t slot, int limit = 200) {
    outside().calls.clear();
    KwlnTask* t = comuTimerCreateProcessTask(nullptr, slot);
    // A marker of its own, so that a refused creation can't pass for a process that ran and called
    // nothing, which returns an empty list.
    if (!t) return {"no process"};
    // States 0 and 3 mean the task is gone or ending. The limit keeps a routine that never
    // finishes from hanging the test; the check below then reports it.
    for (int n = 0; n < limit && kwlnTaskGetState(t) != 0 && kwlnTaskGetState(t) != 3; ++n) pass();
    EXPECT_NE(kwlnTaskGetState(t), 2) << "the process did not end";
    return outside().calls;
  }
};

TEST_F(ComuTimer, EachSlotStartsItsRoutineOnlyOnTheDaysItHasOne) {
  ASSERT_TRUE(clndIsHolidayOrSundayAt(kSunday5April));
  // Saturday must not count as a holiday here, or the missing slot 4 process on that day would
  // prove nothing about Saturdays themselves.
  ASSERT_FALSE(clndIsHolidayOrSundayAt(kSaturday11April));
  struct Case {
    int32_t day, slot;
    KwlnTaskUpdateFn first;  // null: no process
  };
  const Case cases[] = {
      {kMonday6April, 1, comuTimerStepAsaSchoolDay}, {kSunday5April, 1, comuTimerStepAsaHoliday},
      {kMonday6April, 2, comuTimerStepClass},        {kSunday5April, 2, nullptr},
      {kMonday6April, 3, FUN_003c1300},              {kSunday5April, 3, nullptr},
      {kMonday6April, 4, comuTimerStepClass},        {kSaturday11April, 4, nullptr},
      {kSunday5April, 4, comuTimerStepGogoHoliday},  {kMonday6April, 5, FUN_003c1810},
      {kSunday5April, 5, nullptr},                   {kSunday5April, 6, comuTimerStepYoruEnterDorm},
      {kMonday6April, 7, FUN_003bf610},              {kMonday6April, 0, nullptr},
      {kMonday6April, 8, nullptr},
  };
  KwlnTask* calendar = kwlnTaskCreate(nullptr, "CalenderDraw", 4207, idle_update, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day) + " slot " + std::to_string(c.slot));
    today(c.day, c.slot);
    // No pass runs in this loop, so whatever is logged after this comes from the creation alone.
    outside().calls.clear();
    KwlnTask* t = comuTimerCreateProcessTask(calendar, c.slot);
    if (!c.first) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "comuTimerProcess");
    EXPECT_EQ(t->priority, kComuTimerPriority);
    EXPECT_EQ(t->parent, qz_h2g(calendar));
    // The task holds its update as a guest address, so the host function is translated before
    // comparing.
    EXPECT_EQ(t->update, qz_fn_h2g(reinterpret_cast<const void*>(c.first)));
    EXPECT_EQ(static_cast<ComuTimerWork*>(kwlnTaskGetWorkData(t))->task, qz_h2g(t));
    // Only the holiday afternoon clears the call flags first.
    EXPECT_EQ(outside().calls, c.slot == 4 && c.day == kSunday5April ? Calls{"clear call flags"} : Calls{});
  }
}

TEST_F(ComuTimer, TheSchoolMorningOf21AprilPlaysTheMorningSceneTheAssemblyAndTheHomeroom) {
  // Only the second row is dated today; its last byte, 7, comes back as the third number of scene
  // 802. The 20 April row must be skipped.
  plant({{99, {bytes({4, 20, 5}), bytes({4, 21, 7})}}});
  today(kTuesday21April, 1);
  EXPECT_EQ(run(1), (Calls{"decay", "scene 802 1 7", "scene 141 1 0", "scene 140 4 0"}));
  EXPECT_EQ(datGetFlag(36), 1);
  EXPECT_EQ(datGetFlag(266), 0);
  // Scene blocks are 28 bytes with only the event words set.
  std::vector<uint8_t> expect(28, 0);
  // The event words are little-endian, so setting the low byte is enough for 140 and 4.
  expect[12] = 140, expect[16] = 4;
  EXPECT_EQ(timer().last_block, expect);
}

TEST_F(ComuTimer, TheSpecialSchoolMorningSceneEndsTheMorningUnlessItsCutFlagIsSet) {
  today(kMonday6April, 1);
  datSetFlag(3038, 1);
  EXPECT_EQ(run(1), (Calls{"decay", "scene 801 1 0"}));
  // The flag 3038 is still set, so scene 801 plays again; with the cut flag the routine goes on to
  // scene 140.
  timer().cut0 = 1;
  EXPECT_EQ(run(1), (Calls{"decay", "scene 801 1 0", "scene 140 4 0"}));
}

TEST_F(ComuTimer, TheForenoonClassMarksTheDaySoTheAfternoonClassStepEndsAtOnce) {
  // Both rows are for 6 April and differ in selector. The slot 4 row comes first, so a lookup that
  // ignored the selector would play 300 in the forenoon.
  plant({{125, {class_row(4, 6, 1, 300, 2, 9), class_row(4, 6, 0, 200, 1, 4)}}});
  today(kMonday6April, 2);
  EXPECT_EQ(run(2), Calls{"scene 200 1 4"});
  EXPECT_EQ(datGetFlag(2444), 1);
  datSetTime(4);
  EXPECT_EQ(run(4), Calls{});
  // With the mark removed the same slot 4 run plays its row, which shows that the mark alone had
  // held it back.
  datSetFlag(2444, 0);
  EXPECT_EQ(run(4), Calls{"scene 300 2 9"});
  today(kMonday6April + 1, 2);  // no class row: nothing plays and nothing is marked
  EXPECT_EQ(run(2), Calls{});
  EXPECT_EQ(datGetFlag(2444), 0);
}

TEST_F(ComuTimer, AHolidayMorningCancelsTheInvitationOfALinkAtRankTenOrReversedElsePlaysTheMeeting) {
  today(kSunday5April, 1);
  uint8_t record[56] = {};
  const struct {
    const char* what;
    int rank;
    bool reversed;
    Calls calls;
    int32_t cancelWord;
  } cases[] = {
      {"rank 10", 10, false, {"decay", "scene 810 1 37", "scene 811 1 0", "random invitation"}, 37},
      {"reversed", 4, true, {"decay", "scene 810 1 7", "scene 811 1 0", "random invitation"}, 7},
      {"held", 4, false, {"decay", "build 7", "commit", "scene 808 1 0"}, 0},
  };
  // The cancel word tells the two reasons apart: link 7 at rank 10 gives 37, which is the link
  // plus 30, while a reversed link gives plain 7. The same number is the third one of scene 810.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    datInitSocialLink();
    datClearFlagAll();
    qz_guest_write32(kComuCancelLinkWord, 0);
    datSetSocialLinkLevel(7, c.rank);
    // The reversed flag of a link sits at 2304 plus the link number.
    if (c.reversed) datSetFlag(2304 + 7, 1);
    record[0] = 7;
    FUN_00172b80(4, 5, record, 0);
    EXPECT_EQ(run(1), c.calls);
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kComuCancelLinkWord)), c.cancelWord);
    // A cancelled appointment is dropped from the store.
    EXPECT_EQ(datGetFlag(2435), c.cancelWord ? 0 : 1);
  }
  // A failed commit is reported and the meeting still plays.
  timer().committed = 0;
  EXPECT_EQ(run(1), (Calls{"decay", "build 7", "commit", "report", "scene 808 1 0"}));
}

TEST_F(ComuTimer, AHolidayMorningWithoutInvitationMayPlayARandomInvitationAndCommitsIt) {
  today(kSunday5April, 1);
  timer().picked = 12;
  EXPECT_EQ(run(1), (Calls{"decay", "scene 811 1 0", "random invitation", "scene 809 1 12", "commit"}));
  EXPECT_EQ(datGetActiveSocialLink(), 12);
  EXPECT_EQ(qz_guest_read32(kComuPickedLinkWord), 12u);
  // Cut flag 0 set after the scene: nothing is committed.
  timer().cut0 = 1;
  EXPECT_EQ(run(1), (Calls{"decay", "scene 811 1 0", "random invitation", "scene 809 1 12"}));
}

TEST_F(ComuTimer, TheLunchRoutinePlaysItsSceneOnlyWithACandidate) {
  today(kMonday6April, 3);
  EXPECT_EQ(run(3), Calls{"lunch 0 none 0"});
  timer().lunch = 1;
  EXPECT_EQ(run(3), (Calls{"lunch 0 none 0", "scene 812 2 0"}));
}

TEST_F(ComuTimer, AfternoonAfterSchoolEveningAndNightRoutines) {
  // A holiday afternoon with an invitation runs its record until the run finishes.
  today(kSunday5April, 4);
  uint8_t record[56] = {9};
  FUN_00172b80(4, 5, record, 0);
  timer().record_frames = 3;
  const std::string invitation = "run " + std::to_string(kComuInvitationRecord);
  EXPECT_EQ(run(4), (Calls{"clear call flags", invitation, invitation, invitation}));
  // Drops the held invitation, so the same holiday slot falls back to its field.
  FUN_00172ae0();
  EXPECT_EQ(run(4), (Calls{"clear call flags", "field 7 1 0 0 0"}));

  // After school: a pending event runs, then scene 861; else the classroom field.
  today(kMonday6April, 5);
  EXPECT_EQ(run(5), Calls{"field 6 3 2 0 0"});
  // Stores the record as the pending event, which takes the place of the classroom field.
  FUN_001728d0(record);
  timer().record_frames = 2;
  const std::string pending = "run " + std::to_string(kComuPendingEventRecord);
  EXPECT_EQ(run(5), (Calls{pending, pending, "scene 861 1 0"}));

  today(kMonday6April, 6);
  EXPECT_EQ(run(6), Calls{"field 7 2 0 0 0"});
  datSetFlag(3028, 1);
  EXPECT_EQ(run(6), Calls{"field 7 1 5 0 0"});
  EXPECT_EQ(run(7), Calls{"field 7 1 0 0 0"});
}

// Calls the steps directly instead of through the task pass, so that each call is exactly one
// update and can be counted. The process is created for slot 7 only to get a task with fresh work
// data.
TEST_F(ComuTimer, AWaitingStepActsAfterTwoFramesAndAStepWithoutCountOnItsSecondUpdate) {
  today(kMonday6April, 6);
  const struct {
    KwlnTaskUpdateFn step;
    int actsOn;
  } cases[] = {{comuTimerStepYoruEnterDorm, 4}, {FUN_003bf610, 2}};
  for (const auto& c : cases) {
    KwlnTask* t = comuTimerCreateProcessTask(nullptr, 7);
    ASSERT_NE(t, nullptr);
    auto* w = static_cast<ComuTimerWork*>(kwlnTaskGetWorkData(t));
    outside().calls.clear();
    int n = 0;
    while (outside().calls.empty() && n < 10) {
      EXPECT_EQ(c.step(t), 0u);
      ++n;
    }
    EXPECT_EQ(n, c.actsOn);
    EXPECT_EQ(w->state, 2);
    // It stays while the administrator is busy, then ends.
    GuestAddress r = 0;
    for (n = 0; r == 0 && n < 10; ++n) r = c.step(t);
    EXPECT_EQ(r, kKwlnTaskEnd);
    EXPECT_EQ(n, 4);  // two busy queries, then idle (to state 3), then the end
  }
}

// Tables 99 and 101 lead to scene 802, tables 100 and 102 to 803, so the major number shows which
// pair answered.
TEST_F(ComuTimer, TheMorningSceneLookupTakesTheFirstSuccessfulTableInOrder) {
  // Tuesday 21 April.
  today(kTuesday21April, 1);
  struct Case {
    const char* what;
    std::map<int, std::vector<std::vector<uint8_t>>> tables;
    // One answer for every range test, so the dates in the ranged rows don't decide anything here.
    int32_t inRange;
    std::vector<int32_t> rolls;
    int32_t found, major, kind;
  };
  // A first byte of 255 makes the second a weekday: on this Tuesday 3 matches and 4 does not. In a
  // ranged table the first roll picks among the rows in range and the second must be below 20.
  // Rolls 1, 19 take the second row, kind 6; rolls 0, 20 fail table 101, and 0, 0 then take table
  // 102's row, kind 8.
  const Case cases[] = {
      {"dated row", {{99, {bytes({4, 22, 1}), bytes({4, 21, 2})}}, {100, {bytes({4, 21, 3})}}}, 0, {}, 1, 802, 2},
      {"weekday condition", {{99, {bytes({255, 3, 4})}}}, 0, {}, 1, 802, 4},
      {"second dated table", {{99, {bytes({255, 4, 4})}}, {100, {bytes({4, 21, 3})}}}, 0, {}, 1, 803, 3},
      {"ranged row on a 19 roll", {{101, {bytes({4, 1, 4, 30, 5}), bytes({4, 1, 4, 30, 6})}}}, 1, {1, 19}, 1, 802, 6},
      {"a 20 roll falls through", {{101, {bytes({4, 1, 4, 30, 5})}}, {102, {bytes({4, 1, 4, 30, 8})}}}, 1,
       {0, 20, 0, 0}, 1, 803, 8},
      {"nothing in range", {{101, {bytes({4, 1, 4, 30, 5})}}}, 0, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plant(c.tables);
    timer().in_range = c.inRange;
    timer().rolls = c.rolls;
    timer().rolls_taken = 0;
    int32_t v[3] = {-1, -1, -1};
    EXPECT_EQ(FUN_003bffa0(v), c.found);
    // Dated matches and empty ranges must draw nothing, so their scripts are empty.
    EXPECT_EQ(timer().rolls_taken, c.rolls.size());
    if (c.found) {
      EXPECT_EQ(v[0], c.major);
      EXPECT_EQ(v[1], 1);
      EXPECT_EQ(v[2], c.kind);
    }
  }
}

TEST_F(ComuTimer, HolidayMorningsRebuildAHeldInvitationAndCommitARandomPickWithTheRealInvitations) {
  std::vector<std::vector<uint8_t>> rows;
  for (int link : {2, 5, 7})
    for (int k = 0; k < 3; ++k) {
      std::vector<uint8_t> r(24, 0);
      r[0] = static_cast<uint8_t>(link), r[2] = 6;
      // Encodes link and row in the major number, so the result shows which row was used: link 7
      // at rank 4 gives 72, its third row.
      r[4] = static_cast<uint8_t>(10 * link + k);
      rows.push_back(r);
    }
  plant({{114, rows}});
  static int32_t sRolls[2];
  static int sTaken;
  sRolls[0] = 0, sRolls[1] = 1, sTaken = 0;
  static const ComuSasoiCalls kRandom = {[](int32_t) { return sRolls[sTaken++ % 2]; }};
  comuUseSasoiCalls(&kRandom);
  ComuTimerCalls real = kTimerStandIns;
  real.build_invitation = [](int32_t link) { return note("build"), FUN_003c3050(link); };
  real.commit_invitation = [] { return note("commit"), FUN_003c3120(); };
  real.random_invitation = [](int32_t* link) { return note("random"), FUN_003c3190(link); };
  comuUseTimerCalls(&real);
  // The real invitation code keeps its planned invitation in guest memory, so it is emptied before
  // the first run.
  std::memset(qz_g2h(kComuPlannedInvitation), 0, sizeof(ComuPlannedInvitation));
  today(kSunday5April, 1);
  for (int link : {2, 5, 7}) datSetSocialLinkLevel(link, 4);

  // Link 7's held invitation is built again from its row for rank 4 and committed.
  uint8_t held[56] = {7};
  FUN_00172b80(4, 12, held, 0);
  EXPECT_EQ(run(1), (Calls{"decay", "build", "commit", "scene 808 1 0"}));
  int16_t link = -1;
  const auto* block = reinterpret_cast<const ComuEventRecord*>(FUN_00172c50(&link));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(link, 7);
  EXPECT_EQ(block->type, 7);
  EXPECT_EQ(block->scenes[0].major, 72);
  // Nothing stays planned once the commit has moved the invitation into the store.
  EXPECT_EQ(FUN_003c3390(), nullptr);

  // Without one, links 2 and 5 may invite; the second is drawn and committed after its scene.
  FUN_00172ae0();
  // Keeps link 7 out of the draw, leaving 2 and 5.
  datSetFlag(2400 + 7, 1);
  EXPECT_EQ(run(1), (Calls{"decay", "scene 811 1 0", "random", "scene 809 1 5", "commit"}));
  ASSERT_NE(FUN_00172c50(&link), nullptr);
  EXPECT_EQ(link, 5);
  // TearDown puts back only the timer calls, so the random source has to be reset here.
  comuUseSasoiCalls(nullptr);
}

}  // namespace
