// The battle packet scheduler: the life of a packet through its waits, delay, run and linger;
// waits on other packets by UID, action and kind; the cancel step and teardown of all; the core
// packet kinds and battle UIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_main.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"

namespace {

// The packet lists live in this block of guest memory, and one test puts its own counter directly
// after it, so the bytes past BtlWork must stay free.
constexpr GuestAddress kWork = 0x1E00000;

// All recording callbacks append to this one log: "x" for a run, "+x" for init, "~x" for destroy.
// Tests clear it before the passes they measure, so that its exact content and order can be
// compared.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// Payload of the recording packets: a name letter and how many runs before it reports done.
struct Rec {
  char name;
  int32_t runsLeft;
  int32_t answer;  // what the query callback answers
};
// The count drops before it is tested, so 1 is done on the first run, and 3 returns 0, 0, then 1.
// A nonzero return tells the scheduler that the packet has finished.
int32_t rec_update(void* p) {
  auto* r = static_cast<Rec*>(p);
  calls().push_back(std::string(1, r->name));
  return --r->runsLeft <= 0;
}
int32_t rec_init(void* p) {
  calls().push_back(std::string("+") + static_cast<Rec*>(p)->name);
  return 0;
}
int32_t rec_destroy(void* p) {
  calls().push_back(std::string("~") + static_cast<Rec*>(p)->name);
  return 0;
}
int32_t rec_query(void* p) { return static_cast<Rec*>(p)->answer; }

// Packets store callbacks as guest addresses, so a host function has to be registered first, under
// the signature string for its shape.
GuestAddress fn(int32_t (*f)(void*)) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "ip"); }

class BtlPacketTest : public ::testing::Test {
 protected:
  // Zeroing the work block empties the packet lists, and the fixed counter makes UIDs predictable.
  // One test calls this again for each of its cases.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    const uint64_t one = 1;
    std::memcpy(qz_g2h(kBtlUidCounter), &one, 8);
    calls().clear();
  }
  static BtlWork* work() { return qz_guest_ptr<BtlWork>(kWork); }
  // A recording packet that reports done after `runs` runs.
  static BtlPacket* make(char name, int32_t runs = 1, uint32_t kind = 0x800) {
    // The packet comes back unregistered so that a test can still set waits, delay and linger. The
    // payload must be filled before registration, because init runs there and reads the name.
    BtlPacket* p = btlPacketCreate(kind, sizeof(Rec));
    *static_cast<Rec*>(qz_g2h(p->payload)) = Rec{name, runs, 0};
    p->init = fn(rec_init);
    p->update = fn(rec_update);
    p->destroy = fn(rec_destroy);
    p->query = fn(rec_query);
    return p;
  }
  static Rec* rec(BtlPacket* p) { return static_cast<Rec*>(qz_g2h(p->payload)); }
  // Passes over list 0 until `name` has run; the number of the pass, or 0 within `limit`.
  static int pass_of_run(char name, int limit = 20) {
    // Passes are counted from this call, not from the packet's registration. Clearing the log each
    // time keeps an earlier run from matching, and the exact comparison ignores "+x" and "~x".
    for (int i = 1; i <= limit; ++i) {
      calls().clear();
      btlPacketUpdateList(0);
      for (const std::string& c : calls())
        if (c == std::string(1, name)) return i;
    }
    return 0;
  }
  static bool gone(char name) {
    for (const std::string& c : calls())
      if (c == std::string("~") + name) return true;
    return false;
  }
};

TEST_F(BtlPacketTest, CreationClearsTheRecordAndRegistrationAppendsWithAFreshUid) {
  BtlPacket* a = btlPacketCreate(0x901, 12);
  EXPECT_EQ(a->kindId, 0x901u);
  EXPECT_EQ(a->flags, 0x31);
  EXPECT_EQ(a->payload, qz_h2g(a) + sizeof(BtlPacket));
  // Kind 1 is the wait that is met at once, so a packet whose waits are left alone can run in its
  // first pass.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a->startWaits[i].kind, 1) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a->endWaits[i].kind, 1) << i;
  EXPECT_EQ(btlPacketCreate(0x902, 0)->payload, 0u);

  BtlPacket* p = make('a');
  BtlPacket* q = make('b');
  EXPECT_EQ(btlPacketRegister(p, 2), 2u);  // the counter starts at 1
  EXPECT_EQ(btlPacketRegister(q, 2), 3u);
  // Both inits have run though no pass was made: registration itself calls them.
  EXPECT_EQ(calls(), (std::vector<std::string>{"+a", "+b"}));
  EXPECT_EQ(p->flags & kBtlPacketRegistered, kBtlPacketRegistered);
  EXPECT_EQ(p->list, 2);
  EXPECT_EQ(work()->packetLists[2].head, qz_h2g(p));
  EXPECT_EQ(work()->packetLists[2].tail, qz_h2g(q));
  EXPECT_EQ(q->prev, qz_h2g(p));
  EXPECT_EQ(btlPacketCount(), 2);  // unregistered packets are not in any list
}

// No engine memory gives no packet (a script's command once cleared a packet through null).
TEST_F(BtlPacketTest, NoMemoryGivesNoPacket) {
  engine_standin::state().fail = true;
  EXPECT_EQ(btlPacketCreate(0x901, 12), nullptr);
  // The same request now succeeds, so the null came from the failed allocation and not from the
  // arguments.
  engine_standin::state().fail = false;
  EXPECT_NE(btlPacketCreate(0x901, 12), nullptr);
}

TEST_F(BtlPacketTest, ALifeOfWaitsDelayRunAndLingerTakesItsFrames) {
  struct Case {
    const char* what;
    uint8_t startKind;
    uint64_t startParam;
    int16_t delay, linger;
    int32_t runs;
    int runPass, gonePass;  // pass of the first run; pass in which it is torn down
  };
  // A pass of 0 means it did not happen within the twelve passes. With frame wait 5, passes 1 to 6
  // see counts 0 to 5, so the run comes in pass 6. With delay 2 and linger 3, passes 1 and 2 are
  // held, pass 3 runs, and teardown follows in pass 6.
  const Case cases[] = {
      {"nothing to wait for: runs and goes in the first pass", 1, 0, 0, 0, 1, 1, 1},
      {"frame wait 5: the waits see the count before the increment", 2, 5, 0, 0, 1, 6, 6},
      {"a delay of 2 then a linger of 3", 1, 0, 2, 3, 1, 3, 6},
      {"an update done on its third run", 1, 0, 0, 0, 3, 1, 3},
      {"an unknown wait kind never holds", 13, 0, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    BtlPacket* p = make('p', c.runs);
    // The second slot is used while the first keeps its default, which shows that one unmet wait
    // in either place is enough to hold the packet.
    p->startWaits[1] = BtlPacketWait{c.startKind, {}, c.startParam};
    p->startDelay = c.delay;
    p->linger = c.linger;
    btlPacketRegister(p, 0);
    int run = 0, goneAt = 0;
    for (int i = 1; i <= 12 && !goneAt; ++i) {
      calls().clear();
      btlPacketUpdateList(0);
      for (const std::string& s : calls())
        if (s == "p" && !run) run = i;
      if (gone('p')) goneAt = i;
    }
    EXPECT_EQ(run, c.runPass) << c.what;
    EXPECT_EQ(goneAt, c.gonePass) << c.what;
    // A check for all cases would fail on the unknown wait kind, whose packet is still registered
    // here.
    if (c.runs == 3) {
      EXPECT_EQ(btlPacketCount(), 0) << c.what;
    }
  }
}

TEST_F(BtlPacketTest, APausedPacketKeepsItsCountersAndATeardownRequestEndsItAtOnce) {
  BtlPacket* p = make('p');
  p->startWaits[0] = BtlPacketWait{kBtlWaitFrames, {}, 3};
  btlPacketRegister(p, 0);
  btlPacketUpdateList(0);
  p->pause = 1;
  for (int i = 0; i < 5; ++i) btlPacketUpdateList(0);
  // The one unpaused pass raised the count to 1 and the five paused passes left it there. The next
  // three passes see 1, 2 and 3, and the last of them meets the wait.
  EXPECT_EQ(p->frameCount, 1);
  p->pause = 0;
  EXPECT_EQ(pass_of_run('p'), 3);  // passes 2, 3 and 4 of its own count

  // With 100 runs to go, it cannot finish by itself, so its end can only come from the request.
  BtlPacket* q = make('q', 100);
  btlPacketRegister(q, 0);
  btlPacketUpdateList(0);
  q->flags |= kBtlPacketTeardown;
  calls().clear();
  btlPacketUpdateList(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"~q"}));
  EXPECT_EQ(btlPacketCount(), 0);
}

TEST_F(BtlPacketTest, WaitsOnOtherPacketsSeeOnlyCountedOnesOnTheLow62Bits) {
  BtlPacket* held = make('h', 3, 0x123);
  held->actionUid = 0x40000000000000AAull;  // high bits set: compared on the low 62
  // No pass is made before the first check, so this wait keeps the packet in its waiting state
  // there.
  held->startWaits[0] = BtlPacketWait{kBtlWaitFrames, {}, 1};
  const uint64_t uid = btlPacketRegister(held, 1);
  const uint64_t other = uid + 100;
  struct Case {
    uint8_t kind;
    uint64_t param;
    bool holds;
  };
  auto check = [](const std::vector<Case>& cases, const char* when) {
    for (const Case& c : cases) {
      const BtlPacketWait w{c.kind, {}, c.param};
      EXPECT_EQ(btlPacketCheckWaitCondition(&w, 0) != 0, c.holds) << when << ": kind " << int(c.kind);
    }
  };
  const uint64_t hi = 0xC000000000000000ull;
  // Here "holds" means that the condition is met. Kinds 3, 6 and 9 need a matching packet, while
  // 4, 7 and 10 need none. Kinds 5, 8 and 11 are also met when nothing matches, so a wait on a
  // vanished packet cannot block for ever.
  check({{3, uid | hi, true}, {3, other, false}, {4, uid, false}, {4, other, true},
         {5, uid, false}, {5, other, true}, {6, 0xAA, true}, {7, 0xAA, false}, {8, 0xAA, false},
         {8, 0xBB, true}, {9, 0x123, true}, {9, 0x124, false}, {10, 0x123, false}, {10, 0x124, true},
         {11, uid, false}, {11, other, true}, {12, 0xAA, false}},
        "waiting");
  // The first pass sees count 0 and waits; the second sees 1 and runs. Two of the three runs
  // remain, so the packet is still there to be found.
  rec(held)->answer = 1;
  btlPacketUpdateList(1);
  btlPacketUpdateList(1);  // now running
  check({{5, uid, true}, {8, 0xAA, true}, {11, uid, true}, {12, 0xAA, true}}, "running");
  held->query = 0;
  check({{11, uid, false}, {12, 0xAA, false}}, "no query callback");
  // The lookup also returns a packet that is already running.
  EXPECT_EQ(btlPacketFindWaitingByUid(uid, kBtlUidMask), held);
  EXPECT_EQ(btlPacketFindFirstByActionUID(0xAA, kBtlUidMask), held);

  // Without this flag the waits treat the packet as gone, yet it stays in its list and both
  // counting functions still include it.
  held->flags &= ~kBtlPacketCounted;
  check({{3, uid, false}, {4, uid, true}, {6, 0xAA, false}, {9, 0x123, false}, {11, uid, true}}, "not counted");
  EXPECT_EQ(btlPacketFindWaitingByUid(uid, kBtlUidMask), nullptr);
  EXPECT_EQ(btlPacketCount(), 1);
  EXPECT_EQ(btlPacketCountById(0x123), 1);
  EXPECT_EQ(btlPacketCountById(0x124), 0);
}

TEST_F(BtlPacketTest, APacketChainedOnAnotherStartsWhenItIsGone) {
  BtlPacket* first = make('a', 2);
  const uint64_t uid = btlPacketRegister(first, 0);
  // Registered second, it is reached after 'a' in each pass; starting in the very pass that ends
  // 'a' depends on that order.
  BtlPacket* then = make('b');
  then->startWaits[0] = BtlPacketWait{kBtlWaitUidGone, {}, uid};
  btlPacketRegister(then, 0);
  calls().clear();
  btlPacketUpdateList(0);
  btlPacketUpdateList(0);
  // 'a' ends in pass 2 before 'b' is reached in that pass, so 'b' starts in the same pass.
  EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a", "~a", "b", "~b"}));
}

TEST_F(BtlPacketTest, APacketRegisteredDuringAPassRunsInThatPass) {
  // It is static because a member function of a local struct cannot use the enclosing function's
  // automatic variables.
  static BtlPacket* spawned;
  struct Spawner {
    static int32_t update(void*) {
      calls().push_back("s");
      spawned = make('n');
      btlPacketRegister(spawned, 0);
      // Reporting done at once limits the spawner to a single new packet.
      return 1;
    }
  };
  BtlPacket* s = btlPacketCreate(0x800, 0);
  s->update = fn(Spawner::update);
  btlPacketRegister(s, 0);
  btlPacketRegister(make('t'), 0);  // 's' is not the tail, so the new packet is reached
  calls().clear();
  btlPacketUpdateList(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"s", "+n", "t", "~t", "n", "~n"}));
}

TEST_F(BtlPacketTest, TheCancelStepSparesLoadersAndTeardownOfAllEndsEveryList) {
  BtlPacket* loader = make('l', 100);
  loader->flags &= ~kBtlPacketCancellable;
  btlPacketRegister(loader, 0);
  btlPacketRegister(make('c', 100), 3);
  BtlPacket* paused = make('p', 100);
  btlPacketRegister(paused, 2);
  paused->pause = 1;
  btlPacket0027e4d0();
  calls().clear();
  for (int l = 0; l < 4; ++l) btlPacketUpdateList(l);
  // The loader runs on as usual, while 'c' is torn down without another update.
  EXPECT_EQ(calls(), (std::vector<std::string>{"l", "~c"}));
  EXPECT_EQ(btlPacketCount(), 2);  // the paused one waits with its request
  calls().clear();
  btlPacketDestroyAll();
  // Teardown of all needs no pass and ignores both the pause and the missing cancellable flag.
  EXPECT_EQ(calls(), (std::vector<std::string>{"~l", "~p"}));
  EXPECT_EQ(btlPacketCount(), 0);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(work()->packetLists[l].head, 0u) << l;
}

TEST_F(BtlPacketTest, CoreKindsTimeCallAndChangeTheBattleFlags) {
  BtlPacket* timing = btlPacketCreatePostUpdatePacket();
  EXPECT_EQ(timing->kindId, 0xFF00u);
  timing->startDelay = 2;
  btlPacketRegister(timing, 1);

  struct Cb {
    static int32_t fn(void* arg) { return ++*static_cast<int32_t*>(arg) >= 2; }
  };
  const GuestAddress counter = kWork + sizeof(BtlWork);
  qz_guest_write32(counter, 0);
  BtlPacket* cb = btlPacketCreateCallbackPacket(Cb::fn, counter);
  EXPECT_EQ(cb->kindId, 0xFF01u);
  btlPacketRegister(cb, 1);

  // The two packets act in list order: 0x10 becomes 0x2011, then removing 0x10 leaves 0x2001.
  work()->flags = 0x10;
  BtlPacket* set = btlCreateSetFlagsPacket(0x2001);
  BtlPacket* clear = btlCreateRemoveFlagsPacket(0x10);
  EXPECT_EQ(set->kindId, 0xFF02u);
  EXPECT_EQ(clear->kindId, 0xFF03u);
  btlPacketRegister(set, 1);
  btlPacketRegister(clear, 1);
  btlPacketUpdateList(1);
  EXPECT_EQ(work()->flags, 0x2001u);  // changed in the frame in which they first ran
  // Left are the timing packet, held by its delay until the third pass, and the callback, whose
  // counter is 1 and must reach 2.
  EXPECT_EQ(btlPacketCount(), 2);
  btlPacketUpdateList(1);
  EXPECT_EQ(qz_guest_read32(counter), 2u);
  EXPECT_EQ(btlPacketCount(), 1);
  btlPacketUpdateList(1);
  EXPECT_EQ(btlPacketCount(), 0);
}

TEST_F(BtlPacketTest, UidsRunFromOneAndWrapBeforeTheTopTwoBits) {
  const uint64_t top = 0x3FFFFFFFFFFFFFFDull;
  std::memcpy(qz_g2h(kBtlUidCounter), &top, 8);
  EXPECT_EQ(btlGetUID(), 0x3FFFFFFFFFFFFFFEull);
  // The next increment would give 0x3FFFFFFFFFFFFFFF, but the counter restarts at 1, so neither
  // that value nor 0 is handed out here. UIDs thus stay within the 62 bits that the lookups
  // compare.
  EXPECT_EQ(btlGetUID(), 1u);
  EXPECT_EQ(btlGetUID(), 2u);
}

}  // namespace
