// The event services: the accounted pool, the event numbers, the cut flags, the message key value,
// the speed value, the keys around a frame, the path block of a key and the save's path test.
#include "event_fixture.h"

#include <bit>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"

using namespace event_test;

namespace {

// Some categories are expected to hold one block and simply store the last size, others keep a
// running sum. Two blocks of 100 in category 0 therefore count as 100, while two nodes of 156
// count as 312.
TEST_F(EventTest, ThePoolAccountsSingleBlockCategoriesBySettingAndTheOthersBySums) {
  // The work itself was taken from category 0.
  EXPECT_EQ(gEvtPoolBytes[0], 2448);
  void* a = evtAllocPooled(100, 0);
  void* b = evtAllocPooled(100, 0);
  EXPECT_EQ(gEvtPoolBytes[0], 100);
  // The figure drops to 0 although b is still held, because the category keeps no count of its
  // blocks.
  evtFreePooled(a, 0, 100);
  EXPECT_EQ(gEvtPoolBytes[0], 0);
  evtFreePooled(b, 0, 100);
  // Accumulating categories add and subtract the caller's size; category 9 releases are not
  // subtracted; categories above 12 are not accounted at all.
  void* n1 = evtAllocPooled(156, kEvtPoolNode);
  void* n2 = evtAllocPooled(156, kEvtPoolNode);
  void* l = evtAllocPooled(48, kEvtPoolLight);
  void* x = evtAllocPooled(64, 13);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolNode], 312);
  evtFreePooled(n1, kEvtPoolNode, 156);
  evtFreePooled(l, kEvtPoolLight, 48);
  evtFreePooled(x, 13, 64);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolNode], 156);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolLight], 48);
  evtPoolBytesAdd(kEvtPoolFile2, 5000);
  evtPoolBytesAdd(kEvtPoolFile2, 700);  // a single-block category: set, not added
  evtPoolBytesAdd(kEvtPoolScene, 20);
  // Category 99 has no entry in the table, so the call must leave the other figures untouched.
  evtPoolBytesAdd(99, 20);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile2], 700);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 20);
  // Every block came from the engine allocator zero-filled, and every release went back to it.
  EXPECT_EQ(std::memcmp(n2, std::vector<uint8_t>(156, 0).data(), 156), 0);
  // Releases reach the allocator at once and in the order of the calls, including those whose
  // category is not accounted. The block n2 is still held and so is missing from the list.
  EXPECT_EQ(engine_standin::state().freed,
            (std::vector<GuestAddress>{qz_h2g(a), qz_h2g(b), qz_h2g(n1), qz_h2g(l), qz_h2g(x)}));
}

// Categories 0, 4, 5 and 6 do not count as use: the table is idle while they hold bytes. Any of
// the others makes it busy.
TEST_F(EventTest, TheIdleTestSkipsTheWorkAndTheFileImagesAndClearingKeepsTheWork) {
  EXPECT_EQ(evtSlotTableIdle(), 1);  // only category 0 is in use
  for (uint32_t c : {4u, 5u, 6u}) evtPoolBytesAdd(c, 10);
  EXPECT_EQ(evtSlotTableIdle(), 1);
  for (uint32_t c : {1u, 2u, 3u, 7u, 8u, 9u, 10u, 11u, 12u}) {
    SCOPED_TRACE(c);
    // Each category is raised and taken back before the next one, so every round shows that this
    // one category is enough to make the table busy.
    evtPoolBytesAdd(c, 4);
    EXPECT_EQ(evtSlotTableIdle(), 0);
    evtPoolBytesAdd(c, -4);
    EXPECT_EQ(evtSlotTableIdle(), 1);
  }
  // Clearing goes further than the idle test: it also zeroes 4, 5 and 6, and spares category 0
  // alone.
  for (uint32_t c = 1; c < 13; ++c) evtPoolBytesAdd(c, 8);
  evtMenuClearSlots();
  for (uint32_t c = 1; c < 13; ++c) EXPECT_EQ(gEvtPoolBytes[c], 0) << c;
  EXPECT_EQ(gEvtPoolBytes[0], 2448);
}

// The size is added after the block is known to exist, so a failed request returns null and leaves
// the category at 0.
TEST_F(EventTest, AFailedAllocationRunsTheAssertionHookAndCountsNothing) {
  engine_standin::state().fail = true;
  EXPECT_EQ(evtAllocPooled(84, kEvtPoolChild), nullptr);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolChild], 0);
  EXPECT_EQ(seen().asserts.size(), 1u);
}

// The work keeps the full number while the global copy keeps its low 16 bits, so 0x12345 is seen
// there as 0x2345.
TEST_F(EventTest, EventNumbersAreKeptInTheWorkAndAsSixteenBitCopies) {
  evtSetMajorNo(work_, 0x12345);
  evtSetMinorNo(work_, 7);
  EXPECT_EQ(evtGetMajorNo(work_), 0x12345);
  EXPECT_EQ(evtGetMinorNo(work_), 7);
  EXPECT_EQ(gEvtMajorNo, 0x2345);
  EXPECT_EQ(gEvtMinorNo, 7);
}

// Valid indexes are 0 to 9. The words on both sides are given values first, so a read that slipped
// past the range would return 55 or 66 instead of -1, and a write would change them.
TEST_F(EventTest, CutFlagsAreScriptMemoryWords200To209AndOtherIndexesReadAsUnset) {
  for (int i = 0; i < 10; ++i) evtSetCutFlag(i, 100 + i);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(*cut_flag_word(i), 100 + i);
  EXPECT_EQ(evtGetCutFlag(3), 103);
  *cut_flag_word(10) = 55;  // the word after the flags
  *cut_flag_word(-1) = 66;  // and the one before
  for (int i : {10, -1, 1000}) {
    EXPECT_EQ(evtGetCutFlag(i), -1) << i;
    evtSetCutFlag(i, 9);
  }
  EXPECT_EQ(*cut_flag_word(10), 55);
  EXPECT_EQ(*cut_flag_word(-1), 66);
}

// The results are compared as bits because a float comparison takes -0 and +0 as equal; -2 + 2 has
// to give the positive zero.
TEST_F(EventTest, TheSpeedValueIsTheIntegerPlusTwoByTheConsoleAdd) {
  EXPECT_EQ(std::bit_cast<uint32_t>(evtCommandParamF32(0)), 0x40000000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(evtCommandParamF32(-2)), 0x00000000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(evtCommandParamF32(13)), 0x41700000u);  // 15.0
  // 2^24 + 1 converts (toward zero) to 2^24; the console add then truncates 2^24 + 2 exactly.
  EXPECT_EQ(std::bit_cast<uint32_t>(evtCommandParamF32(16777217)), 0x4B800001u);
}

// The top four bits of the value are the branch and the low twelve the message: 0x3012 gives 3 and
// 18. Slots 1 to 5 add sequence entry slot - 1, so 0x1005 with slot 2 gives 5 + 40 = 45. An entry
// that is 0xFFFF or absent makes the result 0 and leaves the message at 5.
TEST_F(EventTest, AMessageKeySplitsItsValueAndResolvesItsReferenceSlot) {
  struct Case {
    uint16_t value;
    uint8_t slot;
    std::vector<uint16_t> sequence;
    int32_t result, message, branch;
    const char* asked;  // the sequence entry asked for, or ""
  } cases[] = {
      {0x3012, 0, {}, 1, 18, 3, ""},
      {0x3012, 6, {}, 0, 18, 3, ""},          // JOUTYUU: never shown
      {0x0FFF, 9, {}, 1, 0xFFF, 0, ""},      // above 6: as it is
      {0x1005, 2, {7, 40}, 1, 45, 1, "sequence 1"},
      {0x1005, 1, {0xFFFF}, 0, 5, 1, "sequence 0"},
      {0x1005, 5, {1, 2}, 0, 5, 1, "sequence 4"},  // no such entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " slot " << int(c.slot));
    seen().calls.clear();
    seen().sequence = c.sequence;
    EvtChild key{};
    std::memcpy(key.body + 8, &c.value, 2);
    key.body[13] = c.slot;
    int32_t message = -1, branch = -1;
    EXPECT_EQ(evtMessageChildGetValue(work_, &key, &message, &branch), c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(branch, c.branch);
    // Slots 0, 6 and 9 must be settled without asking for any sequence entry.
    EXPECT_EQ(seen().calls, *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
  }
}

// The node's offset is added to each key's frame, so keys at 10, 20 and 30 act at 15, 25 and 35. A
// key exactly on the frame counts as the previous one: frame 24 lies between k10 and k20, frame 25
// already between k20 and k30.
TEST_F(EventTest, TheKeysAroundAFrameCountTheFrameOffsetAndSkipFailingConditions) {
  EvtNode* node = evtNodeCreate(7, work_);  // a kind without a condition column
  node->object.frameOffset = 5;
  EvtChild* k10 = evtNodeCreateChild(node, 10, work_);
  EvtChild* k20 = evtNodeCreateChild(node, 20, work_);
  EvtChild* k30 = evtNodeCreateChild(node, 30, work_);
  struct Case {
    int32_t frame;
    EvtChild *prev, *next;
  } cases[] = {{24, k10, k20}, {25, k20, k30}, {0, nullptr, k10}, {35, k30, nullptr}, {99, k30, nullptr}};
  for (const Case& c : cases) {
    // Both pointers start on a real key, so a null result proves that the function wrote it.
    EvtChild *prev = k10, *next = k10;
    evtNodeFindChildrenAround(node, c.frame, &prev, &next);
    EXPECT_EQ(prev, c.prev) << c.frame;
    EXPECT_EQ(next, c.next) << c.frame;
  }
  EvtChild *prev = k10, *next = k10;
  evtNodeFindChildrenAround(nullptr, 5, &prev, &next);
  EXPECT_EQ(prev, nullptr);
  EXPECT_EQ(next, nullptr);
  // With a condition column, a previous key whose cut-flag condition fails is stepped over; the
  // next key is taken whatever its condition.
  columns(7, {3, kEvtColumnCondition});
  // The condition is a flag index at byte 0, a wanted value at byte 2 and a 1 at byte 4. Both keys
  // now require cut flag 2 to be 4, while k10 has no condition set.
  for (EvtChild* k : {k20, k30}) {
    const int16_t flag = 2, value = 4;
    std::memcpy(k->body, &flag, 2);
    std::memcpy(k->body + 2, &value, 2);
    k->body[4] = 1;
  }
  // Flag 2 is 1, so at frame 40 the search steps back over k30 and k20 to k10. Once the flag is 4,
  // k30 is accepted.
  evtSetCutFlag(2, 1);
  evtNodeFindChildrenAround(node, 40, &prev, &next);
  EXPECT_EQ(prev, k10);
  evtNodeFindChildrenAround(node, 18, &prev, &next);
  EXPECT_EQ(prev, k10);
  EXPECT_EQ(next, k20);
  evtSetCutFlag(2, 4);
  evtNodeFindChildrenAround(node, 40, &prev, &next);
  EXPECT_EQ(prev, k30);
}

// Asking again returns the same block and adds nothing to the category. If the allocation fails,
// the key's address stays 0.
TEST_F(EventTest, APathBlockIsMadeOnceAndAFailedOneLeavesTheKeyWithout) {
  EvtChild key{};
  EvtPathBlock* p = evtChildEnsurePathBlock(&key);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(key.pathBlock, qz_h2g(p));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath], 304);
  EXPECT_EQ(evtChildEnsurePathBlock(&key), p);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath], 304);
  EvtChild other{};
  engine_standin::state().fail = true;
  EXPECT_EQ(evtChildEnsurePathBlock(&other), nullptr);
  EXPECT_EQ(other.pathBlock, 0u);
}

// Unit keys, kinds 1 and 48, need both mode 1 and move type 1. Custom events, kind 41, pass with
// mode 0 or 5 whatever the move type, as the 9 shows, and fail with mode 1. Kinds 10 and 2 fail
// here.
TEST_F(EventTest, TheSaveWritesThePathsOfBezierUnitMovesAndOfWalkingCustomEvents) {
  struct Case {
    int32_t owner;
    uint8_t mode, moveType;
    int32_t result;
  } cases[] = {{1, 1, 1, 1},  {48, 1, 1, 1}, {1, 1, 0, 0},  {1, 2, 1, 0}, {41, 0, 0, 1},
               {41, 5, 9, 1}, {41, 1, 1, 0}, {10, 1, 1, 0}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    EvtChild key{};
    key.ownerKind = c.owner;
    key.frame = 77;
    key.body[8] = c.mode;
    key.body[12] = c.moveType;
    EXPECT_EQ(FUN_0038da10(&key), c.result) << c.owner << " " << int(c.mode) << " " << int(c.moveType);
  }
}

// The pairs are handed over in list order, and the count is set to 0 so that a second call would
// not release them again.
TEST_F(EventTest, TheReleaseHookRunsForEachListEntryAndEmptiesTheList) {
  work_->releaseCount = 2;
  work_->releaseList[0][0] = 3, work_->releaseList[0][1] = 4;
  work_->releaseList[1][0] = 5, work_->releaseList[1][1] = 6;
  FUN_0038d720(work_);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"release 3 4", "release 5 6"}));
  EXPECT_EQ(work_->releaseCount, 0);
}

}  // namespace

namespace {

// The member id in each party position; 0 means that nobody is there.
int32_t sParty[3] = {4, 0, 7};
int32_t party_slot(int32_t position) { return sParty[position]; }

// For models of type 5, ids from 60101 on name a party slot by their hundreds: 60201 is slot 1 and
// 60399 slot 2. The resource loses its active flag when that slot is empty. Id 60005, id 30000 and
// a model of type 1 are left as they are.
TEST_F(EventTest, AnNpcStandingForAnEmptyPartySlotIsHidden) {
  with_resource_manager();
  // The call table is shared by the whole program, so it is copied here and restored after the
  // loop.
  const MdlCalls saved = mdl_calls();
  mdl_calls().party_id = party_slot;
  struct Case {
    uint16_t type;
    uint16_t id;
    bool hidden;
  } cases[] = {{5, 60005, false},   // the hero
               {5, 60101, false},   // party slot 0 holds member 4
               {5, 60201, true},    // party slot 1 is empty
               {5, 60399, false},   // slot 2 holds member 7
               {5, 30000, false}, {1, 60201, false}};
  uint32_t index = 0;
  for (const Case& c : cases) {
    SceneRes* r = make_res(kResModelNpc, index++);
    auto* model = static_cast<MdlModel*>(evtAllocPooled(sizeof(MdlModel), 13));
    model->type = c.type;
    // The field is signed 16-bit, so 60201 is stored as -5335. The expected result depends on the
    // bits being read back as an unsigned number.
    model->id = static_cast<int16_t>(c.id);
    res_word(r, scene_res::kModelCharNpc) = qz_h2g(model);
    r->flags = kResFlagActive;
    FUN_0038d910(r);
    EXPECT_EQ((r->flags & kResFlagActive) == 0, c.hidden) << c.id;
  }
  mdl_calls() = saved;
}

}  // namespace
