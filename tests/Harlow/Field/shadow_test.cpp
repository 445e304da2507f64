// Field shadows: the interrupt hook and the projection of a shadow texture onto triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/main.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"
#include "sg/collision/coll.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"

namespace {

// ---- The interrupt hook ----

struct IntcLog {
  std::vector<std::pair<int, int>> removed;
} intc_log;
int failing_enable(int) { return -1; }
int log_remove(int cause, int id) {
  intc_log.removed.push_back({cause, id});
  return RemoveIntcHandler(cause, id);
}

TEST(FldShadowIntc, InstallAddsTheBit13PollOnVblankStartAndASecondInstallGetsTheNextId) {
  const FldShadowIntcCalls saved = fld_shadow_intc_calls();
  FldShadow_InstallIntcHandler();
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), kIntcVblankStart);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), 0);
  EXPECT_TRUE(qzpc_intc_is_enabled(kIntcVblankStart));
  // The poll follows the shown-field bit, which each VBLANK start flips.
  const int32_t before = FldShadow_PollIntcBit13(2);
  EXPECT_EQ(before, (qzpc_gs_csr_read() & 0x2000) ? 0 : -1);
  qzpc_intc_raise(kIntcVblankStart);
  EXPECT_EQ(FldShadow_PollIntcBit13(2), before == 0 ? -1 : 0);
  // Installed twice: the second handler goes before the first (slot 0) and its id replaces the
  // kept one; each removal of that id takes one handler.
  FldShadow_InstallIntcHandler();
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), kIntcVblankStart);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), 0);
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), 0);
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), 0);
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), -1);

  // A failing enable removes the handler just added and leaves -1 in the id word.
  fld_shadow_intc_calls().enable = failing_enable;
  fld_shadow_intc_calls().remove = log_remove;
  intc_log = {};
  FldShadow_InstallIntcHandler();
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), -1);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), -1);
  ASSERT_EQ(intc_log.removed.size(), 1u);
  EXPECT_EQ(intc_log.removed[0], std::make_pair(kIntcVblankStart, kIntcVblankStart));
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), -1);  // nothing left behind
  fld_shadow_intc_calls() = saved;
}

// ---- Projection ----

struct Recorded {
  std::vector<std::pair<uint32_t, uint32_t>> states;
  std::vector<int32_t> transformed;  // vertex counts handed to the GL immediate 3D renderer
  std::vector<int32_t> drawn;        // primitive types drawn
  std::vector<ShadowProjVertex> firstBatch;
} rec;
int32_t record_state(int32_t s, int32_t v) {
  rec.states.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(v)});
  return 1;
}
int gl_transform(const void* vertices, int32_t n, const void*) {
  if (rec.transformed.empty() && vertices)
    rec.firstBatch.assign(static_cast<const ShadowProjVertex*>(vertices),
                          static_cast<const ShadowProjVertex*>(vertices) + n);
  rec.transformed.push_back(n);
  return 1;
}
void gl_end() {}
int gl_draw(int32_t type, const uint16_t*, int32_t) {
  rec.drawn.push_back(type);
  return 1;
}
int32_t fog_on() { return 1; }

constexpr int32_t kIm3DOffset = 0x400;  // clear of the object modules

class Projection : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    rec = Recorded{};
    savedIm3D_ = sg_im3d_services();
    sg_im3d_services() = {gl_transform, gl_end, gl_draw};
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_state), "iii"));
    savedField_ = fld_shadow_field_calls();
    fld_shadow_field_calls().fog_on = fog_on;
    ctx_ = qz_guest_ptr<ShadowProjContext>(block(sizeof(ShadowProjContext)));
    std::memset(ctx_, 0, sizeof(ShadowProjContext));
    ctx_->texMatrix = identity();
    ctx_->light = SgV3d{0, 0, 1};
    ctx_->intensity = 200;
  }
  void TearDown() override {
    fld_shadow_field_calls() = savedField_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = savedIm3D_;
    qzsg__sgIm3DGlobals = 0;
    Objects::TearDown();
  }
  static SgMatrix identity() {
    SgMatrix m{};
    m.right = {1, 0, 0}, m.up = {0, 1, 0}, m.at = {0, 0, 1};
    return m;
  }
  // A reported triangle with its three vertices in guest memory.
  CollTriangleHit* triangle(SgV3d a, SgV3d b, SgV3d c, SgV3d n = {0, 0, -1}) {
    auto* hit = qz_guest_ptr<CollTriangleHit>(block(sizeof(CollTriangleHit)));
    *hit = CollTriangleHit{};
    hit->normal = n;
    const SgV3d v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      hit->vertices[i] = block(16);
      *qz_guest_ptr<SgV3d>(hit->vertices[i]) = v[i];
    }
    return hit;
  }
  void project(CollTriangleHit* hit) {
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(FldShadow_ProjectTriangle(nullptr, nullptr, hit, 0.0f, ctx_), hit);
  }
  ShadowProjContext* ctx_ = nullptr;
  SgIm3DServices savedIm3D_{};
  GuestAddress savedSetter_ = 0;
  FldShadowFieldCalls savedField_{};
};

TEST_F(Projection, AnAcceptedTriangleIsWrittenLiftedAlongItsNormalWithItsTextureCoordinatesAndIntensity) {
  project(triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 0.5f}));
  ASSERT_EQ(ctx_->vertexCount, 3u);
  const float want[3][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}};
  for (int i = 0; i < 3; ++i) {
    const ShadowProjVertex& v = ctx_->vertices[i];
    EXPECT_EQ(v.pos[0], want[i][0]);
    EXPECT_EQ(v.pos[1], want[i][1]);
    EXPECT_EQ(v.pos[2], -1.0f);  // 0.5 lifted by 1.5 toward the light
    EXPECT_EQ(v.u, want[i][0]);
    EXPECT_EQ(v.v, want[i][1]);
    for (uint8_t c : v.rgba) EXPECT_EQ(c, 200);
  }
  // With fading each vertex takes trunc((1 - z z) x intensity): z 0.5 gives 150.
  ctx_->fade = 1;
  project(triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 1.5f}));
  ASSERT_EQ(ctx_->vertexCount, 6u);
  EXPECT_EQ(ctx_->vertices[3].rgba[0], 150);
  EXPECT_EQ(ctx_->vertices[4].rgba[3], 150);
  EXPECT_EQ(ctx_->vertices[5].rgba[1], 0);  // 1 - 2.25 < 0
  EXPECT_TRUE(rec.transformed.empty());
}

TEST_F(Projection, TrianglesFacingAwayOrWhollyOutsideTheTextureAddNothingAndOneCrossingAnEdgeIsAddedWhole) {
  struct Case {
    const char* what;
    SgV3d a, b, c, n;
    uint32_t added;
  };
  const Case cases[] = {
      {"normal along the light", {0.2f, 0.2f, 0.5f}, {0.6f, 0.2f, 0.5f}, {0.2f, 0.6f, 0.5f}, {0, 0, 1}, 0},
      {"all u below 0", {-0.2f, 0.2f, 0.5f}, {-0.6f, 0.2f, 0.5f}, {-0.2f, 0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all u above 1", {1.2f, 0.2f, 0.5f}, {1.6f, 0.2f, 0.5f}, {1.2f, 0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all v below 0", {0.2f, -0.2f, 0.5f}, {0.6f, -0.2f, 0.5f}, {0.2f, -0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all v above 1", {0.2f, 1.2f, 0.5f}, {0.6f, 1.2f, 0.5f}, {0.2f, 1.6f, 0.5f}, {0, 0, -1}, 0},
      {"all depths below 0", {0.2f, 0.2f, -0.5f}, {0.6f, 0.2f, -0.5f}, {0.2f, 0.6f, -0.1f}, {0, 0, -1}, 0},
      {"edge-on to the light", {0.2f, 0.2f, 0.5f}, {0.6f, 0.2f, 0.5f}, {0.2f, 0.2f, 0.9f}, {0, 1, 0}, 3},
      {"crossing u = 0", {-0.5f, 0.2f, 0.5f}, {0.3f, 0.2f, 0.5f}, {-0.5f, 0.6f, 0.5f}, {0, 0, -1}, 3},
  };
  for (const Case& c : cases) {
    ctx_->vertexCount = 0;
    project(triangle(c.a, c.b, c.c, c.n));
    EXPECT_EQ(ctx_->vertexCount, c.added) << c.what;
  }
  EXPECT_EQ(ctx_->vertices[0].pos[0], -0.5f);  // the crossing one was written whole
}

TEST_F(Projection, TheTwoHundredAndFirstTriangleFlushesTheFullBufferFirst) {
  CollTriangleHit* hit = triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 0.5f});
  for (int i = 0; i < 200; ++i) project(hit);
  EXPECT_EQ(ctx_->vertexCount, 600u);  // the 200th followed a check at 597: no flush
  EXPECT_TRUE(rec.transformed.empty());
  project(hit);
  EXPECT_EQ(ctx_->vertexCount, 3u);
  EXPECT_EQ(ctx_->flushCount, 1u);
  ASSERT_EQ(rec.transformed, std::vector<int32_t>{600});
  EXPECT_EQ(rec.drawn, std::vector<int32_t>{3});  // a triangle list
  ASSERT_EQ(rec.firstBatch.size(), 600u);
  EXPECT_EQ(rec.firstBatch[599].v, 0.75f);
}

TEST_F(Projection, ModeTwoDrawsNothingCountsNoTrianglesAndRestoresTheBlendStates) {
  auto* frame = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
  std::memset(frame, 0, sizeof(SgFrame));
  frame->modelling = identity();
  frame->modelling.at = {0, 0, 1};
  auto* camera = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
  std::memset(camera, 0, sizeof(SgCamera));
  camera->frame = qz_h2g(frame);
  camera->viewWindow = {2.0f, 2.0f};
  void* raster = qz_g2h(block(64));
  ctx_->triangleCount = 77;
  {
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(FldShadow_ProjectOntoWorld(camera, raster, 2, nullptr, -0.5f, 2.0f, 0, ctx_), 1);
  }
  EXPECT_EQ(ctx_->triangleCount, 0u);
  EXPECT_TRUE(rec.transformed.empty());
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {1, qz_h2g(raster)}, {2, 3}, {12, 1}, {9, 2}, {10, 5}, {11, 5}, {11, 6}, {10, 5}};
  EXPECT_EQ(rec.states, want);  // negative intensity: destination blend source alpha until the end
  EXPECT_EQ(ctx_->intensity, 127);
  EXPECT_EQ(ctx_->light.z, 1.0f);
  // The texture matrix: u = 0.5 - 0.5 x / w, v = 0.5 - 0.5 y / w, depth z / (depth + w).
  SgV3d t{};
  const SgV3d p{1.0f, 0.5f, 3.0f};
  {
    QzpcEeFloatModeScope mode;
    qzsg_SgV3dTransformPoint(&t, &p, &ctx_->texMatrix);
  }
  EXPECT_EQ(t.x, 0.25f);
  EXPECT_EQ(t.y, 0.375f);
  EXPECT_EQ(t.z, 0.75f);
}

}  // namespace
