// Immediate 3D: the module's open and close, the vertex pool, the checks of the render calls, the
// counts they hand to the GL immediate 3D renderer, and the pipeline slots.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// Distance of the module's record from the engine globals. Open, close and record() must use the
// same one, or the tests would inspect memory that the module never wrote.
constexpr int32_t kIm3DOffset = 0x300;
// The slot test loops from kLine to kPoint and indexes the record's arrays with type - 1, so it
// needs these values to be consecutive, starting at 1.
constexpr int32_t kLine = kSgPrimLineList, kPoly = kSgPrimPolyLine, kTri = kSgPrimTriList,
                  kStrip = kSgPrimTriStripType, kFan = kSgPrimTriFan, kPoint = kSgPrimPointList;

// What the GL immediate 3D renderer was asked.
struct GlCall {
  std::string what;
  // type stays 0 except for a draw. count is the number of vertices for a transform and the number
  // handed to the renderer for a draw.
  int32_t type = 0, count = 0;
  // Copied during the call, so a test can compare them after the caller's list is gone; empty when
  // the draw came with a null list.
  std::vector<uint16_t> indices;
};
std::vector<GlCall>& gl_calls() {
  static std::vector<GlCall> calls;
  return calls;
}
// Result of the fake transform and the fake draw alike; 0 plays a renderer that fails, and SetUp
// puts back 1.
int gl_answer = 1;
// Notes the count and never reads the vertices, which lets a test claim 65536 of them over a block
// that holds 4.
int gl_transform(const void*, int32_t n, const void*) {
  gl_calls().push_back({"transform", 0, n, {}});
  return gl_answer;
}
void gl_end() { gl_calls().push_back({"end", 0, 0, {}}); }
// With a null list n is still recorded and indices stays empty, which is how a test tells an
// unindexed draw from an indexed one.
int gl_draw(int32_t type, const uint16_t* indices, int32_t n) {
  GlCall c{"draw", type, n, {}};
  if (indices) c.indices.assign(indices, indices + n);
  gl_calls().push_back(c);
  return gl_answer;
}

// Runs each test on an open module whose renderer is the three recording functions. SetUp and
// TearDown mirror each other: engine, services, open, then close, services, engine.
class Im3D : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    saved_ = sg_im3d_services();
    sg_im3d_services() = {gl_transform, gl_end, gl_draw};
    gl_calls().clear();
    gl_answer = 1;
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    take_error();
  }
  // Closes until the count is 0, since a test may leave the module opened once, more often or not
  // at all; one fixed close would not fit them all.
  void TearDown() override {
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = saved_;
    qzsg__sgIm3DGlobals = 0;  // as the next test's guest memory would have it
    Engine::TearDown();
  }
  static SgIm3DModule* record() { return qz_guest_ptr<SgIm3DModule>(kSgEngineGlobals + kIm3DOffset); }
  // n vertices of 36 bytes in the arena.
  static void* vertices(uint32_t n) { return qz_g2h(block(n * kSgIm3DVertexStride)); }
  static uint16_t* indices(std::initializer_list<uint16_t> list) {
    // Two bytes for each index, in guest memory because the pool stashes the list's guest address,
    // which a plain host array would not have.
    auto* p = static_cast<uint16_t*>(qz_g2h(block(static_cast<uint32_t>(2 * list.size()))));
    std::copy(list.begin(), list.end(), p);
    return p;
  }
  SgIm3DServices saved_{};
};

TEST_F(Im3D, OpenClearsTheRecordAndCountsInstancesWhichCloseTakesBack) {
  EXPECT_EQ(qzsg__sgIm3DGlobals, kSgEngineGlobals + kIm3DOffset);
  EXPECT_EQ(sg_im3d_open_count(), 1);
  EXPECT_EQ(qzsg__sgIm3DGetPool(), &record()->pool);
  // A second open over a dirty record clears it again; the platform steps create no pipeline.
  std::memset(record(), 0xAB, sizeof(SgIm3DModule));
  ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
  EXPECT_EQ(sg_im3d_open_count(), 2);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record());
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(SgIm3DModule), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(qzsg__sgIm3DClose(globals(), kIm3DOffset, 124), globals());
  EXPECT_EQ(qzsg__sgIm3DClose(globals(), kIm3DOffset, 124), globals());
  EXPECT_EQ(sg_im3d_open_count(), 0);
  // The count does not go below zero.
  qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
  EXPECT_EQ(sg_im3d_open_count(), 0);
}

TEST_F(Im3D, TransformTakesUpTo65536VerticesIntoThePool) {
  void* v = vertices(4);
  void* matrix = qz_g2h(block(64));
  const struct {
    int32_t n;
    bool accepted;
  } cases[] = {{0, true}, {4, true}, {65536, true}, {65537, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    gl_calls().clear();
    // Empties the pool that the previous case filled. Without it, elements would still name the
    // vertices of the 65536 case when 65537 is refused, and the check for 0 would fail.
    qzsg_SgIm3DEnd();
    gl_calls().clear();
    void* result = qzsg_SgIm3DTransform(v, c.n, matrix, 0x05);
    const SgError e = take_error();
    if (!c.accepted) {
      EXPECT_EQ(result, nullptr);
      EXPECT_TRUE(error_is(e, kSgCorePlugin, kSgErrTooManyIm3DVertices));
      EXPECT_TRUE(gl_calls().empty());
      EXPECT_EQ(record()->pool.elements, 0u);
      continue;
    }
    EXPECT_EQ(result, v);
    EXPECT_EQ(e.code, kSgErrorNone);
    // Holds for 0 vertices too: an empty transform still reaches the renderer.
    ASSERT_EQ(gl_calls().size(), 1u);
    EXPECT_EQ(gl_calls()[0].count, c.n);
    const SgIm3DPool& p = record()->pool;
    // The field has 16 bits, so 65536 is stored as 0, while the renderer was given the full count
    // just above.
    EXPECT_EQ(p.numElements, static_cast<uint16_t>(c.n));
    EXPECT_EQ(p.elements, qz_h2g(v));
    EXPECT_EQ(p.stride, 36u);
    // The caller passed 0x05; the pool holds 0x1D, which is 0x05 with the bits 0x18 set as well.
    EXPECT_EQ(p.flags, 0x1Du);
    EXPECT_EQ(p.ltm, qz_h2g(matrix));
  }
}

TEST_F(Im3D, ATransformTheRendererRefusesGivesNull) {
  gl_answer = 0;
  EXPECT_EQ(qzsg_SgIm3DTransform(vertices(3), 3, nullptr, 0), nullptr);
  // The pool still names the vertices, so the end closes the set.
  EXPECT_EQ(qzsg_SgIm3DEnd(), 1);
}

TEST_F(Im3D, EndClearsThePoolOnceAndRenderingAfterItIsError35) {
  EXPECT_EQ(qzsg_SgIm3DEnd(), 0);  // nothing transformed yet
  ASSERT_NE(qzsg_SgIm3DTransform(vertices(3), 3, nullptr, 0), nullptr);
  // Gives the stash a nonzero value, so that the byte check below proves the end clears the stash
  // and not just the vertex fields.
  record()->pool.stashPrimType = 3;
  EXPECT_EQ(qzsg_SgIm3DEnd(), 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record()->pool);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(SgIm3DPool), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(gl_calls().back().what, "end");
  EXPECT_EQ(qzsg_SgIm3DEnd(), 0);
  gl_calls().clear();
  uint16_t* idx = indices({0, 1, 2});
  const struct {
    const char* call;
    int32_t (*render)(uint16_t*);
  } calls[] = {
      {"indexed", [](uint16_t* i) { return qzsg_SgIm3DRenderIndexedPrimitive(3, i, 3); }},
      {"primitive", [](uint16_t*) { return qzsg_SgIm3DRenderPrimitive(3); }},
      {"triangle", [](uint16_t*) { return qzsg_SgIm3DRenderTriangle(0, 1, 2); }},
      {"line", [](uint16_t*) { return qzsg_SgIm3DRenderLine(0, 1); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.render(idx), 0);
    EXPECT_TRUE(error_is(take_error(), kSgCorePlugin, kSgErrNoVerticesTransformed));
  }
  EXPECT_TRUE(gl_calls().empty());
}

TEST_F(Im3D, IndexedListsDrawWholePrimitivesAndTheStashKeepsTheRoundedCount) {
  ASSERT_NE(qzsg_SgIm3DTransform(vertices(8), 8, nullptr, 0), nullptr);
  uint16_t* idx = indices({0, 1, 2, 3, 4, 5, 6});
  const struct {
    // Lists lose the indices that make no whole primitive: 7 for triangles gives 7 - 7 % 3 = 6,
    // and 5 for lines gives 4. Strips, fans and polylines pass unchanged.
    int32_t type, given, drawn;
  } cases[] = {{kTri, 7, 6}, {kLine, 5, 4}, {kTri, 2, 0},
               {kStrip, 7, 7}, {kFan, 5, 5},   {kPoly, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.given);
    gl_calls().clear();
    EXPECT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(c.type, idx, c.given), 1);
    // Also true for the triangle case that rounds 2 down to 0: the renderer gets a draw of 0
    // indices and the call returns 1.
    ASSERT_EQ(gl_calls().size(), 1u);
    EXPECT_EQ(gl_calls()[0].type, c.type);
    EXPECT_EQ(gl_calls()[0].count, c.drawn);
    const SgIm3DPool& p = record()->pool;
    EXPECT_EQ(p.stashPipeline, 0u);
    EXPECT_EQ(p.stashPrimType, c.type);
    EXPECT_EQ(p.stashIndices, qz_h2g(idx));
    EXPECT_EQ(p.stashNumIndices, c.drawn);
  }
  // The renderer's failure is the call's.
  gl_answer = 0;
  EXPECT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(kTri, idx, 3), 0);
}

TEST_F(Im3D, PointListsAndOtherTypesAreNotDrawnError37) {
  ASSERT_NE(qzsg_SgIm3DTransform(vertices(4), 4, nullptr, 0), nullptr);
  uint16_t* idx = indices({0, 1, 2});
  // kPoint is refused here although it has a pipeline slot; 0, 7 and -1 lie outside the range on
  // both sides.
  for (int32_t type : {0, kPoint, 7, -1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(type, idx, 3), 0);
    EXPECT_TRUE(error_is(take_error(), kSgCorePlugin, kSgErrPrimTypeOutOfRange));
    EXPECT_EQ(qzsg_SgIm3DRenderPrimitive(type), 0);
    EXPECT_TRUE(error_is(take_error(), kSgCorePlugin, kSgErrPrimTypeOutOfRange));
  }
  EXPECT_EQ(gl_calls().size(), 1u);  // the transform only
}

TEST_F(Im3D, PrimitivesDrawThePoolsVerticesWithoutIndices) {
  ASSERT_NE(qzsg_SgIm3DTransform(vertices(5), 5, nullptr, 0), nullptr);
  EXPECT_EQ(qzsg_SgIm3DRenderPrimitive(kStrip), 1);
  const GlCall& c = gl_calls().back();
  EXPECT_EQ(c.what, "draw");
  EXPECT_EQ(c.type, kStrip);
  EXPECT_TRUE(c.indices.empty());
  const SgIm3DPool& p = record()->pool;
  EXPECT_EQ(p.stashIndices, 0u);
  EXPECT_EQ(p.stashNumIndices, 5);
}

TEST_F(Im3D, SingleTrianglesAndLinesDrawTheirIndicesAndLeaveNoIndicesStashed) {
  ASSERT_NE(qzsg_SgIm3DTransform(vertices(5), 5, nullptr, 0), nullptr);
  EXPECT_EQ(qzsg_SgIm3DRenderTriangle(4, 2, 0), 1);
  EXPECT_EQ(gl_calls().back().type, kTri);
  EXPECT_EQ(gl_calls().back().indices, (std::vector<uint16_t>{4, 2, 0}));
  EXPECT_EQ(record()->pool.stashPrimType, kTri);
  // The three indices come as plain arguments, so there is no guest list whose address could be
  // stashed, and the count is 0 with it.
  EXPECT_EQ(record()->pool.stashIndices, 0u);
  EXPECT_EQ(record()->pool.stashNumIndices, 0);
  EXPECT_EQ(qzsg_SgIm3DRenderLine(3, 1), 1);
  EXPECT_EQ(gl_calls().back().type, kLine);
  EXPECT_EQ(gl_calls().back().indices, (std::vector<uint16_t>{3, 1}));
  EXPECT_EQ(record()->pool.stashIndices, 0u);
}

TEST_F(Im3D, PipelineSlotsTakeAPipelineAndNullRestoresTheDefault) {
  void* pipe = qz_g2h(block(16));
  EXPECT_EQ(qzsg_SgIm3DGetTransformPipeline(), nullptr);
  EXPECT_EQ(qzsg_SgIm3DSetTransformPipeline(pipe), pipe);
  EXPECT_EQ(qzsg_SgIm3DGetTransformPipeline(), pipe);
  EXPECT_EQ(qzsg_SgIm3DSetTransformPipeline(nullptr), nullptr);  // no default was created
  for (int32_t type = kLine; type <= kPoint; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(qzsg_SgIm3DSetRenderPipeline(pipe, type), pipe);
    EXPECT_EQ(qzsg_SgIm3DGetRenderPipeline(type), pipe);
    EXPECT_EQ(record()->currentRenderPipelines[type - 1], qz_h2g(pipe));
    EXPECT_EQ(qzsg_SgIm3DSetRenderPipeline(nullptr, type), nullptr);
    EXPECT_EQ(qzsg_SgIm3DGetRenderPipeline(type), nullptr);
  }
  // A default in the record is what null restores.
  void* other = qz_g2h(block(16));
  // Written straight into the record, since the open left every default at 0.
  record()->defaultRenderPipelines[kFan - 1] = qz_h2g(other);
  EXPECT_EQ(qzsg_SgIm3DSetRenderPipeline(nullptr, kFan), other);
  take_error();
  for (int32_t type : {0, 7}) {
    EXPECT_EQ(qzsg_SgIm3DSetRenderPipeline(pipe, type), nullptr);
    EXPECT_TRUE(error_is(take_error(), kSgCorePlugin, kSgErrPrimTypeOutOfRange));
    EXPECT_EQ(qzsg_SgIm3DGetRenderPipeline(type), nullptr);
    EXPECT_TRUE(error_is(take_error(), kSgCorePlugin, kSgErrPrimTypeOutOfRange));
  }
}

TEST_F(Im3D, TheWorldDeviceOpenStepSucceeds) { EXPECT_EQ(func_0049c8c0(), 1); }

}  // namespace
