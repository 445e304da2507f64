// The skeleton's pose: the plain update against the look-at walk on one skeleton, the head
// turned toward targets within its limits (clamp, hold, snap, freeze, release, the shadow form),
// the scale key, the frame lookups and helper-point matrices. A posed 60-node skeleton is written
// as a PLY line set for a person to look at.
#include <cmath>
#include <cstdio>
#include <string>

#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_skin.h"
#include "skeleton_fixture.h"
#include "temp_dir.h"

namespace mdltest {
namespace {

class Pose : public Skeleton {
 protected:
  // Root, neck and head (node 5001) one unit apart along y; the head sits on the neck, looking
  // along -z, at (0, 2, 0).
  void build(float blend) {
    h_ = chain(3, {1, 2, kMdlHeadNode});
    a_ = clip(3, 1.0f, [](int32_t n, int32_t) { return NodePose{{0, 0, 0, 1}, {0, n == 2 ? 0.0f : 1.0f, 0}}; });
    s_ = slot(h_, table({a_}));
    s_->look.blend = blend;
    func_003138e0(s_, 0, 0, kMdlStartLoop);
  }
  void aim(float x, float y, float z, uint16_t mode = kMdlLookWorld) {
    s_->look.target[0] = x;
    s_->look.target[1] = y;
    s_->look.target[2] = z;
    s_->look.flags = static_cast<uint16_t>((s_->look.flags & ~kMdlLookModes) | mode);
  }
  SgMatrix head() const { return M(h_, 2); }
  // The angle in degrees between the head's at axis and a direction (host maths: a measurement).
  static double angle_to(const SgMatrix& m, double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z);
    const double a = std::sqrt(double(m.at.x) * m.at.x + double(m.at.y) * m.at.y + double(m.at.z) * m.at.z);
    const double c = (m.at.x * x + m.at.y * y + m.at.z * z) / (n * a);
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) * 180.0 / M_PI;
  }
  GuestAddress h_ = 0, a_ = 0;
  MdlAnimSlotState* s_ = nullptr;
};

TEST_F(Pose, AngleChangesAreBroughtIntoRangeAndClampedOnEitherSide) {
  struct Case {
    float change, limit, want;
    bool clamped;
  };
  const Case cases[] = {{300, 80, 300, false}, {200, 80, 280, true}, {100, 80, 80, true}, {-60, 80, 300, false},
                        {420, 80, 60, false},  {0, 80, 0, false},    {179, 70, 70, true},  {181, 70, 290, true}};
  for (const Case& c : cases) {
    bool clamped = false;
    EXPECT_EQ(mdl_look_clamp(c.change, c.limit, &clamped), c.want) << c.change;
    EXPECT_EQ(clamped, c.clamped) << c.change;
  }
  // Found by fuzzing: a change that adding 360 cannot move (from extreme scale factors) ends the
  // range loop instead of hanging it; one far out stops after 64 steps.
  bool clamped = false;
  EXPECT_EQ(fbits(mdl_look_clamp(-3.40282347e+38f, 80, &clamped)), 0xFF7FFFFFu);
  EXPECT_FALSE(clamped);
  EXPECT_EQ(mdl_look_clamp(1.0e6f, 80, &clamped), 1.0e6f - 64 * 360.0f);
  // A direction along the forward one changes nothing.
  for (SgV3d f : {SgV3d{0, 0, 1}, SgV3d{0.6f, 0, 0.8f}, SgV3d{0, -0.6f, 0.8f}}) {
    const MdlLookChange c = mdl_look_change(f, f, 70, 80);
    EXPECT_EQ(fbits(c.pitch_change), 0u);
    EXPECT_EQ(fbits(c.yaw_change), 0u);
    EXPECT_FALSE(c.clamped);
  }
  // Patterns from the console-float model (tests/platform/guestlib/fmath_model.py: acos, atan2, mul,
  // add, sub): forward +z has pitch acos(0) x 180/pi - 90 = -2^-17 and yaw 180; toward (-0.5, 0.2,
  // 0.8) the changes are brought into range by one console add of 360 each and stay unclamped.
  const MdlLookChange up_left = mdl_look_change(SgV3d{0, 0, 1}, SgV3d{-0.5f, 0.2f, 0.8f}, 70, 80);
  EXPECT_EQ(fbits(up_left.pitch), 0xB7000000u);
  EXPECT_EQ(fbits(up_left.yaw), 0x43340000u);
  EXPECT_EQ(fbits(up_left.pitch_change), 0x43AE3B45u);
  EXPECT_EQ(fbits(up_left.yaw_change), 0x43A3FF4Fu);
  EXPECT_FALSE(up_left.clamped);
  // A direction 100 degrees to the side clamps to 80.
  const MdlLookChange side = mdl_look_change(SgV3d{0, 0, 1}, SgV3d{-0.98480775f, 0, -0.17364818f}, 70, 80);
  EXPECT_EQ(side.yaw, 180.0f);
  EXPECT_TRUE(side.clamped);
  EXPECT_EQ(side.yaw_change, 280.0f);
}

TEST_F(Pose, WithBlendOneTheHeadSnapsToTheTargetWithinItsLimits) {
  build(1.0f);
  struct Case {
    float x, y, z;
    double degrees_off_target;  // after the clamp
  };
  // Targets in front of the head (it looks along -z from (0, 2, 0)): ahead, 30 degrees aside,
  // 29 degrees down, and 100 degrees aside (yaw clamped to 80).
  const Case cases[] = {{0, 2, -50, 0}, {-25, 2, -43.30127f, 0}, {0, -25.7f, -50, 0}, {49.24039f, 2, 8.682409f, 20}};
  for (const Case& c : cases) {
    aim(c.x, c.y, c.z);
    for (int i = 0; i < 2; ++i) func_00313490(s_, nullptr);  // the first seeds, the second snaps
    EXPECT_EQ(s_->look.flags & (kMdlLookSeeded | kMdlLookApplied), kMdlLookSeeded | kMdlLookApplied);
    const SgMatrix m = head();
    EXPECT_EQ(fbits(m.pos.y), fbits(2.0f));
    // The head's at axis runs from the target to the head.
    EXPECT_NEAR(angle_to(m, -c.x, 2 - c.y, -c.z), c.degrees_off_target, 0.01) << c.x;
    if (c.degrees_off_target != 0) {
      EXPECT_NEAR(angle_to(m, 0, 0, 1), 80.0, 0.01);
    }
  }
  // Straight ahead the head's at axis is the forward direction.
  aim(0, 2, -50);
  func_00313490(s_, nullptr);
  EXPECT_NEAR(head().at.z, 1.0f, 1e-6);
  EXPECT_NEAR(head().at.x, 0.0f, 1e-6);
}

TEST_F(Pose, HoldKeepsTheFirstClampedPoseUntilTheTargetReturns) {
  build(1.0f);
  s_->look.flags = kMdlLookHold;
  aim(0, 2, -50);
  for (int i = 0; i < 2; ++i) func_00313490(s_, nullptr);
  aim(49.24039f, 2, 8.682409f);  // 100 degrees aside
  func_00313490(s_, nullptr);
  EXPECT_NE(s_->look.flags & kMdlLookHolding, 0);
  const SgMatrix held = head();
  EXPECT_NEAR(angle_to(held, 0, 0, 1), 80.0, 0.01);
  aim(-45.31539f, 2, 21.13091f);  // 115 degrees to the other side
  for (int i = 0; i < 3; ++i) {
    func_00313490(s_, nullptr);
    EXPECT_EQ(std::memcmp(&held, &M(h_, 2), sizeof held), 0) << i;
  }
  aim(-25, 2, -43.30127f);  // back within range
  func_00313490(s_, nullptr);
  EXPECT_EQ(s_->look.flags & kMdlLookHolding, 0);
  EXPECT_NEAR(angle_to(head(), 25, 0, 43.30127), 0.0, 0.01);
}

TEST_F(Pose, BlendZeroFreezesTheSeededHead) {
  build(0.0f);
  aim(-25, 2, -43.30127f);
  func_00313490(s_, nullptr);
  float seeded[4];
  std::memcpy(seeded, s_->look.q, 16);
  for (float x : {-25.0f, 25.0f, 0.0f}) {
    aim(x, 2, -43.30127f);
    func_00313490(s_, nullptr);
    EXPECT_EQ(std::memcmp(seeded, s_->look.q, 16), 0) << x;
  }
  EXPECT_NEAR(angle_to(head(), 0, 0, 1), 0.0, 1e-4);  // the animated head looks ahead
}

TEST_F(Pose, AReleaseReturnsOverSeveralPosesAndClearsTheModeOnlyWithinFiveDegrees) {
  build(1.0f);
  aim(-43.30127f, 2, -25);  // 60 degrees aside
  for (int i = 0; i < 2; ++i) func_00313490(s_, nullptr);
  s_->look.blend = 0.2f;
  s_->look.flags |= kMdlLookRelease;
  // The remaining turn: the angle of the look quaternion from the animated head's (identity).
  auto remaining = [&] { return 2.0 * std::acos(std::fmin(1.0, std::fabs(double(s_->look.q[3])))) * 180.0 / M_PI; };
  int poses = 0;
  double last = remaining();
  while ((s_->look.flags & kMdlLookModes) && poses < 100) {
    const double before = remaining();
    func_00313490(s_, nullptr);
    ++poses;
    // The mode clears on the pose that starts within 5 degrees, not before.
    EXPECT_EQ((s_->look.flags & kMdlLookModes) == 0, before < 5.0) << poses << " " << before;
    EXPECT_LT(remaining(), last) << poses;
    last = remaining();
  }
  EXPECT_GT(poses, 5);
  EXPECT_LT(poses, 100);
  EXPECT_EQ(s_->look.flags & (kMdlLookModes | kMdlLookSeeded | kMdlLookHolding), 0);
  // From now on the plain update: the animated head, look-at flag 0x4000 cleared.
  func_00313490(s_, nullptr);
  EXPECT_EQ(s_->look.flags & kMdlLookApplied, 0);
  EXPECT_EQ(head().at.z, 1.0f);
  EXPECT_EQ(head().at.x, 0.0f);
}

TEST_F(Pose, TheShadowFormReusesTheStoredOrientationAndChangesNoFlag) {
  build(1.0f);
  aim(-25, 2, -43.30127f);
  for (int i = 0; i < 2; ++i) func_00313490(s_, nullptr);
  const SgMatrix before = head();
  const uint16_t flags = s_->look.flags;
  float q[4];
  std::memcpy(q, s_->look.q, 16);
  SgMatrix x{};
  const SgV3d down{0, 0, 5};
  qzsg_SgMatrixTranslate(&x, &down, 0);
  EXPECT_EQ(func_00311730(h_, s_, &s_->look, &x), 1);
  EXPECT_EQ(s_->look.flags, flags);
  EXPECT_EQ(std::memcmp(q, s_->look.q, 16), 0);
  const SgMatrix m = head();
  EXPECT_EQ(std::memcmp(&m.right, &before.right, 36), 0);
  EXPECT_EQ(m.pos.z, 5.0f);
  EXPECT_EQ(m.pos.y, 2.0f);
}

// ---- The plain update ----

// A 60-node skeleton: a spine of 20 with two arms of 20 branching at node 10 (push, then pop back).
std::vector<int32_t> body_flags() {
  std::vector<int32_t> f(60, 0);
  f[9] = kSgHAnimPush;  // the first arm branches after node 9
  f[39] = kSgHAnimPop;  // its end returns to node 9
  f[59] = kSgHAnimPop;
  return f;
}
NodePose body_pose(int32_t n, int32_t k) {
  const float a = 0.05f * static_cast<float>(n % 7) + 0.1f * static_cast<float>(k);
  const float s = std::sin(a), c = std::cos(a);
  return NodePose{{n % 3 == 0 ? s : 0.0f, n % 3 == 1 ? s : 0.0f, n % 3 == 2 ? s : 0.0f, c}, {0.0f, 0.5f, 0.1f}};
}

TEST_F(Pose, ThePlainUpdateGivesTheLookAtWalksMatricesOnOneSkeleton) {
  const GuestAddress a = clip(60, 1.0f, body_pose);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 60; ++i) ids.push_back(100 + i);
  GuestAddress hs[2];
  for (GuestAddress& h : hs) {
    h = qzsg_func_00396fb0(60, words(body_flags()), words(ids), 0, 36);
    ASSERT_EQ(func_004b6ec0(H(h).interpolator, a), 1);
    qzsg_func_003d5bc0(H(h).interpolator, 0.4f);
  }
  // One through the engine's scheme apply, the other through the game's entry point of it.
  I(H(hs[1]).interpolator).apply = kSgHAnimStandardApply;
  EXPECT_EQ(func_00466ef0(hs[0]), 1);
  MdlAnimSlotState s{};
  mdlAnimSlotInit(&s);
  EXPECT_EQ(func_00311730(hs[1], &s, &s.look, nullptr), 1);
  EXPECT_EQ(matrices(hs[0]), matrices(hs[1]));
  EXPECT_EQ(s.look.flags, 0);  // no head: no solve
  // The engine's own update gives these matrices too.
  const std::vector<uint8_t> game = matrices(hs[0]);
  EXPECT_EQ(qzsg_func_00397c40(hs[0]), 1);
  EXPECT_EQ(matrices(hs[0]), game);

  // The posed skeleton as a line set: each node's position, joined to its parent.
  // In the build folder, for a person to look at.
  // Written whole under its name (a temporary, then a rename): another run of the same build may
  // read it meanwhile.
  const std::string path = VANTREL_TEST_OUTPUT_DIR "/model_skeleton_60.ply";
  std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 60\nproperty float x\nproperty float y\nproperty float z\n"
      "element edge 59\nproperty int vertex1\nproperty int vertex2\nend_header\n";
  char line[96];
  for (int32_t i = 0; i < 60; ++i) {
    std::snprintf(line, sizeof line, "%g %g %g\n", M(hs[0], i).pos.x, M(hs[0], i).pos.y, M(hs[0], i).pos.z);
    ply += line;
  }
  int32_t stack[4], top = 0, parent = 0;
  const std::vector<int32_t> fl = body_flags();
  int edges = 0;
  for (int32_t i = 1; i < 60; ++i) {
    const int32_t prev = fl[static_cast<size_t>(i - 1)];
    if (prev & kSgHAnimPush) stack[top++] = i - 1;
    parent = (prev & kSgHAnimPop) ? stack[--top] : i - 1;
    std::snprintf(line, sizeof line, "%d %d\n", parent, i);
    ply += line;
    ++edges;
  }
  ASSERT_TRUE(replace_file(path, {{ply.data(), ply.size()}})) << path;
  EXPECT_EQ(edges, 59);
  // The second arm starts from node 9's matrix, as the first one does.
  EXPECT_NE(M(hs[0], 40).pos.y, M(hs[0], 39).pos.y);
  std::printf("posed skeleton: %s\n", path.c_str());
}

// The game's update differs from the engine's in one step: before it writes a node's frame it
// brings the world matrices under a waiting root up to date. With world matrices written (0x2000)
// and an ancestor moved since the last synchronisation, the engine's frames lose the node matrices
// to that later synchronisation; the game's keep them. So the plain update is the game's own walk.
TEST_F(Pose, ThePlainUpdateSynchronisesWaitingFramesBeforeItWritesThem) {
  auto frame = [] { return qz_h2g(qzsg_SgFrameCreate()); };
  auto F = [](GuestAddress f) { return qz_guest_ptr<SgFrame>(f); };
  const GuestAddress a = walk_clip(3, 1.0f, 2.0f);
  struct Run {
    int32_t (*update)(GuestAddress);
    bool keeps;
  };
  for (const Run& run : {Run{func_00466ef0, true}, Run{qzsg_func_00397c40, false}}) {
    const GuestAddress top = frame(), root = frame(), n1 = frame(), n2 = frame();
    qzsg_SgFrameAddChild(F(top), F(root));
    qzsg_SgFrameAddChild(F(root), F(n1));
    qzsg_SgFrameAddChild(F(n1), F(n2));
    qzsg__sgFrameSyncDirty();
    const GuestAddress h = chain(3, {}, kSgHAnimWorldToFrame);
    H(h).parent_frame = root;
    qz_guest_ptr<SgpHAnimNodeEntry>(H(h).nodes)[0].frame = root;
    qz_guest_ptr<SgpHAnimNodeEntry>(H(h).nodes)[1].frame = n1;
    qz_guest_ptr<SgpHAnimNodeEntry>(H(h).nodes)[2].frame = n2;
    ASSERT_EQ(func_004b6ec0(H(h).interpolator, a), 1);
    qzsg_func_003d5bc0(H(h).interpolator, 0.5f);
    const SgV3d up{0, 0, 5};
    qzsg_SgFrameTranslate(F(top), &up, 0);  // the tree waits for its world matrices
    EXPECT_EQ(run.update(h), 1);
    const SgMatrix ltm = *qzsg_SgFrameGetLTM(qz_g2h(n2));
    EXPECT_EQ(M(h, 2).pos.z, 5.0f);
    EXPECT_EQ(M(h, 2).pos.x, 3.0f);  // each node one unit along x at half time
    EXPECT_EQ(std::memcmp(&ltm, &M(h, 2), sizeof ltm) == 0, run.keeps);
    qzsg__sgFrameSyncDirty();
  }
}

// ---- Scale keys ----

std::vector<uint8_t> scale_chunk(float ka, float kb, float kc, float kd, std::vector<uint16_t> keys) {
  std::vector<uint8_t> p(696, 0);
  const float k[4] = {ka, kb, kc, kd};
  std::memcpy(p.data() + 388, k, 16);
  keys.resize(16, 0);
  std::memcpy(p.data() + 408, keys.data(), 32);
  return p;
}

TEST_F(Pose, TheScaleChunkWritesItsKeyIntoEverySlotAndTheLastIndexStays) {
  const GuestAddress model = mdlInit(kMdlTypeNpc, 3);
  const std::vector<uint8_t> chunk = scale_chunk(1, 1, 2, 1, {5});
  const GuestAddress payload = block(696);
  std::memcpy(qz_g2h(payload), chunk.data(), 696);
  mdlApplyScaleChunk(mdl_at(model), payload);
  for (const MdlAnimSlotState& s : mdl_at(model)->slots) {
    EXPECT_EQ(s.flags & kMdlSlotScaleKey, kMdlSlotScaleKey);
    EXPECT_EQ(s.scale_key.node, 5u);
    for (float v : s.scale_key.scale) EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(s.scale_key.kc, 2.0f);
    EXPECT_EQ(s.scale_key.kd, 1.0f);
  }
  // Ka 2, Kb 4, Kc 3, Kd 8: (3/2, 24/8, 24/8); the later indices win; without the first, no scale.
  const std::vector<uint8_t> more = scale_chunk(2, 4, 3, 8, {4, 0, 9, 7});
  std::memcpy(qz_g2h(payload), more.data(), 696);
  mdlApplyScaleChunk(mdl_at(model), payload);
  EXPECT_EQ(mdl_at(model)->slots[3].scale_key.node, 7u);
  EXPECT_EQ(mdl_at(model)->slots[3].scale_key.scale[0], 1.5f);
  EXPECT_EQ(mdl_at(model)->slots[3].scale_key.scale[1], 3.0f);
  const std::vector<uint8_t> headless = scale_chunk(1, 1, 2, 1, {0, 6});
  std::memcpy(qz_g2h(payload), headless.data(), 696);
  mdlApplyScaleChunk(mdl_at(model), payload);
  EXPECT_EQ(mdl_at(model)->slots[0].scale_key.node, 6u);
  EXPECT_EQ(mdl_at(model)->slots[0].scale_key.scale[2], 0.0f);
}

TEST_F(Pose, AScaleKeyScalesItsNodeAndDoublesItsTranslationOnlyWhileTheSlotMoves) {
  struct Case {
    float speed;
    uint32_t node;
    float y5, y6, right5;  // node 5's and node 6's world y, node 5's right.x
  };
  // Every node one unit above its parent: node 5 at y 6 and node 6 at y 7 unscaled.
  const Case cases[] = {{1.0f, 5, 7, 9, 2}, {0.0f, 5, 6, 8, 2}, {1.0f, 200, 6, 7, 1}};
  for (const Case& c : cases) {
    const GuestAddress h = chain(8);
    MdlAnimSlotState* s = slot(h, table({walk_clip(8, 1.0f)}));
    s->scale_key = MdlScaleKey{c.node, {2, 2, 2}, 2, 1};
    s->flags |= kMdlSlotScaleKey;
    s->speed = c.speed;
    func_003138e0(s, 0, 0, kMdlStartLoop);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(func_00313490(s, nullptr), s);
    EXPECT_EQ(M(h, 4).pos.y, 5.0f) << c.node;
    EXPECT_EQ(M(h, 5).pos.y, c.y5) << c.speed << " " << c.node;
    EXPECT_EQ(M(h, 6).pos.y, c.y6) << c.speed << " " << c.node;
    EXPECT_EQ(M(h, 5).right.x, c.right5) << c.node;
    EXPECT_EQ(M(h, 6).right.x, c.right5) << c.node;  // the scale carries down the chain
    // The interpolator's own apply is back.
    EXPECT_EQ(I(H(h).interpolator).apply, qz_guest_ptr<SgtAnimScheme>(kSgHAnimSchemeRecord)->apply);
    const MdlScaleState& st = *qz_guest_ptr<MdlScaleState>(kMdlScaleState);
    EXPECT_EQ(st.kc, 2.0f);
    EXPECT_EQ(st.translation_frame != 0, c.speed != 0.0f && c.node < 8) << c.node;
  }
}

// ---- Lookups ----

TEST_F(Pose, LookupsFindTheHierarchyBindSkinsAndGiveHelperMatrices) {
  auto frame = [] { return qz_h2g(qzsg_SgFrameCreate()); };
  auto F = [](GuestAddress f) { return qz_guest_ptr<SgFrame>(f); };
  const GuestAddress root = frame(), a = frame(), b = frame(), c = frame();
  qzsg_SgFrameAddChild(F(root), F(a));
  qzsg_SgFrameAddChild(F(root), F(b));
  qzsg_SgFrameAddChild(F(b), F(c));
  sg_hanim_ext(root)->node_id = 1;
  sg_hanim_ext(a)->node_id = 7;
  sg_hanim_ext(c)->node_id = 9;
  const GuestAddress h = chain(2);
  sg_hanim_ext(c)->hierarchy = h;
  GuestAddress found = 0;
  qzsg_SgFrameForAllChildren(F(root), mdlFindFrameHierarchy, &found);
  EXPECT_EQ(found, h);

  // The skin binding: the atomic's skin extension (here 8 bytes into a stand-in atomic) takes it.
  qz_guest_write32(kSgSkinAtomicOffsetWord, 8);
  const GuestAddress atomic = block(16);
  std::memset(qz_g2h(atomic), 0, 16);
  EXPECT_EQ(mdl00311610(qz_guest_ptr<SgpAtomic>(atomic), qz_g2h(h)), qz_guest_ptr<SgpAtomic>(atomic));
  EXPECT_EQ(sg_skin_atomic_hierarchy(atomic), h);

  SgV3d up{0, 3, 0};
  qzsg_SgFrameTranslate(F(c), &up, 0);
  const GuestAddress clump = block(sizeof(SgpClump));
  std::memset(qz_g2h(clump), 0, sizeof(SgpClump));
  qz_guest_ptr<SgpClump>(clump)->frame = root;
  // Helper table: points {id 4 on node 9, id 6 on node 1, id 8 on node 55}, header behind them.
  const GuestAddress helpers = block(3 * 80 + 8);
  std::memset(qz_g2h(helpers), 0, 3 * 80 + 8);
  const uint32_t ids[3][2] = {{4, 9}, {6, 1}, {8, 55}};
  for (uint32_t i = 0; i < 3; ++i) {
    SgMatrix* m = qz_guest_ptr<SgMatrix>(helpers + 80 * i);
    const SgV3d t{1, 0, 0};
    qzsg_SgMatrixTranslate(m, &t, 0);
    qz_guest_write32(helpers + 80 * i + 64, ids[i][0]);
    qz_guest_write32(helpers + 80 * i + 68, ids[i][1]);
  }
  const GuestAddress header = helpers + 240;
  qz_guest_write32(header, 3 | (1u << 16));
  qz_guest_write32(header + 4, helpers);
  SgMatrix out{};
  out.pos.z = 42.0f;
  const SgMatrix untouched = out;
  for (uint16_t missing : {uint16_t{5}, uint16_t{8}}) {  // no such point; no frame with node 55
    EXPECT_EQ(mdlComputeAttachMatrix(&out, header, missing, clump), 0);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  }
  ASSERT_EQ(mdlComputeAttachMatrix(&out, header, 4, clump), 1);
  EXPECT_EQ(out.pos.x, 1.0f);
  EXPECT_EQ(out.pos.y, 3.0f);
  ASSERT_EQ(mdlComputeAttachMatrix(&out, header, 6, clump), 1);  // the clump's own frame
  EXPECT_EQ(out.pos.x, 1.0f);
  EXPECT_EQ(out.pos.y, 0.0f);
  qzsg__sgFrameSyncDirty();
}

}  // namespace
}  // namespace mdltest
