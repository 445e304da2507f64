// Collision query tests: guest memory and the test arena, the collision offset words set for the
// test's sectors and geometries, queries run on a guest coroutine stack in the console float mode
// (the workers hand out records of their own frame as guest addresses), recording callbacks
// registered under the field's signature strings, and a double-precision brute-force reference.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "../sg_objects_fixture.h"
#include "coll_tree_builder.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
#include "sg/collision/coll.h"

namespace colltest {

using namespace sgtest;

// Runs `body` on a guest stack, in the console float mode.
inline void on_guest_stack(const std::function<void()>& body) {
  static const std::function<void()>* job;
  static QzCoro* self;
  static QzCoro* co;
  constexpr uint32_t kSize = 512 * 1024;
  job = &body;
  self = qz_coro_adopt();
  void* stack = qz_guest_stack_alloc(kSize);
  ASSERT_NE(stack, nullptr);
  co = qz_coro_create(stack, kSize, [] {
    for (;;) {
      {
        QzpcEeFloatModeScope mode;
        (*job)();
      }
      qz_coro_switch(co, self);
    }
  });
  ASSERT_NE(co, nullptr);
  qz_coro_switch(self, co);
  qz_coro_destroy(co);
  qz_coro_destroy(self);
  qz_guest_stack_free(stack);
}

struct Call {
  void* query;
  void* sector;
  CollTriangleHit hit;
  float distance;
  void* data;
};
struct Recorder {
  std::vector<Call> calls;
  int32_t stopAt = -1;      // the call (0-based) that returns 0
  int32_t result = 0;       // what the others return (0: the hit record)
};
inline Recorder& rec() {
  static Recorder r;
  return r;
}
inline void* record(void* q, void* sector, void* hit, float d, void* data) {
  Recorder& r = rec();
  r.calls.push_back(Call{q, sector, *static_cast<CollTriangleHit*>(hit), d, data});
  if (static_cast<int32_t>(r.calls.size()) - 1 == r.stopAt) return nullptr;
  return r.result ? reinterpret_cast<void*>(static_cast<uintptr_t>(r.result)) : hit;
}
// The field's world sphere-hit form ("ppppxp") and its atomic hit form ("ppppx").
inline void* world_cb(void* q, void* sector, void* hit, float d, void* data) { return record(q, sector, hit, d, data); }
inline void* atomic_cb(void* q, void* hit, void* data, float d) { return record(q, nullptr, hit, d, data); }

// A reference hit in double: the one-sided segment/triangle crossing and the margin by which it
// clears (or fails) the nearest of its bounds, relative to the determinant.
struct Ref {
  bool hit;
  double t;
  double margin;
};
inline Ref reference(const double* s, const double* e, const float* p, const float* q, const float* r) {
  // A segment that passes well clear of the triangle's box is a clear miss.
  double t0 = 0, t1 = 1;
  for (int a = 0; a < 3; ++a) {
    const double lo = std::min({double(p[a]), double(q[a]), double(r[a])}) - 0.01;
    const double hi = std::max({double(p[a]), double(q[a]), double(r[a])}) + 0.01;
    const double da = e[a] - s[a];
    if (da == 0) {
      if (s[a] < lo || s[a] > hi) return Ref{false, 0, 1};
      continue;
    }
    double ta = (lo - s[a]) / da, tb = (hi - s[a]) / da;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return Ref{false, 0, 1};
  }
  double d[3], e1[3], e2[3], tv[3];
  for (int a = 0; a < 3; ++a) d[a] = e[a] - s[a], e1[a] = double(q[a]) - p[a], e2[a] = double(r[a]) - p[a],
                                tv[a] = s[a] - p[a];
  const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
  const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
  const double u = tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2];
  const double v = d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2];
  const double t = e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2];
  const double n1 = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double n2 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
  const double n3 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
  // Near-parallel segments and degenerate triangles count as borderline.
  if (std::fabs(det) < 1e-3 * n1 * n2 * n3 || det == 0) return Ref{false, 0, 0};
  if (det < 0) return Ref{false, 0, 1};  // seen from behind: clearly refused
  const double margin = std::min({u, v, det - u - v, t, det - t}) / std::fabs(det);
  const bool hit = det > 0 && margin >= 0;
  return Ref{hit, t / det, std::fabs(margin)};
}

// The exhaustive oracle of the volume walks. Every candidate triangle (its owner, sector or
// geometry, its index and its vertex addresses) is run through the triangle test; a walk must
// report every accepted one once, with the test's normal and distance ratio, and may report others
// only untested, from swallowed subtrees: those must lie inside the volume exactly. Returns how
// many such untested-only triangles were reported.
struct Candidate {
  GuestAddress owner;
  int32_t index;
  GuestAddress v[3];
};
inline int check_walk(const std::vector<Candidate>& all, const float* sphere, const SgBBox* box,
                      const std::vector<Call>& calls, const std::function<GuestAddress(const Call&)>& owner_of) {
  struct Want {
    SgV3d n;
    float ratio;
    bool reported;
  };
  std::map<std::pair<GuestAddress, int32_t>, Want> want;
  std::map<std::pair<GuestAddress, int32_t>, const Candidate*> byKey;
  {
    QzpcEeFloatModeScope mode;
    const float k = sphere ? qzpc_ee_div(1.0f, sphere[3]) : 0.0f;
    for (const Candidate& c : all) {
      const float* p = qz_guest_ptr<float>(c.v[0]);
      const float* q = qz_guest_ptr<float>(c.v[1]);
      const float* r = qz_guest_ptr<float>(c.v[2]);
      byKey[{c.owner, c.index}] = &c;
      SgV3d n{};
      float d = 0;
      if (sphere ? func_004bae00(sphere, p, q, r, &n.x, &d) : func_004bb5d0(box, p, q, r))
        want[{c.owner, c.index}] = Want{n, d * k, false};
    }
  }
  int untested = 0;
  for (const Call& c : calls) {
    const std::pair<GuestAddress, int32_t> key{owner_of(c), c.hit.index};
    auto it = want.find(key);
    if (it != want.end()) {
      EXPECT_FALSE(it->second.reported) << "reported twice: " << key.second;
      it->second.reported = true;
      if (sphere) {
        EXPECT_EQ(c.distance, it->second.ratio) << key.second;
        EXPECT_EQ(c.hit.normal.x, it->second.n.x);
        EXPECT_EQ(c.hit.normal.y, it->second.n.y);
        EXPECT_EQ(c.hit.normal.z, it->second.n.z);
      } else {
        EXPECT_EQ(c.distance, 0.0f);
      }
      continue;
    }
    // Not accepted by the test: only a swallowed subtree's triangle, wholly inside the volume.
    ++untested;
    auto cand = byKey.find(key);
    if (cand == byKey.end()) {
      ADD_FAILURE() << "a triangle that does not exist: " << key.second;
      continue;
    }
    for (GuestAddress va : cand->second->v) {
      const float* p = qz_guest_ptr<float>(va);
      if (sphere) {
        const double dx = double(p[0]) - sphere[0], dy = double(p[1]) - sphere[1], dz = double(p[2]) - sphere[2];
        EXPECT_LE(dx * dx + dy * dy + dz * dz, double(sphere[3]) * sphere[3]) << "outside the sphere: " << key.second;
      } else {
        for (int a = 0; a < 3; ++a) {
          EXPECT_GE(p[a], box->lower[a]) << key.second;
          EXPECT_LE(p[a], box->upper[a]) << key.second;
        }
      }
    }
  }
  for (const auto& [key, w] : want) EXPECT_TRUE(w.reported) << "missed: triangle " << key.second;
  return untested;
}

class Coll : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    rec() = Recorder{};
    qz_guest_write32(kCollSectorPluginOffset, kSectorTreeOffset);
    qz_guest_write32(kCollGeometryPluginOffset, kGeometryTreeOffset);
    data_ = block(16);
  }
  void TearDown() override {
    qz_guest_write32(kCollSectorPluginOffset, 0);
    qz_guest_write32(kCollGeometryPluginOffset, 0);
    Objects::TearDown();
  }
  static constexpr uint32_t kSectorTreeOffset = 136, kGeometryTreeOffset = 96;
  static colltree::Alloc alloc() {
    return [](uint32_t n) { return qz_h2g(arena_alloc(n, 0)); };
  }
  GuestAddress cb_world() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&world_cb), "ppppxp"); }
  GuestAddress cb_atomic() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&atomic_cb), "ppppx"); }
  // A line query record in the arena.
  CollQuery* line(const float* s, const float* e) {
    auto* q = qz_guest_ptr<CollQuery>(block(sizeof(CollQuery)));
    std::memcpy(&q->words[0], s, 12);
    std::memcpy(&q->words[3], e, 12);
    q->type = kCollLine;
    return q;
  }
  // A world line query on the guest stack; the recorded calls.
  const std::vector<Call>& world_line(GuestAddress world, const float* s, const float* e) {
    CollQuery* q = line(s, e);
    int32_t result = 0;
    const GuestAddress cb = cb_world();
    on_guest_stack([&] { result = func_00464020(world, q, cb, static_cast<int32_t>(data_)); });
    EXPECT_EQ(static_cast<GuestAddress>(result), world);
    return rec().calls;
  }
  // A sphere (type 3, or another type given) or box query record in the arena.
  CollQuery* sphere_query(float x, float y, float z, float r, int32_t type = kCollSphere) {
    auto* q = qz_guest_ptr<CollQuery>(block(sizeof(CollQuery)));
    std::memset(q, 0, sizeof *q);
    const float w[4] = {x, y, z, r};
    std::memcpy(&q->words[0], w, 16);
    q->type = type;
    return q;
  }
  CollQuery* box_query(const SgBBox& box) {
    auto* q = qz_guest_ptr<CollQuery>(block(sizeof(CollQuery)));
    std::memcpy(&q->words[0], &box, 24);
    q->type = kCollBox;
    return q;
  }
  // A world query of any type on the guest stack; the recorded calls.
  const std::vector<Call>& world_query(GuestAddress world, CollQuery* q) {
    int32_t result = 0;
    const GuestAddress cb = cb_world();
    on_guest_stack([&] { result = func_00464020(world, q, cb, static_cast<int32_t>(data_)); });
    EXPECT_EQ(static_cast<GuestAddress>(result), world);
    return rec().calls;
  }
  // A geometry with the given morph targets (each a full vertex array) and triangles, and a tree
  // at the geometry offset when `tree` is set. Returns the geometry's address.
  GuestAddress geometry(const std::vector<std::vector<float>>& targets, const std::vector<colltree::Tri>& tris, bool tree,
                        colltree::Options o = {}) {
    std::vector<colltree::Tri> t = tris;
    GuestAddress treeAt = 0;
    if (tree) {
      const colltree::Built b = colltree::build(targets[0], tris, o);
      if (!o.map) t = colltree::in_slot_order(tris, b);
      treeAt = colltree::write(b, static_cast<uint32_t>(t.size()), o.map, alloc());
    }
    const GuestAddress g = block(kGeometryTreeOffset + 4);
    std::memset(qz_g2h(g), 0, kGeometryTreeOffset + 4);
    auto* geo = qz_guest_ptr<SgpGeometry>(g);
    geo->type = 8;
    geo->numTriangles = static_cast<int32_t>(t.size());
    geo->numVertices = static_cast<int32_t>(targets[0].size() / 3);
    geo->numMorphTargets = static_cast<int32_t>(targets.size());
    const GuestAddress tr = block(static_cast<uint32_t>(8 * t.size() + 8));
    for (size_t i = 0; i < t.size(); ++i)
      qz_guest_ptr<SgpTriangle>(tr)[i] = SgpTriangle{{t[i][0], t[i][1], t[i][2]}, 0};
    geo->triangles = tr;
    const GuestAddress mt = block(static_cast<uint32_t>(sizeof(SgpMorphTarget) * targets.size()));
    for (size_t k = 0; k < targets.size(); ++k) {
      const GuestAddress vs = block(static_cast<uint32_t>(4 * targets[k].size()));
      std::memcpy(qz_g2h(vs), targets[k].data(), 4 * targets[k].size());
      qz_guest_ptr<SgpMorphTarget>(mt)[k] = SgpMorphTarget{g, {}, vs, 0};
    }
    geo->morphTarget = mt;
    qz_guest_write32(g + kGeometryTreeOffset, treeAt);
    return g;
  }
  GuestAddress data_ = 0;
};

}  // namespace colltest
