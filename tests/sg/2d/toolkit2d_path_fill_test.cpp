// The platform path fill: node counts, render states, the box and render words, the packet that
// reaches the fill pipeline (a recording stand-in for the execution) and the walk of the chain.
#include <vector>

#include "sg/sg_im3d.h"
#include "sg/sg_plugin_statics.h"
#include "sg/2d/sgt2d_path_fill.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

constexpr GuestAddress kFillPipeline = 0xABC0;

struct Executed {
  GuestAddress pipeline, data;
  int32_t heapReset;
  uint32_t packet[3];
  uint32_t evenCount;
  GuestAddress nodes, lastNode, brush;
  float minX, minY, invWidth, invHeight, inset, one;
};
std::vector<Executed> gExecuted;
GuestAddress gFailAt = 0;  // the execution fails for the path whose nodes are these
GuestAddress record_execute(GuestAddress pipeline, GuestAddress data, int32_t heapReset) {
  const PathFillWords& s = path_fill_words();
  Executed e{pipeline, data, heapReset, {}, s.evenCount, s.nodes, s.lastNode, s.brush,
             s.minX, s.minY, s.invWidth, s.invHeight, s.inset, s.one};
  for (uint32_t i = 0; i < 3; ++i) e.packet[i] = qz_guest_read32(data - 12 + 4 * i);
  gExecuted.push_back(e);
  return s.nodes == gFailAt ? 0 : 1;
}

std::vector<std::pair<uint32_t, uint32_t>> gStates;
int32_t record_state(uint32_t state, uint32_t value) {
  gStates.emplace_back(state, value);
  return 1;
}

class PathFills : public Paths {
 protected:
  void SetUp() override {
    Paths::SetUp();
    gExecuted.clear();
    gStates.clear();
    gFailAt = 0;
    saved_ = t2d_fill_services();
    t2d_fill_services().execute = record_execute;
    qz_guest_write32(kFillPipelineWord, kFillPipeline);
    savedIm3D_ = qzsg__sgIm3DGlobals;
    im3d_ = block(sizeof(SgIm3DModule));
    std::memset(qz_g2h(im3d_), 0, sizeof(SgIm3DModule));
    qzsg__sgIm3DGlobals = im3d_;
    savedSetter_ = qz_guest_read32(0x960090);
    qz_guest_write32(0x960090, fn(&record_state, "iii"));
  }
  void TearDown() override {
    t2d_fill_services() = saved_;
    qzsg__sgIm3DGlobals = savedIm3D_;
    qz_guest_write32(0x960090, savedSetter_);
    Paths::TearDown();
  }
  // A filled path whose k nodes are already fill geometry, at (2i, i mod 3).
  static GuestAddress flat_path(int32_t k, float inset = 0.5f) {
    const GuestAddress nodes = block(24 * uint32_t(k > 0 ? k : 1));
    for (int32_t i = 0; i < k; ++i)
      *qz_guest_ptr<PathNode2d>(nodes + 24 * uint32_t(i)) = PathNode2d{1, 2.0f * float(i), float(i % 3), 0, 0, 0};
    const GuestAddress p = block(sizeof(Path2d));
    *qz_guest_ptr<Path2d>(p) = Path2d{nodes, k, 1, 1, inset, 0, p};
    return p;
  }
  static GuestAddress brush(GuestAddress texture) {
    const GuestAddress b = block(sizeof(Brush2d));
    std::memset(qz_g2h(b), 0, sizeof(Brush2d));
    qz_guest_ptr<Brush2d>(b)->texture = texture;
    return b;
  }
  static GuestAddress texture(GuestAddress raster, uint32_t filterAddressing) {
    const GuestAddress t = block(sizeof(SgTexture));
    std::memset(qz_g2h(t), 0, sizeof(SgTexture));
    qz_guest_ptr<SgTexture>(t)->raster = raster;
    qz_guest_ptr<SgTexture>(t)->filterAddressing = filterAddressing;
    return t;
  }
  Toolkit2dFillServices saved_{};
  GuestAddress savedIm3D_ = 0, im3d_ = 0, savedSetter_ = 0;
};

TEST_F(PathFills, NodeCountsGiveTheLastNodeAndTheEvenCount) {
  struct Case {
    int32_t k;
    uint32_t n, even;
  } cases[] = {{3, 3, 4}, {4, 3, 4}, {5, 4, 4}, {6, 5, 6}, {7, 6, 6}, {257, 256, 256}};
  for (const Case& c : cases) {
    gExecuted.clear();
    const GuestAddress p = flat_path(c.k);
    EXPECT_EQ(func_0046bd00(p, brush(0)), int(p)) << c.k;
    ASSERT_EQ(gExecuted.size(), 1u) << c.k;
    const Executed& e = gExecuted[0];
    EXPECT_EQ(e.evenCount, c.even) << c.k;
    EXPECT_EQ(e.packet[0] & 0xFFFF, c.even) << c.k;
    EXPECT_EQ(e.nodes, qz_guest_ptr<Path2d>(p)->nodes) << c.k;
    EXPECT_EQ(e.lastNode, e.nodes + 24 * (c.n - 1)) << c.k;
  }
  // Fewer than three nodes, or more vertices than the vertex scratch holds: no fill.
  gExecuted.clear();
  for (int32_t k : {0, 1, 2, 258, 300}) {
    const GuestAddress p = flat_path(k);
    EXPECT_EQ(func_0046bd00(p, brush(0)), int(p)) << k;
  }
  EXPECT_TRUE(gExecuted.empty());
  EXPECT_EQ(func_0046bd00(0, brush(0)), 0);
}

TEST_F(PathFills, ThePacketAndRenderWordsReachTheFillPipeline) {
  const GuestAddress p = flat_path(5, 0.75f);  // x 0..8, y 0..2
  const GuestAddress b = brush(0);
  // The module's slots under the packet hold their words again afterwards.
  qz_guest_write32(im3d_ + 32, 0x11111111);
  qz_guest_write32(im3d_ + 36, 0x2222);
  qz_guest_write32(im3d_ + 40, 0x3333);
  // Through the toolkit's path-fill entry, which returns the path.
  EXPECT_EQ(func_004a6600(p, b), p);
  ASSERT_EQ(gExecuted.size(), 1u);
  const Executed& e = gExecuted[0];
  EXPECT_EQ(e.pipeline, kFillPipeline);
  EXPECT_EQ(e.data, im3d_ + 44);
  EXPECT_EQ(e.heapReset, 0);
  EXPECT_EQ(e.packet[0], 0x11110004u);  // the count in the low 16 bits, the rest not written
  EXPECT_EQ(e.packet[1], t2d().vertexScratch);
  EXPECT_NE(e.packet[1], 0u);
  EXPECT_EQ(e.packet[2], 20u);
  EXPECT_EQ(e.brush, b);
  EXPECT_EQ(e.minX, 0.0f);
  EXPECT_EQ(e.minY, 0.0f);
  EXPECT_EQ(e.invWidth, 0.125f);
  EXPECT_EQ(e.invHeight, 0.5f);
  EXPECT_EQ(e.inset, 0.75f);
  EXPECT_EQ(e.one, 1.0f);
  EXPECT_EQ(qz_guest_read32(im3d_ + 32), 0x11111111u);
  EXPECT_EQ(qz_guest_read32(im3d_ + 36), 0x2222u);
  EXPECT_EQ(qz_guest_read32(im3d_ + 40), 0x3333u);
  // Without a texture only the raster state is set, to 0.
  EXPECT_EQ(gStates, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
}

TEST_F(PathFills, TheBrushTextureSetsRasterFilterAndAddressing) {
  struct Case {
    uint32_t filterAddressing, addressing;
  } cases[] = {{0x3306, 3}, {0x1102, 1}, {0x2106, 0}, {0x1206, 0}};
  for (const Case& c : cases) {
    gStates.clear();
    func_0046bd00(flat_path(4), brush(texture(0x4440, c.filterAddressing)));
    EXPECT_EQ(gStates, (std::vector<std::pair<uint32_t, uint32_t>>{
                           {1, 0x4440}, {9, c.filterAddressing & 0xFF}, {2, c.addressing}}))
        << std::hex << c.filterAddressing;
  }
}

TEST_F(PathFills, TheChainSkipsUnfilledPathsAndStopsAtAFailureOrAPathMetBefore) {
  const GuestAddress a = flat_path(4), b = flat_path(5), c = flat_path(6);
  qz_guest_ptr<Path2d>(a)->next = b;
  qz_guest_ptr<Path2d>(b)->next = c;
  qz_guest_ptr<Path2d>(b)->closed = 0;
  auto drawn = [] {
    std::vector<GuestAddress> out;
    for (const Executed& e : gExecuted) out.push_back(e.nodes);
    return out;
  };
  auto nodes = [](GuestAddress p) { return qz_guest_ptr<Path2d>(p)->nodes; };
  EXPECT_EQ(func_0046bd00(a, brush(0)), int(a));
  EXPECT_EQ(drawn(), (std::vector<GuestAddress>{nodes(a), nodes(c)}));
  // A chain that comes back to its start draws each path once.
  qz_guest_ptr<Path2d>(b)->closed = 1;
  qz_guest_ptr<Path2d>(c)->next = a;
  gExecuted.clear();
  EXPECT_EQ(func_0046bd00(a, brush(0)), int(a));
  EXPECT_EQ(drawn(), (std::vector<GuestAddress>{nodes(a), nodes(b), nodes(c)}));
  // A failed execution ends the chain: 0 for the first path, the first path for a later one.
  gExecuted.clear();
  gFailAt = nodes(b);
  EXPECT_EQ(func_0046bd00(a, brush(0)), int(a));
  EXPECT_EQ(drawn(), (std::vector<GuestAddress>{nodes(a), nodes(b)}));
  gExecuted.clear();
  gFailAt = nodes(a);
  EXPECT_EQ(func_0046bd00(a, brush(0)), 0);
  EXPECT_EQ(drawn(), (std::vector<GuestAddress>{nodes(a)}));
}

TEST_F(PathFills, APathOfOutlineNodesIsFilledFromTheScratchPath) {
  // A square outline (move and three lines), not yet fill geometry.
  const GuestAddress p = flat_path(4);
  qz_guest_ptr<Path2d>(p)->flat = 0;
  qz_guest_ptr<PathNode2d>(qz_guest_ptr<Path2d>(p)->nodes)->type = 0;
  EXPECT_EQ(func_0046bd00(p, brush(0)), int(p));
  ASSERT_EQ(gExecuted.size(), 1u);
  const Path2d* scratch = qz_guest_ptr<Path2d>(t2d().scratchPath);
  ASSERT_EQ(scratch->nodeCount, -1);
  const SgSList* list = qz_guest_ptr<SgSList>(scratch->nodes);
  EXPECT_EQ(gExecuted[0].nodes, list->entries);
  const uint32_t k = uint32_t(list->numElementsFilled), n = k - 1 >= 4 ? k - 1 : 3;
  EXPECT_GE(k, 4u);
  EXPECT_EQ(gExecuted[0].evenCount, n + (n & 1));
  EXPECT_EQ(gExecuted[0].lastNode, list->entries + 24 * (n - 1));
}

}  // namespace
}  // namespace t2dtest
