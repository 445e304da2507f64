// 2D animation player tests: the 2D toolkit opened with the animation pools, scenes of plain
// children, animation nodes (the animation at 4 and its binding at 32 of a 60-byte block, as in
// the maestro's node list) bound to a scene, animations read from the test-side .anm writer, and
// spy setters that record what the apply pass pushes into the objects.
#pragma once
#include <string>
#include <vector>

#include "../2d/toolkit2d_fixture.h"
#include "anm_builder.h"
#include "platform/os/memory.h"
#include "sg/anim2d/sgt2d_anim.h"

namespace anim2dtest {

using namespace t2dtest;

// What the apply pass called, in order: "matrix 2", "offset 0", "mult 1", "depth 3 7", "stale",
// "visible 3 0" (object index, value).
struct Spy {
  static std::vector<std::string>& calls() { static std::vector<std::string> v; return v; }
  static GuestAddress& base() { static GuestAddress b = 0; return b; }
  static GuestAddress& staleScene() { static GuestAddress s = 0; return s; }
  static std::string at(GuestAddress o) { return std::to_string((o - base()) / sizeof(Sgt2dObject)); }
  static GuestAddress matrix(GuestAddress o, GuestAddress m) {
    calls().push_back("matrix " + at(o));
    return func_004ae020(o, m);
  }
  static GuestAddress offset(GuestAddress o, GuestAddress c) {
    calls().push_back("offset " + at(o));
    return func_004ae150(o, c);
  }
  static GuestAddress mult(GuestAddress o, GuestAddress c) {
    calls().push_back("mult " + at(o));
    return func_004ae110(o, c);
  }
  static GuestAddress depth(GuestAddress o, int32_t d) {
    calls().push_back("depth " + at(o) + " " + std::to_string(d));
    return FUN_004ae1d0(o, d);
  }
  // The scene's order-stale mark: the spy records the call and raises the word itself.
  static GuestAddress stale(GuestAddress scene) {
    calls().push_back("stale");
    staleScene() = scene;
    t2d_object(scene)->scene.orderStale = 1;
    return scene;
  }
  static GuestAddress visible(GuestAddress o, int32_t v) {
    calls().push_back("visible " + at(o) + " " + std::to_string(v));
    return func_004adfd0(o, v);
  }
};

// An animation node's block: the animation and its binding in place.
struct Node {
  GuestAddress at = 0;
  Sgt2dAnim* anim() const { return qz_guest_ptr<Sgt2dAnim>(at + 4); }
  GuestAddress animAt() const { return at + 4; }
  GuestAddress binding() const { return at + 32; }
  Sgt2dAnimBinding* props() const { return qz_guest_ptr<Sgt2dAnimBinding>(at + 32); }
  Sgt2dAnimObjectState* state(int i) const {
    return qz_guest_ptr<Sgt2dAnimObjectState>(qz_guest_ptr<SgSList>(props()->states)->entries) + i;
  }
  GuestAddress cue(int i) const { return qz_guest_ptr<SgSList>(anim()->cues)->entries + 8 * uint32_t(i); }
};

class Anim2d : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
    func_004b6350();
    saved_ = anim2d_setters();
    anim2d_setters() = Sgt2dAnimSetters{Spy::matrix, Spy::offset, Spy::mult, Spy::depth, Spy::stale, Spy::visible};
    Spy::calls().clear();
    Spy::staleScene() = 0;
  }
  void TearDown() override {
    anim2d_setters() = saved_;
    func_004b6500();
    Toolkit::TearDown();
  }
  static GuestAddress object(int32_t kind, int32_t depth = kSgt2dDefaultDepth) {
    const GuestAddress o = func_004adca0();
    EXPECT_NE(o, 0u);
    func_004adcc0(o, kind);
    FUN_004ae1d0(o, depth);
    return o;
  }
  // A scene of n plain children with depths 10, 11, ..., compacted in place as its reader leaves it.
  static GuestAddress scene(int n) {
    const GuestAddress s = object(kSgt2dScene);
    SgSList* refs = qzsg__sgSListCreate(4, kObjectScratchHint);
    for (int i = 0; i < n; ++i)
      *static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(refs, kObjectScratchHint)) = object(kSgt2dPlain, 10 + i);
    Sgt2dObject* o = t2d_object(s);
    o->scene.children = qz_h2g(refs);
    o->scene.childCount = n;
    o->flags |= kSgt2dChildRefs;
    EXPECT_EQ(func_004ae790(s), s);
    Spy::base() = n ? FUN_004ae900(s, 0) : 0;
    return s;
  }
  static Sgt2dObject* child(GuestAddress s, int i) { return t2d_object(FUN_004ae900(s, i)); }
  // A node block (filled with 0xCD, as an appended node entry is) bound to the root.
  static Node node(GuestAddress root) {
    Node n{qz_h2g(arena_alloc(60, 0x301A9))};
    std::memset(qz_g2h(n.at), 0xCD, 60);
    EXPECT_EQ(func_004b2ad0(n.binding(), root), n.binding());
    return n;
  }
  GuestAddress read(const Node& n, const std::vector<uint8_t>& bytes) {
    return func_004b1290(n.animAt(), qz_h2g(read_stream(bytes)));
  }
  // A node bound to a scene of n children with the animation read.
  Node played(int children, const AnmAnimation& a) {
    const Node n = node(scene(children));
    EXPECT_EQ(read(n, a.build()), n.animAt());
    return n;
  }
  // Records in use in animation pool i.
  static int used_in(int pool) {
    static int count;
    count = 0;
    void (*cb)(void*, void*) = [](void*, void*) { ++count; };
    qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(anim_pool(pool)), fn(cb, "vpp"), nullptr);
    return count;
  }
  static float f(uint32_t bits) { return qzpc_ee_float(bits); }

  Sgt2dAnimSetters saved_{};
  QzpcEeFloatModeScope mode_;
};

// A matrix whose position is (x, y): right, up, at, position.
inline std::array<float, 12> moved(float x, float y) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, 0}; }

// Guest page 0 made unreadable for the guard's lifetime (qz_g2h gives null for 0 already): a
// read of address 0 faults either way.
struct GuardPageZero {
  GuardPageZero() { EXPECT_EQ(qz_os_protect_pages(qz_guest_base, 4096, 0), 0); }
  ~GuardPageZero() { qz_os_protect_pages(qz_guest_base, 4096, 1); }
};

}  // namespace anim2dtest
