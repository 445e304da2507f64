// Sequences: priority order, start and end delays, the done follow-up, the handler's end and the
// release of every node on destruction.
#include <cstring>
#include <string>

#include "Text/nm_sequence.h"
#include "nm_fixture.h"

namespace {

using namespace nmtest;

// Drives a sequence context with small templates whose update, draw and destroy functions each
// write a line to gLog, so order and frame numbers can be compared as text. A test creates nodes,
// writes into a node's work word the frame in which it is to finish, and calls frame(), which
// advances gFrame before updating and drawing. SetUp resets the shared log, the frame and the
// handler's end, so a test's first frame is 1.
std::vector<std::string> gLog;
int gFrame = 0;
// Nodes report done in the frame their work word names (0: never).
std::string name_of(GuestAddress node) { return qz_guest_ptr<const char>(rd(node + kNmNodeData) + kNmSeqNodeName); }
// A finishing node hands back the guest function handle of nmStepDone as its follow-up step; 0
// keeps it running. A work word of 0 is ruled out first, so an untouched node runs on.
GuestAddress update(GuestAddress, GuestAddress node) {
  gLog.push_back("u " + name_of(node) + " " + std::to_string(gFrame));
  const uint32_t done_in = rd(nmSeqNodeGetWork(node));
  return done_in && static_cast<int>(done_in) == gFrame ? guest_fn((void*)nmStepDone, "iii") : 0;
}
int32_t draw(GuestAddress, GuestAddress node) {
  gLog.push_back("d " + name_of(node));
  return 0;
}
int32_t destroy(GuestAddress, GuestAddress node) {
  gLog.push_back("x " + name_of(node) + " " + std::to_string(gFrame));
  return 0;
}
int32_t gEndIn = 0;
int32_t handler(GuestAddress) { return gEndIn == gFrame; }

class NmSeq : public Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gLog.clear();
    gFrame = 0;
    // gFrame counts up from 0, so -1 keeps handler() from ending the sequence until a test names a
    // frame.
    gEndIn = -1;
  }
  GuestAddress tpl(const char* name) {
    const GuestAddress t = next_;
    next_ += 64;
    std::memset(qz_g2h(t), 0, kNmSeqTemplateSize);
    qz_guest_write32(t + kNmSeqTplDestroy, guest_fn((void*)destroy, "iii"));
    qz_guest_write32(t + kNmSeqTplUpdate, guest_fn((void*)update, "iii"));
    qz_guest_write32(t + kNmSeqTplDraw, guest_fn((void*)draw, "iii"));
    qz_guest_write32(t + kNmSeqTplWorkSize, 4);
    std::strncpy(qz_guest_ptr<char>(t + kNmSeqTplName), name, 16);
    return t;
  }
  void frame(GuestAddress s, int32_t expect = 0) {
    ++gFrame;
    EXPECT_EQ(nmSeqUpdate(s), expect) << gFrame;
    nmSeqDraw(s);
  }
  std::vector<std::string> only(char kind) const {
    std::vector<std::string> out;
    for (const auto& l : gLog)
      if (l[0] == kind) out.push_back(l);
    return out;
  }
  GuestAddress next_ = 0x01C70000;
};

TEST_F(NmSeq, LowerPrioritiesRunFirstAndEqualOnesInTheirOrder) {
  const GuestAddress s = nmSeqAllocContext(0, 8);
  EXPECT_EQ(nmSeqGetExtra(s), rd(s + kNmListExtra) + 48);
  nmSeqCreateNode(s, 5, tpl("a"), 0, 0);
  // Made second but with priority 3, it must run before a and c, which share 5 and keep their
  // creation order.
  const GuestAddress b = nmSeqCreateNode(s, 3, tpl("b"), 0, 0);
  nmSeqCreateNode(s, 5, tpl("c"), 0, 0);
  EXPECT_EQ(rd(rd(b + kNmNodeData) + kNmSeqNodeHash), static_cast<uint32_t>('b'));
  EXPECT_EQ(rd(rd(b + kNmNodeData) + kNmSeqNodeState), kNmSeqNodeWaiting);
  frame(s);
  EXPECT_EQ(only('u'), (std::vector<std::string>{"u b 1", "u a 1", "u c 1"}));
  EXPECT_EQ(rd(rd(b + kNmNodeData) + kNmSeqNodeState), 0u);
  nmSeqDestroyContext(s);
  EXPECT_EQ(live(), live_at_start);
}

TEST_F(NmSeq, StartDelayEndDelayAndTheDoneStep) {
  const GuestAddress s = nmSeqAllocContext(0, 0);
  // A start delay of 2 sits out frames 1 and 2, so the first update comes in frame 3.
  const GuestAddress late = nmSeqCreateNode(s, 1, tpl("late"), 2, 0);
  const GuestAddress two = nmSeqCreateNode(s, 2, tpl("two"), 0, 2);
  const GuestAddress zero = nmSeqCreateNode(s, 3, tpl("zero"), 0, 0);
  qz_guest_write32(nmSeqNodeGetWork(zero), 2);  // done in frame 2
  qz_guest_write32(nmSeqNodeGetWork(two), 2);
  (void)late;
  for (int i = 0; i < 6; ++i) frame(s);
  // The late node is first updated in the third frame.
  std::vector<std::string> late_updates;
  for (const auto& l : only('u'))
    if (l.rfind("u late", 0) == 0) late_updates.push_back(l);
  ASSERT_FALSE(late_updates.empty());
  EXPECT_EQ(late_updates.front(), "u late 3");
  // Done in frame 2: no longer drawn from then on; end delay 0 goes in frame 3, end delay 2 in 5.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "d zero"), 1);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "d two"), 1);
  const auto x = only('x');
  // The destroy call comes at done frame + 1 + end delay: 2 + 1 + 0 = 3 for zero, 2 + 1 + 2 = 5
  // for two.
  EXPECT_EQ(x, (std::vector<std::string>{"x zero 3", "x two 5"}));
  EXPECT_EQ(rd(rd(two + kNmNodeData) + kNmSeqNodeState), 0u);  // freed: its bytes zeroed
  nmSeqDestroyContext(s);
}

TEST_F(NmSeq, TheFinishingNodeAfterAFreedOneIsLookedAtInTheNextFrame) {
  const GuestAddress s = nmSeqAllocContext(0, 0);
  const GuestAddress a = nmSeqCreateNode(s, 1, tpl("a"), 0, 0);
  const GuestAddress b = nmSeqCreateNode(s, 2, tpl("b"), 0, 1);
  qz_guest_write32(nmSeqNodeGetWork(a), 1);
  qz_guest_write32(nmSeqNodeGetWork(b), 1);
  for (int i = 0; i < 4; ++i) frame(s);
  // b is done in frame 1 with end delay 1 and would go in 1 + 1 + 1 = 3, but a's release in frame
  // 2 costs it one step of its countdown, so it goes in 4.
  EXPECT_EQ(only('x'), (std::vector<std::string>{"x a 2", "x b 4"}));
  nmSeqDestroyContext(s);
}

TEST_F(NmSeq, AHandlerEndingInFrameNReleasesEveryNodeInFrameNPlusOne) {
  gEndIn = 2;
  const GuestAddress s = nmSeqAllocContext(guest_fn((void*)handler, "ii"), 0);
  nmSeqCreateNode(s, 1, tpl("act"), 0, 0);
  nmSeqCreateNode(s, 2, tpl("wait"), 9, 0);
  // Left alone, fin would be destroyed in frame 1 + 1 + 5 = 7 and wait would not start before
  // frame 10; the handler's end in frame 2 overrules both.
  const GuestAddress fin = nmSeqCreateNode(s, 3, tpl("fin"), 0, 5);
  qz_guest_write32(nmSeqNodeGetWork(fin), 1);
  frame(s);
  frame(s);
  // The update that releases the nodes is the one that returns 1; the frame in which the handler
  // reports its end still returns 0.
  frame(s, 1);
  const auto x = only('x');
  EXPECT_EQ(x.size(), 3u);
  for (const auto& l : x) EXPECT_EQ(l.back(), '3');
  EXPECT_EQ(rd(s + kNmListHead), 0u);
  nmSeqDestroyContext(s);
  EXPECT_EQ(live(), live_at_start);
  EXPECT_EQ(nmSeqUpdate(0), -1);
}

TEST_F(NmSeq, DestroyingReleasesWaitingAndFinishingNodesToo) {
  const GuestAddress s = nmSeqAllocContext(0, 0);
  nmSeqCreateNode(s, 1, tpl("act"), 0, 0);
  nmSeqCreateNode(s, 2, tpl("wait"), 9, 0);
  const GuestAddress fin = nmSeqCreateNode(s, 3, tpl("fin"), 0, 5);
  qz_guest_write32(nmSeqNodeGetWork(fin), 1);
  frame(s);
  // Drops the lines of frame 1, so the three x lines counted below come from the destruction
  // alone.
  gLog.clear();
  nmSeqDestroyContext(s);
  EXPECT_EQ(only('x').size(), 3u);
  EXPECT_EQ(live(), live_at_start);
  EXPECT_EQ(nmSeqCreateNode(0, 1, tpl("none"), 0, 0), 0u);
}

}  // namespace
