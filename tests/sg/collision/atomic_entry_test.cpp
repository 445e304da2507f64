// The atomic entry: the line carried into the geometry's space through the frame, the choice of
// worker by morph-target count, and the types that search nothing.
#include <map>
#include <random>

#include "coll_fixture.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"

namespace colltest {

class AtomicEntry : public Coll {
 protected:
  void SetUp() override {
    Coll::SetUp();
    open_modules();
  }
  // An atomic over the geometry under a frame rotated 90 degrees about z and moved by (3, 4, 5).
  SgpAtomic* atomic(GuestAddress geometry) {
    auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    EXPECT_NE(f, nullptr);
    const SgV3d axis{0, 0, 1}, move{3, 4, 5};
    qzsg_SgFrameRotate(f, &axis, 90.0f, CombineReplace);
    qzsg_SgFrameTranslate(f, &move, CombinePostConcat);
    auto* a = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
    std::memset(a, 0, sizeof *a);
    a->type = 1;
    a->frame = qz_h2g(f);
    a->geometry = geometry;
    return a;
  }
  int32_t query(SgpAtomic* a, CollQuery* q) {
    const GuestAddress cb = cb_atomic();
    int32_t r = 0;
    on_guest_stack([&] { r = func_00464120(a, q, cb, static_cast<int32_t>(data_)); });
    EXPECT_EQ(static_cast<GuestAddress>(r), qz_h2g(a));
    return r;
  }
};

TEST_F(AtomicEntry, AMovedFrameGivesTheDistancesOfTheModelSpaceLine) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-5, 5);
  std::vector<float> v;
  std::vector<colltree::Tri> t;
  for (int i = 0; i < 40; ++i) {
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    const float z = pos(rng);
    v.insert(v.end(), {pos(rng), pos(rng), z, pos(rng), pos(rng), z, pos(rng), pos(rng), z});
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
  const GuestAddress g = geometry({v}, t, true);
  SgpAtomic* a = atomic(g);
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(a->frame));
  ASSERT_FLOAT_EQ(ltm->pos.x, 3.0f);
  ASSERT_NEAR(ltm->right.y, 1.0f, 1e-6);  // x carried onto y
  int compared = 0;
  for (int k = 0; k < 60; ++k) {
    // A model-space segment, carried into world space for the query.
    const SgV3d model[2] = {{pos(rng) * 0.3f, pos(rng) * 0.3f, 8}, {pos(rng) * 0.3f, pos(rng) * 0.3f, -8}};
    SgV3d world[2];
    qzsg_SgV3dTransformPoints(world, model, 2, ltm);
    const double sa[3] = {model[0].x, model[0].y, model[0].z}, sb[3] = {model[1].x, model[1].y, model[1].z};
    CollQuery* q = line(&world[0].x, &world[1].x);
    rec() = Recorder{};
    query(a, q);
    std::map<int, double> want;
    for (size_t i = 0; i < t.size(); ++i) {
      const Ref r = reference(sa, sb, &v[3 * t[i][0]], &v[3 * t[i][1]], &v[3 * t[i][2]]);
      if (r.hit && r.margin > 1e-3) want[static_cast<int>(i)] = r.t;
    }
    for (const Call& c : rec().calls) {
      EXPECT_EQ(c.query, q);
      if (!want.count(c.hit.index)) continue;
      EXPECT_NEAR(c.distance, want[c.hit.index], 1e-5);
      // The record stays in model space: its point is the model vertex, its normal the model normal.
      EXPECT_EQ(c.hit.point.x, v[3 * t[c.hit.index][0]]);
      EXPECT_NEAR(std::fabs(c.hit.normal.z), 1.0f, 1e-6);
      ++compared;
    }
  }
  EXPECT_GT(compared, 30);
}

TEST_F(AtomicEntry, MorphTargetCountChoosesTheWorker) {
  const std::vector<float> t0 = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<float> t1 = {0, 0, -1, 1, 0, -1, 0, 1, -1};
  const GuestAddress one = geometry({t0}, {{0, 1, 2}}, true);
  const GuestAddress two = geometry({t0, t1}, {{0, 1, 2}}, true);
  for (GuestAddress g : {one, two}) {
    SgpAtomic* a = atomic(g);
    a->interpolator = SgpInterpolator{0, 0, 1, 1.0f, 1.0f, 0.5f};
    const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(a->frame));
    const SgV3d model[2] = {{0.25f, 0.25f, 4}, {0.25f, 0.25f, -4}};
    SgV3d world[2];
    qzsg_SgV3dTransformPoints(world, model, 2, ltm);
    rec() = Recorder{};
    query(a, line(&world[0].x, &world[1].x));
    ASSERT_EQ(rec().calls.size(), 1u);
    const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(qz_guest_ptr<SgpGeometry>(g)->morphTarget)->verts;
    const GuestAddress v0 = rec().calls[0].hit.vertices[0];
    if (g == one) {
      EXPECT_EQ(v0, verts);  // the tree worker: the geometry's own vertices
      EXPECT_NEAR(rec().calls[0].distance, 0.5f, 1e-5);
    } else {
      EXPECT_NE(v0, verts);  // the blending worker: the blend at w = 0.5, z = -0.5
      EXPECT_NEAR(rec().calls[0].distance, 4.5f / 8.0f, 1e-5);
      EXPECT_FLOAT_EQ(rec().calls[0].hit.point.z, -0.5f);
    }
  }
}

TEST_F(AtomicEntry, BoxPointAndUnknownTypesCallNothing) {
  const std::vector<float> t0 = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  SgpAtomic* a = atomic(geometry({t0}, {{0, 1, 2}}, true));
  const float s[3] = {-100, -100, -100}, e[3] = {100, 100, 100};
  for (int32_t type : {0, 2, 4, 6, 7}) {
    CollQuery* q = line(s, e);
    q->type = type;
    query(a, q);
  }
  EXPECT_TRUE(rec().calls.empty());
}

}  // namespace colltest
