// The FILTER.FLD screen filter (transitions, the overall alpha, the blend and test words, the
// table's install), the "field filter" task with its setters, and the alternative minor id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldAltMinor.h"
#include "Harlow/Field/q_fldFilter.h"
#include "fbn_builder.h"
#include "sg/sg_camera.h"
#include "field_fixture.h"

namespace field_filter_test {

using namespace field_test;
namespace rec = engine2d_test;

constexpr GuestAddress kFns = 0x1F7A000;

// Kept at file scope because the replaced call is a plain function pointer and cannot carry the
// fixture with it.
std::vector<std::pair<int32_t, uint32_t>> sGs;
int record_gs(int32_t state, uint32_t value) {
  sGs.emplace_back(state, value);
  return 1;
}

class FieldFilter : public FieldTest {
 protected:
  // The base fixture goes first because it sets up guest memory, which the recorder's functions at
  // kFns and the filter table rely on. The transition fields are then cleared, so a test starts at
  // entry 0 with full alpha 255 whatever ran before it.
  void SetUp() override {
    FieldTest::SetUp();
    rec::install(kFns);
    sGs.clear();
    saved_ = fld_filter_calls();
    fld_filter_calls().gs_state = record_gs;
    FldFilterState& s = fld_filter_state();
    s.target = s.current = 0;
    s.fraction = 0;
    s.duration = 0;
    s.alpha = 255;
  }
  // Undoes SetUp in reverse order, with the guest memory's own fixture last.
  void TearDown() override {
    fld_filter_calls() = saved_;
    rec::uninstall();
    FieldTest::TearDown();
  }
  // Entries 3, 5 and 7 flat colours; entry 7 mode 1.
  static void table() {
    FilterFldBuilder b;
    b.fill(3, 0, 0, 0, 0, 0).fill(5, 2, 10, 20, 30, 40).fill(7, 1, 255, 255, 255, 255);
    const std::string f = b.build();
    fld_filter_install(f.data(), uint32_t(f.size()));
  }
  // An entry is 292 bytes: 8 rows of 9 colours at 4 bytes each make 288, and the mode word adds 4.
  // Entry 5 therefore starts 1460 bytes into the table. The index is not checked here.
  static FldFilterEntry* entry(int i) {
    return qz_guest_ptr<FldFilterEntry>(fld_filter_state().table + 292u * uint32_t(i));
  }
  // The colour of every vertex drawn by the last draw (56 quads x 4).
  static std::vector<float> first_colour() {
    // Only the first vertex of the first quad is read, which is enough because the test entries
    // are flat. With nothing drawn the result is empty, so a comparison fails instead of indexing
    // an empty list.
    const auto& p = rec::recorder().prims;
    if (p.empty()) return {};
    return {p[0].v[0].r, p[0].v[0].g, p[0].v[0].b, p[0].v[0].a};
  }
  // Both recorders are emptied first, so the expectations that follow see exactly one pass.
  static void draw() {
    rec::recorder().clear();
    sGs.clear();
    Q_FldFilter_Main();
  }

 private:
  FldFilterCalls saved_;
};

TEST_F(FieldFilter, DurationZeroShowsTheEntryAtOnce) {
  table();
  fldFilterBeginTransition(5, 2, 0);
  draw();
  // The 9 by 8 colour points bound 8 by 7 cells, hence 56 quads.
  ASSERT_EQ(rec::recorder().prims.size(), 56u);
  for (const rec::Prim& p : rec::recorder().prims) {
    EXPECT_EQ(p.type, 4);
    EXPECT_EQ(p.count, 4);
  }
  EXPECT_EQ(first_colour(), (std::vector<float>{10, 20, 30, 40}));
}

TEST_F(FieldFilter, ATransitionOver30UpdatesBlendsFromTheFirstDraw) {
  table();
  fldFilterBeginTransition(3, 0, 0);
  fldFilterBeginTransition(7, 1, 30);
  // The entry that was the target becomes the start of the new transition, so the blend runs from
  // 3 to 7.
  EXPECT_EQ(fld_filter_state().current, 3);
  draw();
  // 255 x 1/30 = 8.5: trunc 8.
  EXPECT_EQ(first_colour(), (std::vector<float>{8, 8, 8, 8}));
  int draws = 1;
  // Counts passes until the target becomes the current entry. The limit of 40 ends the loop if the
  // transition never finishes.
  while (fld_filter_state().current != 7 && draws < 40) {
    draw();
    ++draws;
  }
  EXPECT_GE(draws, 30);
  EXPECT_LE(draws, 31);
  EXPECT_EQ(first_colour(), (std::vector<float>{255, 255, 255, 255}));
  // One more pass after the end shows that the colour holds and does not run past the target.
  draw();
  EXPECT_EQ(first_colour(), (std::vector<float>{255, 255, 255, 255}));
}

TEST_F(FieldFilter, TargetZeroDrawsNothing) {
  table();
  // Entry 7 is fully shown first, so the empty pass below comes from target 0 alone and not from a
  // blank start. The duration of 10 gives no fade out.
  fldFilterBeginTransition(7, 1, 0);
  fldFilterBeginTransition(0, 0, 10);
  draw();
  EXPECT_TRUE(rec::recorder().prims.empty());
  EXPECT_TRUE(sGs.empty());
  // A later transition from 0 starts from entry 0's colours (all zero).
  fldFilterBeginTransition(7, 1, 2);
  EXPECT_EQ(fld_filter_state().current, 0);
  draw();
  // Halfway after one of two updates: 255 x 1/2 = 127.5, truncated to 127.
  EXPECT_EQ(first_colour(), (std::vector<float>{127, 127, 127, 127}));
}

TEST_F(FieldFilter, OverallAlpha128HalvesEveryChannel) {
  table();
  fldFilterBeginTransition(7, 1, 0);
  Q_FldFilter_SetAlpha(128);
  draw();
  // The scale is alpha over 255: 255 x 128 / 255 = 128. Dividing by 256 would give 127. Red, green
  // and blue are scaled along with the vertex alpha.
  EXPECT_EQ(first_colour(), (std::vector<float>{128, 128, 128, 128}));
}

TEST_F(FieldFilter, TheModeGivesTheBlendWordAndTheWordsAreRestored) {
  table();
  const struct {
    int32_t mode;
    uint32_t word;
  } cases[] = {{0, 0x44}, {1, 0x48}, {2, 0x42}, {3, 0x06}};
  for (const auto& c : cases) {
    fldFilterBeginTransition(5, c.mode, 0);
    // The mode is written into the table entry.
    EXPECT_EQ(entry(5)->mode, c.mode);
    draw();
    // The whole list is compared, so order counts: word 3 is set before the blend word, and both
    // are put back in the opposite order after the quads. The restored values are fixed and do not
    // depend on the mode.
    EXPECT_EQ(sGs, (std::vector<std::pair<int32_t, uint32_t>>{{3, 0x71801}, {2, c.word}, {2, 0x44}, {3, 0x717FB}}))
        << c.mode;
  }
  // Another mode leaves the blend word as it was.
  fldFilterBeginTransition(5, 9, 0);
  draw();
  EXPECT_EQ(sGs, (std::vector<std::pair<int32_t, uint32_t>>{{3, 0x71801}, {2, 0x44}, {3, 0x717FB}}));
  // The engine's states, set before the first quad.
  const auto& st = rec::recorder().states;
  using States = std::vector<std::pair<uint32_t, uint32_t>>;
  // Guards the iterator range below, which would run past the end of a shorter list.
  ASSERT_GE(st.size(), 5u);
  EXPECT_EQ(States(st.begin(), st.begin() + 5), (States{{6, 0}, {8, 0}, {7, 2}, {1, 0}, {12, 1}}));
}

TEST_F(FieldFilter, TheGridCoversTheScreenAtTheNearPlane) {
  table();
  SgCamera camera{};
  camera.nearPlane = 4.0f;
  // The quads take their depth from the camera here, so this call has to come before the draw. A
  // near plane of 4 gives z = 4 and recipZ = 1/4.
  Q_FldFilter_InitQuads(&camera);
  fldFilterBeginTransition(5, 0, 0);
  draw();
  const auto& p = rec::recorder().prims;
  ASSERT_EQ(p.size(), 56u);
  EXPECT_EQ(p[0].v[0].z, 4.0f);
  EXPECT_EQ(p[0].v[0].recipZ, 0.25f);
  // Quad (0, 0) and quad (7, 6): strip order top-left, top-right, bottom-left, bottom-right.
  EXPECT_EQ(p[0].v[0].x, 0.0f);
  EXPECT_EQ(p[0].v[3].x, 80.0f);
  EXPECT_EQ(p[0].v[3].y, 64.0f);
  // Columns are 640 / 8 = 80 wide and rows 448 / 7 = 64 high, so the last quad starts at 7 x 80 =
  // 560 and 6 x 64 = 384 and ends exactly at the screen's corner.
  EXPECT_EQ(p[55].v[0].x, 560.0f);
  EXPECT_EQ(p[55].v[0].y, 384.0f);
  EXPECT_EQ(p[55].v[3].x, 640.0f);
  EXPECT_EQ(p[55].v[3].y, 448.0f);
}

TEST_F(FieldFilter, HostileIndicesAndTableSizes) {
  table();
  fldFilterBeginTransition(5, 0, 0);
  testing::internal::CaptureStderr();
  // Valid indices are 0 to 255. One just outside each end is refused with one line on stderr, and
  // the running target stays 5.
  fldFilterBeginTransition(256, 1, 0);
  fldFilterBeginTransition(-1, 1, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_EQ(fld_filter_state().target, 5);
  // A short file: what is there, the rest zero.
  FilterFldBuilder b;
  b.fill(1, 1, 9, 9, 9, 9).fill(255, 1, 7, 7, 7, 7);
  // 594 bytes hold entries 0 and 1 whole and 10 bytes of entry 2. Entry 255 is filled in the
  // builder but lies beyond the cut, so it has to read as zero.
  b.truncateTo = 292 * 2 + 10;
  std::string shortFile = b.build();
  testing::internal::CaptureStderr();
  fld_filter_install(shortFile.data(), uint32_t(shortFile.size()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("holds 594 bytes"), std::string::npos);
  EXPECT_EQ(entry(1)->colour[7][8][0], 9);
  EXPECT_EQ(entry(255)->mode, 0);
  EXPECT_EQ(entry(255)->colour[0][0][0], 0);
  // A long file is cut to the table.
  b.truncateTo = std::string::npos;
  // 80000 bytes exceed the table's 256 x 292 = 74752. The last byte of the last entry still has to
  // arrive.
  b.padTo = 80000;
  const std::string longFile = b.build();
  testing::internal::CaptureStderr();
  fld_filter_install(longFile.data(), uint32_t(longFile.size()));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(entry(255)->colour[7][8][3], 7);
}

TEST_F(FieldFilter, InitWithoutTheFileReturns) {
  testing::internal::CaptureStderr();
  Q_FldFilter_Init();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("field/FILTER.FLD is missing"), std::string::npos);
  // The table's memory exists even without the file, so code that addresses entries still has
  // somewhere to read.
  EXPECT_NE(fld_filter_state().table, 0u);
}

TEST_F(FieldFilter, TheTaskRunsTheFilterAndItsSettersStartTransitions) {
  table();
  KwlnTask* t = Q_Fldrc_CreateFilterTask(nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, kFldFilterTaskPriority);
  EXPECT_STREQ(t->name, "field filter");
  auto* w = static_cast<FldFilterTaskWork*>(kwlnTaskGetWorkData(t));
  EXPECT_EQ(w->type, 1u);
  EXPECT_EQ(w->alpha, 200u);
  const GuestAddress g = qz_h2g(t);
  // The duration is stored first because setting the index starts a transition at once with
  // whatever duration the task holds.
  Q_Fldrc_SetFilterDuration(g, 10);
  Q_Fldrc_SetFilterIndex(g, 7);
  EXPECT_EQ(fld_filter_state().target, 7);
  EXPECT_EQ(fld_filter_state().duration, 10.0f);
  // Setting the type starts a transition with the stored index and duration.
  Q_Fldrc_SetFilterType(g, 2);
  EXPECT_EQ(fld_filter_state().target, 7);
  // Restarting towards the same index makes 7 both start and target, so the colours stay put while
  // the mode changes.
  EXPECT_EQ(fld_filter_state().current, 7);
  EXPECT_EQ(fld_filter_state().fraction, 0.0f);
  EXPECT_EQ(entry(7)->mode, 2);
  Q_Fldrc_SetFilterAlpha(g, 64);
  // The setter writes both the task's own copy and the filter's state.
  EXPECT_EQ(fld_filter_state().alpha, 64);
  EXPECT_EQ(w->alpha, 64u);
  rec::recorder().clear();
  EXPECT_EQ(Q_Fldrc_UpdateFilterTask(t), 0u);
  EXPECT_EQ(rec::recorder().prims.size(), 56u);
  kwlnTaskDestroy(t);
}

// ---- The alternative minor id ----

struct Day {
  int32_t month, day, slot;
  bool flag728;
};
Day sDay;
// Days counted from the start of April, so 1 April is 1 and 10 January is 275 + 10 = 285. The
// month has to be 1 to 12, otherwise the loop never meets it and does not end. February has 28
// days.
int32_t days(int32_t month, int32_t day) {
  static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t d = 0;
  for (int m = 4; m != month; m = m % 12 + 1) d += kLengths[m - 1];
  return d + day;
}
// Both ends are included. Counting from April lets a range cross New Year: 20 December is 264 and
// 10 January 285. A range running from March into April would match nothing.
int32_t in_range(int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
  const int32_t t = days(sDay.month, sDay.day);
  return days(m1, d1) <= t && t <= days(m2, d2) ? 1 : 0;
}
int32_t month() { return sDay.month; }
int32_t day() { return sDay.day; }
int32_t slot() { return sDay.slot; }
// Only flag 728 can be set; any other number reads as clear.
int32_t flag(int32_t f) { return f == 728 && sDay.flag728 ? 1 : 0; }
int32_t level(int32_t) { return 0; }

TEST_F(FieldFilter, TheAlternativeMinorIdByTimeSlotDateAndFlags) {
  const FldDataCalls saved = fld_data_calls();
  fld_data_calls() = FldDataCalls{in_range, month, day, slot, flag, level};
  // The wanted value is the whole id, usually the minor plus a multiple of 100: 12/3 in slot 0 on
  // 1 June gives 3 + 400 = 403. Major 1 does not keep its minor: 1/9 gives 201 in slot 6 and 1 in
  // slot 5.
  const struct {
    int32_t major, minor;
    Day day;
    int32_t want;
  } cases[] = {
      {12, 3, {6, 1, 0, false}, 403},  {12, 3, {6, 1, 8, false}, 303},  {12, 3, {6, 1, 9, false}, 3},
      {12, 3, {8, 1, 2, false}, 503},  {12, 3, {10, 1, 2, false}, 603}, {12, 3, {1, 10, 2, false}, 703},
      {12, 3, {4, 20, 2, false}, 3},   {12, 3, {3, 3, 1, false}, 3},    {6, 13, {8, 1, 3, false}, 113},
      {6, 4, {8, 1, 3, false}, 4},     {12, 3, {6, 1, 5, false}, 103},  {8, 2, {6, 1, 5, false}, 2},
      {12, 3, {6, 1, 6, false}, 203},  {8, 2, {6, 1, 7, false}, 2},     {4, 2, {6, 1, 0, true}, 302},
      {4, 2, {6, 1, 0, false}, 202},   {4, 2, {6, 1, 8, true}, 302},    {22, 55, {6, 1, 0, false}, 55},
      {250, 1, {6, 1, 0, false}, 1},   {15, 6, {6, 1, 0, false}, 6},    {1, 9, {6, 1, 6, false}, 201},
      {1, 9, {6, 1, 5, false}, 1},     {33, 1, {6, 1, 6, false}, 201},  {7, 11, {6, 1, 0, false}, 11},
      {5, 2, {6, 1, 0, false}, 2},     {39, 2, {6, 1, 8, false}, 2},
  };
  for (const auto& c : cases) {
    sDay = c.day;
    EXPECT_EQ(Q_Fldrc_GetAltMinorId(c.major, c.minor), c.want)
        << c.major << "/" << c.minor << " on " << c.day.month << "/" << c.day.day << " slot " << c.day.slot;
  }
  // The fixture does not restore these calls. The checks above are the non-fatal kind, so a failed
  // case still reaches this line.
  fld_data_calls() = saved;
}

// ---- The everyday script task ----

TEST_F(FieldFilter, TheEverydayScriptWithAMissingFileEndsAtOnce) {
  testing::internal::CaptureStderr();
  KwlnTask* t = fld_everyday_create(nullptr, "everyday", "field/script/none.bf");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(err.find("field/script/none.bf is missing"), std::string::npos);
  // The update is called directly, so its end answer does not remove the task and the test
  // destroys it itself.
  EXPECT_EQ(Q_Fldrc_UpdateEverydayScriptTask(t), kKwlnTaskEnd);
  kwlnTaskDestroy(t);
}

// As in a run: the task's name and file have no known place in the executable's data, so the
// module's own maker takes the defaults (one line each, once); a disc without the default file
// runs no script and the task ends at its first update.
TEST_F(FieldFilter, TheEverydayScriptTaskTakesTheDefaultNameAndFile) {
  KwlnTask* parent = kwlnTaskCreate(nullptr, "calendar", 20, nullptr, nullptr, nullptr);
  testing::internal::CaptureStderr();
  KwlnTask* t = Q_Fldrc_CreateEverydayScriptTask(parent);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "everyday script");
  EXPECT_EQ(t->parent, qz_h2g(parent));
  // Each default is reported once per process, so an earlier test may already have used up the
  // line. The note is therefore looked up rather than searched for in this capture.
  EXPECT_TRUE(qzpc_unknown_place_noted("the everyday script's task name (Q_Fldrc_EverydayScriptName)"));
  EXPECT_TRUE(qzpc_unknown_place_noted("the everyday script's file (Q_Fldrc_EverydayScriptPath)"));
  EXPECT_NE(err.find("field/script/everyday.bf is missing; the everyday script does not run"), std::string::npos) << err;
  EXPECT_EQ(Q_Fldrc_UpdateEverydayScriptTask(t), kKwlnTaskEnd);
  // Destroys the child script task together with its parent.
  kwlnTaskDestroyWithHierarchy(parent);
}

}  // namespace field_filter_test
