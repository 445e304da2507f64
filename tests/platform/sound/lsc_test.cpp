// The link controller's server over its 32 objects with stand-in stages, its initialisation and
// free-object search, and the AIX server over its 4 player records.
#include "platform/sound/lsc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<char, GuestAddress>>& seen() {
  static std::vector<std::pair<char, GuestAddress>> v;
  return v;
}
GuestAddress object(int i) { return kLscObjects + kLscObjectBytes * static_cast<uint32_t>(i); }
void set_state(GuestAddress o, uint32_t s) {
  const uint32_t i = qz_guest_read32(o + kLscCurrent);
  qz_guest_write32(o + kLscEntryState + kLscEntryBytes * i, s);
}
// Stand-ins: the start stage moves the entry to reading, the reading stage finishes it.
void start(GuestAddress o) {
  seen().push_back({'s', o});
  set_state(o, kLscStateReading);
}
void reading(GuestAddress o) {
  seen().push_back({'r', o});
  set_state(o, kLscStateNext);
}
void next(GuestAddress o) { seen().push_back({'n', o}); }
void aix(GuestAddress p) { seen().push_back({'a', p}); }
constexpr LscStages kStandIns = {start, reading, next};

class LinkController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    qz_guest_write32(kLscInitCount, 0);
    std::memset(qz_g2h(kLscObjects), 0xAB, kLscObjectBytes * kLscObjectCount);
    EXPECT_EQ(func_0055dc88(), 1);  // the first initialisation clears every object
    EXPECT_EQ(func_0055dc88(), 2);
    lsc_use_stages(&kStandIns);
    aix_use_step(aix);
    seen().clear();
  }
  void TearDown() override {
    lsc_use_stages(nullptr);
    aix_use_step(nullptr);
  }
  static void running(int i, int32_t current, uint32_t state) {
    const GuestAddress o = object(i);
    *qz_guest_ptr<uint8_t>(o + kLscInUse) = 1;
    *qz_guest_ptr<uint8_t>(o + kLscStatus) = kLscRunning;
    qz_guest_write32(o + kLscCurrent, static_cast<uint32_t>(current));
    qz_guest_write32(o + kLscQueued, 2);
    set_state(o, state);
  }
};

TEST_F(LinkController, OnlyRunningObjectsWithQueuedEntriesStepInOrder) {
  for (int i = 0; i < kLscObjectCount; ++i) EXPECT_EQ(*qz_guest_ptr<uint8_t>(object(i)), 0) << i;
  EXPECT_EQ(lsc_SearchFreeObj(), object(0));
  running(0, 1, kLscStateStart);     // start, then reading, then next entry in one step
  running(3, 0, kLscStateReading);   // reading, then next entry
  running(5, 0, kLscStateNext);      // next entry only
  running(7, 0, kLscStateStart);     // paused
  *qz_guest_ptr<uint8_t>(object(7) + kLscPaused) = 1;
  running(8, 0, kLscStateStart);     // not running
  *qz_guest_ptr<uint8_t>(object(8) + kLscStatus) = 1;
  running(9, 0, kLscStateStart);     // nothing queued
  qz_guest_write32(object(9) + kLscQueued, 0);
  running(10, 0, kLscStateStart);    // not in use
  *qz_guest_ptr<uint8_t>(object(10) + kLscInUse) = 0;
  running(11, 0, 7);                 // a state no stage takes
  EXPECT_EQ(lsc_SearchFreeObj(), object(1));
  func_0055d730();
  const std::vector<std::pair<char, GuestAddress>> want = {
      {'s', object(0)}, {'r', object(0)}, {'n', object(0)}, {'r', object(3)}, {'n', object(3)}, {'n', object(5)}};
  EXPECT_EQ(seen(), want);
}

TEST_F(LinkController, AllObjectsInUseLeaveNoFreeOne) {
  for (int i = 0; i < kLscObjectCount; ++i) *qz_guest_ptr<uint8_t>(object(i)) = 1;
  EXPECT_EQ(lsc_SearchFreeObj(), 0u);
}

TEST_F(LinkController, TheAixServerStepsThePlayersInUseInRecordOrder) {
  const auto player = [](int i) { return kAixPlayers + kAixPlayerBytes * static_cast<uint32_t>(i); };
  std::memset(qz_g2h(kAixPlayers), 0, kAixPlayerBytes * kAixPlayerCount);
  *qz_guest_ptr<uint8_t>(player(1)) = 1;
  *qz_guest_ptr<uint8_t>(player(2)) = 2;  // only a first byte of 1 is in use
  *qz_guest_ptr<uint8_t>(player(3)) = 1;
  func_00553fa8();
  const std::vector<std::pair<char, GuestAddress>> want = {{'a', player(1)}, {'a', player(3)}};
  EXPECT_EQ(seen(), want);
}

}  // namespace
