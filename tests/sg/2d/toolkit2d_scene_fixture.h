// The 2D object scene fixture: the toolkit opened with the engine's material, geometry and clump
// modules, root scenes read from streams of the test writer, and a draw spy at the shapes'
// atomic render callback that records every render with its material colours and its frame's
// matrix.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sgt2d_stream_builder.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {

using namespace t2dstream;

constexpr int32_t kMaterialAt = 0x940, kGeometryAt = 0x950, kClumpAt = 0x960;

// What the draw spy saw at each render: the atomic, its geometry's material colours and the
// matrix of its frame.
struct Render {
  GuestAddress atomic;
  std::vector<std::array<int, 4>> colours;
  SgMatrix frame;
};
inline std::vector<Render>& renders() {
  static std::vector<Render> r;
  return r;
}
inline std::vector<std::array<int, 4>> colours_of(const SgpGeometry* g) {
  std::vector<std::array<int, 4>> out;
  for (int32_t i = 0; i < g->matList.count; ++i) {
    const uint8_t* c = qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials + 4 * uint32_t(i)))->colour;
    out.push_back({c[0], c[1], c[2], c[3]});
  }
  return out;
}
inline void* spy_render(void* atomic) {
  auto* a = static_cast<SgpAtomic*>(atomic);
  SgMatrix frame{};
  if (a->frame) frame = qz_guest_ptr<SgFrame>(a->frame)->modelling;
  renders().push_back(Render{qz_h2g(a), colours_of(qz_guest_ptr<SgpGeometry>(a->geometry)), frame});
  return atomic;
}

// The material, geometry and clump modules that shapes build their atomics with; false when one
// cannot be opened.
inline bool open_shape_modules(void* globals) {
  std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
  qzsg_SgpMaterialSetFreeListCreateParams(8, 1);
  return qzsg__sgpMaterialOpen(globals, kMaterialAt, 4) && qzsg__sgpGeometryOpen(globals, kGeometryAt, 4) &&
         qzsg_func_003bfd00(globals, kClumpAt, 8);
}
inline void close_shape_modules(void* globals) {
  qzsg_func_003bfc40(globals, kClumpAt, 8);
  qzsg__sgpGeometryClose(globals, kGeometryAt, 4);
  qzsg__sgpMaterialClose(globals, kMaterialAt, 4);
}

class SceneStreams : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
    ASSERT_TRUE(open_shape_modules(globals()));
    renders().clear();
    // One read and destroy first: the engine's free lists are then in the state every later read
    // leaves them in, so live blocks can be compared around a read.
    ChunkBuilder warm = top(3, {Piece{{fill({square()}), stroke({line(3)})}}});
    shape(warm, 0);
    object(warm, Header{kSgt2dRegion});
    path(warm, {square()});
    object(warm, Header{kSgt2dScene});
    scene(warm, 1);
    shape(warm, 0);
    const GuestAddress root = read_top(stream(warm));
    ASSERT_NE(root, 0u);
    func_004ae5a0(root);
  }
  void TearDown() override {
    for (SgStream* s : streams_) qzsg_SgStreamClose(s, nullptr);
    close_shape_modules(globals());
    Toolkit::TearDown();
  }
  GuestAddress stream(const ChunkBuilder& b, std::optional<size_t> truncate = std::nullopt) {
    SgStream* s = read_stream(b.build(truncate));
    streams_.push_back(s);
    return qz_h2g(s);
  }
  static uint32_t position(GuestAddress s) { return qz_guest_ptr<SgStream>(s)->kind[0]; }
  // The root reader: a scene record of the object free list with its subtree, or 0.
  static GuestAddress read_top(GuestAddress s) { return func_004aeea0(s); }
  // Every shape below the scene renders through the spy.
  static void spy_all(GuestAddress scene) {
    const Sgt2dObject* sc = t2d_object(scene);
    for (int32_t i = 0, n = t2d_order_count(sc); i < n; ++i) {
      const GuestAddress c = t2d_order_child(sc, i);
      const Sgt2dObject* o = t2d_object(c);
      if (o->kind == kSgt2dScene) spy_all(c);
      else if (o->kind == kSgt2dShape && o->shape.atomic)
        qz_guest_ptr<SgpAtomic>(o->shape.atomic)->renderCallBack = fn(&spy_render, "pp");
    }
  }
  static Sgt2dObject* obj(GuestAddress a) { return t2d_object(a); }
  static GuestAddress child(GuestAddress scene, int i) { return FUN_004ae900(scene, i); }
  static Sgt2dShapePiece* piece_of(GuestAddress shape) { return qz_guest_ptr<Sgt2dShapePiece>(obj(shape)->shape.piece); }
  static SgpGeometry* geometry_of(const Sgt2dShapePiece* p) { return qz_guest_ptr<SgpGeometry>(p->geometry); }
  static Sgt2dShapeNode* node_of(const Sgt2dShapePiece* p, int i) {
    return static_cast<Sgt2dShapeNode*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(p->nodes), i));
  }
  // Every block of the arena still has a sound header: nothing was written past a block.
  static bool arena_intact() {
    for (GuestAddress h = kArenaBase; h < arena().top;) {
      const void* w = qz_g2h(h + 16);
      const uint32_t state = arena_header_word(w, 1);
      if (state != kLive && state != kDead) return false;
      h += (arena_header_word(w, 0) + 16 + 15) & ~15u;
    }
    return arena().bad_frees == 0;
  }
  // A root scene over the given children, with its table.
  static ChunkBuilder top(uint32_t children, const std::vector<Piece>& pieces) {
    ChunkBuilder b;
    object(b, Header{kSgt2dScene});
    scene(b, children, pieces);
    return b;
  }
  static void shape(ChunkBuilder& b, uint32_t index, Header h = Header{kSgt2dShape}) {
    h.kind = kSgt2dShape;
    object(b, h);
    b.u32(index);
  }
  static GuestAddress colour(const Rgba& c) {
    const GuestAddress a = block(16);
    std::memcpy(qz_g2h(a), c.data(), 16);
    return a;
  }
  // Draws a shape under a parent with the given colours, with the spy as its render callback.
  void draw(GuestAddress shape, const Rgba& parentMult = {1, 1, 1, 1}, const Rgba& parentOffset = {0, 0, 0, 0}) {
    if (obj(shape)->shape.atomic)
      qz_guest_ptr<SgpAtomic>(obj(shape)->shape.atomic)->renderCallBack = fn(&spy_render, "pp");
    EXPECT_EQ(func_004af9d0(shape, colour(parentMult), colour(parentOffset)), shape);
  }

  std::vector<SgStream*> streams_;
  QzpcEeFloatModeScope mode_;
};

}  // namespace t2dtest
