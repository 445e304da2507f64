// Immediate 3D on GL and particle-tank drawing: the CPU transform and the tank quads bit for bit,
// the near-plane cut and thick lines as geometry, the refusal lines, and pixels on llvmpipe at
// 640x448 and 1280x896 read back from the frame target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "gl_spy.h"
#include "gl_test_env.h"
#include "platform/gl/camera.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im3d.h"
#include "platform/gl/ptank.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/qzpng.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_im3d.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin.h"
#include "sg/sg_ptank.h"
#include "raster_gl_fixture.h"
#include "sg_test_arena.h"
#include "test_picture.h"

namespace {

constexpr GuestAddress kCamera = 0x1300000;
constexpr GuestAddress kVerts = 0x1310000;
constexpr GuestAddress kIdx = 0x1380000;
constexpr GuestAddress kMatrix = 0x1390000;
constexpr GuestAddress kAtomic = 0x13A0000;
constexpr GuestAddress kTank = 0x13A1000;
constexpr GuestAddress kTankData = 0x13B0000;

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A 36-byte immediate 3D vertex in guest memory.
void put_vertex(uint32_t i, float x, float y, float z, const uint8_t rgba[4], float u = 0, float v = 0) {
  uint8_t* p = static_cast<uint8_t*>(qz_g2h(kVerts + 36 * i));
  std::memset(p, 0, 36);
  const float pos[3] = {x, y, z};
  std::memcpy(p, pos, 12);
  std::memcpy(p + 12, rgba, 4);
  std::memcpy(p + 28, &u, 4);
  std::memcpy(p + 32, &v, 4);
}
const uint16_t* put_indices(std::initializer_list<uint16_t> list) {
  auto* p = static_cast<uint16_t*>(qz_g2h(kIdx));
  std::copy(list.begin(), list.end(), p);
  return p;
}
QzglIm3dVertex clip_vertex(float x, float y, float z, float w) { return QzglIm3dVertex{x, y, z, w, 1, 1, 1, 1, 0, 0}; }

int no_target(uint32_t*, uint32_t*) { return 0; }

class Im3dGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qz_guest_init(), 0);
    qzgl_camera_reset();
    std::memset(qz_g2h(kCamera), 0, 0x1000);
    // A perspective camera at the origin: window 1 x 1, near 1, far 3.
    SgCamera* c = qz_guest_ptr<SgCamera>(kCamera);
    c->projection = kSgPerspective;
    c->viewWindow = {1.0f, 1.0f};
    c->recipViewWindow = {1.0f, 1.0f};
    c->nearPlane = 1.0f;
    c->farPlane = 3.0f;
    func_004d6b90(6, 0);  // no depth test or write: the pictures are flat
    func_004d6b90(8, 0);
    saved_ = qzgl_camera_services();
    qzgl_ptank_reset_refusal();
  }
  void TearDown() override {
    if (open_) func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    qzgl_camera_services() = saved_;
    qzgl_camera_reset();
    qzgl_im3d_end();
    qzgl_ptank_capture(nullptr);
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  void begin() {
    ASSERT_EQ(func_004d84c0(nullptr, qz_g2h(kCamera), 0), 1);
    open_ = true;
  }
  // Clip vertices without the half-pixel target shift: the numbers stay exact.
  void exact_camera() { qzgl_camera_services().target_size = no_target; }

  // The frame target at w x h (virtual 640 x 448), bound and cleared to black.
  void frame(uint32_t w, uint32_t h) {
    ASSERT_EQ(qzgl_readback_configure(1, w, h), 0);
    w_ = w;
    h_ = h;
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
    qzgl_glDisable(GL_BLEND);
    qzgl_glDisable(GL_DEPTH_TEST);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  std::vector<uint8_t> read() {
    std::vector<uint8_t> px(size_t(w_) * h_ * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(w_, h_, px.data()), 0);
    return px;
  }
  const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) const {
    return &px[(size_t(y) * w_ + x) * 4];
  }
  // Lit rows of column x.
  int lit_rows(const std::vector<uint8_t>& px, uint32_t x) const {
    int n = 0;
    for (uint32_t y = 0; y < h_; ++y) n += at(px, x, y)[0] > 0;
    return n;
  }
  // The picture on an opaque ground, written to a file of this process's own and put in place.
  void save_png(std::vector<uint8_t> px, const std::string& name) {
    EXPECT_TRUE(put_test_png(name + ".png", px.data(), w_, h_, true));
  }

  QzglCameraServices saved_{};
  bool open_ = false;
  uint32_t w_ = 0, h_ = 0;
};

constexpr uint8_t kRed[4] = {255, 0, 0, 255};
constexpr uint8_t kGreen[4] = {0, 255, 0, 255};

TEST_F(Im3dGl, TheTransformIsTheObjectMatrixThroughTheCameraBitForBit) {
  exact_camera();
  begin();
  const uint8_t c[4] = {255, 128, 0, 51};
  put_vertex(0, 0.5f, -0.25f, 2.0f, c, 0.25f, 0.75f);
  // An object matrix that moves by (1, 2, 3): camera space (1.5, 1.75, 5).
  SgMatrix* m = qz_guest_ptr<SgMatrix>(kMatrix);
  *m = SgMatrix{};
  m->right = {1, 0, 0};
  m->up = {0, 1, 0};
  m->at = {0, 0, 1};
  m->pos = {1, 2, 3};
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 1, m), 1);
  int32_t n = 0;
  const QzglIm3dVertex* v = qzgl_im3d_vertices(&n);
  ASSERT_EQ(n, 1);
  // x = -x / width, y = y / height, z = 2z - 3 (near 1, far 3), w = z.
  EXPECT_EQ(bits(v[0].x), bits(-1.5f));
  EXPECT_EQ(bits(v[0].y), bits(1.75f));
  EXPECT_EQ(bits(v[0].z), bits(7.0f));
  EXPECT_EQ(bits(v[0].w), bits(5.0f));
  EXPECT_EQ(bits(v[0].r), bits(1.0f));
  // Divisions round toward zero, as the console's do: 128 / 255 and 51 / 255 end one unit below
  // the nearest floats 0x3F008081 and 0x3E4CCCCD.
  EXPECT_EQ(bits(v[0].g), 0x3F008080u);
  EXPECT_EQ(bits(v[0].b), 0u);
  EXPECT_EQ(bits(v[0].a), 0x3E4CCCCCu);
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].v, 0.75f);
  // Without a matrix the vertex is in world space.
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 1, nullptr), 1);
  v = qzgl_im3d_vertices(&n);
  EXPECT_EQ(bits(v[0].x), bits(-0.5f));
  EXPECT_EQ(bits(v[0].y), bits(-0.25f));
  EXPECT_EQ(bits(v[0].z), bits(1.0f));
  EXPECT_EQ(bits(v[0].w), bits(2.0f));
}

TEST(Im3dCut, ATriangleLosesOneOrTwoCornersBehindTheNearPlane) {
  std::vector<QzglIm3dVertex> out;
  std::vector<uint32_t> idx;
  // One corner behind (z + w = -1): a quad, two triangles and two new vertices halfway along
  // the two edges that cross the plane, every float interpolated.
  QzglIm3dVertex one[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, 0, 1), clip_vertex(0, 1, -2, 1)};
  one[2].r = 0;
  one[2].u = 1;
  ASSERT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, one, 3, nullptr, 0, &out, &idx), 1);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 3, 0, 3, 4}));
  ASSERT_EQ(out.size(), 5u);
  const float want[2][10] = {{0.5f, 0.5f, -1, 1, 0.5f, 1, 1, 1, 0.5f, 0}, {0, 0.5f, -1, 1, 0.5f, 1, 1, 1, 0.5f, 0}};
  for (int k = 0; k < 2; ++k)
    for (int f = 0; f < 10; ++f) EXPECT_EQ(bits((&out[3 + k].x)[f]), bits(want[k][f])) << k << " " << f;
  // Two corners behind: one triangle.
  const QzglIm3dVertex two[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, -2, 1), clip_vertex(0, 1, -2, 1)};
  ASSERT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, two, 3, nullptr, 0, &out, &idx), 1);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 3, 4}));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(bits(out[3].x), bits(0.5f));
  EXPECT_EQ(bits(out[4].y), bits(0.5f));
  // All behind: nothing survives; all inside: drawn as it is.
  const QzglIm3dVertex none[3] = {clip_vertex(0, 0, -3, 1), clip_vertex(1, 0, -3, 1), clip_vertex(0, 1, -3, 1)};
  ASSERT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, none, 3, nullptr, 0, &out, &idx), 1);
  EXPECT_TRUE(idx.empty());
  const QzglIm3dVertex all[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, 0, 1), clip_vertex(0, 1, 0, 1)};
  EXPECT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, all, 3, nullptr, 0, &out, &idx), 0);
}

TEST(Im3dCut, AVertexWithWOfOneMillionthIsOutside) {
  std::vector<QzglIm3dVertex> out;
  std::vector<uint32_t> idx;
  const QzglIm3dVertex tri[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, 0, 1), clip_vertex(0, 1, 0, 0.000001f)};
  EXPECT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, tri, 3, nullptr, 0, &out, &idx), 1);
  const QzglIm3dVertex above[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, 0, 1),
                                   clip_vertex(0, 1, 0, 0.0000011f)};
  EXPECT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, above, 3, nullptr, 0, &out, &idx), 0);
}

// On the near plane (z + w = 0) is inside: one corner there, or the whole triangle in the plane.
TEST(Im3dCut, AVertexOnTheNearPlaneIsInside) {
  std::vector<QzglIm3dVertex> out;
  std::vector<uint32_t> idx;
  const QzglIm3dVertex corner[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(1, 0, 0, 1), clip_vertex(0, 1, -1, 1)};
  EXPECT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, corner, 3, nullptr, 0, &out, &idx), 0);
  const QzglIm3dVertex plane[3] = {clip_vertex(0, 0, -1, 1), clip_vertex(1, 0, -2, 2), clip_vertex(0, 1, -0.5f, 0.5f)};
  EXPECT_EQ(qzgl_im3d_near_cut(GL_TRIANGLES, plane, 3, nullptr, 0, &out, &idx), 0);
}

TEST(Im3dCut, AStripsOddTrianglesKeepTheirWindingAndBadIndicesAreSkipped) {
  std::vector<QzglIm3dVertex> out;
  std::vector<uint32_t> idx;
  // Vertex 0 behind: triangle 0 (0, 1, 2) is cut, triangle 1 is copied as (2, 1, 3).
  const QzglIm3dVertex strip[4] = {clip_vertex(0, 0, -3, 1), clip_vertex(1, 0, 0, 1), clip_vertex(0, 1, 0, 1),
                                   clip_vertex(1, 1, 0, 1)};
  ASSERT_EQ(qzgl_im3d_near_cut(GL_TRIANGLE_STRIP, strip, 4, nullptr, 0, &out, &idx), 1);
  ASSERT_GE(idx.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(idx.end() - 3, idx.end()), (std::vector<uint32_t>{2, 1, 3}));
  // A fan through indices: triangle 0 uses (i0, i1, i2), triangle 1 (i0, i2, i3), whose 9 is
  // out of range and is left out.
  const uint32_t fan[4] = {0, 1, 2, 9};
  ASSERT_EQ(qzgl_im3d_near_cut(GL_TRIANGLE_FAN, strip, 4, fan, 4, &out, &idx), 1);
  EXPECT_EQ(idx.size(), 6u);  // the cut quad of triangle 0 only
}

TEST(Im3dLines, AnUpscaledLineIsAQuadOneLogicalPixelWide) {
  std::vector<QzglIm3dVertex> quads;
  const QzglIm3dVertex line[2] = {clip_vertex(-0.5f, 0, 0, 1), clip_vertex(0.5f, 0, 0, 1)};
  ASSERT_EQ(qzgl_im3d_thick_lines(GL_LINES, line, 2, nullptr, 0, 640, 448, &quads), 1);
  ASSERT_EQ(quads.size(), 4u);
  // Half a logical pixel on each side: 1/448 of the clip height's half.
  EXPECT_EQ(quads[0].y, 1.0f / 448.0f);
  EXPECT_EQ(quads[1].y, -1.0f / 448.0f);
  EXPECT_EQ(quads[2].x, 0.5f);
  EXPECT_EQ(quads[3].y, -1.0f / 448.0f);
  // A segment leaving the view is cut at x = w; one wholly outside is dropped.
  const QzglIm3dVertex out_of_view[4] = {clip_vertex(0, 0, 0, 1), clip_vertex(2, 0, 0, 1), clip_vertex(2, 0, 0, 1),
                                         clip_vertex(3, 0, 0, 1)};
  ASSERT_EQ(qzgl_im3d_thick_lines(GL_LINES, out_of_view, 4, nullptr, 0, 640, 448, &quads), 1);
  EXPECT_EQ(quads[2].x, 1.0f);
  // A strip of three vertices has two segments.
  const QzglIm3dVertex strip[3] = {clip_vertex(0, 0, 0, 1), clip_vertex(0.5f, 0, 0, 1), clip_vertex(0.5f, 0.5f, 0, 1)};
  EXPECT_EQ(qzgl_im3d_thick_lines(GL_LINE_STRIP, strip, 3, nullptr, 0, 640, 448, &quads), 2);
}

TEST_F(Im3dGl, RefusalsPrintTheirLines) {
  const uint8_t c[4] = {255, 255, 255, 255};
  for (uint32_t i = 0; i < 3; ++i) put_vertex(i, float(i), 0, 2, c);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qzgl_im3d: SgIm3DTransform outside a camera update\n");
  begin();
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_im3d_draw(3, put_indices({0, 1, 5}), 3), 0);
  const QzglIm3dVertex v[4] = {};
  const uint32_t idx[3] = {0, 1, 4};
  EXPECT_EQ(qzgl_clip_draw_triangles(v, 4, idx, 3, nullptr), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "qzgl_im3d: index 5 out of range (3 vertices)\nqzgl_clip_draw: index 4 out of range (4 vertices)\n");
  // Other types, no indices to draw, and an empty set are not failures of drawing.
  EXPECT_EQ(qzgl_im3d_draw(6, nullptr, 0), 0);
  EXPECT_EQ(qzgl_im3d_draw(3, put_indices({0}), 0), 1);
  qzgl_im3d_end();
  EXPECT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
}

// A red triangle over the picture's centre; one corner behind the near plane in the second set.
void centre_triangle(bool behind) {
  put_vertex(0, -1.0f, -1.0f, 2, kRed);
  put_vertex(1, 1.0f, -1.0f, 2, kRed);
  put_vertex(2, 0.0f, 1.0f, behind ? -1.0f : 2.0f, kRed);
}

TEST_F(Im3dGl, TrianglesDrawAt640x448AndAt2xAndACutOneKeepsItsNearPart) {
  for (uint32_t scale : {1u, 2u}) {
    SCOPED_TRACE(scale);
    frame(640 * scale, 448 * scale);
    begin();
    centre_triangle(false);
    ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
    ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
    auto px = read();
    EXPECT_EQ(at(px, w_ / 2, h_ / 2)[0], 255);
    EXPECT_EQ(at(px, 5, 5)[0], 0);
    // The apex behind the camera: the part near the base still draws, the apex region does not.
    frame(640 * scale, 448 * scale);
    centre_triangle(true);
    ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
    ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
    px = read();
    // The base's camera-space points at z = 2 map to the rows y = +-0.5 of the clip height.
    EXPECT_EQ(at(px, w_ / 2, h_ * 3 / 4 - 2 * scale)[0], 255);
    EXPECT_EQ(at(px, w_ / 2, h_ / 8)[0], 0);
    func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    open_ = false;
  }
}

TEST_F(Im3dGl, ALineIsAGlLineAt640x448AndALogicalPixelQuadAt1280x896) {
  for (uint32_t scale : {1u, 2u}) {
    SCOPED_TRACE(scale);
    frame(640 * scale, 448 * scale);
    begin();
    put_vertex(0, -0.5f, 0.1f, 2, kGreen);
    put_vertex(1, 0.5f, 0.1f, 2, kGreen);
    ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 2, nullptr), 1);
    ASSERT_EQ(qzgl_im3d_draw(1, nullptr, 0), 1);
    const auto px = read();
    int rows = 0;
    for (uint32_t y = 0; y < h_; ++y) rows += at(px, w_ / 2, y)[1] > 0;
    EXPECT_EQ(rows, int(scale));  // one logical pixel either way
    func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    open_ = false;
  }
}

TEST_F(Im3dGl, TheSameTransformedSetDrawnTwiceUploadsOnce) {
  frame(640, 448);
  begin();
  centre_triangle(false);
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
  ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);  // builds the program and uploads
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
  const uint64_t before = qzgl_im3d_vertex_uploads();
  gl_spy::install();
  gl_spy::take();
  ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
  ASSERT_EQ(qzgl_im3d_draw(4, nullptr, 0), 1);
  const auto calls = gl_spy::take();
  ASSERT_EQ(qzgl_gl_load(), 0);
  int array_uploads = 0, draws = 0;
  for (const gl_spy::Call& c : calls) {
    if (c.name == "BufferData" && c.a[0] == GL_ARRAY_BUFFER) ++array_uploads;
    if (c.name == "DrawArrays") ++draws;
  }
  EXPECT_EQ(array_uploads, 1);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(qzgl_im3d_vertex_uploads(), before + 1);
}

TEST_F(Im3dGl, AfterAContextLossTheRendererBuildsAgainAndDraws) {
  if (!gl_test_context_loss_runs_here()) return;
  frame(640, 448);
  begin();
  centre_triangle(false);
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
  ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
  func_004d8e80(nullptr, qz_g2h(kCamera), 0);
  open_ = false;
  const uint32_t recoveries = qzgl_context_recoveries();
  gl_test_lose_context();
  ASSERT_EQ(qzgl_context_recoveries(), recoveries + 1);
  frame(640, 448);
  begin();
  ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), 3, nullptr), 1);
  ASSERT_EQ(qzgl_im3d_draw(3, nullptr, 0), 1);
  const auto px = read();
  EXPECT_EQ(at(px, w_ / 2, h_ / 2)[0], 255);
}

TEST_F(Im3dGl, WireShapesForAPerson) {
  for (uint32_t scale : {1u, 2u}) {
    frame(640 * scale, 448 * scale);
    begin();
    // A wire cube seen from its front, its edges as a line list, and a fan under it.
    const uint8_t white[4] = {255, 255, 255, 255}, blue[4] = {40, 80, 255, 255};
    uint32_t n = 0;
    for (int k = 0; k < 8; ++k)
      put_vertex(n++, (k & 1) ? 0.4f : -0.4f, (k & 2) ? 0.4f : -0.4f, (k & 4) ? 2.4f : 1.6f, (k & 4) ? blue : white);
    std::vector<uint16_t> edges;
    for (int a = 0; a < 8; ++a)
      for (int bit : {1, 2, 4})
        if (!(a & bit)) edges.insert(edges.end(), {uint16_t(a), uint16_t(a | bit)});
    auto* e = static_cast<uint16_t*>(qz_g2h(kIdx));
    std::copy(edges.begin(), edges.end(), e);
    ASSERT_EQ(qzgl_im3d_transform(qz_g2h(kVerts), int32_t(n), nullptr), 1);
    ASSERT_EQ(qzgl_im3d_draw(1, e, int32_t(edges.size())), 1);
    const auto px = read();
    save_png(px, "im3d-wire-" + std::to_string(w_) + "x" + std::to_string(h_));
    func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    open_ = false;
  }
}

// ---- Particle tanks ----

void* fake_open(void* instance, int32_t, int32_t) { return instance; }
void* fake_close(void* instance, int32_t, int32_t) { return instance; }

class PtankGl : public Im3dGl {
 protected:
  void SetUp() override {
    Im3dGl::SetUp();
    kept_ = std::make_unique<KeptEngineWords>();  // the engine base clears the frame raster words
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    saved_services_ = sg_ptank_services();
    sg_ptank_services().open = fake_open;
    sg_ptank_services().close = fake_close;
    ASSERT_EQ(qzsg_func_003a16c0(), 1);
    std::memset(qz_g2h(kAtomic), 0, 0x1000);
    std::memset(qz_g2h(kTankData), 0, 0x100000);
    qz_guest_write32(kAtomic + uint32_t(qzsg_SgpAtomicGetPluginOffset(kSgPTankPluginId)), kTank);
    std::memset(tank(), 0, sizeof(SgpPTankRecord));
    qzgl_ptank_capture(&last_);
  }
  void TearDown() override {
    sg_ptank_services() = saved_services_;
    Im3dGl::TearDown();
    kept_.reset();
  }
  static SgpPTankRecord* tank() { return qz_guest_ptr<SgpPTankRecord>(kTank); }
  static void* atomic() { return qz_g2h(kAtomic); }
  // An array of n elements of `stride` bytes in the tank data.
  GuestAddress array(int which, uint32_t stride, uint32_t n) {
    const GuestAddress a = kTankData + next_;
    next_ += (stride * n + 15) & ~15u;
    tank()->arrays[which] = SgPTankDescriptor{a, stride};
    return a;
  }
  static void put_floats(GuestAddress a, std::initializer_list<float> f) {
    std::memcpy(qz_g2h(a), f.begin(), f.size() * 4);
  }
  // A camera-facing tank of n particles with positions (and sizes).
  void facing(int32_t n) {
    SgpPTankRecord* t = tank();
    t->maxParticles = n;
    t->activeParticles = n;
    t->platformFlags = 2;
    t->dataFlags = kPTankSeparate | kPTankPositions;
    array(kPTankArrPositions, 12, uint32_t(n));
    t->constSize[0] = t->constSize[1] = 1;
    std::memset(t->constColour, 255, 4);
    const float uvs[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    std::memcpy(t->constUVs, uvs, sizeof uvs);
  }
  QzglPtankLastDraw last_{};
  std::unique_ptr<KeptEngineWords> kept_;
  SgPTankServices saved_services_{};
  uint32_t next_ = 0;
};

TEST_F(PtankGl, AnUnrotatedParticleHasItsCornersAndIndexOrder) {
  exact_camera();
  begin();
  facing(1);
  put_floats(tank()->arrays[kPTankArrPositions].data, {0, 0, 0});
  put_floats(array(kPTankArrSizes, 8, 1), {2, 4});
  tank()->dataFlags |= kPTankSizes;
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  ASSERT_EQ(last_.vertices.size(), 4u);
  // Camera-space corners (1, 2), (-1, 2), (-1, -2), (1, -2); the x scale is -1 / width.
  const float cx[4] = {1, -1, -1, 1}, cy[4] = {2, 2, -2, -2};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bits(last_.vertices[k].x), bits(-cx[k])) << k;
    EXPECT_EQ(bits(last_.vertices[k].y), bits(cy[k])) << k;
    EXPECT_EQ(bits(last_.vertices[k].z), bits(-3.0f)) << k;  // z offset at camera depth 0
    EXPECT_EQ(bits(last_.vertices[k].w), 0u) << k;
  }
  EXPECT_EQ(last_.indices, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
}

TEST_F(PtankGl, AMatrixTankIgnoresSizeAndRotation) {
  exact_camera();
  begin();
  SgpPTankRecord* t = tank();
  t->maxParticles = t->activeParticles = 1;
  t->platformFlags = 0;
  t->dataFlags = kPTankSeparate | kPTankMatrices | kPTankSizes | kPTankRotations;
  put_floats(array(kPTankArrMatrices, 64, 1), {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0});
  put_floats(array(kPTankArrSizes, 8, 1), {100, 100});
  put_floats(array(kPTankArrRotations, 4, 1), {1.0f});
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  ASSERT_EQ(last_.vertices.size(), 4u);
  // R = right / 2 = (1, 0, 0), U = up / 2 = (0, 2, 0) around (0, 0, 2).
  const float cx[4] = {-1, 1, 1, -1}, cy[4] = {2, 2, -2, -2};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bits(last_.vertices[k].x), bits(-cx[k])) << k;
    EXPECT_EQ(bits(last_.vertices[k].y), bits(cy[k])) << k;
    EXPECT_EQ(bits(last_.vertices[k].w), bits(2.0f)) << k;
  }
  EXPECT_EQ(last_.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(PtankGl, ColoursAndUVsComeFromTheirArraysOrTheConstants) {
  exact_camera();
  begin();
  facing(2);
  put_floats(tank()->arrays[kPTankArrPositions].data, {0, 0, 2, 0, 0, 2});
  // Per-particle colours beat per-vertex ones.
  const uint8_t pp[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::memcpy(qz_g2h(array(kPTankArrColours, 4, 2)), pp, 8);
  std::vector<uint8_t> pv(32, 200);
  std::memcpy(qz_g2h(array(kPTankArrVertexColours, 16, 2)), pv.data(), 32);
  const float uvs[8] = {0.125f, 0.25f, 0.5f, 0.75f, 9, 9, 9, 9};
  std::memcpy(tank()->constUVs, uvs, sizeof uvs);
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  ASSERT_EQ(last_.vertices.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    const uint8_t* c = pp + 4 * (k / 4);
    EXPECT_EQ(last_.vertices[k].r, float(c[0]) / 255.0f) << k;
    EXPECT_EQ(last_.vertices[k].a, float(c[3]) / 255.0f) << k;
  }
  const float u[4] = {0.125f, 0.5f, 0.5f, 0.125f}, v[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(last_.vertices[k].u, u[k]) << k;
    EXPECT_EQ(last_.vertices[k].v, v[k]) << k;
  }
  // Without per-particle colours the corners take their own vertex colours.
  tank()->arrays[kPTankArrColours] = SgPTankDescriptor{0, 0};
  for (int k = 0; k < 4; ++k) pv[4 * k] = uint8_t(k * 60);
  std::memcpy(qz_g2h(tank()->arrays[kPTankArrVertexColours].data), pv.data(), 32);
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(last_.vertices[k].r, float(k * 60) / 255.0f) << k;
}

TEST_F(PtankGl, TanksWithoutAMatrixOutsideScreenSpaceAreRefusedWithALinePerChange) {
  begin();
  facing(1);
  tank()->arrays[kPTankArrPositions] = SgPTankDescriptor{0, 0};
  tank()->dataFlags = kPTankSeparate;
  ::testing::internal::CaptureStderr();
  for (uint32_t flags : {0u, 0u, 1u}) {
    tank()->platformFlags = flags;
    EXPECT_EQ(qzgl_ptank_draw(atomic()), 0);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "qzgl_ptank: platFlags 0x0 without a matrix is the screen-space generator; PTank skipped\n"
            "qzgl_ptank: platFlags 0x1 without a matrix is the screen-space generator; PTank skipped\n");
  // Flags 2 without positions or matrices: refused without a line.
  tank()->platformFlags = 2;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_ptank_draw(atomic()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PtankGl, TheInstancingBlockGivesOwnStatesUnlessItsWordsAreForeign) {
  begin();
  facing(1);
  put_floats(tank()->arrays[kPTankArrPositions].data, {0, 0, 2});
  auto* ib = qz_guest_ptr<SgPTankInstanceBlock>(kTankData + 0x80000);
  std::memset(ib, 0, sizeof *ib);
  tank()->instanceBlock = kTankData + 0x80000;
  tank()->blendFlag = 1;
  ib->alpha = kPTankDefaultAlpha;
  ib->test = kPTankDefaultTest;
  func_004d6b90(8, 1);
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  EXPECT_EQ(last_.material.own_states, 1);
  EXPECT_EQ(last_.material.blend, 1);
  EXPECT_EQ(last_.material.alpha, 0x44u);
  EXPECT_EQ(last_.material.z_test, 1);
  EXPECT_EQ(last_.material.z_write, 1);
  func_004d6b90(8, 0);
  ib->alpha = 0x4400;  // a bit in 0x0000FF00
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  EXPECT_EQ(last_.material.own_states, 0);
}

TEST_F(PtankGl, CountsUpToTheMaximumDrawAndOneAboveDrawsNothing) {
  begin();
  facing(3);
  ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
  EXPECT_EQ(last_.vertices.size(), 12u);
  last_ = QzglPtankLastDraw{};
  tank()->activeParticles = 4;
  EXPECT_EQ(qzgl_ptank_draw(atomic()), 1);
  EXPECT_TRUE(last_.vertices.empty());
  tank()->activeParticles = 0;
  EXPECT_EQ(qzgl_ptank_draw(atomic()), 1);
  EXPECT_TRUE(last_.vertices.empty());
  // Outside a camera update.
  func_004d8e80(nullptr, qz_g2h(kCamera), 0);
  open_ = false;
  tank()->activeParticles = 3;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_ptank_draw(atomic()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qzgl_ptank: PTank drawn outside a camera update\n");
  EXPECT_EQ(qzgl_ptank_draw(nullptr), 0);
}

TEST_F(PtankGl, AThousandCameraFacingParticlesAt640x448AndAt2x) {
  for (uint32_t scale : {1u, 2u}) {
    SCOPED_TRACE(scale);
    frame(640 * scale, 448 * scale);
    begin();
    next_ = 0;
    facing(1000);
    tank()->constSize[0] = tank()->constSize[1] = 0.04f;
    tank()->dataFlags |= kPTankColours;
    auto* pos = static_cast<float*>(qz_g2h(tank()->arrays[kPTankArrPositions].data));
    auto* col = static_cast<uint8_t*>(qz_g2h(array(kPTankArrColours, 4, 1000)));
    for (int i = 0; i < 1000; ++i) {
      // A spiral in depth 1.5 to 2.5.
      const float t = float(i) / 1000.0f, a = t * 40.0f;
      pos[3 * i] = 0.8f * t * std::cos(a);
      pos[3 * i + 1] = 0.8f * t * std::sin(a);
      pos[3 * i + 2] = 1.5f + t;
      col[4 * i] = uint8_t(255 - i / 4);
      col[4 * i + 1] = uint8_t(i / 4);
      col[4 * i + 2] = 128;
      col[4 * i + 3] = 255;
    }
    ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
    const auto px = read();
    // The first particle sits at the centre: red.
    const uint8_t* centre = at(px, w_ / 2, h_ / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 40);
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] || px[i + 1];
    EXPECT_GT(lit, int(w_ * h_ / 40));
    save_png(px, "ptank-1000-" + std::to_string(w_) + "x" + std::to_string(h_));
    func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    open_ = false;
  }
}

TEST_F(PtankGl, TheTanksBlendFlagBlendsWithTheDefaultAlphaWord) {
  auto* ib = qz_guest_ptr<SgPTankInstanceBlock>(kTankData + 0x80000);
  std::memset(ib, 0, sizeof *ib);
  for (uint32_t blend : {0u, 1u}) {
    SCOPED_TRACE(blend);
    frame(640, 448);
    qzgl_glClearColor(1, 0, 0, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    begin();
    next_ = 0;
    facing(1);
    put_floats(tank()->arrays[kPTankArrPositions].data, {0, 0, 2});
    tank()->constSize[0] = tank()->constSize[1] = 0.5f;
    const uint8_t half_green[4] = {0, 255, 0, 128};  // colour bytes over 255: alpha 0.5
    std::memcpy(tank()->constColour, half_green, 4);
    tank()->instanceBlock = kTankData + 0x80000;
    tank()->blendFlag = blend;
    ib->alpha = kPTankDefaultAlpha;  // (source - destination) x source alpha + destination
    ib->test = kPTankDefaultTest;
    ASSERT_EQ(qzgl_ptank_draw(atomic()), 1);
    const auto px = read();
    const uint8_t* c = at(px, w_ / 2, h_ / 2);
    if (blend) {
      EXPECT_NEAR(c[0], 128, 3);
      EXPECT_NEAR(c[1], 127, 3);
    } else {
      EXPECT_EQ(c[0], 0);
      EXPECT_EQ(c[1], 255);
    }
    func_004d8e80(nullptr, qz_g2h(kCamera), 0);
    open_ = false;
  }
}

// ---- The engine's immediate 3D calls on their road to the pixels ----

class Im3dFrontEndGl : public PtankGl {
 protected:
  static constexpr int32_t kOffset = 0x300;
  void SetUp() override {
    PtankGl::SetUp();
    ASSERT_EQ(qzsg__sgIm3DOpen(qz_g2h(kSgEngineGlobals), kOffset, 124), qz_g2h(kSgEngineGlobals));
    take_error();
  }
  void TearDown() override {
    qzsg__sgIm3DClose(qz_g2h(kSgEngineGlobals), kOffset, 124);
    qzsg__sgIm3DGlobals = 0;
    PtankGl::TearDown();
  }
  static int32_t take_error() {
    SgError e{};
    qzsg_SgErrorGet(&e);
    return e.code;
  }
};

TEST_F(Im3dFrontEndGl, IndexedListsDrawWholePrimitivesAndTheChecksSetTheirErrors) {
  frame(640, 448);
  begin();
  const uint8_t white[4] = {255, 255, 255, 255};
  const float xs[6] = {-0.8f, -0.4f, -0.6f, 0.4f, 0.8f, 0.6f}, ys[6] = {-0.2f, -0.2f, 0.2f, -0.2f, -0.2f, 0.2f};
  for (uint32_t i = 0; i < 6; ++i) put_vertex(i, xs[i], ys[i], 2, white);
  ASSERT_EQ(qzsg_SgIm3DTransform(qz_g2h(kVerts), 6, nullptr, 0), qz_g2h(kVerts));
  // Seven triangle-list indices: two triangles (the seventh is left over).
  auto* idx = static_cast<uint16_t*>(qz_g2h(kIdx));
  const uint16_t tri[7] = {0, 1, 2, 3, 4, 5, 0};
  std::copy(tri, tri + 7, idx);
  ASSERT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(3, idx, 7), 1);
  EXPECT_EQ(qzsg__sgIm3DGetPool()->stashNumIndices, 6);
  auto px = read();
  // The camera's x runs right to left: the first triangle is on the right.
  EXPECT_GT(at(px, 416, 231)[0], 0);
  EXPECT_GT(at(px, 224, 231)[0], 0);
  EXPECT_EQ(at(px, 320, 231)[0], 0);
  // Five line-list indices: two lines along y = -0.2 (row 246 or 247).
  frame(640, 448);
  const uint16_t lines[5] = {0, 1, 3, 4, 2};
  std::copy(lines, lines + 5, idx);
  ASSERT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(1, idx, 5), 1);
  px = read();
  EXPECT_EQ(lit_rows(px, 416), 1);
  EXPECT_EQ(lit_rows(px, 224), 1);
  EXPECT_EQ(lit_rows(px, 320), 0);
  // A point list has a pipeline slot but does not draw: error 37.
  EXPECT_EQ(qzsg_SgIm3DRenderPrimitive(6), 0);
  EXPECT_EQ(take_error(), kSgErrPrimTypeOutOfRange);
  // After the end the pool is empty: error 35, nothing drawn.
  EXPECT_EQ(qzsg_SgIm3DEnd(), 1);
  frame(640, 448);
  EXPECT_EQ(qzsg_SgIm3DRenderIndexedPrimitive(3, idx, 3), 0);
  EXPECT_EQ(take_error(), kSgErrNoVerticesTransformed);
  px = read();
  EXPECT_EQ(lit_rows(px, 416), 0);
  // Vertex counts: 65,536 are taken, 65,537 and -1 are error 50.
  EXPECT_NE(qzsg_SgIm3DTransform(qz_g2h(kVerts), 65536, nullptr, 0), nullptr);
  for (int32_t n : {65537, -1}) {
    EXPECT_EQ(qzsg_SgIm3DTransform(qz_g2h(kVerts), n, nullptr, 0), nullptr) << n;
    EXPECT_EQ(take_error(), kSgErrTooManyIm3DVertices) << n;
  }
}

}  // namespace
