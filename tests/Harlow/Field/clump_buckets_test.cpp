// Draw kinds from material user data, the bucket record's lists and its absence, freeing, and
// hostile user data.
#include "clump_fixture.h"

namespace fieldtest {
namespace {

using Buckets = ClumpDraw;

struct KindCase {
  const char* what;
  std::vector<Mat> mats;
  int32_t kind;
  uint32_t transWall, fogOff;
};

TEST_F(Buckets, AtomicKindIsTheHighestRankedMaterialKind) {
  const KindCase cases[] = {
      {"3 beats 4", {{3}, {4}}, 3, 0, 0},
      {"7 beats 0", {{7}, {0}}, 7, 0, 0},
      {"0 then 7", {{0}, {7}}, 7, 0, 0},
      {"2 beats 9", {{9}, {2}}, 2, 0, 0},
      {"9 beats 6, 6 beats 5", {{5}, {9}, {6}}, 9, 0, 0},
      {"no alpha key is 0", {{-1}}, 0, 0, 0},
      {"trans wall without alpha is 2", {{-1, true}}, 2, 1, 0},
      {"trans wall raises 1 to 2", {{1, true}}, 2, 1, 0},
      {"trans wall keeps 5, flag set", {{5, true}}, 5, 1, 0},
      {"trans wall keeps 3", {{3, true}}, 3, 1, 0},
      {"fog off on any material", {{8}, {0, false, true}}, 8, 0, 1},
      {"kind 12 counts as 0", {{12}}, 0, 0, 0},
      {"negative kind counts as 0", {{-5}}, 0, 0, 0},
      {"kind 12 does not beat 1", {{1}, {12}}, 1, 0, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClumpMatFlags acc{};
    for (const Mat& m : c.mats) Q_Clump_CollectMaterialFlags(material(m), &acc);
    EXPECT_EQ(acc.kind, c.kind);
    EXPECT_EQ(acc.transWall, c.transWall);
    EXPECT_EQ(acc.fogOff, c.fogOff);
  }
}

TEST_F(Buckets, NodesGoToTheirKindsListsInReverseOrder) {
  SgpAtomic* a0 = atomic({{0}});
  SgpAtomic* a1 = atomic({{1}});
  SgpAtomic* a2 = atomic({{5, true}});
  SgpAtomic* a3 = atomic({{4}, {3}});
  SgpAtomic* a4 = atomic({{9}, {0, false, true}});
  SgpAtomic* bare = qzsg_func_003c00e0();  // no geometry: no node
  const GuestAddress c = clump({a0, a1, a2, a3, a4, bare});
  const GuestAddress b = Q_Clump_CreateBuckets(c);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(buckets(b)->atomicCount, 5u);
  EXPECT_EQ(buckets(b)->fogOffCount, 1u);
  // The engine's atomic order is the reverse of adding; each list reverses it again.
  std::vector<GuestAddress> list01;
  for (GuestAddress n = buckets(b)->lists[kList01]; n; n = node(n)->next) list01.push_back(node(n)->atomic);
  std::vector<GuestAddress> order;
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(c),
      [](SgpAtomic* a, void* d) -> SgpAtomic* {
        if (a->geometry) static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(a));
        return a;
      },
      &order);
  std::vector<GuestAddress> zeroOne;
  for (GuestAddress a : order)
    if (a == qz_h2g(a0) || a == qz_h2g(a1)) zeroOne.insert(zeroOne.begin(), a);
  EXPECT_EQ(list01, zeroOne);
  const ClumpDrawNode* n0 = node_of(b, a0);
  const ClumpDrawNode* n2 = node_of(b, a2);
  const ClumpDrawNode* n3 = node_of(b, a3);
  const ClumpDrawNode* n4 = node_of(b, a4);
  EXPECT_EQ(n0->kind, 1u);
  EXPECT_EQ(node_of(b, a1)->kind, 1u);
  EXPECT_EQ(buckets(b)->lists[kList5], qz_h2g(const_cast<ClumpDrawNode*>(n2)));
  EXPECT_EQ(n2->kind, 5u);
  EXPECT_EQ(n2->transWall, 1u);
  EXPECT_EQ(buckets(b)->lists[kList3], qz_h2g(const_cast<ClumpDrawNode*>(n3)));
  EXPECT_EQ(buckets(b)->lists[kList9], qz_h2g(const_cast<ClumpDrawNode*>(n4)));
  EXPECT_EQ(n4->fogOff, 1u);
  EXPECT_EQ(n0->fogOff, 0u);
  for (float s : n0->scale) EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(n0->reserved[0] | n0->reserved[1], 0u);
  EXPECT_EQ(func_001a7660(b), 1);
  EXPECT_EQ(Q_Clump_StateFlagIsSet(b), 1);
  EXPECT_EQ(node_of(b, bare), nullptr);
  const uint32_t live = arena().live;
  Q_Clump_FreeState(b);
  EXPECT_EQ(arena().live, live - 6);  // five nodes and the record
  EXPECT_EQ(arena().bad_frees, 0u);
  Q_Clump_FreeState(0);
}

TEST_F(Buckets, RecordOnlyWhenSomethingNeedsTheBuckets) {
  // Every atomic of kinds 0/1 and no fog off: plain rendering, and nothing left allocated.
  const GuestAddress plain = clump({atomic({{0}}), atomic({{1}})});
  const GuestAddress none = clump({});
  const uint32_t live = arena().live;
  EXPECT_EQ(Q_Clump_CreateBuckets(plain), 0u);
  EXPECT_EQ(Q_Clump_CreateBuckets(none), 0u);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(arena().bad_frees, 0u);
  // One fog-disabled atomic is enough.
  const GuestAddress fog = Q_Clump_CreateBuckets(clump({atomic({{0}}), atomic({{1, false, true}})}));
  ASSERT_NE(fog, 0u);
  EXPECT_EQ(func_001a7660(fog), 0);
  EXPECT_EQ(Q_Clump_StateFlagIsSet(fog), 0);
  // A kind 7 atomic is not translucent but needs its list.
  const GuestAddress seven = Q_Clump_CreateBuckets(clump({atomic({{7}})}));
  ASSERT_NE(seven, 0u);
  EXPECT_EQ(func_001a7660(seven), 0);
  EXPECT_EQ(func_001a7660(0), 0);
  EXPECT_EQ(Q_Clump_StateFlagIsSet(0), 0);
}

TEST_F(Buckets, UserDataQueries) {
  const GuestAddress m = material({6, true});
  EXPECT_EQ(Q_Clump_MatUsrDataGetInt(m, "tarnMatAlpha"), 6);
  EXPECT_EQ(Q_Clump_MatUsrDataGetInt(m, "tarnMat"), 0);
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(m, "tarnTrnsWall"), 1);
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(m, "tarnFogDisable"), 0);
  SgpAtomic* plain = atomic({{0}});
  SgpAtomic* fog = atomic({{0}, {0, false, true}});
  EXPECT_EQ(Q_Clump_ClumpHasMatUsrData(clump({plain, fog}), "tarnFogDisable"), 1);
  EXPECT_EQ(Q_Clump_ClumpHasMatUsrData(clump({atomic({{0}})}), "tarnFogDisable"), 0);
  const GuestAddress list = fog->geometry + offsetof(SgpGeometry, matList);
  EXPECT_EQ(Q_Clump_GeometryHasMatUsrData(list, "tarnFogDisable"), 1);
  EXPECT_EQ(Q_Clump_GeometryHasMatUsrData(list, "tarnTrnsWall"), 0);
}

// Arrays that break the expected shape: a real-valued "tarnMatAlpha", an empty one, one without a
// name, one with kind 12. None is read past its end and none gives a kind outside 0..9.
TEST_F(Buckets, HostileUserDataReadsAsAbsent) {
  const GuestAddress real = material({});
  const int32_t slot = SgpMaterialAddUserDataArray(real, text("tarnMatAlpha"), 2, 1);
  ASSERT_GE(slot, 0);
  qzsg_func_003bd0f0(SgpMaterialGetUserDataArray(real, slot), 0, 3.0f);
  EXPECT_EQ(Q_Clump_MatUsrDataGetInt(real, "tarnMatAlpha"), 0);
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(real, "tarnMatAlpha"), 1);

  // An integer array of no elements, followed by a good one of the same name.
  const GuestAddress empty = material({});
  add_int(empty, "tarnMatAlpha", 0);
  add_int(empty, "tarnMatAlpha", 4);
  auto* first = qz_guest_ptr<SgUserDataArray>(SgpMaterialGetUserDataArray(empty, 0));
  first->count = 0;
  EXPECT_EQ(Q_Clump_MatUsrDataGetInt(empty, "tarnMatAlpha"), 4);
  first->count = 1;
  first->elements = 0;  // slot freed: the engine no longer counts it in use
  EXPECT_EQ(SgpMaterialGetUserDataArrayCount(empty), 1);

  const GuestAddress nameless = material({});
  add_int(nameless, "tarnMatAlpha", 3);
  qz_guest_ptr<SgUserDataArray>(SgpMaterialGetUserDataArray(nameless, 0))->name = 0;
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(nameless, "tarnMatAlpha"), 0);
  EXPECT_EQ(Q_Clump_MatUsrDataGetInt(nameless, "tarnMatAlpha"), 0);

  SgpAtomic* a = atomic({{12}, {-1}});
  const GuestAddress b = Q_Clump_CreateBuckets(clump({a, atomic({{12, false, true}})}));
  ASSERT_NE(b, 0u);
  EXPECT_EQ(node_of(b, a)->kind, 1u);
  for (int l = kList5; l < kClumpListCount; ++l) EXPECT_EQ(buckets(b)->lists[l], 0u);
}

}  // namespace
}  // namespace fieldtest
