// The drawing-pipeline slots filled at the toolkit's open and cleared at its close, and the 2D
// animation toolkit's eleven pools.
#include <vector>

#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

// The registry's lookup: records the ids asked for; answers for the registered ones.
struct Lookup {
  // Both lists are function-local statics and outlive a single test. SetUp empties only the asked
  // ids; the registered ones stay as the last test left them, so each test that depends on them
  // assigns its own.
  static std::vector<uint32_t>& asked() { static std::vector<uint32_t> v; return v; }
  static std::vector<uint32_t>& registered() { static std::vector<uint32_t> v; return v; }
  // The answer carries the id, so a word read back tells which lookup filled it: a registered
  // 0x1001A gives 0x11001A. An id that is not registered gives 0, yet it is still recorded as
  // asked.
  static GuestAddress find(uint32_t id) {
    asked().push_back(id);
    for (uint32_t r : registered())
      if (r == id) return 0x100000 + id;
    return 0;
  }
};

class Slots : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    saved_ = t2d_pipeline_lookup();
    t2d_pipeline_lookup() = Lookup::find;
    Lookup::asked().clear();
  }
  void TearDown() override {
    // The lookup is process-wide state, so the earlier one goes back before the base tear-down;
    // otherwise later tests would still be answered by Lookup::find.
    t2d_pipeline_lookup() = saved_;
    Toolkit::TearDown();
  }
  // Reads the slot area as raw words: 0x95F034 up to but not including 0x95F054 is 0x20 bytes,
  // that is eight words or four pairs.
  static std::vector<GuestAddress> words() {
    std::vector<GuestAddress> w;
    for (GuestAddress a = 0x95F034; a < 0x95F054; a += 4) w.push_back(qz_guest_read32(a));
    return w;
  }
  Sgt2dPipelineLookup saved_ = nullptr;
};

TEST_F(Slots, OpenFillsThePairsInItsOrderAndCloseClearsThem) {
  constexpr GuestAddress A = 0x100000 + kPathPipelineA, C = 0x100000 + kPathPipelineText,
                         E = 0x100000 + kPathPipelineFill;
  // The expected words are in address order, where the text pair comes before the fill pair. The
  // lookups run in another order, with fill asked before text, so the two are checked separately.
  struct Case {
    const char* name;
    std::vector<uint32_t> registered;
    std::vector<GuestAddress> words;
  } cases[] = {{"all three", {0x1001A, 0x1001C, 0x1001E}, {0, 0, A, A, C, C, E, E}},
               {"no 0x1001C", {0x1001A, 0x1001E}, {0, 0, A, A, 0, 0, E, E}},
               {"none", {}, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lookup::registered() = c.registered;
    Lookup::asked().clear();
    // The junk value makes each expected zero meaningful: the open has to write the first pair and
    // the pairs of unregistered ids, not merely leave them alone.
    for (GuestAddress a = 0x95F034; a < 0x95F054; a += 4) qz_guest_write32(a, 0xBADu);
    EXPECT_EQ(FUN_004b1100(), 1);
    EXPECT_EQ(words(), c.words);
    // Each id is asked twice, once for each word of its pair, and a failed lookup does not cut the
    // sequence short: the same six requests are expected in all three cases.
    EXPECT_EQ(Lookup::asked(), (std::vector<uint32_t>{0x1001A, 0x1001A, 0x1001E, 0x1001E, 0x1001C, 0x1001C}));
    FUN_004b11a0();
    EXPECT_EQ(words(), (std::vector<GuestAddress>(8, 0)));
  }
}

TEST_F(Slots, TheToolkitsOpenAndCloseRunTheSlotSteps) {
  // With only one id registered, six lookups must still be counted, which shows that the toolkit's
  // own open runs the whole slot step.
  Lookup::registered() = {0x1001E};
  ASSERT_EQ(open(camera_), 1);
  EXPECT_EQ(Lookup::asked().size(), 6u);
  EXPECT_EQ(t2d().pipelines[3][1], 0x100000 + kPathPipelineFill);
  // The object module's and the triangulator's lists are open too.
  EXPECT_NE(t2d().objectFreeList, 0u);
  EXPECT_NE(t2d().triVertexList, 0u);
  EXPECT_NE(t2d().triPolygonList, 0u);
  close();
  EXPECT_EQ(words(), (std::vector<GuestAddress>(8, 0)));
  EXPECT_EQ(t2d().objectFreeList, 0u);
  EXPECT_EQ(t2d().triVertexList, 0u);
  EXPECT_EQ(t2d().triPolygonList, 0u);
}

class Pools : public Toolkit {
 protected:
  static int used_in(int pool) {
    // The callback becomes a plain function pointer and cannot capture, so the count lives in a
    // static. It is reset on each call because it would otherwise carry over from the previous
    // pool.
    static int n;
    n = 0;
    void (*cb)(void*, void*) = [](void*, void*) { ++n; };
    qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(anim_pool(pool)), fn(cb, "vpp"), nullptr);
    return n;
  }
  static SgFreeList* pool(int i) { return qz_guest_ptr<SgFreeList>(anim_pool(i)); }
};

TEST_F(Pools, OpenMakesTheElevenPoolsInPlaceAndCloseUnmakesThem) {
  // Counts are compared with this baseline, since free lists other than the eleven pools may
  // already be linked.
  const int lists = free_lists_linked();
  EXPECT_EQ(func_004b6350(), 1);
  EXPECT_EQ(free_lists_linked(), lists + 11);
  // Pools are numbered from 1 and this array from 0, so pool 3 has the entry size sizes[2], 344
  // bytes.
  const uint32_t sizes[11] = {28, 144, 344, 16, 16, 16, 160, 12, 16, 8, 16};
  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pool(i)->entrySize, sizes[i - 1]);
    EXPECT_EQ(pool(i)->alignment, 4u);
    EXPECT_EQ(pool(i)->entriesPerBlock, 8u);
    EXPECT_EQ(used_in(i), 0);
  }
  EXPECT_EQ(anim_pool(2) - anim_pool(1), 36u);
  EXPECT_EQ(func_004b6500(), 1);
  EXPECT_EQ(free_lists_linked(), lists);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(pool(i)->flags, 0u) << i;
  // A second close finds nothing to unmake.
  func_004b6500();
  EXPECT_EQ(free_lists_linked(), lists);
}

TEST_F(Pools, AMaestroRecordGoesBackToItsPool) {
  func_004b6350();
  void* maestro = sg_free_list_entry_alloc(pool(3), 0x301B1);
  ASSERT_NE(maestro, nullptr);
  EXPECT_EQ(used_in(3), 1);
  // Pool 3 is left out of the list; the ten others must stay empty, so the record was charged to
  // the right pool alone.
  for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(used_in(i), 0) << i;
  sg_free_list_entry_free(pool(3), maestro);
  EXPECT_EQ(used_in(3), 0);
  // Open, close, open: empty pools again, and records can be taken.
  sg_free_list_entry_alloc(pool(6), 0x301A9);
  func_004b6500();
  func_004b6350();
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(used_in(i), 0) << i;
  EXPECT_NE(sg_free_list_entry_alloc(pool(3), 0x301B1), nullptr);
  func_004b6500();
}

TEST_F(Pools, OpenAndCloseRoundsLeaveTheEngineAsItWas) {
  const int lists = free_lists_linked();
  const uint32_t live = arena().live;
  for (int round = 0; round < 10; ++round) {
    func_004b6350();
    // One record per pool is left in use in each round, so a close that kept any blocks would
    // raise the live count over the ten rounds.
    for (int i = 1; i <= 11; ++i) sg_free_list_entry_alloc(pool(i), 0x301A9);
    func_004b6500();
  }
  EXPECT_EQ(free_lists_linked(), lists);
  EXPECT_EQ(arena().live, live);
  // An open over open pools closes them first.
  func_004b6350();
  func_004b6350();
  // Eleven more than the baseline, not twenty-two: the second open does not link a second set on
  // top of the first.
  EXPECT_EQ(free_lists_linked(), lists + 11);
  func_004b6500();
  EXPECT_EQ(arena().live, live);
}

TEST_F(Pools, APoolThatCannotBeMadeIsPassedOverAtClose) {
  const int lists = free_lists_linked();
  qz_guest_write32(kAnimEntriesPerBlockWord, 0);  // no entries per block: no pool at all
  func_004b6350();
  EXPECT_EQ(free_lists_linked(), lists);
  func_004b6500();
  EXPECT_EQ(free_lists_linked(), lists);
  // Blocks that cannot be had: the creation fails, nothing is linked.
  qz_guest_write32(kAnimEntriesPerBlockWord, 8);
  arena().fail_after = 0;
  func_004b6350();
  // Failure is switched off before the checks and the close, so that it affects the open alone.
  arena().fail_after = -1;
  EXPECT_EQ(free_lists_linked(), lists);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(pool(i)->flags, 0u) << i;
  func_004b6500();
  EXPECT_EQ(free_lists_linked(), lists);
}

}  // namespace
}  // namespace t2dtest
