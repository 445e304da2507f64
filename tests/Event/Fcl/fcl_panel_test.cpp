// Facility panel streams: the empty stream, the delay and the eased move to the targets, the keep
// marker and a restart in mid-move, the arc, the search by id, the extra bytes, the walk and the
// preset builders; with the executable's two angle constants planted in guest memory.
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr int16_t K = kFclKeep;

struct Walked {
  GuestAddress stream, panel, arg;
};
std::vector<Walked> gWalked;
void record_walk(GuestAddress stream, GuestAddress panel, GuestAddress arg) { gWalked.push_back({stream, panel, arg}); }

class FclPanelStreamTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    qz_guest_write32(kFclEaseAngle, 0x3FC90FDB);         // pi / 2
    qz_guest_write32(kFclDegreesToRadians, 0x3C8EFA35);  // pi / 180
    gWalked.clear();
    stream = fclPanelStreamCreate(0x1234);
    ASSERT_NE(stream, 0u);
  }
  void TearDown() override {
    fclPanelStreamDestroy(stream);
    Guest::TearDown();
  }
  GuestAddress start(const FclPanelRecord& r) {
    const GuestAddress p = fclPanelStreamStartPanel(stream, r.kind, r.extra);
    fclPanelStreamApplyRecord(p, &r);
    return p;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) fclPanelStreamUpdate(stream);
  }
  static FclPanel& at(GuestAddress p) { return *qz_guest_ptr<FclPanel>(p); }
  QzpcEeFloatModeScope mode;
  GuestAddress stream = 0;
};

TEST_F(FclPanelStreamTest, TheStreamIsTheUserBlockOfAListThatStepsItsPanels) {
  const auto* s = qz_guest_ptr<FclPanelStream>(stream);
  EXPECT_EQ(s->owner, 0x1234u);
  EXPECT_EQ(nmListGetUserData(s->list), stream);
  EXPECT_EQ(qz_guest_read32(s->list + kNmListCheckFn), 0x3DF4A0u);
  // Empty: settled, stepping changes nothing, the walk calls nothing.
  EXPECT_EQ(fclPanelStreamIsSettled(stream), 1);
  frames(3);
  fclPanelStreamForEach(stream, record_walk, 7);
  EXPECT_TRUE(gWalked.empty());
  EXPECT_EQ(fclPanelStreamFind(stream, 0), 0u);
  fclPanelStreamDestroy(0);  // accepted
}

TEST_F(FclPanelStreamTest, APanelWaitsItsDelayThenEasesPositionAndFadesAlphaToItsTargets) {
  struct Case {
    int16_t delay;
    int waits;  // frames before the first moving frame
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.delay);
    const GuestAddress p = start({9, 0, 0, 0, 100, -40, 0, 90, 0, 255, c.delay, 2});
    EXPECT_EQ(at(p).state, kFclPanelWaiting);
    EXPECT_EQ(fclPanelStreamIsSettled(stream), 0);
    frames(c.waits);
    EXPECT_EQ(at(p).state, kFclPanelFirstStraight);
    EXPECT_EQ(at(p).delay, 0);
    EXPECT_EQ(at(p).x, 0);
    EXPECT_EQ(at(p).alpha, 0);
    // First moving frame: f = sin(pi/4) = 0.7071 eases x, y and the angle; alpha is linear.
    frames(1);
    EXPECT_EQ(at(p).state, kFclPanelStraight);
    EXPECT_EQ(at(p).step, 1);
    EXPECT_EQ(at(p).x, 70);
    EXPECT_EQ(at(p).y, -28);
    EXPECT_EQ(at(p).angle, 63);
    EXPECT_EQ(at(p).alpha, 127);
    EXPECT_EQ(fclPanelStreamIsSettled(stream), 0);
    // The duration's frame lands on the targets and settles.
    frames(1);
    EXPECT_EQ(at(p).x, 100);
    EXPECT_EQ(at(p).y, -40);
    EXPECT_EQ(at(p).angle, 90);
    EXPECT_EQ(at(p).alpha, 255);
    EXPECT_EQ(at(p).step, 0);
    EXPECT_EQ(at(p).state, kFclPanelFinished);
    EXPECT_TRUE(at(p).flags & kFclPanelSettled);
    EXPECT_EQ(fclPanelStreamIsSettled(stream), 1);
    frames(2);  // finished panels stay put, and stay in the stream
    EXPECT_EQ(at(p).x, 100);
    EXPECT_EQ(fclPanelStreamFind(stream, 9), p);
  }
}

TEST_F(FclPanelStreamTest, AKeepStartRestartedInMidMoveGoesOnFromWhereThePanelIs) {
  const GuestAddress p = start({4, 0, 0, 0, 100, 0, 0, 0, 0, 200, 0, 4});
  frames(2);  // waited, then step 1 of 4: f = sin(pi/8) = 0.3827
  ASSERT_EQ(at(p).x, 38);
  ASSERT_EQ(at(p).alpha, 50);
  // Restart: waiting again, values untouched until the record says otherwise.
  EXPECT_EQ(fclPanelStreamStartPanel(stream, 4, 0), p);
  EXPECT_EQ(at(p).state, kFclPanelWaiting);
  EXPECT_EQ(at(p).x, 38);
  // x and alpha keep their current values as start, x1 and alpha1 keep their targets; y is set.
  const FclPanelRecord again{4, 0, K, 10, K, 30, K, K, K, K, 0, 2};
  fclPanelStreamApplyRecord(p, &again);
  EXPECT_EQ(at(p).x0, 38);
  EXPECT_EQ(at(p).x1, 100);
  EXPECT_EQ(at(p).y, 10);
  EXPECT_EQ(at(p).alpha0, 50);
  EXPECT_EQ(at(p).alpha1, 200);
  frames(2);  // the new move counts from 1: 38 + 62 x 0.7071
  EXPECT_EQ(at(p).step, 1);
  EXPECT_EQ(at(p).x, 81);
  EXPECT_EQ(at(p).y, 24);
  EXPECT_EQ(at(p).alpha, 125);
  frames(1);
  EXPECT_EQ(at(p).x, 100);
  EXPECT_EQ(at(p).alpha, 200);
}

TEST_F(FclPanelStreamTest, AnArcPanelRunsOnTheCircleAndLandsOnTheRecordsTarget) {
  const GuestAddress p = start({2, 0, 0, 0, 10, 20, 0, 90, 0, 255, 0, 2});
  at(p).flags |= kFclPanelArc;  // set by the owner before the delay runs out
  frames(1);
  EXPECT_EQ(at(p).state, kFclPanelFirstArc);
  frames(1);
  // angle 63: (320 + 464 cos 63deg, 504 - 464 sin 63deg) = (530.6, 90.6).
  EXPECT_EQ(at(p).state, kFclPanelOnArc);
  EXPECT_EQ(at(p).angle, 63);
  EXPECT_EQ(at(p).x, 530);
  EXPECT_EQ(at(p).y, 90);
  frames(1);
  EXPECT_EQ(at(p).x, 10);  // not the last arc point (320, 40)
  EXPECT_EQ(at(p).y, 20);
  EXPECT_EQ(at(p).angle, 90);
  EXPECT_TRUE(at(p).flags & kFclPanelSettled);
}

TEST_F(FclPanelStreamTest, PanelsAreFoundByIdInListOrderAndCarryTheirExtraBytes) {
  const GuestAddress fresh = fclPanelStreamStartPanel(stream, 5, 8);
  // Not yet given a record: its id is 0.
  EXPECT_EQ(fclPanelStreamFind(stream, 0), fresh);
  EXPECT_EQ(fclPanelStreamFind(stream, 5), 0u);
  EXPECT_EQ(at(fresh).extra, fresh + sizeof(FclPanel));
  EXPECT_EQ(at(fresh).node + kNmNodeHeaderSize, fresh);
  EXPECT_EQ(qz_guest_read32(at(fresh).node + kNmNodeId), 1u);  // the list's count + 1
  const FclPanelRecord r{5, 8, 0, 0, 0, 0, 0, 0, 0, 255, 0, 1};
  fclPanelStreamApplyRecord(fresh, &r);
  qz_guest_write32(at(fresh).extra, 0xBEEF);
  // Two panels with one id: the first is found and restarted; a restart keeps the extra block.
  const GuestAddress second = fclPanelStreamStartPanel(stream, 6, 0);
  fclPanelStreamApplyRecord(second, &r);
  EXPECT_EQ(at(second).extra, 0u);
  EXPECT_EQ(qz_guest_read32(at(second).node + kNmNodeId), 2u);
  EXPECT_EQ(fclPanelStreamFind(stream, 5), fresh);
  EXPECT_EQ(fclPanelStreamStartPanel(stream, 5, 64), fresh);
  EXPECT_EQ(qz_guest_read32(at(fresh).extra), 0xBEEFu);
  // The walk goes head to tail with the stream and the caller's value.
  fclPanelStreamForEach(stream, record_walk, 77);
  ASSERT_EQ(gWalked.size(), 2u);
  EXPECT_EQ(gWalked[0].panel, fresh);
  EXPECT_EQ(gWalked[1].panel, second);
  EXPECT_EQ(gWalked[0].stream, stream);
  EXPECT_EQ(gWalked[1].arg, 77u);
}

TEST_F(FclPanelStreamTest, PresetBuildersTakeTheirTablesRowWithTheCallersDelay) {
  struct Case {
    int32_t id, which;
    FclPanelRecord want;
  };
  const Case cases[] = {
      {0, 0, {0, 0, -60, 0, 0, 0, 0, 0, 0, 255, 3, 10}},  {0, 1, {0, 0, K, 0, 0, 0, 0, 0, K, 0, 3, 10}},
      {11, 0, {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1}},     {11, 1, {11, 0, 0, 0, 0, 0, 0, 0, 255, 0, 3, 18}},
      {14, 1, {14, 0, 0, 0, 0, 0, 0, 0, 255, 0, 3, 8}},   {17, 0, {17, 0, -600, 0, 0, 0, 0, 0, 0, 255, 3, 14}},
      {21, 1, {21, 52, 0, 0, 0, 0, 0, 0, K, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id * 10 + c.which);
    FclPanelRecord got{};
    fclCombineListGetPanelPreset(&got, c.id, c.which, 3);
    EXPECT_EQ(0, memcmp(&got, &c.want, sizeof got));
  }
  // The shop party list: id 0 slides in from x 400 at full alpha, and out from wherever it is.
  const GuestAddress p = fclPanelStreamStartShopPartyListPanel(stream, 0, 0, 2);
  EXPECT_EQ(at(p).x, 400);
  EXPECT_EQ(at(p).alpha, 255);
  EXPECT_EQ(at(p).delay, 2);
  EXPECT_EQ(at(p).duration, 6);
  frames(9);
  ASSERT_EQ(at(p).x, 0);
  EXPECT_EQ(fclPanelStreamStartShopPartyListPanel(stream, 0, 1, 0), p);
  EXPECT_EQ(at(p).x0, 0);
  EXPECT_EQ(at(p).x1, 400);
  EXPECT_EQ(at(p).alpha0, 255);
  EXPECT_EQ(at(p).alpha1, 0);
  EXPECT_EQ(at(p).duration, 10);
  const GuestAddress row = fclPanelStreamStartShopPartyListPanel(stream, 3, 0, 0);
  EXPECT_EQ(at(row).id, 3);
  EXPECT_EQ(at(row).alpha, 0);
  EXPECT_EQ(at(row).alpha1, 255);
}

}  // namespace
