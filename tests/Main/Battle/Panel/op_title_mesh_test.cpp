// The title mesh: its sizes and triangle lists by layout, the vertex walk through a caller's guest
// function, the indexed draw through the engine's entry, and its sine and cosine. Engine memory and
// the draw entry are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/op_title.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

struct Seen {
  GuestAddress mesh;
  float u, v;
  uint32_t user;
  int32_t vertex;
  GuestAddress args;
};
std::vector<Seen> gSeen;
void vertex_fn(OpTitleMeshVertexArgs* a) {
  gSeen.push_back({a->mesh, a->u, a->v, a->user, a->vertex, qz_h2g(a)});
  // The function finds its vertex in the mesh and writes it.
  auto* m = qz_guest_ptr<OpTitleMesh>(a->mesh);
  qz_guest_ptr<SgIm2DVertex>(m->vertices)[a->vertex].x = a->u * 640.0f;
}

struct Drawn {
  int32_t type, count, numIndices;
  GuestAddress vertices, indices;
};
std::vector<Drawn> gDrawn;
int draw_fn(int32_t type, SgIm2DVertex* v, int32_t count, uint16_t* i, int32_t n) {
  gDrawn.push_back({type, count, n, qz_h2g(v), qz_h2g(i)});
  return n > 0 ? 1 : 0;
}

class OpTitleMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    gSeen.clear();
    gDrawn.clear();
    qz_guest_write32(kwln::kSgIm2DRenderIndexedPrimitiveWord,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&draw_fn), "iipipi"));
  }
  static std::vector<int> indices(OpTitleMesh* m) {
    const uint16_t* p = qz_guest_ptr<uint16_t>(m->indices);
    return std::vector<int>(p, p + m->indexCount);
  }
  QzpcEeFloatModeScope floatMode;
};

TEST_F(OpTitleMeshTest, LayoutsGiveTheirSizesAndTriangleLists) {
  struct Case {
    int32_t layout, k, r, vertices, indices;
    std::vector<int> first;  // leading indices
  };
  const Case cases[] = {
      {0, 2, 1, 6, 12, {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4}},
      {1, 1, 1, 5, 9, {0, 1, 3, 1, 4, 3, 1, 2, 4}},
      // An odd row after an even one: (h, h + K + 2, h + K + 1), (h, h + 1, h + K + 2), then the end.
      {1, 1, 2, 8, 18, {0, 1, 3, 1, 4, 3, 1, 2, 4, 3, 6, 5, 3, 4, 6, 4, 7, 6}},
      {1, 12, 9, 135, 675, {0, 1, 14, 1, 15, 14}},
      {1, 24, 16, 434, 2352, {0, 1, 26}},
      {2, 4, 4, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " " << c.k << "x" << c.r);
    OpTitleMesh* m = opTitleCreateMesh(c.layout, c.k, c.r);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, c.vertices);
    EXPECT_EQ(m->indexCount, c.indices);
    EXPECT_EQ(m->layout, c.layout);
    EXPECT_EQ(m->vertices, qz_h2g(m) + 28);
    EXPECT_EQ(m->indices, m->vertices + 64u * uint32_t(c.vertices));
    const std::vector<int> all = indices(m);
    EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + long(c.first.size())), c.first);
    for (int i : all) EXPECT_LT(i, c.vertices);
    opTitleFreeMesh(m);
    ASSERT_FALSE(engine_standin::state().freed.empty());
    EXPECT_EQ(engine_standin::state().freed.back(), qz_h2g(m));
  }
}

TEST_F(OpTitleMeshTest, TheWalkVisitsEveryVertexInOrderWithItsPlaceInTheMesh) {
  OpTitleMesh* m = opTitleCreateMesh(kOpTitleMeshStaggered, 12, 9);
  const OpTitleMeshVertexFn fn = {qz_fn_h2g_sig(reinterpret_cast<const void*>(&vertex_fn), "vp"), 0xBEEF1234u};
  opTitle00269a10(m, &fn);
  ASSERT_EQ(gSeen.size(), 135u);
  for (size_t i = 0; i < gSeen.size(); ++i) {
    EXPECT_EQ(gSeen[i].vertex, int32_t(i));
    EXPECT_EQ(gSeen[i].user, 0xBEEF1234u);
    EXPECT_EQ(gSeen[i].mesh, qz_h2g(m));
    EXPECT_EQ(gSeen[i].args, gSeen[0].args);  // one record reused
  }
  // First row: the edges and the middle of each cell; second row: the cell borders.
  EXPECT_EQ(gSeen[0].u, 0.0f);
  for (int j = 1; j <= 12; ++j) EXPECT_NEAR(gSeen[size_t(j)].u, (2 * j - 1) / 24.0f, 1e-6f) << j;
  EXPECT_EQ(gSeen[13].u, 1.0f);
  EXPECT_EQ(gSeen[0].v, 0.0f);
  for (int j = 0; j <= 12; ++j) {
    EXPECT_EQ(gSeen[size_t(14 + j)].u, qzpc_ee_div(float(j), 12.0f)) << j;
    EXPECT_EQ(gSeen[size_t(14 + j)].v, qzpc_ee_div(1.0f, 9.0f));
  }
  EXPECT_EQ(gSeen.back().u, 1.0f);
  EXPECT_EQ(gSeen.back().v, 1.0f);
  EXPECT_EQ(qz_guest_ptr<SgIm2DVertex>(m->vertices)[13].x, 640.0f);

  // The grid walks row by row over K + 1 columns; another layout calls nothing.
  gSeen.clear();
  OpTitleMesh* g = opTitleCreateMesh(kOpTitleMeshGrid, 2, 1);
  opTitle00269a10(g, &fn);
  ASSERT_EQ(gSeen.size(), 6u);
  EXPECT_EQ(gSeen[4].u, 0.5f);
  EXPECT_EQ(gSeen[4].v, 1.0f);
  gSeen.clear();
  OpTitleMesh* none = opTitleCreateMesh(7, 2, 1);
  opTitle00269a10(none, &fn);
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(OpTitleMeshTest, DrawHandsTheArraysToTheEnginesIndexedEntry) {
  OpTitleMesh* m = opTitleCreateMesh(kOpTitleMeshStaggered, 12, 9);
  EXPECT_EQ(opTitleDrawMesh(m), 1);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].type, 3);
  EXPECT_EQ(gDrawn[0].count, 135);
  EXPECT_EQ(gDrawn[0].numIndices, 675);
  EXPECT_EQ(gDrawn[0].vertices, m->vertices);
  EXPECT_EQ(gDrawn[0].indices, m->indices);
  OpTitleMesh* none = opTitleCreateMesh(5, 2, 2);
  EXPECT_EQ(opTitleDrawMesh(none), 0);
}

TEST_F(OpTitleMeshTest, SineAndCosineAtZero) {
  EXPECT_EQ(qzpc_ee_bits(opTitle00269c80(0.0f)), 0u);
  EXPECT_EQ(qzpc_ee_bits(opTitle00269ca0(0.0f)), 0x3F800000u);
}

}  // namespace
