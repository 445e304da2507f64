// The scene resource manager: typed lists, ids, duplicates, refused types, the list functions.
#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

// Exercises the manager that owns scene records by creating, finding, listing and destroying them.
// An id holds an index in its low ten bits and a type above them, so 0x0C05 is index 5 of type 3,
// and the type picks the list a record joins. SetUp gives each test one empty manager, and
// TearDown destroys it before the base fixture goes. Tests of list order read the list through
// ids(), which also checks the back links, and tests of ownership compare live_blocks() before and
// after a destroy.
class ResrcMngTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m = resrcMngCreate();
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override {
    resrcMngDestroy(m);
    SceneTest::TearDown();
  }
  // The ids of a type's list, head to tail, checking the back links on the way.
  std::vector<uint32_t> ids(int type) {
    std::vector<uint32_t> out;
    GuestAddress prev = 0;
    // The walk follows the guest addresses in next until one converts to null. Because prev starts
    // at 0, the head must have no back link, and each later record must point at the one just
    // visited.
    for (SceneRes* r = resrcMngGetListHead(m, type); r; r = scene_res_at(r->next)) {
      EXPECT_EQ(r->prev, prev);
      prev = g(r);
      out.push_back(r->resID);
    }
    return out;
  }
  ResrcManager* m = nullptr;
};

struct TypeCase {
  int type;
  uint32_t size;
};
// Types 0 and 9 have no entry because ids of those types are refused, as the next test checks.
// Sizes are in bytes.
constexpr TypeCase kTypes[] = {{1, 496},  {2, 464},  {3, 544},  {4, 432},  {5, 432},  {6, 264},  {7, 272},
                               {8, 256},  {10, 304}, {11, 264}, {12, 368}, {13, 336}, {14, 272}, {15, 272},
                               {16, 272}, {17, 272}, {18, 272}, {19, 272}, {20, 288}, {21, 336}};

TEST_F(ResrcMngTest, CreatesFindsAndDestroysEveryTypeWithItsSizeZeroFilledAndUnitScale) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(resrcMngRecordSize(c.type), c.size);
    const uint32_t first = static_cast<uint32_t>(c.type) << 10;
    // The two ends of the type's index range are used: type 3 gives 0x0C00 and 0x0FFF.
    const uint32_t last = first | 0x3FF;
    SceneRes* a = resrcMngCreateRes(m, first);
    SceneRes* b = resrcMngCreateRes(m, last);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->resID, first);
    EXPECT_EQ(b->resID, last);
    for (float s : a->scale) EXPECT_EQ(bits(s), 0x3F800000u);
    // Everything past the id and the scale is zero, up to the type's size (the links aside).
    const auto* bytes = reinterpret_cast<const uint8_t*>(b);
    // The skipped ranges are the ones that may be nonzero: the id in bytes 0 and 1, three scale
    // floats in 28 to 39, and the two links in 248 to 255. As the tail, b has a's address in prev.
    for (uint32_t i = 2; i < c.size; ++i)
      if (i < 28 || (i >= 40 && i < 248) || i >= 256) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
      }
    EXPECT_EQ(resrcMngGetRes(m, first), a);
    EXPECT_EQ(resrcMngGetRes(m, last), b);
    EXPECT_EQ(resrcMngGetListHead(m, c.type), a);
    EXPECT_EQ(resrcMngGetListTail(m, c.type), b);
    EXPECT_EQ(resrcMngGetTotalResInList(m, c.type), 2);
    // The head goes first, so b has to take over as head with its back link cleared, and the
    // second destroy then has to empty the list from its last record.
    resrcMngDestroyRes(m, a);
    EXPECT_EQ(resrcMngGetRes(m, first), nullptr);
    EXPECT_EQ(resrcMngGetListHead(m, c.type), b);
    EXPECT_EQ(b->prev, 0u);
    resrcMngDestroyRes(m, b);
    EXPECT_EQ(resrcMngGetTotalResInList(m, c.type), 0);
    EXPECT_EQ(resrcMngGetListHead(m, c.type), nullptr);
  }
}

TEST_F(ResrcMngTest, RefusedAndUnknownIdsGiveNullOnlyTheUnknownOnesWithAWarning) {
  struct Case {
    uint32_t id;
    bool warns;
  };
  // The type is id >> 10. 0x03FF is type 0 and 0x27FF type 9, both refused silently, while 0x5800
  // is type 22, 0x5FFF type 23 and 0xFFFF type 63, all beyond the last type, 21.
  const Case cases[] = {{0x0000, false}, {0x03FF, false}, {0x2400, false}, {0x27FF, false},
                        {0x5800, true},  {0xFFFF, true},  {0x5FFF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::internal::CaptureStdout();
    EXPECT_EQ(resrcMngCreateRes(m, c.id), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // find gives 0 when the output begins with the warning, so comparing that with warns checks
    // its absence as well as its presence.
    EXPECT_EQ(out.find("warning!! not known resrc!! ") == 0, c.warns) << out;
    if (!c.warns) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(resrcMngGetRes(m, c.id), nullptr);
  }
  for (int t = 0; t < kSceneResTypeCount; ++t) EXPECT_EQ(resrcMngGetTotalResInList(m, t), 0);
}

TEST_F(ResrcMngTest, ADuplicateIdIsRefusedWithAWarningAndTheFirstRecordKeepsItsState) {
  SceneRes* first = resrcMngCreateRes(m, 0x1000);
  ASSERT_NE(first, nullptr);
  // A marker value: if the refused create replaced or reset the first record, the 7 would be lost.
  first->pos[0] = 7.0f;
  resrcMngCreateRes(m, 0x1001);
  testing::internal::CaptureStdout();
  EXPECT_EQ(resrcMngCreateRes(m, 0x1000), nullptr);
  EXPECT_EQ(resrcMngCreateRes(m, 0x1001), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("warning!! duplicate resID!! not regist!"), 0u) << out;
  // The newline in front of this copy shows that the second refusal printed a line of its own.
  EXPECT_NE(out.find("\nwarning!! duplicate resID!! not regist!"), std::string::npos) << out;
  EXPECT_EQ(ids(4), (std::vector<uint32_t>{0x1000, 0x1001}));
  EXPECT_EQ(resrcMngGetRes(m, 0x1000), first);
  EXPECT_EQ(first->pos[0], 7.0f);
}

TEST_F(ResrcMngTest, ListsKeepCreationOrderAndUnlinkFromAnyPlace) {
  // The indices are out of numeric order, so a list sorted by id would fail here.
  for (uint32_t i : {5u, 1u, 9u, 3u}) ASSERT_NE(resrcMngCreateRes(m, 0x0C00 | i), nullptr);
  EXPECT_EQ(ids(3), (std::vector<uint32_t>{0x0C05, 0x0C01, 0x0C09, 0x0C03}));
  resrcMngDestroyRes(m, resrcMngGetRes(m, 0x0C09));  // middle
  EXPECT_EQ(ids(3), (std::vector<uint32_t>{0x0C05, 0x0C01, 0x0C03}));
  resrcMngDestroyRes(m, resrcMngGetRes(m, 0x0C03));  // tail
  EXPECT_EQ(ids(3), (std::vector<uint32_t>{0x0C05, 0x0C01}));
  EXPECT_EQ(resrcMngGetListTail(m, 3)->next, 0u);
  resrcMngDestroyRes(m, resrcMngGetRes(m, 0x0C05));  // head
  EXPECT_EQ(ids(3), (std::vector<uint32_t>{0x0C01}));
  // Other lists are untouched by all this.
  EXPECT_EQ(resrcMngGetTotalResInList(m, 1), 0);
}

TEST_F(ResrcMngTest, DestroyingARecordThatIsNotInItsListChangesNothing) {
  SceneRes* a = resrcMngCreateRes(m, 0x1C00);
  ResrcManager* other = resrcMngCreate();
  // The stranger has type 7 like a, so the destroy below deals with a list in m that is not empty.
  SceneRes* stranger = resrcMngCreateRes(other, 0x1C01);
  resrcMngDestroyRes(m, stranger);
  EXPECT_EQ(resrcMngGetTotalResInList(m, 7), 1);
  EXPECT_EQ(resrcMngGetListHead(m, 7), a);
  EXPECT_EQ(resrcMngGetRes(other, 0x1C01), stranger);
  // TearDown destroys m alone, so the second manager and its record are released here.
  resrcMngDestroy(other);
}

TEST_F(ResrcMngTest, DestroyingARecordFreesItsPathBlock) {
  SceneRes* r = resrcMngCreateRes(m, 0x0400);
  void* block = counting_alloc(304, 0x40000);
  ASSERT_NE(block, nullptr);
  r->path = g(block);
  // Counted after both allocations, so the drop of two comes from the destroy call alone.
  const int64_t live = live_blocks();
  resrcMngDestroyRes(m, r);
  // Two blocks (the path and the record) went back.
  EXPECT_EQ(live_blocks(), live - 2);
}

TEST_F(ResrcMngTest, ListFunctionsTakeTheTypesLowEightBitsAndGiveNothingPastTheTable) {
  resrcMngCreateRes(m, 0x0401);
  struct Case {
    uint32_t type;
    bool found;
  };
  // 0x101 & 0xFF is 1, which finds the record, and 0x116 & 0xFF is 22, the first type past the
  // table.
  const Case cases[] = {{1, true}, {0x101, true}, {22, false}, {255, false}, {0x116, false}, {9, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(resrcMngGetListHead(m, c.type) != nullptr, c.found);
    EXPECT_EQ(resrcMngGetListTail(m, c.type) != nullptr, c.found);
    EXPECT_EQ(resrcMngGetTotalResInList(m, c.type), c.found ? 1 : 0);
  }
  // Lookups of type 0 and type 9 ids, and of ids past the table, find nothing.
  for (uint32_t id : {0x0001u, 0x2401u, 0x5800u, 0xFC01u}) EXPECT_EQ(resrcMngGetRes(m, id), nullptr) << id;
}

TEST_F(ResrcMngTest, AListHoldsAllOneThousandAndTwentyFourIndicesAndTheManagerFreesThemAll) {
  const int64_t live = live_blocks();
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_NE(resrcMngCreateRes(m, 0x5400 | i), nullptr) << i;
  EXPECT_EQ(resrcMngGetTotalResInList(m, 21), 1024);
  EXPECT_EQ(resrcMngGetListTail(m, 21)->resID, 0x57FF);
  // The next id belongs to no type: refused, and nothing is written past the 22 list heads.
  testing::internal::CaptureStdout();
  EXPECT_EQ(resrcMngCreateRes(m, 0x5800), nullptr);
  testing::internal::GetCapturedStdout();
  // A record in a second list makes the manager's destroy empty more than one list.
  resrcMngCreateRes(m, 0x2000);
  resrcMngDestroy(m);
  // TearDown destroys m again, and a null pointer turns that call into a no-op.
  m = nullptr;
  EXPECT_EQ(live_blocks(), live - 1);  // only the manager itself was live before
  resrcMngDestroy(nullptr);                      // a null manager does nothing
}

}  // namespace
