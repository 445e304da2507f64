// Skinned atomics for the drawing tests: an engine geometry and atomic copied into records with
// room for the skin plug-in's extension word, a skin record and an animation hierarchy filled in
// guest memory with chosen bones, weights and node matrices.
#pragma once
#include <array>
#include <string>
#include "atomic_gl_fixture.h"
#include "gl_spy.h"
#include "platform/gl/gl_load.h"
#include "sg/sg_hanim.h"

class AtomicSkinGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    saved_ext_ = qzgl_atomic_extensions();
    const GuestAddress words = block(12);
    qz_guest_write32(words, sizeof(SgpAtomic));
    qz_guest_write32(words + 4, sizeof(SgpGeometry));
    qz_guest_write32(words + 8, sizeof(SgpMaterial));
    skin_words_ = words;
    matfx_word_ = words + 8;
    extensions(true, false);
  }
  // Which extensions the drawn records carry (the engine's own records have no room for them:
  // a test draws either kind, never both).
  void extensions(bool skin, bool matfx) {
    qzgl_atomic_extensions().skin_atomic_offset_word = skin ? skin_words_ : 0;
    qzgl_atomic_extensions().skin_geometry_offset_word = skin ? skin_words_ + 4 : 0;
    qzgl_atomic_extensions().matfx_material_offset_word = matfx ? matfx_word_ : 0;
  }
  void TearDown() override {
    qzgl_atomic_extensions() = saved_ext_;
    qzgl_atomic_test_gpu_skin(qzgl_gl_feature("QZPC_GPU_SKIN"));
    AtomicGl::TearDown();
  }

  struct Skinned {
    SgpAtomic* atomic;
    SgpGeometry* geometry;
    QzglSkinRecordView* skin;
    SgpHAnimHierarchy* hierarchy;
    float* skin_to_bone;
    float* nodes;
    uint32_t* bones;
    float* weights;
    int32_t vertices;
  };

  static void identity(float* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1;
  }

  // The geometry skinned with `bones` bones under a hierarchy of `nodes` nodes, identity
  // matrices, every vertex weighted 1 on bone 0.
  Skinned skinned(SgpGeometry* g, int32_t bones, int32_t nodes) {
    Skinned s{};
    auto* gx = qz_guest_ptr<SgpGeometry>(block(sizeof(SgpGeometry) + 4));
    *gx = *g;
    SgpAtomic* a = atomic(gx);
    auto* ax = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic) + 4));
    *ax = *a;
    s.atomic = ax;
    s.geometry = gx;
    s.vertices = gx->numVertices;
    s.skin = qz_guest_ptr<QzglSkinRecordView>(block(sizeof(QzglSkinRecordView)));
    s.skin->bone_count = uint32_t(bones);
    s.skin->skin_to_bone = block(uint32_t(64 * bones));
    s.skin->bone_indices = block(uint32_t(4 * s.vertices));
    s.skin->weights = block(uint32_t(16 * s.vertices));
    s.skin_to_bone = qz_guest_ptr<float>(s.skin->skin_to_bone);
    s.bones = qz_guest_ptr<uint32_t>(s.skin->bone_indices);
    s.weights = qz_guest_ptr<float>(s.skin->weights);
    for (int32_t b = 0; b < bones; ++b) identity(s.skin_to_bone + 16 * b);
    s.hierarchy = qz_guest_ptr<SgpHAnimHierarchy>(block(sizeof(SgpHAnimHierarchy)));
    s.hierarchy->node_count = nodes;
    s.hierarchy->matrices = block(uint32_t(64 * nodes));
    s.nodes = qz_guest_ptr<float>(s.hierarchy->matrices);
    for (int32_t n = 0; n < nodes; ++n) identity(s.nodes + 16 * n);
    for (int32_t v = 0; v < s.vertices; ++v) s.weights[4 * v] = 1;
    qz_guest_write32(qz_h2g(gx) + sizeof(SgpGeometry), qz_h2g(s.skin));
    qz_guest_write32(qz_h2g(ax) + sizeof(SgpAtomic), qz_h2g(s.hierarchy));
    return s;
  }
  Skinned skinned(const std::vector<Quad>& quads, int32_t bones, int32_t nodes, uint32_t format = kSgGeometryPrelit,
                  std::vector<SgpMaterial*> materials = {}, bool uv = false) {
    return skinned(geometry(quads, materials, format, uv), bones, nodes);
  }
  // Node n's matrix: identity rotation, translation t.
  static void pose(Skinned& s, int32_t n, float tx, float ty, float tz = 0) {
    float* m = s.nodes + 16 * n;
    identity(m);
    m[12] = tx, m[13] = ty, m[14] = tz;
  }
  // Node n's matrix: a turn about z by `angle` radians around the point (cx, cy), then t.
  static void pose_turn(Skinned& s, int32_t n, float angle, float cx, float cy) {
    float* m = s.nodes + 16 * n;
    identity(m);
    const float c = std::cos(angle), sn = std::sin(angle);
    m[0] = c, m[1] = sn, m[4] = -sn, m[5] = c;
    m[12] = cx - (cx * c - cy * sn);
    m[13] = cy - (cx * sn + cy * c);
  }
  static void weigh(Skinned& s, int32_t v, std::array<float, 4> w, std::array<uint8_t, 4> b) {
    for (int k = 0; k < 4; ++k) s.weights[4 * v + k] = w[size_t(k)];
    s.bones[v] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }

  // Records the GL calls of one draw, then forgets what the spies claimed to upload.
  std::vector<gl_spy::Call> spy_draw(void* object, int want = 1) {
    gl_spy::take();
    gl_spy::install();
    EXPECT_EQ(qzgl_atomic_draw(object), want);
    auto calls = gl_spy::take();
    restore_gl();
    qzgl_atomic_context_lost_for_tests();
    return calls;
  }
  static int count(const std::vector<gl_spy::Call>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls) n += c.name == name;
    return n;
  }

  QzglAtomicExtensions saved_ext_{};
  GuestAddress skin_words_ = 0, matfx_word_ = 0;
};
