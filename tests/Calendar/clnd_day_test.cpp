// The day opening and the scheduled events over a planted social-link table file: per-day flags,
// default item slots, dated flags, the due-event search with its conditions, firing an event or a
// script, and the calendar continuing at the row's date and slot.
#include <gtest/gtest.h>

#include <cstring>

#include "Calendar/clnd_day.h"
#include "Calendar/comu_table.h"
#include "Main/g_data_comu.h"
#include "clnd_fixture.h"
#include "comu_table_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

extern "C" const QzPatchRow qz_patch_row_0x7BA220;

namespace {

using namespace clnd_test;

constexpr GuestAddress kMember = 0x1A00000;  // the table member's bytes, past the task arena

struct Row {
  int month, day, slot, number, minor, kind, toMonth, toDay, toSlot, link, minRank;
  int need1 = 0, need2 = 0, block1 = 0, block2 = 0, fired = 0;
};
std::vector<uint8_t> bytes_of(const Row& r) {
  ComuSiteibiEvt e{};
  e.month = static_cast<uint8_t>(r.month), e.day = static_cast<uint8_t>(r.day), e.slot = static_cast<uint8_t>(r.slot);
  e.number = static_cast<uint16_t>(r.number), e.minor = static_cast<uint8_t>(r.minor);
  e.kind = static_cast<uint8_t>(r.kind);
  e.skipMonth = static_cast<uint8_t>(r.toMonth), e.skipDay = static_cast<uint8_t>(r.toDay);
  e.skipSlot = static_cast<uint8_t>(r.toSlot), e.link = static_cast<uint8_t>(r.link);
  e.minRank = static_cast<uint16_t>(r.minRank);
  e.requiredFlag1 = static_cast<uint16_t>(r.need1), e.requiredFlag2 = static_cast<uint16_t>(r.need2);
  e.blockingFlag1 = static_cast<uint16_t>(r.block1), e.blockingFlag2 = static_cast<uint16_t>(r.block2);
  e.firedFlag = static_cast<uint16_t>(r.fired);
  std::vector<uint8_t> out(sizeof e);
  std::memcpy(out.data(), &e, sizeof e);
  return out;
}
std::vector<uint8_t> dated(int month, int day, int set, int clear) {
  const ClndDatedFlag f{static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint16_t>(set),
                        static_cast<uint16_t>(clear)};
  std::vector<uint8_t> out(sizeof f);
  std::memcpy(out.data(), &f, sizeof f);
  return out;
}

// Plants the file with its scheduled-event and dated-flag tables (none given: absent).
void plant(const std::vector<Row>& events, const std::vector<std::vector<uint8_t>>& flags) {
  comu_file::File f;
  std::vector<std::vector<uint8_t>> ev;
  for (const Row& r : events) ev.push_back(bytes_of(r));
  if (!ev.empty()) f.tables[96] = comu_file::rows(ev);
  if (!flags.empty()) f.tables[107] = comu_file::rows(flags);
  const std::string b = comu_file::build(f);
  std::memcpy(qz_g2h(kMember), b.data(), b.size());
  // Only the loader's console line is reached here; it is kept out of the test output.
  static const ComuTableCalls quiet = {nullptr, nullptr, nullptr, [](const char*) {}, nullptr, nullptr,
                                       nullptr, nullptr, nullptr};
  comuUseTableCalls(&quiet);
  comuInstallTables(kMember, static_cast<uint32_t>(b.size()), 0, 0);
  comuUseTableCalls(nullptr);
}

KwlnTask* day_started(const char* what, KwlnTask* parent) {
  return outside().last_started = kwlnTaskCreate(parent, what, 20, idle_update, nullptr, nullptr);
}

constexpr ClndDayCalls kDayStandIns = {
    [](KwlnTask* parent) {
      note("everyday");
      return day_started("everyday", parent);
    },
    [](int32_t kind, int32_t procedure) {
      note("script " + std::to_string(kind) + " " + std::to_string(procedure));
      return day_started("script", nullptr);
    },
    [](KwlnTask* parent, int32_t major, int32_t minor, int32_t parameter) {
      note("event root " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(parameter));
      return day_started("field root", parent);
    },
    [](const char* line) { note(std::string("printf ") + line); },
    [](const char* line) { note(std::string("log ") + line); },
};

class ClndDay : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    clndUseDayCalls(&kDayStandIns);
    plant({}, {});
    for (int32_t link = 0; link < 30; ++link) datSetSocialLinkLevel(link, 0);
  }
  void TearDown() override {
    clndUseDayCalls(nullptr);
    ClndTest::TearDown();
  }
  static Calls find(int32_t* index) {
    outside().calls.clear();
    *index = clndFindAndExecSiteibiEvents();
    return outside().calls;
  }
};

TEST_F(ClndDay, TheDayOpensWithItsFlagsClearedTheDefaultSlotsAndTodaysDatedFlags) {
  // Today is Monday 6 April (day 1).
  plant({}, {dated(4, 6, 100, 0), dated(4, 7, 101, 102), dated(4, 6, 0, 103), dated(5, 6, 104, 0),
             dated(4, 6, 105, 105), dated(4, 6, 106, 0), dated(4, 6, 0, 106), dated(4, 6, 3030, 0)});
  for (int32_t f : {3023, 3024, 3050, 3071, 3072, 2560, 2561, 2562, 2563, 2564, 102, 103, 105}) datSetFlag(f, 1);
  // Defaults: member m, slot s holds {m * 100 + s, -(m + s)}; the members' slots hold junk.
  auto* defaults = qz_guest_ptr<int16_t>(kClndDefaultItemSlots);
  for (int m = 2; m <= 10; ++m)
    for (int s = 0; s < 12; ++s) {
      defaults[2 * (12 * (m - 2) + s)] = static_cast<int16_t>(m * 100 + s);
      defaults[2 * (12 * (m - 2) + s) + 1] = static_cast<int16_t>(-(m + s));
      datGetItemSlotPtr(m, s)[0] = 0xAAAA;
      datGetItemSlotPtr(m, s)[1] = 0xBBBB;
    }
  at_slot_start();
  KwlnTask* t = clndStartDay(calendar());
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "everyday");
  EXPECT_EQ(t->parent, qz_h2g(calendar()));
  EXPECT_EQ(outside().calls, Calls{"everyday"});
  struct Expect {
    int32_t flag, value;
  };
  const Expect flags[] = {
      {3023, 1}, {3024, 0}, {3050, 0}, {3071, 0}, {3072, 1}, {2560, 1}, {2561, 0}, {2562, 0}, {2563, 1}, {2564, 0},
      {100, 1},   // set today
      {101, 0}, {102, 1},  // another day's row left alone
      {103, 0},   // cleared today
      {104, 0},   // same day of another month
      {105, 0},   // a row's set comes before its clear
      {106, 0},   // rows apply in row order
      {3030, 1},  // a dated flag comes after the per-day clearing
  };
  for (const Expect& e : flags) EXPECT_EQ(datGetFlag(e.flag), e.value) << e.flag;
  for (int m = 2; m <= 10; ++m)
    for (int s = 0; s < 12; ++s) {
      EXPECT_EQ(datGetItemSlotPtr(m, s)[0], m * 100 + s) << m << " " << s;
      EXPECT_EQ(static_cast<int16_t>(datGetItemSlotPtr(m, s)[1]), -(m + s)) << m << " " << s;
    }
  // Script command 494 (its slot in the command table) restores the same slots and is done at once.
  EXPECT_EQ(qz_patch_row_0x7BA220.location, 0x7B92B0u + 494 * 8);
  EXPECT_EQ(qz_patch_row_0x7BA220.native, reinterpret_cast<QzFnPtr>(&datScrCmd_RESET_PARTY_ITEM_SLOTS));
  datGetItemSlotPtr(10, 11)[0] = 7;
  EXPECT_EQ(datScrCmd_RESET_PARTY_ITEM_SLOTS(), 1);
  EXPECT_EQ(datGetItemSlotPtr(10, 11)[0], 1011);
}

TEST_F(ClndDay, WithoutADatedRowForTodayOnlyThePerDayFlagsChange) {
  for (bool withTable : {false, true}) {
    SCOPED_TRACE(withTable);
    plant({}, withTable ? std::vector<std::vector<uint8_t>>{dated(4, 7, 200, 201)} : std::vector<std::vector<uint8_t>>{});
    datClearFlagAll();
    for (int32_t f : {200, 201, 3024, 2561}) datSetFlag(f, 1);
    clndStartDay(nullptr);
    EXPECT_EQ(datGetFlag(200), 1);
    EXPECT_EQ(datGetFlag(201), 1);
    EXPECT_EQ(datGetFlag(3024), 0);
    EXPECT_EQ(datGetFlag(2561), 0);
  }
}

TEST_F(ClndDay, TheFirstDueRowWhoseConditionsHoldFires) {
  datSetTime(3);
  datSetFlag(10, 1);
  datSetFlag(11, 1);
  datSetSocialLinkLevel(4, 3);
  datSetSocialLinkLevel(6, -1);  // a rank byte of 255 reads as -1
  struct Case {
    const char* what;
    Row row;
    bool fires;
  };
  const Case cases[] = {
      {"no conditions", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0}, true},
      {"another slot", {4, 6, 2, 1, 0, 0, 4, 6, 4, 255, 0}, false},
      {"another day", {4, 7, 3, 1, 0, 0, 4, 6, 4, 255, 0}, false},
      {"another month", {5, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0}, false},
      {"first flag set", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 10}, true},
      {"first flag clear", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 12}, false},
      {"both flags set", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 10, 11}, true},
      {"second flag clear", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 10, 12}, false},
      {"blocking flag set", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 0, 0, 11}, false},
      {"second blocking flag set", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 0, 0, 12, 10}, false},
      {"blocking flags clear", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 0, 0, 0, 12, 13}, true},
      {"link 255 ignores the rank", {4, 6, 3, 1, 0, 0, 4, 6, 4, 255, 9}, true},
      {"rank reached", {4, 6, 3, 1, 0, 0, 4, 6, 4, 4, 3}, true},
      {"rank below", {4, 6, 3, 1, 0, 0, 4, 6, 4, 4, 4}, false},
      {"link not formed, rank 0 asked", {4, 6, 3, 1, 0, 0, 4, 6, 4, 5, 0}, true},
      {"rank byte taken as signed", {4, 6, 3, 1, 0, 0, 4, 6, 4, 6, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Row r = c.row;
    r.fired = 500;
    plant({r}, {});
    datSetFlag(500, 0);
    int32_t index;
    const Calls calls = find(&index);
    EXPECT_EQ(index, c.fires ? 0 : -1);
    EXPECT_EQ(calls, Calls{c.fires ? "printf ## EXEC EVENT = 0 ##\n" : "printf ## NO EVENT ##\n"});
    EXPECT_EQ(datGetFlag(500), c.fires ? 1 : 0);
  }
}

TEST_F(ClndDay, OfTwoRowsDueTogetherOnlyTheFirstFiresAndAOnceRowWaitsForItsNextRun) {
  datSetTime(5);
  // Row 0 waits for a flag; rows 1 and 2 are due now; row 1 blocks on its own fired flag.
  plant({{4, 6, 5, 10, 0, 0, 4, 6, 6, 255, 0, 300, 0, 0, 0, 301},
         {4, 6, 5, 11, 0, 0, 4, 6, 6, 255, 0, 0, 0, 0, 302, 302},
         {4, 6, 5, 12, 0, 0, 4, 6, 6, 255, 0, 0, 0, 0, 0, 303}},
        {});
  int32_t index;
  EXPECT_EQ(find(&index), Calls{"printf ## EXEC EVENT = 1 ##\n"});
  EXPECT_EQ(index, 1);
  EXPECT_EQ(datGetFlag(302), 1);
  EXPECT_EQ(datGetFlag(303), 0);
  // Run again: row 1 has fired once; row 2 fires, and then every time.
  for (int pass = 0; pass < 2; ++pass) {
    find(&index);
    EXPECT_EQ(index, 2);
  }
  datSetFlag(300, 1);
  find(&index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(datGetFlag(301), 1);
}

TEST_F(ClndDay, FiringAnEventOrAScriptStartsItAndSetsTheSkipTarget) {
  plant({{4, 6, 2, 321, 7, 4, 4, 20, 5, 255, 0},       // an event scene, parameter 4
         {4, 6, 0, 654, 9, 255, 5, 3, 1, 255, 0},      // a script procedure
         {4, 6, 0, 111, 2, 0, 4, 6, 0, 255, 0}},       // an event in slot 0
        {});
  struct Case {
    int32_t slot, index;
    Calls calls;
    const char* started;
    bool underCalendar;
    int32_t targetDay, targetSlot;
  };
  const Case cases[] = {
      {2, 0, {"log Exe Event = 321", "event root 321 7 4", "update display 1"}, "field root", true,
       clndGetDaysSinceStartFromDate(4, 20), 5},
      {0, 1, {"log Exe script = 654", "script 15 654"}, "script", false, clndGetDaysSinceStartFromDate(5, 3), 1},
      {0, 2, {"log Exe Event = 111", "event root 111 2 0", "reset display 1"}, "field root", true, 1, 0},
  };
  at_slot_start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    datSetTime(c.slot);
    datSetSkipToTarget(0);
    datSetDaysSkipTarget(-1);
    datSetTimeSkipTarget(-1);
    outside().calls.clear();
    KwlnTask* t = clndExecSiteibiEvent(calendar(), c.index);
    EXPECT_EQ(outside().calls, c.calls);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, c.started);
    if (c.underCalendar) {
      EXPECT_EQ(t->parent, qz_h2g(calendar()));
    }
    EXPECT_EQ(datGetSkipToTarget(), 1);
    EXPECT_EQ(datGetDaysSkipTarget(), c.targetDay);
    EXPECT_EQ(datGetTimeSkipTarget(), c.targetSlot);
  }
  // An index that names no row starts nothing and leaves the skip target alone.
  datSetSkipToTarget(0);
  outside().calls.clear();
  EXPECT_EQ(clndExecSiteibiEvent(calendar(), 3), nullptr);
  EXPECT_TRUE(outside().calls.empty());
  EXPECT_EQ(datGetSkipToTarget(), 0);
}

// The calendar with the real search, firing and day opening in place of its stand-ins.
ClndCalls real_day_calls() {
  ClndCalls c = kStandIns;
  c.find_due_event = clndFindAndExecSiteibiEvents;
  c.exec_event = clndExecSiteibiEvent;
  c.start_day = clndStartDay;
  return c;
}

TEST_F(ClndDay, AnEventThatContinuesAtItsOwnSlotRunsThatSlotAgainWithoutIt) {
  static const ClndCalls calls = real_day_calls();
  clndUseCalls(&calls);
  outside().process = true;
  datSetTime(2);
  plant({{4, 6, 2, 40, 1, 0, 4, 6, 2, 255, 0, 0, 0, 600, 0, 600}}, {});
  at_slot_start();
  update();  // the morning-class slot fires the event
  ASSERT_EQ(work()->state, clnd_state::kWaitField);
  KwlnTask* root = outside().last_started;
  EXPECT_STREQ(root->name, "field root");
  EXPECT_EQ(work()->slotTask, qz_h2g(root));
  EXPECT_EQ(datGetFlag(600), 1);
  kwlnTaskDestroyWithHierarchy(root);
  update();
  ASSERT_EQ(work()->state, clnd_state::kAdvance);
  update();  // the jump to the target, which is today's slot
  EXPECT_EQ(datGetDaysSinceApr5(), 1);
  EXPECT_EQ(datGetTime(), 2);
  EXPECT_EQ(datGetSkipToTarget(), 0);
  run_to(clnd_state::kRunSlot);
  const Calls again = update();
  EXPECT_EQ(again, (Calls{"console !!!!!!!gozen seq\n", "printf ## NO EVENT ##\n", "process 2"}));
}

TEST_F(ClndDay, TheMorningOfANewDayOpensItAndRunsTheDaysScheduledScript) {
  static const ClndCalls calls = real_day_calls();
  clndUseCalls(&calls);
  datSetTime(1);
  plant({{4, 6, 1, 77, 0, 255, 4, 6, 2, 255, 0}}, {dated(4, 6, 700, 0)});
  at_slot_start();
  update();  // first pass of the morning: the day opening and its everyday script
  EXPECT_STREQ(outside().last_started->name, "everyday");
  EXPECT_EQ(datGetFlag(700), 1);
  EXPECT_EQ(work()->advance, 0);
  kwlnTaskDestroyWithHierarchy(outside().last_started);
  run_to(clnd_state::kRunSlot);
  outside().calls.clear();
  update();  // the second pass fires the script row instead of the morning routine
  EXPECT_STREQ(outside().last_started->name, "script");
  EXPECT_EQ(datGetSkipToTarget(), 1);
  EXPECT_EQ(datGetTimeSkipTarget(), 2);
}

}  // namespace
