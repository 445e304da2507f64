// Atomic drawing on real GL: scenes made with the engine's own create calls (geometry, material,
// atomic, light, frame) under a fixed perspective camera looking down +z, drawn into the frame
// target and read back top row first. World sectors are laid out in the engine's sector record
// with a mesh header from the engine's mesh-header create.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "gl_test_env.h"
#include "platform/gl/aspect.h"
#include "platform/gl/atomic.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

// The bytes a colour c (0..1) takes through the atomic program: the console's 1/128 steps, then
// the GS write floor(v + 1/512).
inline uint8_t quantised_byte(double c) {
  const double q = std::floor(c * 128.0 + 1.0 / 64.0) / 128.0;
  return uint8_t(std::floor(std::min(q, 1.0) * 255.0 + 1.0 / 512.0));
}

class AtomicGl : public RasterGl {
 protected:
  static constexpr uint32_t kW = 64, kH = 64;

  void SetUp() override {
    RasterGl::SetUp();
    // No context (or no guest memory): the case fails alone, with nothing here touched.
    if (HasFatalFailure()) return;
    kept_ = new KeptEngineWords;
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries(16);
    ASSERT_TRUE(sgtest::open_clump_objects());
    qzgl_state_save(&states_);
    qzgl_aspect_set(1.0f);
    qzgl_camera_reset();
    camera_ = make_camera();
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
    qzgl_readback_pixel_size(&found_w_, &found_h_);
    frame();
  }
  void TearDown() override {
    if (!kept_) {  // the base's set-up failed: nothing of this fixture's to undo
      RasterGl::TearDown();
      return;
    }
    if (camera_) func_004d8e80(nullptr, camera_, 0);
    // The frame target goes back to the size this test found: the tests after it (camera targets
    // sized by the render resolution, read-backs at the console's size) would meet the small one.
    if (found_w_ && found_h_) {
      EXPECT_EQ(qzgl_readback_configure(1, found_w_, found_h_), 0);
    }
    qzgl_camera_reset();
    gl_restore_drawing_state(&states_);
    // Entries point at this test's arena: none may match the next test's objects.
    qzgl_atomic_context_lost_for_tests();
    sgtest::close_clump_objects();
    qzsg__sgPluginRegistryClose();
    qzsg__sgErrorClose(qz_g2h(kSgEngineGlobals), sgtest::kErrorOffset, 8);
    qzsg__sgMemoryClose();
    delete kept_;
    kept_ = nullptr;
    RasterGl::TearDown();
  }
  // The GL side forgets the cache and programs as after a lost context, deleting nothing.
  static void qzgl_atomic_context_lost_for_tests() { qzgl_atomic_context_lost(); }

  // The frame target bound and cleared (depth too).
  void frame(float r = 0, float g = 0, float b = 0, float a = 0) { frame_sized(kW, kH, r, g, b, a); }
  std::vector<uint8_t> read() { return read_sized(kW, kH); }
  // The same for a frame target of w x h.
  void frame_sized(uint32_t w, uint32_t h, float r = 0, float g = 0, float b = 0, float a = 0) {
    ASSERT_EQ(qzgl_readback_configure(1, w, h), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(r, g, b, a);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  std::vector<uint8_t> read_sized(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(w, h, px.data()), 0);
    return px;
  }
  static const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    return &px[(size_t(y) * kW + x) * 4];
  }
  std::vector<uint8_t> centre() {
    const auto px = read();
    const uint8_t* p = at(px, kW / 2, kH / 2);
    return {p[0], p[1], p[2], p[3]};
  }

  static GuestAddress block(uint32_t n) {
    const GuestAddress a = qz_h2g(sgtest::arena_alloc(n, 0));
    std::memset(qz_g2h(a), 0, n);
    return a;
  }
  // A perspective camera at the origin looking down +z: window 1 x 1, near 1, far 100, fog 10.
  SgCamera* make_camera() {
    auto* c = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
    auto* f = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
    f->root = qz_h2g(f);
    f->ltm.right = {1, 0, 0};
    f->ltm.up = {0, 1, 0};
    f->ltm.at = {0, 0, 1};
    c->projection = kSgPerspective;
    c->frame = qz_h2g(f);
    c->viewWindow = {1, 1};
    c->recipViewWindow = {1, 1};
    c->nearPlane = 1;
    c->farPlane = 100;
    c->fogPlane = 10;
    return c;
  }

  static SgpMaterial* material(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
    EXPECT_NE(m, nullptr);
    m->colour[0] = r, m->colour[1] = g, m->colour[2] = b, m->colour[3] = a;
    return m;
  }
  struct Quad {
    float x0 = -4, y0 = -4, x1 = 4, y1 = 4, z = 5;
    uint8_t rgba[4] = {128, 128, 128, 128};
    int16_t material = -1;
  };
  // A geometry of the quads (4 vertices and 2 triangles each) with prelit colours; with
  // `normals`, every normal (0, 0, -1) and the normals flag; `uv` gives texture coordinates.
  static SgpGeometry* geometry(const std::vector<Quad>& quads, std::vector<SgpMaterial*> materials = {},
                               uint32_t format = kSgGeometryPrelit, bool uv = false) {
    const int32_t nv = int32_t(4 * quads.size()), nt = int32_t(2 * quads.size());
    if (uv) format |= kSgGeometryTextured;
    SgpGeometry* g = qzsg_SgpGeometryCreate(nv, nt, format);
    EXPECT_NE(g, nullptr);
    if (!g) return nullptr;
    SgpMorphTarget* mt = sg_geometry_morph_target(g, 0);
    auto* pos = qz_guest_ptr<float>(mt->verts);
    auto* nrm = mt->normals ? qz_guest_ptr<float>(mt->normals) : nullptr;
    auto* col = g->preLitLum ? qz_guest_ptr<uint8_t>(g->preLitLum) : nullptr;
    auto* tc = uv ? qz_guest_ptr<float>(g->texCoords[0]) : nullptr;
    SgpTriangle* tris = sg_geometry_triangles(g);
    for (size_t q = 0; q < quads.size(); ++q) {
      const Quad& k = quads[q];
      const float xy[4][2] = {{k.x0, k.y0}, {k.x1, k.y0}, {k.x1, k.y1}, {k.x0, k.y1}};
      const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int i = 0; i < 4; ++i) {
        const size_t v = 4 * q + size_t(i);
        pos[3 * v] = xy[i][0], pos[3 * v + 1] = xy[i][1], pos[3 * v + 2] = k.z;
        if (nrm) nrm[3 * v] = 0, nrm[3 * v + 1] = 0, nrm[3 * v + 2] = -1;
        if (col) std::memcpy(col + 4 * v, k.rgba, 4);
        if (tc) tc[2 * v] = st[i][0], tc[2 * v + 1] = st[i][1];
      }
      const uint16_t b = uint16_t(4 * q);
      tris[2 * q] = SgpTriangle{{b, uint16_t(b + 1), uint16_t(b + 2)}, uint16_t(k.material)};
      tris[2 * q + 1] = SgpTriangle{{b, uint16_t(b + 2), uint16_t(b + 3)}, uint16_t(k.material)};
    }
    for (SgpMaterial* m : materials) qzsg_func_003c4a80(&g->matList, m);
    return g;
  }
  // An atomic of the geometry under an identity frame.
  static SgpAtomic* atomic(SgpGeometry* g) {
    SgpAtomic* a = qzsg_func_003c00e0();
    EXPECT_NE(a, nullptr);
    qzsg_func_003c0210(a, g, 0);
    auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    f->ltm.right = {1, 0, 0};
    f->ltm.up = {0, 1, 0};
    f->ltm.at = {0, 0, 1};
    f->ltm.pos = {0, 0, 0};
    qzsg_SgpAtomicSetFrame(a, f);
    return a;
  }
  static SgpAtomic* atomic(const std::vector<Quad>& quads, std::vector<SgpMaterial*> materials = {},
                           uint32_t format = kSgGeometryPrelit, bool uv = false) {
    return atomic(geometry(quads, materials, format, uv));
  }

  // A world sector of the vertices (x, y, z each), prelit colours (or none) and meshes of the
  // header's kind (flags: 0 lists, 1 strips, 2 fans), each {material, indices}.
  struct Mesh {
    SgpMaterial* material;
    std::vector<uint16_t> indices;
  };
  static SgpWorldSector* sector(const std::vector<float>& xyz, const std::vector<uint8_t>& prelit, uint32_t flags,
                                const std::vector<Mesh>& meshes, uint16_t polygons) {
    auto* s = qz_guest_ptr<SgpWorldSector>(block(sizeof(SgpWorldSector)));
    s->type = kSgpWorldSectorType;
    const uint16_t nv = uint16_t(xyz.size() / 3);
    s->numVertices = nv;
    s->numTriangles = polygons;
    s->vertices = block(uint32_t(xyz.size() * 4));
    std::memcpy(qz_g2h(s->vertices), xyz.data(), xyz.size() * 4);
    if (!prelit.empty()) {
      s->preLit = block(uint32_t(prelit.size()));
      std::memcpy(qz_g2h(s->preLit), prelit.data(), prelit.size());
    }
    uint32_t total = 0;
    for (const Mesh& m : meshes) total += uint32_t(m.indices.size());
    const uint32_t bytes = 16 + 12 * uint32_t(meshes.size()) + 2 * total;
    SgpMeshHeader* h = qzsg__sgpMeshHeaderCreate(bytes);
    EXPECT_NE(h, nullptr);
    h->flags = flags;
    h->numMeshes = uint16_t(meshes.size());
    h->serialNum = 7;
    h->totalIndicesInMesh = total;
    h->firstMeshOffset = 0;
    auto* rec = reinterpret_cast<SgpMesh*>(h + 1);
    GuestAddress idx = qz_h2g(rec + meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
      rec[i] = SgpMesh{idx, uint32_t(meshes[i].indices.size()), meshes[i].material ? qz_h2g(meshes[i].material) : 0};
      std::memcpy(qz_g2h(idx), meshes[i].indices.data(), 2 * meshes[i].indices.size());
      idx += GuestAddress(2 * meshes[i].indices.size());
    }
    s->mesh = qz_h2g(h);
    return s;
  }

  // A light of the subtype (1 directional, 2 ambient) lighting atomics, in a world's light list
  // unless `in_world` is false; a directional light's frame points its at row along `at`.
  SgpLight* light(uint8_t subtype, float r, float g, float b, bool in_world = true, SgV3d at = {0, 0, 1}) {
    SgpLight* l = qzsg_SgpLightCreate(subtype);
    EXPECT_NE(l, nullptr);
    l->flags = 1;
    l->colour[0] = r, l->colour[1] = g, l->colour[2] = b;
    if (subtype == 1) {
      auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
      f->ltm.at = at;
      qzsg__sgObjectHasFrameSetFrame(l, f);
    }
    if (in_world) {
      if (!world_lights_) {
        world_lights_ = block(8);
        sg_link_init(world_lights_);
      }
      sg_link_insert_tail(world_lights_, qz_h2g(l) + offsetof(SgpLight, worldLink));
    }
    return l;
  }
  static void set_lights(SgpLight* ambient, SgpLight* directional, SgpLight* secondary) {
    qz_guest_write32(kwln::kAmbientLight, ambient ? qz_h2g(ambient) : 0);
    qz_guest_write32(kwln::kDirectionalLight, directional ? qz_h2g(directional) : 0);
    qz_guest_write32(kwln::kSecondaryLight, secondary ? qz_h2g(secondary) : 0);
  }

  // The GS TEST word: alpha test on with the comparison, reference and fail mode; DATE mode.
  static uint32_t test_word(int atst, int aref, int afail, int date = 0) {
    return 1u | uint32_t(atst) << 1 | uint32_t(aref) << 4 | uint32_t(afail) << 12 |
           (date ? 0x4000u | (date == 2 ? 0x8000u : 0) : 0);
  }

  SgCamera* camera_ = nullptr;
  uint32_t found_w_ = 0, found_h_ = 0;  // the frame target's size when the test began
  QzglStateSnapshot states_{};
  KeptEngineWords* kept_ = nullptr;
  GuestAddress world_lights_ = 0;
};
