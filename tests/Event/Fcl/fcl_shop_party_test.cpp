// The party equipment view frame by frame over planted item tables and join flags: the members
// listed, opening on the hero, switching with L1 and R1, closing with Circle, the hero's rows
// refreshed after an equip, and the panels drawn by draw values.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "fcl_draw_recorder.h"
#include "fcl_items_fixture.h"

namespace {

// Creates the party view in guest memory, feeds it pad words frame by frame, and reads back its
// member nodes, cursor, equipment lists and panels. The order is create, open, update, destroy,
// and the fixture's party holds the current view. After opening or switching, settle runs
// button-free frames, because a list that is still opening takes no input. Cues gather in gCues
// and draws in drawtest::drawn, so a test clears them just before the step it measures.
std::vector<int32_t> gCues;
FclShopCalls gShop;
// The shoulder buttons are fed through the repeat word and Circle through the pressed word; the
// two arguments of pad keep them apart.
constexpr uint16_t kL1 = 0x0004, kR1 = 0x0008, kCircle = 0x0020;

class ShopPartyTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    gCues.clear();
    Q_AssertObserve([](const char*, int) {});
    // Starts from fresh calls for each test. The object has static lifetime because its address is
    // handed to fclShopUseCalls.
    gShop = fclShopCalls();
    gShop.sound = [](int32_t, int32_t, int32_t, int32_t cue) { gCues.push_back(cue); };
    fclShopUseCalls(&gShop);
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    drawtest::drawn.clear();
    // The member equipment lists' callback slots hold the program's own bodies.
    const uint32_t slots[4] = {0x3FCAD0, 0x3FD030, 0x3FD010, 0x3FD320};
    for (uint32_t i = 0; i < 4; ++i) qz_guest_write32(0x7CD970 + 4 * i, slots[i]);
    // Clears flags that an earlier test may have left. In these tests 336 adds member 2, 337 adds
    // member 3 and 339 adds member 5; the hero, member 1, needs none.
    for (int f : {336, 337, 338, 339, 341, 342, 343, 344, 82, 168}) datSetFlag(f, 0);
    pad(0, 0);
  }
  void TearDown() override {
    // A test that destroys its view must zero party or assign a new view, or this would destroy it
    // a second time.
    if (party) fclShopPartyListDestroy(party);
    pad(0, 0);
    fclShopUseListDrawCalls(nullptr);
    fclShopUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    Items::TearDown();
  }
  static void pad(uint16_t pressed, uint16_t repeat) {
    // Clears all four button words before setting two, so presses never pile up from frame to
    // frame and pad(0, 0) releases everything.
    for (uint32_t o : {0x0Eu, 0x12u, 0x18u, 0x1Au}) *qz_guest_ptr<uint16_t>(kwln::kPads + o) = 0;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
  }
  FclShopPartyView* view() const { return qz_guest_ptr<FclShopPartyView>(party); }
  // Collects the member nodes in list order, which is also the order the shoulder buttons step
  // through.
  std::vector<GuestAddress> nodes() const {
    std::vector<GuestAddress> v;
    for (GuestAddress n = qz_guest_read32(view()->list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) v.push_back(n);
    return v;
  }
  static FclShopPartyMember* member(GuestAddress node) {
    return qz_guest_ptr<FclShopPartyMember>(qz_guest_read32(node + kNmNodeData));
  }
  // The view has no separate field for this here: the member shown is the one under the outer
  // list's cursor.
  int32_t shown() const { return member(qz_guest_read32(view()->list + kNmListCursor))->member; }
  static int32_t state(GuestAddress list) { return nmCmdListGetDisplayState(list); }
  // Goes from the list to its cursor node, to that node's data, to the row number. Rows count from
  // 1, so two moves down from the first row read as 3.
  static int32_t cursor_row(GuestAddress list) {
    return static_cast<int32_t>(qz_guest_read32(qz_guest_read32(qz_guest_read32(list + kNmListCursor) + kNmNodeData) + kNmItemRow));
  }
  // Frames of the view with no buttons until the shown member's list takes input.
  void settle() {
    pad(0, 0);
    // Gives up after 40 frames. A failed assertion leaves only this helper, and the calling test
    // carries on, so its later failures may stem from here.
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(fclShopPartyListUpdate(party), 0);
      if (nmCmdListGetStatus(member(qz_guest_read32(view()->list + kNmListCursor))->equipList) & 0x40000000) return;
    }
    FAIL() << "the shown list never took input";
  }
  // The panel ids of a stream and whether each waits (delay left) or runs.
  static std::vector<std::pair<int, int>> panels(GuestAddress stream) {
    std::vector<std::pair<int, int>> v;
    // The first word of a stream is the address of its panel list.
    const GuestAddress list = qz_guest_read32(stream);
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
      const FclPanel* p = qz_guest_ptr<FclPanel>(qz_guest_read32(n + kNmNodeData));
      // The second value is the delay left: {1, 5} means panel 1 waits five more frames, and {0,
      // 0} means panel 0 runs now.
      v.push_back({p->id, p->delay});
    }
    return v;
  }
  // The view that the current test owns, or 0 for none.
  GuestAddress party = 0;
};

TEST_F(ShopPartyTest, CreatesTheMembersAndOpensOnTheHero) {
  datSetFlag(336, 1);
  datSetFlag(337, 1);
  party = fclShopPartyListCreate(1);
  ASSERT_NE(party, 0u);
  // The view lies directly behind the list context in one block, so either address gives the
  // other.
  EXPECT_EQ(view()->list, party - kNmListContextSize);
  EXPECT_EQ(view()->layout, 1);
  ASSERT_NE(view()->panels, 0u);
  EXPECT_EQ(qz_guest_read32(view()->panels + 4), 0u);  // the party stream has no owner
  std::vector<int32_t> members;
  for (GuestAddress n : nodes()) members.push_back(member(n)->member);
  EXPECT_EQ(members, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(panels(view()->panels).empty());  // nothing shown yet
  fclShopPartyListOpen(party);
  EXPECT_EQ(gCues, (std::vector<int32_t>{3}));
  // Frame and rows start at once on the view's own stream, while the name sits on the member's
  // stream and waits five frames. The second member's stream stays empty.
  EXPECT_EQ(panels(view()->panels), (std::vector<std::pair<int, int>>{{0, 0}, {3, 0}}));
  EXPECT_EQ(panels(member(nodes()[0])->panels), (std::vector<std::pair<int, int>>{{1, 5}}));
  EXPECT_TRUE(panels(member(nodes()[1])->panels).empty());
  settle();
  EXPECT_EQ(state(member(nodes()[0])->equipList), kFclListOpen);
  EXPECT_EQ(state(member(nodes()[1])->equipList), kFclListClosed);
}

TEST_F(ShopPartyTest, ShoulderButtonsSwitchMembersKeepingTheCursorRow) {
  datSetFlag(336, 1);
  datSetFlag(339, 1);
  party = fclShopPartyListCreate(0);
  const std::vector<GuestAddress> n = nodes();
  ASSERT_EQ(n.size(), 3u);
  fclShopPartyListOpen(party);
  settle();
  const GuestAddress heroList = member(n[0])->equipList;
  // Moves the hero's cursor down by two, so that the row carried to the other members differs from
  // where their cursors would start.
  FUN_003c4df0(heroList, heroList + kNmListHeader, 2);
  EXPECT_EQ(cursor_row(heroList), 3);
  gCues.clear();
  pad(0, kR1);
  EXPECT_EQ(fclShopPartyListUpdate(party), 0);
  EXPECT_EQ(shown(), 2);
  EXPECT_EQ(gCues, (std::vector<int32_t>{5}));
  EXPECT_EQ(cursor_row(member(n[1])->equipList), 3);
  // The old name hides at once, the new one shows after five frames.
  EXPECT_EQ(panels(member(n[1])->panels), (std::vector<std::pair<int, int>>{{1, 5}}));
  // Held R1 keeps switching at the repeat words' rate; from the last member it wraps to the hero.
  EXPECT_EQ(fclShopPartyListUpdate(party), 0);  // member 2's list is not open yet: no input
  // R1 is still down, but the press is ignored while member 2's list is opening.
  EXPECT_EQ(shown(), 2);
  settle();
  EXPECT_EQ(state(heroList), kFclListClosed);
  pad(0, kR1);
  fclShopPartyListUpdate(party);
  // Members 3 and 4 haven't joined and have no node, so the step after 2 is 5.
  EXPECT_EQ(shown(), 5);
  settle();
  pad(0, kR1);
  fclShopPartyListUpdate(party);
  EXPECT_EQ(shown(), 1);
  settle();
  pad(0, kL1);
  fclShopPartyListUpdate(party);
  // L1 wraps the other way, from the hero to the last member.
  EXPECT_EQ(shown(), 5);
  // Row 3 has survived every switch, including both wraps.
  EXPECT_EQ(cursor_row(member(n[2])->equipList), 3);
}

TEST_F(ShopPartyTest, WithOnlyTheHeroShouldersDoNothingAndCircleClosesEverything) {
  party = fclShopPartyListCreate(1);
  fclShopPartyListOpen(party);
  settle();
  gCues.clear();
  // A single member leaves nothing to switch to, so there must be neither a move nor a cue.
  for (uint16_t b : {kL1, kR1}) {
    pad(0, b);
    EXPECT_EQ(fclShopPartyListUpdate(party), 0);
    EXPECT_EQ(shown(), 1);
  }
  EXPECT_TRUE(gCues.empty());
  fclShopPartyListDestroy(party);
  // With members, Circle closes every list, also those not shown.
  datSetFlag(336, 1);
  party = fclShopPartyListCreate(1);
  const std::vector<GuestAddress> n = nodes();
  fclShopPartyListOpen(party);
  settle();
  // Opens a list that isn't on screen, so the test can tell closing every list from closing just
  // the shown one.
  nmCmdListRequestOpen(member(n[1])->equipList);
  gCues.clear();
  pad(kCircle, 0);
  EXPECT_EQ(fclShopPartyListUpdate(party), 1);
  EXPECT_EQ(gCues, (std::vector<int32_t>{4}));
  pad(0, 0);
  // The close was reported once by the return of 1; the frames that play it out return 0.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(fclShopPartyListUpdate(party), 0);
  for (GuestAddress m : n) EXPECT_EQ(state(member(m)->equipList), kFclListClosed);
  // The frame and the rows have faded out.
  const GuestAddress partyPanels = qz_guest_read32(view()->panels);
  int32_t count = 0;
  for (GuestAddress q = qz_guest_read32(partyPanels + kNmListHead); q; q = qz_guest_read32(q + kNmNodeNext), ++count) {
    const FclPanel* p = qz_guest_ptr<FclPanel>(qz_guest_read32(q + kNmNodeData));
    EXPECT_EQ(p->state, kFclPanelFinished);
    EXPECT_EQ(p->alpha, 0);
  }
  // The two are the frame and the rows, panels 0 and 3. They stay in the stream after finishing,
  // with alpha 0.
  EXPECT_EQ(count, 2);
  // The member shown stays for the next opening.
  EXPECT_EQ(shown(), 1);
}

TEST_F(ShopPartyTest, RefreshingTheHeroCopiesTheWornPiecesIntoTheRows) {
  put32(0, 5, 4, 0x01);
  party = fclShopPartyListCreate(0);
  const GuestAddress heroList = member(nodes()[0])->equipList;
  const GuestAddress first = qz_guest_read32(heroList + kNmListHead);
  // Nothing is worn yet, so the first row starts with id 0.
  EXPECT_EQ(fclShopListRowOf(first)->item.id, 0);
  DatEquipEntry e{};
  e.itemId = 5;
  e.type = 0x01;
  datSetEquipmentRecord(1, 12, &e);
  // Makes bag record 12 the hero's first worn piece. The refresh has to bring over both the item
  // id, 5, and the record number, 12.
  datSetEquipmentIdx(1, 0, 12);
  fclShopPartyListRefreshMember(1, qz_guest_read32(nodes()[0] + kNmNodeData));
  EXPECT_EQ(fclShopListRowOf(first)->item.id, 5);
  EXPECT_EQ(fclShopListRowOf(first)->item.slot, 12);
  // Only worn position 0 was filled, so the second row must stay empty.
  EXPECT_EQ(fclShopListRowOf(qz_guest_read32(first + kNmNodeNext))->item.id, 0);
}

TEST_F(ShopPartyTest, PanelsDrawTheFrameTheNameAndTheShownRows) {
  using drawtest::Draw;
  using drawtest::drawn;
  for (int32_t layout : {0, 1}) {
    party = fclShopPartyListCreate(layout);
    const GuestAddress heroList = member(nodes()[0])->equipList;
    const GuestAddress rec = qz_guest_read32(heroList + kNmListExtra);
    // Position and row pitch are read from the list's own record, so the expected draws follow
    // whatever the layout set.
    const int32_t lx = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdX)), ly = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdY));
    const int32_t pitch = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdRowStep));
    // This panel belongs to no stream and never gets updates. It comes from the arena so that
    // qz_h2g can turn its pointer into a guest address.
    auto* panel = static_cast<FclPanel*>(sgtest::arena_calloc(1, sizeof(FclPanel), 0));
    panel->x = 7;
    panel->y = 9;
    struct Case {
      int32_t kind, alpha;
      // The stream tells the drawer whose panel it is: the name, kind 1, comes with the member's
      // stream and the others with the view's.
      GuestAddress stream;
    } cases[] = {{0, 200, view()->panels}, {0, 0, view()->panels}, {2, 200, view()->panels}, {1, 150, member(nodes()[0])->panels}};
    for (const Case& k : cases) {
      drawn.clear();
      panel->id = k.kind;
      panel->alpha = static_cast<int16_t>(k.alpha);
      fclShopPartyListDrawPanel(k.stream, qz_h2g(panel), party);
      // Nothing may be drawn at alpha 0 or for kind 2, even though the latter has alpha 200 here.
      if (k.alpha == 0 || k.kind == 2) EXPECT_TRUE(drawn.empty()) << k.kind;
      else if (k.kind == 0) EXPECT_EQ(drawn, (std::vector<Draw>{{'s', layout == 0 ? 96 : 84, 7, 9, 200, 0}}));
      else EXPECT_EQ(drawn, (std::vector<Draw>{{'w', 5, 464, 47, 150, 115}}));  // the hero's given name
    }
    // The rows panel: the layout's frame sprites, then one row drawer call per row.
    drawn.clear();
    panel->id = 3;
    panel->alpha = 255;
    fclShopPartyListDrawPanel(view()->panels, qz_h2g(panel), party);
    ASSERT_FALSE(drawn.empty());
    // Layout 1 places its frame at panel plus list position, while the five sprites of layout 0
    // stay at 0, 0 although the panel is at 7, 9.
    if (layout == 1) EXPECT_EQ(drawn[0], (Draw{'s', 72, 7 + lx, 9 + ly, 255, 0}));
    else
      EXPECT_EQ(std::vector<Draw>(drawn.begin(), drawn.begin() + 5),
                (std::vector<Draw>{{'s', 82, 0, 0, 255, 0}, {'s', 83, 0, 0, 255, 0}, {'s', 84, 0, 0, 255, 0},
                                   {'s', 80, 0, 0, 255, 0}, {'s', 81, 0, 0, 255, 0}}));
    // Then each row as its drawer draws it, at the list position and down by the pitch.
    const std::vector<Draw> panelDraws(drawn.begin() + (layout == 1 ? 1 : 5), drawn.end());
    // The panel's row draws were copied out first; the recorder is then reused for calling the row
    // drawers directly, which gives the expected list.
    drawn.clear();
    int32_t k = 0;
    for (GuestAddress r = qz_guest_read32(heroList + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext), ++k) {
      if (layout == 1) FUN_003fd140(7 + lx, 9 + ly + k * pitch, 255, qz_g2h(heroList), qz_g2h(r));
      else FUN_003fcbe0(7 + lx, 9 + ly + k * pitch, 255, qz_g2h(heroList), qz_g2h(r));
    }
    EXPECT_EQ(k, 4);
    EXPECT_EQ(panelDraws, drawn);
    fclShopPartyListDestroy(party);
    // Keeps TearDown from destroying the view that was just destroyed.
    party = 0;
  }
}

TEST_F(ShopPartyTest, StepListPlaysCursorSoundsAndReportsTheFinalClose) {
  const GuestAddress list = fclShopCreateEquipList(0, 1);
  nmCmdListRequestOpen(list);
  for (int i = 0; i < 30; ++i) fclShopStepList(list);
  gCues.clear();
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = 0x4000;  // down
  EXPECT_EQ(fclShopStepList(list), 0);
  pad(0, 0);
  EXPECT_EQ(gCues, (std::vector<int32_t>{0}));
  // Starts the close. The loop below then stops at the first nonzero return, which must be 1.
  FUN_003c6f50(list);
  int32_t closed = 0;
  for (int i = 0; i < 30 && !closed; ++i) closed = fclShopStepList(list);
  EXPECT_EQ(closed, 1);
  // This list was made by the test itself and not by a view, so TearDown wouldn't free it.
  nmCmdListDestroy(list);
}

}  // namespace
