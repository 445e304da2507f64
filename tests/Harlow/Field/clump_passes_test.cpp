// The opaque, kind-9 and translucent passes: which atomics are drawn under which depth, fog,
// ALPHA and TEST states, what goes to the sorted transparent list, the switches, material colour
// scaling, the full list, and plain rendering.
#include "clump_fixture.h"

namespace fieldtest {
namespace {

using Passes = ClumpDraw;

struct Atom {
  std::vector<Mat> mats;
  float x = 0;         // 100: outside the frustum
  float alpha = 1.0f;  // the node's alpha multiplier
};
struct PassCase {
  const char* what;
  std::vector<Atom> atoms;
  int32_t depth;
  std::vector<std::string> draws;
  std::vector<int> sorted;  // atomics in the sorted list, in order
};

constexpr uint8_t kHalf = 128;

TEST_F(Passes, DrawsAndSortedListPerKindMix) {
  const PassCase cases[] = {
      {"kinds 0/1, 7 and 8",
       {{{{0}}}, {{{1, false, true}}}, {{{7}}}, {{{8}}}},
       1,
       {"a0 z1w1 f1 44/717FB", "a1 z1w1 f0 44/717FB", "a2 z1w0 f1 44/717FB", "a3 z1w1 f1 44/715FB"},
       {}},
      {"kinds 5, 6, 4, 3 and a half-faded kind 2",
       {{{{5}}}, {{{6}}}, {{{3}}}, {{{4}}}, {{{2}}, 0, 0.5f}},
       1,
       {"a0 z1w1 f1 44/715FB", "a1 z1w1 f1 44/735FB", "a4 z1w0 f1 44/717FB", "a3 z1w0 f1 42/71801",
        "a2 z1w0 f1 48/71801"},
       {}},
      {"opaque kind 2 drawn in the opaque pass only",
       {{{{2}, {2, false, false, kHalf}}}},
       1,
       {"a0 z1w1 f1 44/717FB"},
       {}},
      {"trans walls: fading ones go to the sorted list",
       {{{{2, true}}, 100, 0.5f},           // a0 outside, still appended (step 6)
        {{{4, true}}, 0, 0.5f},             // a1 appended instead of drawn
        {{{4, true}}, 100, 0.5f},           // a2 culled first
        {{{3, true}}},                      // a3 not fading: drawn
        {{{2, true}}, 0, 0.0f},             // a4 alpha 0: nowhere
        {{{-1, true, false, kHalf}}},       // a5 trans wall at 1.0, translucent material: drawn
        {{{2, true}}, 0, 0.5f}},            // a6 inside: appended, not drawn
       1,
       {"a5 z1w0 f1 44/717FB", "a3 z1w0 f1 48/71801"},
       {1, 0, 6}},
      {"kind 9 with a fully opaque material is never drawn",
       {{{{9}, {0, false, false, kHalf}}}, {{{9, false, false, kHalf}}}},
       1,
       {"a1 z1w0 f1 44/717FB"},
       {}},
      {"depth flag 0 leaves depth states alone",
       {{{{7}}}, {{{5, false, true}}}, {{{0}}, 100}},
       0,
       {"a0 z7w7 f1 44/717FB", "a1 z7w7 f0 44/715FB"},
       {}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    log().draws.clear();
    log().atomics.clear();
    Q_Clump_ClearNodeList(kSortedTransNodes);
    engine2d_test::recorder().clear();
    auto& v = engine2d_test::recorder().values;
    v[6] = 7, v[8] = 7, v[14] = 1;
    std::vector<SgpAtomic*> atomics;
    for (const Atom& a : c.atoms) atomics.push_back(atomic(a.mats, a.x));
    const GuestAddress b = Q_Clump_CreateBuckets(clump(atomics));
    ASSERT_NE(b, 0u);
    for (size_t i = 0; i < atomics.size(); ++i) node_of(b, atomics[i])->scale[3] = c.atoms[i].alpha;
    func_001a7b50(b, c.depth);
    func_001a7fc0(b, c.depth);
    func_001a8140(b, c.depth);
    EXPECT_EQ(log().draws, c.draws);
    std::vector<int> sortedIdx;
    for (uint32_t i = 0; i < sorted()->count; ++i) {
      const ClumpDrawNode& n = sorted()->nodes[i];
      for (size_t k = 0; k < atomics.size(); ++k)
        if (n.atomic == qz_h2g(atomics[k])) sortedIdx.push_back(int(k));
      // A whole copy of the node, its next word included.
      EXPECT_EQ(std::memcmp(&n, node_of(b, qz_guest_ptr<SgpAtomic>(n.atomic)), sizeof n), 0);
    }
    EXPECT_EQ(sortedIdx, c.sorted);
    Q_Clump_FreeState(b);
  }
}

// The states a pass sets, in order, with the depth flag 1 and 0 (no atomic needed).
TEST_F(Passes, StateSequences) {
  const GuestAddress b = Q_Clump_CreateBuckets(clump({atomic({{7}})}));
  ASSERT_NE(b, 0u);
  qz_guest_ptr<ClumpDrawBuckets>(b)->lists[kList7] = 0;  // states only
  auto& events = engine2d_test::recorder().events;
  engine2d_test::recorder().clear();
  func_001a8140(b, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"set 6=1", "set 8=1", "gs 2=0x44", "gs 3=0x715FB", "gs 2=0x44",
                                              "gs 3=0x735FB", "set 6=1", "set 8=0", "gs 2=0x44", "gs 3=0x717FB",
                                              "set 6=1", "set 8=0", "gs 2=0x42", "gs 3=0x71801", "gs 2=0x48",
                                              "gs 3=0x71801"}));
  engine2d_test::recorder().clear();
  func_001a7b50(b, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"gs 2=0x44", "gs 3=0x717FB", "gs 2=0x44", "gs 3=0x717FB", "gs 2=0x44",
                                              "gs 3=0x715FB"}));
  engine2d_test::recorder().clear();
  func_001a7fc0(b, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"set 6=1", "set 8=0", "gs 2=0x44", "gs 3=0x717FB"}));
  engine2d_test::recorder().clear();
  func_001a7b50(0, 1);
  func_001a7fc0(0, 1);
  func_001a8140(0, 1);
  EXPECT_TRUE(events.empty());
}

// A switch not 1 skips the callback but fog is still toggled; fog is left on after a fog-off
// node even when it was off before (as the console does); the shadow-map pass picks TEST 0x707FD.
TEST_F(Passes, SwitchesFogAndShadowPass) {
  SgpAtomic* six = atomic({{6, false, true}});
  SgpAtomic* zero = atomic({{0}});
  const GuestAddress b = Q_Clump_CreateBuckets(clump({six, zero}));
  ASSERT_NE(b, 0u);
  auto& rec = engine2d_test::recorder();
  Q_Clump_SetDrawSwitch(kSwitchKind6, 0);
  Q_Clump_SetDrawSwitch(kSwitchOpaque, 2);
  qz_guest_write32(kShadowMapPassWord, 1);
  rec.clear();
  rec.values[14] = 0;
  func_001a7b50(b, 1);
  func_001a8140(b, 1);
  EXPECT_TRUE(log().draws.empty());
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "gs 3=0x707FD"), 1);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "set 14=0"), 1);
  EXPECT_EQ(rec.values[14], 1u);
  Q_Clump_SetDrawSwitch(kSwitchKind6, 1);
  Q_Clump_SetDrawSwitch(kSwitchOpaque, 1);
  qz_guest_write32(kShadowMapPassWord, 0);
  func_001a7b50(b, 1);
  func_001a8140(b, 1);
  EXPECT_EQ(log().draws, (std::vector<std::string>{"a1 z1w1 f1 44/717FB", "a0 z1w1 f0 44/735FB"}));
}

struct ScaleCase {
  uint32_t backup;  // 0xAARRGGBB
  float scale[4];
  uint8_t rgba[4];
};

TEST_F(Passes, MaterialColourScalingTruncatesAndClamps) {
  const ScaleCase cases[] = {
      {0xFF804020, {1, 1, 1, 1}, {0x80, 0x40, 0x20, 0xFF}},
      {0xC8643219, {0.5f, 0.333f, 2.0f, 0.5f}, {50, 16, 50, 100}},  // 50 x 0.333 = 16.65 -> 16
      {0xC864C8FF, {3.0f, 1.0f, 1.5f, -1.0f}, {255, 200, 255, 255}},  // a negative product is 255
      {0x80FFFFFF, {0.0f, -0.5f, 0.999f, 0.0f}, {0, 255, 254, 0}},  // -127.5 -> -127 -> 255; 254.7 -> 254
  };
  for (const ScaleCase& c : cases) {
    SgpAtomic* a = atomic({{0}, {2}});
    const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(a->geometry);
    for (int i = 0; i < g->matList.count; ++i) add_int(qz_guest_read32(g->matList.materials + 4u * i), "tarnmodelMatColor", int32_t(c.backup));
    Q_Clump_ApplyMaterialColorScale(qz_h2g(a), c.scale);
    for (int i = 0; i < g->matList.count; ++i) {
      const uint8_t* rgba = qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials + 4u * i))->colour;
      EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), std::vector<uint8_t>(c.rgba, c.rgba + 4)) << std::hex << c.backup;
    }
  }
  Q_Clump_ApplyMaterialColorScale(qz_h2g(qzsg_func_003c00e0()), cases[0].scale);  // no geometry: nothing
}

TEST_F(Passes, SortedListHoldsAtMost128) {
  SgpAtomic* a = atomic({{4, true}});
  const GuestAddress b = Q_Clump_CreateBuckets(clump({a}));
  ClumpDrawNode* n = node_of(b, a);
  n->scale[3] = 0.25f;
  sorted()->count = 127;
  Q_Clump_AddMaterialNode(kSortedTransNodes, qz_h2g(n));
  EXPECT_EQ(sorted()->count, 128u);
  EXPECT_EQ(sorted()->nodes[127].atomic, qz_h2g(a));
  std::memset(&sorted()->nodes[127], 0, sizeof(ClumpDrawNode));
  func_001a8140(b, 1);  // would append: dropped
  EXPECT_EQ(sorted()->count, 128u);
  EXPECT_EQ(sorted()->nodes[127].atomic, 0u);
  EXPECT_EQ(*static_cast<uint32_t*>(qz_g2h(kSortedTransNodes + sizeof(SortedTransNodes))), 0u);
  Q_Clump_ClearNodeList(kSortedTransNodes);
  EXPECT_EQ(sorted()->count, 0u);
}

TEST_F(Passes, PlainRenderingDrawsVisibleFlaggedAtomicsWithGeometry) {
  SgpAtomic* shown = atomic({{3}});
  SgpAtomic* hidden = atomic({{0}});
  hidden->flags &= ~kSgpAtomicRender;
  SgpAtomic* outside = atomic({{0}}, 100);
  SgpAtomic* bare = qzsg_func_003c00e0();
  bare->renderCallBack = kRenderCallback;
  Q_Clump_RenderVisibleAtomics(clump({shown, hidden, outside, bare}));
  EXPECT_EQ(log().draws, (std::vector<std::string>{"a0 z0w0 f0 0/0"}));
  // Without a current camera nothing is visible.
  qz_guest_write32(kSgCurrentCameraWord, 0);
  log().draws.clear();
  Q_Clump_RenderVisibleAtomics(clump({atomic({{0}})}));
  EXPECT_TRUE(log().draws.empty());
}

}  // namespace
}  // namespace fieldtest
