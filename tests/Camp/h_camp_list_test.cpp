// The pause menu's shared services: the paged list cursor on the pad, the social-stat level names
// and link titles, and the status sprite set-up task's load into the camp resource table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Camp/camp_status.h"
#include "Kernel/h_pad.h"
#include "Presentation/camp_resources.h"
#include "camp_fixture.h"

using namespace camp_test;

namespace {

int gCues = 0;
bool gLoaded = false, gSetsReady = false;
std::vector<uint8_t*> gEntries;
void ls_cue(int32_t bank, int32_t channel, int32_t set, int32_t number) {
  EXPECT_EQ(bank | channel | set | number, 0);
  ++gCues;
}
int32_t ls_loaded(HCdvdRequest*) { return gLoaded; }
void* ls_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 8;
  return i < int32_t(gEntries.size()) ? gEntries[i] : nullptr;
}
GuestAddress ls_make(GuestAddress image) {
  for (size_t i = 0; i < gEntries.size(); ++i)
    if (qz_h2g(gEntries[i]) == image) return 0x900 + GuestAddress(i);
  return 0;
}
int ls_set_loaded(GuestAddress) { return gSetsReady; }
const CampListServices kList = {ls_cue, ls_loaded, ls_member, ls_make, ls_set_loaded};

class CampListTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseListServices(&kList);
    gCues = 0;
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kPads);
  }
  void TearDown() override {
    h_campUseListServices(nullptr);
    CampTest::TearDown();
  }
  // One call with the direction held (repeat) and, when fresh, newly pressed.
  int32_t press(uint16_t button, bool fresh, int32_t count, int32_t page = 5) {
    pad_->repeat = button, pad_->pressed = fresh ? button : 0;
    const int32_t r = h_campUpdatePagedCursor(count, page, &top_, &cursor_);
    pad_->repeat = pad_->pressed = 0;
    return r;
  }
  std::pair<int32_t, int32_t> at() const { return {top_, cursor_}; }
  HPadRecord* pad_ = nullptr;
  int32_t top_ = 0, cursor_ = 0;
};

TEST_F(CampListTest, AShortListWrapsOnlyOnAFreshPress) {
  EXPECT_EQ(press(kPadUp, false, 3), 0);  // held at the top: no wrap
  EXPECT_EQ(press(kPadUp, true, 3), 1);
  EXPECT_EQ(at(), std::make_pair(0, 2));
  EXPECT_EQ(press(kPadDown, false, 3), 0);  // held at the end
  EXPECT_EQ(press(kPadDown, true, 3), 1);
  EXPECT_EQ(at(), std::make_pair(0, 0));
  EXPECT_EQ(gCues, 2);
  // One row: nothing moves.
  EXPECT_EQ(press(kPadUp, true, 1) + press(kPadDown, true, 1), 0);
  // The stick's words move it too.
  pad_->dirRepeat = pad_->dirPressed = kPadDown;
  EXPECT_EQ(h_campUpdatePagedCursor(3, 5, &top_, &cursor_), 1);
  pad_->dirRepeat = pad_->dirPressed = 0;
  EXPECT_EQ(at(), std::make_pair(0, 1));
}

TEST_F(CampListTest, ALongListScrollsWithTheCursorOneRowAboveThePageEnd) {
  std::vector<std::pair<int32_t, int32_t>> path;
  for (int i = 0; i < 20; ++i) {
    if (!press(kPadDown, false, 20)) break;
    path.push_back(at());
  }
  ASSERT_EQ(path.size(), 19u);
  EXPECT_EQ(path[2], std::make_pair(0, 3));
  EXPECT_EQ(path[3], std::make_pair(1, 3));
  EXPECT_EQ(path[17], std::make_pair(15, 3));
  EXPECT_EQ(path[18], std::make_pair(15, 4));
  EXPECT_EQ(press(kPadDown, true, 20), 1);
  EXPECT_EQ(at(), std::make_pair(0, 0));
  // Up from the top (fresh) shows the last page with the cursor on its last row; up on row 1
  // scrolls while the list can.
  EXPECT_EQ(press(kPadUp, true, 20), 1);
  EXPECT_EQ(at(), std::make_pair(15, 4));
  top_ = 2, cursor_ = 1;
  press(kPadUp, false, 20);
  EXPECT_EQ(at(), std::make_pair(1, 1));
  top_ = 0;
  press(kPadUp, false, 20);
  EXPECT_EQ(at(), std::make_pair(0, 0));
}

TEST_F(CampListTest, PagesTurnByAWholePageAndStopAtTheEnds) {
  struct Case {
    uint16_t button;
    int32_t count, top, cursor, moved, wantTop, wantCursor;
  };
  const Case cases[] = {
      {kPadR2, 7, 0, 0, 1, 2, 1},     // first page of 7: rows 2..6; row 0 moves down one
      {kPadR2, 7, 2, 3, 0, 2, 3},     // the last page: nothing
      {kPadR2, 20, 3, 2, 1, 8, 2},    //
      {kPadR2, 20, 12, 2, 1, 15, 2},  // capped at the last page
      {kPadR2, 5, 0, 0, 0, 0, 0},     // no more rows than the page
      {kPadL2, 20, 8, 4, 1, 3, 3},    // the page's last row moves up one
      {kPadL2, 20, 3, 1, 1, 0, 1},    // below a page from the top: to the top
      {kPadL2, 20, 0, 2, 0, 0, 2},    // at the top: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count * 100 + c.top);
    top_ = c.top, cursor_ = c.cursor;
    EXPECT_EQ(press(c.button, true, c.count), c.moved);
    EXPECT_EQ(at(), std::make_pair(c.wantTop, c.wantCursor));
  }
}

TEST_F(CampListTest, LevelNamesAndLinkTitles) {
  EXPECT_STREQ(h_camp_getCourageLevelString(1), "Timid");
  EXPECT_STREQ(h_camp_getCharmLevelString(3), "Confident");
  EXPECT_STREQ(h_camp_getAcademicLevelString(6), "Genius");
  EXPECT_STREQ(h_camp_getAcademicLevelString(7), "Genius");       // the seventh repeats the sixth
  EXPECT_STREQ(h_camp_getCharmLevelString(0), "Plain");           // outside the table: the nearest name
  EXPECT_STREQ(h_camp_getCourageLevelString(0x10008), "Badass");  // a 16-bit level
  EXPECT_STREQ(qz_guest_ptr<const char>(h_campCalendarMeetPrefix()), "Go out w/");
  auto* title = static_cast<char*>(sgtest::arena_calloc(1, 16, 0));
  std::strcpy(title, "The Fool");
  qz_guest_write32(0x5D80E4 + 40 * 3 + 4 * 2, qz_h2g(title));
  qz_guest_write32(0x5D80E4 + 40 * 3 + 4 * 3, 0);
  EXPECT_STREQ(h_campGetSocialLinkTitle(3, 2), "The Fool");
  EXPECT_EQ(h_campGetSocialLinkTitle(3, 3), nullptr);
}

TEST_F(CampListTest, TheStatusSpriteSetupFillsItsEightWordsIntoTheCampResources) {
  gLoaded = gSetsReady = false;
  gEntries.clear();
  for (int i = 0; i < 8; ++i) gEntries.push_back(static_cast<uint8_t*>(sgtest::arena_calloc(1, 8, 0)));
  auto* w = static_cast<CampSprSetupWork*>(sgtest::arena_calloc(1, sizeof(CampSprSetupWork), 0));
  w->archive = qz_h2g(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  KwlnTask* t =
      kwlnTaskCreate(root_, "H_CampStatusSprSetupFile", kCampRootPriority, h_campUpdateSpriteSetupTask, nullptr, w);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(h_campUpdateSpriteSetupTask(t), 0u);
  EXPECT_EQ(w->state, 0);
  gLoaded = true;
  h_campUpdateSpriteSetupTask(t);
  ASSERT_EQ(w->state, 1);
  h_campUpdateSpriteSetupTask(t);
  EXPECT_EQ(w->state, 1);  // the sets are still loading
  gSetsReady = true;
  h_campUpdateSpriteSetupTask(t);
  EXPECT_EQ(w->state, 3);
  std::vector<GuestAddress> table;
  for (int i = 0; i < kCampResourceSlots; ++i) table.push_back(qz_guest_read32(kCampResources + 4 * i));
  EXPECT_EQ(table,
            (std::vector<GuestAddress>{0x900, 0x901, 0, 0, 0, 0, 0x902, 0, 0x903, 0x904, 0x905, 0x906, 0x907, 0}));
  for (int i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
}

}  // namespace
