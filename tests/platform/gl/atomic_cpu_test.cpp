// Atomic drawing's CPU side, exact: the cache's triangles, buckets and vertex colours, the
// near-plane cut's vertices and triangles, the pass culling and destination-alpha rectangle
// arithmetic, and the gathered lights and material uniforms.
#include <array>
#include <cstring>

#include "atomic_gl_fixture.h"
#include "platform/gl/texture_bind.h"

namespace {

using AtomicCpu = AtomicGl;

QzglGeometryView view_of(SgpGeometry* g) {
  QzglGeometryView v;
  view_of_geometry(&v, g, sg_geometry_morph_target(g, 0));
  return v;
}

std::vector<QzglCacheTriangle> triangles_of(const QzglGeometryView& v) {
  std::vector<QzglCacheTriangle> t(size_t(qzgl_view_triangles(v, nullptr)));
  EXPECT_EQ(qzgl_view_triangles(v, t.data()), int32_t(t.size()));
  return t;
}

TEST_F(AtomicCpu, MaterialIndicesOutsideTheListGoToTheLastBucket) {
  SgpMaterial* m0 = material(1, 2, 3, 4);
  SgpMaterial* m1 = material(5, 6, 7, 8);
  Quad q;
  std::vector<Quad> quads;
  for (int16_t m : {0, 1, -1, 2, 3, 0x7FFF}) {
    q.material = m;
    quads.push_back(q);
  }
  SgpGeometry* g = geometry(quads, {m0, m1});
  const QzglGeometryView v = view_of(g);
  ASSERT_EQ(v.bucket_count, 2);
  const auto t = triangles_of(v);
  ASSERT_EQ(t.size(), 12u);
  const uint32_t want[6] = {0, 1, 2, 2, 2, 2};  // -1, the count itself and above: bucket 2
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t[2 * i].bucket, want[i]) << i;
    EXPECT_EQ(t[2 * i + 1].bucket, want[i]) << i;
  }
  EXPECT_EQ(view_material(v, 0), m0);
  EXPECT_EQ(view_material(v, 1), m1);
  EXPECT_EQ(view_material(v, 2), nullptr);
}

TEST_F(AtomicCpu, SectorStripsFansAndListsUnrollWithDegenerateWindowsDropped) {
  const std::vector<float> xyz(3 * 6, 1.0f);
  struct Case {
    uint32_t flags;
    std::vector<uint16_t> indices;
    std::vector<std::array<uint32_t, 3>> want;
  };
  const Case cases[] = {
      {1, {0, 1, 2, 3}, {{0, 1, 2}, {1, 3, 2}}},
      {1, {4, 4, 5}, {}},                                  // a degenerate window
      {1, {0, 1, 2, 9}, {{0, 1, 2}}},                      // index past the vertices
      {2, {0, 1, 2, 3}, {{0, 1, 2}, {0, 2, 3}}},           // fan: index 0 always first
      {0, {0, 1, 2, 3, 4, 5, 1}, {{0, 1, 2}, {3, 4, 5}}},  // list: a trailing index ignored
      {1, {0, 1}, {}},                                     // under 3 indices: nothing
  };
  for (const Case& c : cases) {
    SgpWorldSector* s = sector(xyz, {}, c.flags, {{nullptr, c.indices}, {nullptr, {0, 1, 2}}}, 1);
    QzglGeometryView v;
    ASSERT_TRUE(view_of_sector(&v, s));
    EXPECT_EQ(v.bucket_count, 2);
    const auto t = triangles_of(v);
    ASSERT_EQ(t.size(), c.want.size() + 1) << c.flags;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(t[i].v[0], c.want[i][0]);
      EXPECT_EQ(t[i].v[1], c.want[i][1]);
      EXPECT_EQ(t[i].v[2], c.want[i][2]);
      EXPECT_EQ(t[i].bucket, 0u);
    }
    EXPECT_EQ(t.back().bucket, 1u);  // the second mesh's triangle
  }
}

TEST_F(AtomicCpu, VertexColoursRescaleUnlessLitWithNormals) {
  struct Case {
    uint32_t format;
    std::array<uint8_t, 4> want;
  };
  const Case cases[] = {
      {kSgGeometryPrelit, {255, 128, 255, 40}},
      {kSgGeometryPrelit | kSgGeometryNormals, {255, 128, 255, 40}},        // normals but not lit
      {kSgGeometryPrelit | kSgGeometryNormals | 0x20, {128, 64, 255, 40}},  // lit with normals
      {kSgGeometryNormals | 0x20, {0, 0, 0, 255}},                          // lit, no prelit
      {0, {255, 255, 255, 255}},                                            // unlit, no prelit
  };
  for (const Case& c : cases) {
    Quad q;
    q.rgba[0] = 128, q.rgba[1] = 64, q.rgba[2] = 255, q.rgba[3] = 40;
    SgpGeometry* g = geometry({q}, {}, c.format);
    const QzglGeometryView v = view_of(g);
    std::vector<QzglAtomicVertex> out(4);
    qzgl_view_vertices(v, out.data());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[0].col[k], c.want[size_t(k)]) << c.format << " " << k;
    // Without a second UV set the first is copied.
    EXPECT_EQ(std::memcmp(out[2].uv, out[2].uv2, 8), 0);
  }
}

// Vertices along z for the cut: w = z under the camera's w row (0, 0, 1, 0).
std::vector<QzglAtomicVertex> cut_vertices(const std::vector<float>& zs, const std::vector<uint8_t>& reds) {
  std::vector<QzglAtomicVertex> v(zs.size());
  for (size_t i = 0; i < zs.size(); ++i) {
    v[i] = QzglAtomicVertex{};
    v[i].pos[0] = float(i);
    v[i].pos[2] = zs[i];
    v[i].col[0] = reds[i];
    v[i].col[3] = 255;
  }
  return v;
}

TEST_F(AtomicCpu, TheCutKeepsTwoOneOrNoTrianglesAndInterpolatesColour) {
  const float w_row[4] = {0, 0, 1, 0};
  struct Case {
    std::vector<float> zs;
    int32_t triangles, vertices;
  };
  // Near plane 1: the threshold is 1.0011.
  const Case cases[] = {
      {{5, 5, 5}, 1, 3},
      {{0, 5, 5}, 2, 5},   // one behind: a quadrilateral
      {{0, 0, 5}, 1, 5},   // two behind: one smaller triangle
      {{0, 0, 0.5f}, 0, 3},  // all behind: gone
  };
  for (const Case& c : cases) {
    const auto in = cut_vertices(c.zs, {0, 255, 255});
    const QzglCacheTriangle tri{{0, 1, 2}, 3};
    std::vector<QzglAtomicVertex> out(3 + 2 * 1 + 1);
    std::vector<QzglCacheTriangle> ot(3);
    int32_t nv = 0;
    EXPECT_EQ(qzgl_near_cut_triangles(in.data(), 3, &tri, 1, w_row, 1.0f, out.data(), &nv, ot.data()), c.triangles);
    EXPECT_EQ(nv, c.vertices);
    for (int32_t t = 0; t < c.triangles; ++t) EXPECT_EQ(ot[size_t(t)].bucket, 3u);
    volatile float near_plane = 1.0f;
    const float t0 = near_plane * 1.001f + 0.0001f;
    for (int32_t i = 3; i < nv; ++i) EXPECT_NEAR(out[size_t(i)].pos[2], t0, 1e-6f) << i;
  }
  // One vertex behind: the emitted order is (v1, v2, cut 2->0) after (cut 0->1): e0..e3.
  {
    const auto in = cut_vertices({0, 5, 5}, {0, 255, 255});
    const QzglCacheTriangle tri{{0, 1, 2}, 0};
    std::vector<QzglAtomicVertex> out(6);
    std::vector<QzglCacheTriangle> ot(2);
    int32_t nv = 0;
    ASSERT_EQ(qzgl_near_cut_triangles(in.data(), 3, &tri, 1, w_row, 1.0f, out.data(), &nv, ot.data()), 2);
    EXPECT_EQ((std::array<uint32_t, 3>{ot[0].v[0], ot[0].v[1], ot[0].v[2]}), (std::array<uint32_t, 3>{3, 1, 2}));
    EXPECT_EQ((std::array<uint32_t, 3>{ot[1].v[0], ot[1].v[1], ot[1].v[2]}), (std::array<uint32_t, 3>{3, 2, 4}));
  }
  // A cut halfway between red 0 and 255 gets 128 (127.5 + 0.5 truncated).
  {
    volatile float near_plane = 1.0f;
    const float t0 = near_plane * 1.001f + 0.0001f;
    const auto in = cut_vertices({0, 2 * t0, 2 * t0}, {0, 255, 0});
    const QzglCacheTriangle tri{{0, 1, 2}, 0};
    std::vector<QzglAtomicVertex> out(6);
    std::vector<QzglCacheTriangle> ot(2);
    int32_t nv = 0;
    qzgl_near_cut_triangles(in.data(), 3, &tri, 1, w_row, 1.0f, out.data(), &nv, ot.data());
    ASSERT_EQ(nv, 5);
    EXPECT_EQ(out[3].col[0], 128);  // edge 0 -> 1 at s = 0.5
    EXPECT_EQ(out[3].pos[0], 0.5f);
  }
}

TEST_F(AtomicCpu, OnlyAPerspectiveCameraWithAVertexBeforeThePlaneCuts) {
  Quad q;
  q.z = 5;
  SgpGeometry* g = geometry({q});
  const QzglGeometryView v = view_of(g);
  QzglAtomicEntry e{};
  for (int c = 0; c < 3; ++c) e.box_min[c] = -4, e.box_max[c] = 4;
  e.box_min[2] = e.box_max[2] = 5;
  float clip[16] = {};
  clip[11] = 1;  // w = z
  EXPECT_EQ(draw_crosses_camera_plane(e, v, clip, 1.0f), 0);  // everything beyond the plane
  e.box_min[2] = 1.0f;  // nearest corner exactly at the plane: not cut
  EXPECT_EQ(draw_crosses_camera_plane(e, v, clip, 1.0f), 0);
  e.box_min[2] = 0.5f;  // the box reaches past it, but no vertex does
  EXPECT_EQ(draw_crosses_camera_plane(e, v, clip, 1.0f), 0);
  auto* pos = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts);
  pos[2] = 0.5f;
  EXPECT_EQ(draw_crosses_camera_plane(e, v, clip, 1.0f), 1);
  // Orthographic: w = 1 whatever the position.
  float ortho[16] = {};
  ortho[15] = 1;
  EXPECT_EQ(draw_crosses_camera_plane(e, v, ortho, 1.5f), 0);
}

TEST_F(AtomicCpu, PassCullingSkipsPassesThatCanProduceNoFragment) {
  struct Case {
    int func;
    float ref;
    uint8_t vmin, vmax;
    float ma;
    int tmin, tmax;
    int want;
  };
  const Case cases[] = {
      {6, 64, 128, 128, 1, 255, 255, 1},  // greater than 64: amin 64.22 > 64, pass 2 never keeps
      {8, 64, 0, 255, 1, 255, 255, 2},    // never: pass 1 is empty
      {2, 64, 128, 128, 1, 255, 255, 2},  // less than 64: pass 1 empty
      {3, 80, 0, 128, 1, 255, 255, 1},    // amax 64.03 <= 80: nothing fails
      {5, 70, 0, 128, 1, 255, 255, 2},    // ref 70 > amax: nothing passes
      {4, 64, 128, 128, 1, 255, 255, 3},  // equal: never culled
      {6, 64, 200, 100, 1, 255, 255, 3},  // an empty range culls nothing
      {6, 64, 128, 128, 1, 0, 300, 3},    // an impossible texture range culls nothing
      {6, 16, 0, 128, 0.5f, 255, 255, 3},  // material alpha halves the range: both possible
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzgl_passcull(c.func, c.ref, c.vmin, c.vmax, c.ma, c.tmin, c.tmax), c.want) << c.func << " " << c.ref;
}

TEST_F(AtomicCpu, TheDestinationAlphaRectangleIsWidenedClampedAndRefusedBehindTheCamera) {
  float clip[16] = {};
  clip[0] = 1, clip[5] = 1, clip[11] = 1;  // x, y, w = z
  const int32_t vp[4] = {0, 0, 64, 64};
  int32_t r[4];
  const float lo[3] = {-1, -1, 2}, hi[3] = {1, 1, 4};
  ASSERT_EQ(qzgl_date_rect(lo, hi, clip, vp, 64, 64, r), 1);
  // Corners at z 2: x/w = -0.5..0.5 -> 16..48; widened by 2 below and 3 above.
  EXPECT_EQ(r[0], 14);
  EXPECT_EQ(r[1], 14);
  EXPECT_EQ(r[2], 51);
  EXPECT_EQ(r[3], 51);
  const float behind[3] = {-1, -1, -1};
  EXPECT_EQ(qzgl_date_rect(behind, hi, clip, vp, 64, 64, r), 0);  // partly behind: the whole target
  const int32_t none[4] = {0, 0, 0, 64};
  EXPECT_EQ(qzgl_date_rect(lo, hi, clip, none, 64, 64, r), 0);
  const float wide[3] = {-100, -100, 2};
  ASSERT_EQ(qzgl_date_rect(wide, hi, clip, vp, 64, 64, r), 1);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[2], 51);
  const float past[3] = {100, 100, 4};
  ASSERT_EQ(qzgl_date_rect(lo, past, clip, vp, 64, 64, r), 1);
  EXPECT_EQ(r[2], 64);
}

TEST_F(AtomicCpu, LightsGatherAmbientsTwoDirectionalsAndOnlyLightsInAWorld) {
  SgpLight* a1 = light(2, 0.1f, 0.2f, 0.3f);
  SgpLight* a2 = light(2, 0.4f, 0.4f, 0.4f);
  SgpLight* d1 = light(1, 1, 0, 0, true, {0, 0, 1});
  SgpLight* d2 = light(1, 0, 1, 0, true, {1, 0, 0});
  SgpLight* d3 = light(1, 0, 0, 1, true, {0, 1, 0});
  SgpLight* lone = light(2, 0.5f, 0.5f, 0.5f, false);

  set_lights(a1, a2, nullptr);  // two ambients add up
  gather_lights();
  EXPECT_FLOAT_EQ(sLights.ambient[0], 0.5f);
  EXPECT_FLOAT_EQ(sLights.ambient[2], 0.7f);
  EXPECT_EQ(sLights.count, 0);

  set_lights(nullptr, d1, d2);
  gather_lights();
  ASSERT_EQ(sLights.count, 2);
  EXPECT_EQ(sLights.dir[0][2], 1.0f);
  EXPECT_EQ(sLights.dir[1][0], 1.0f);
  EXPECT_EQ(sLights.colour[1][1], 1.0f);

  set_lights(d1, d2, d3);  // the third directional light is ignored after two
  gather_lights();
  ASSERT_EQ(sLights.count, 2);
  EXPECT_EQ(sLights.colour[0][0], 1.0f);
  EXPECT_EQ(sLights.colour[1][1], 1.0f);

  set_lights(lone, nullptr, nullptr);  // never in a world: null links, nothing read at 0
  gather_lights();
  EXPECT_EQ(sLights.ambient[0], 0.0f);

  // Removed from its world: its link is left on itself.
  sg_link_remove(qz_h2g(a2) + offsetof(SgpLight, worldLink));
  sg_link_init(qz_h2g(a2) + offsetof(SgpLight, worldLink));
  set_lights(a2, nullptr, nullptr);
  gather_lights();
  EXPECT_EQ(sLights.ambient[0], 0.0f);

  // A light that does not light atomics, and an object that is not a light.
  a1->flags = 2;
  set_lights(a1, nullptr, nullptr);
  gather_lights();
  EXPECT_EQ(sLights.ambient[0], 0.0f);
}

TEST_F(AtomicCpu, MaterialUniformsTakeSurfaceCoefficientsAndNoRasterMeansUntextured) {
  SgpLight* a = light(2, 0.4f, 0.4f, 0.4f);
  SgpLight* d = light(1, 1, 0.5f, 0.25f, true, {0, 0, 1});
  set_lights(a, d, nullptr);
  gather_lights();
  SgpMaterial* m = material(255, 128, 0, 255);
  m->surface.ambient = 0.5f;
  m->surface.diffuse = 0.5f;
  // A texture record without a raster.
  auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
  t->refCount = 1;
  t->filterAddressing = qzgl_sampler_word(2, 4, 4);
  m->texture = qz_h2g(t);
  bind_material(m);
  EXPECT_FLOAT_EQ(sD[kDAmb][0], 0.2f);
  EXPECT_FLOAT_EQ(sD[kDAmb][1], 0.2f);
  EXPECT_FLOAT_EQ(sD[kDAmb][2], 0.2f);
  EXPECT_FLOAT_EQ(sD[kDDirCol0][1], 0.25f);
  EXPECT_EQ(sD[kDDirCol1][0], 0.0f);  // no second light
  EXPECT_EQ(d_textured(), 0.0f);
  EXPECT_EQ(d_border(), 0.0f);
  EXPECT_FLOAT_EQ(sD[kDMatColor][1], 128.0f / 255.0f);
  bind_material(nullptr);  // the last bucket: white, untextured, coefficients 1
  for (int c = 0; c < 4; ++c) EXPECT_EQ(sD[kDMatColor][c], 1.0f);
  EXPECT_FLOAT_EQ(sD[kDAmb][0], 0.4f);
  EXPECT_EQ(d_textured(), 0.0f);
  // A UV-transform material (kind 6, slot 1 the transform) takes its base matrix from slot 1.
  const GuestAddress fx = block(144), uv = block(sizeof(SgMatrix)), offset_word = block(4);
  auto* mat = qz_guest_ptr<SgMatrix>(uv);
  mat->right = {2, 0, 0};
  mat->up = {0, 3, 0};
  mat->pos = {0.25f, 0.5f, 0};
  uint32_t* w = qz_guest_ptr<uint32_t>(fx);
  w[8] = 4;        // slot 0: the dual texture
  w[16] = uv;      // slot 1 word 0: base UV matrix
  w[24] = 5;       // slot 1 kind: UV transform
  w[32] = 6;       // dual with UV transform
  // The material-effects extension: the record's address right after the material record.
  auto* mext = static_cast<SgpMaterial*>(qz_g2h(block(sizeof(SgpMaterial) + 4)));
  *mext = *m;
  qz_guest_write32(qz_h2g(mext) + sizeof(SgpMaterial), fx);
  qz_guest_write32(offset_word, sizeof(SgpMaterial));
  const QzglAtomicExtensions saved = qzgl_atomic_extensions();
  qzgl_atomic_extensions().matfx_material_offset_word = offset_word;
  bind_material(mext);
  qzgl_atomic_extensions() = saved;
  EXPECT_EQ(sD[kDUvM][0], 2.0f);
  EXPECT_EQ(sD[kDUvM + 1][1], 3.0f);
  EXPECT_EQ(sD[kDUvM + 2][0], 0.25f);
  EXPECT_EQ(sD[kDUvM + 2][1], 0.5f);
}

}  // namespace
