// Skinned atomics: the palette and posed vertices bit for bit on both arithmetic paths, weights
// that count or do not, the bind boxes and conservative posed bounds, the diagnostic line; and on
// real GL the GPU and CPU roads (buckets, palette-slot reuse through a spy table, the decline back
// to the bind pose), paired read-backs and pictures of a posed figure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "atomic_skin_fixture.h"
#include "case_in_child.h"
#include "platform/gl/vertex_ring.h"
#include "platform/settings/qzpng.h"
#include "temp_dir.h"
#include "test_picture.h"

namespace {

class AtomicSkinCpu : public ::testing::Test {};

float bits_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Random matrices and vertices with a few awkward weights: denormals, negatives, bones past the
// usable count, all-zero vertices.
struct RandomSkin {
  std::vector<float> stb, nodes, positions, normals, weights;
  std::vector<uint32_t> bones;
  RandomSkin(int32_t nb, int32_t nv, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f), w(0.0f, 1.0f);
    stb.resize(size_t(16 * nb));
    nodes.resize(size_t(16 * nb));
    for (float& f : stb) f = d(rng);
    for (float& f : nodes) f = d(rng);
    positions.resize(size_t(3 * nv));
    normals.resize(size_t(3 * nv));
    for (float& f : positions) f = d(rng);
    for (float& f : normals) f = d(rng);
    weights.resize(size_t(4 * nv));
    bones.resize(size_t(nv));
    for (int32_t v = 0; v < nv; ++v) {
      for (int k = 0; k < 4; ++k) weights[size_t(4 * v + k)] = w(rng);
      bones[size_t(v)] = uint32_t(rng());
      switch (v % 7) {
        case 1: weights[size_t(4 * v + 2)] = bits_float(0x00000321); break;  // denormal
        case 2: weights[size_t(4 * v + 1)] = -0.25f; break;
        case 3: for (int k = 0; k < 4; ++k) weights[size_t(4 * v + k)] = 0; break;
        default: break;
      }
    }
  }
};

TEST_F(AtomicSkinCpu, BucketsAndUsableBonesFollowTheSmallerCount) {
  struct Case {
    int32_t n;
    int bucket;
  };
  const Case cases[] = {{1, 1}, {30, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {128, 3}, {129, 4}, {300, 4}};
  for (const Case& c : cases) EXPECT_EQ(qzgl_skin_bucket(c.n), c.bucket) << c.n;
  EXPECT_EQ(kSkinBucketBones[qzgl_skin_bucket(30)] * 64, 2048);
  EXPECT_EQ(kSkinBucketBones[4] * 64, 16384);
}

TEST_F(AtomicSkinCpu, ThePaletteAndThePosedVerticesAreTheSameBitsOnBothPaths) {
  const int32_t nb = 64, nv = 500;
  RandomSkin r(nb, nv, 7);
  std::vector<float> a(size_t(16 * nb)), b(size_t(16 * nb));
  qzgl_skin_bones_scalar(r.stb.data(), r.nodes.data(), nb, a.data());
  qzgl_skin_bones_simd(r.stb.data(), r.nodes.data(), nb, b.data());
  ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
  // Row k of bone b is x right + y up + z at of node b; the translation adds the node's pos.
  const float* s = &r.stb[16 * 5];
  const float* n = &r.nodes[16 * 5];
  float want = s[12] * n[1] + s[13] * n[5];
  want = want + s[14] * n[9];
  want = want + n[13];
  EXPECT_EQ(a[16 * 5 + 13], want);
  EXPECT_EQ(a[16 * 5 + 3], 0.0f);
  for (int normals = 0; normals < 2; ++normals)
    for (int32_t usable : {40, 64}) {
      std::vector<QzglAtomicVertex> x(static_cast<size_t>(nv)), y(static_cast<size_t>(nv));
      qzgl_skin_verts_scalar(x.data(), r.positions.data(), normals ? r.normals.data() : nullptr, r.weights.data(),
                             r.bones.data(), a.data(), usable, nv, normals);
      qzgl_skin_verts_simd(y.data(), r.positions.data(), normals ? r.normals.data() : nullptr, r.weights.data(),
                           r.bones.data(), a.data(), usable, nv, normals);
      for (int32_t v = 0; v < nv; ++v) {
        ASSERT_EQ(std::memcmp(x[size_t(v)].pos, y[size_t(v)].pos, 12), 0) << v;
        ASSERT_EQ(std::memcmp(x[size_t(v)].nrm, y[size_t(v)].nrm, 12), 0) << v;
      }
    }
}

TEST_F(AtomicSkinCpu, WeightsPoseTheVertexByTheBonesThatCount) {
  // Bone b translates by (b, 2b, 3b); bone 2 also scales x by 2.
  std::vector<float> stb(16 * 256, 0), nodes(16 * 256, 0), palette(16 * 256);
  for (int b = 0; b < 256; ++b) {
    float* s = &stb[size_t(16 * b)];
    float* n = &nodes[size_t(16 * b)];
    s[0] = s[5] = s[10] = s[15] = 1;
    n[0] = b == 2 ? 2.0f : 1.0f, n[5] = n[10] = n[15] = 1;
    n[12] = float(b), n[13] = float(2 * b), n[14] = float(3 * b);
  }
  qzgl_skin_bones_scalar(stb.data(), nodes.data(), 256, palette.data());
  const float p[3] = {1, 1, 1}, nrm[3] = {0, 0, 1};
  struct Case {
    const char* what;
    float w[4];
    uint32_t bones;
    int32_t usable;
    float want[3];
  };
  const Case cases[] = {
      // 0.5 on bone 2 and 0.5 on bone 200 past usable 40: weight sum 0.5, bone 2's transform alone.
      {"bone 200 past usable", {0.5f, 0.5f, 0, 0}, 2u | 200u << 8, 40, {4, 5, 7}},
      {"all weights 0: bind pose", {0, 0, 0, 0}, 2u | 3u << 8, 40, {1, 1, 1}},
      {"a denormal weight counts as 0", {bits_float(0x00000001), 1.0f, 0, 0}, 2u | 3u << 8, 40, {4, 7, 10}},
      {"two bones blend", {0.5f, 0.5f, 0, 0}, 1u | 3u << 8, 40, {3, 5, 7}},
  };
  for (const Case& c : cases) {
    QzglAtomicVertex out[2];
    for (int simd = 0; simd < 2; ++simd) {
      (simd ? qzgl_skin_verts_simd : qzgl_skin_verts_scalar)(&out[simd], p, nrm, c.w, &c.bones, palette.data(),
                                                           c.usable, 1, 1);
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(out[simd].pos[a], c.want[a]) << c.what << " axis " << a;
      EXPECT_FLOAT_EQ(out[simd].nrm[2], 1.0f) << c.what;
    }
  }
}

TEST_F(AtomicSkinCpu, BindBoxesAndPosedBoundsHoldThePosedVertices) {
  const int32_t nb = 8, nv = 200;
  RandomSkin r(nb, nv, 11);
  for (float& w : r.weights) w = std::fabs(w);  // sane weights only
  for (int32_t v = 0; v < nv; ++v)
    if (v % 7 == 1) r.weights[size_t(4 * v + 2)] = bits_float(0x00000321);  // a denormal stays
  for (uint32_t& b : r.bones) b &= 0x0F0F0F0F;                              // bones 0 to 15, usable 8
  std::vector<float> palette(16 * nb);
  qzgl_skin_bones_scalar(r.stb.data(), r.nodes.data(), nb, palette.data());
  auto boxes = std::make_unique<QzglSkinBoxes>();
  qzgl_skin_bind_boxes(boxes.get(), r.positions.data(), r.weights.data(), r.bones.data(), nb, nv);
  EXPECT_EQ(boxes->sane, 1);
  EXPECT_EQ(boxes->unweighted_valid, 1);  // the all-zero vertices
  float lo[3], hi[3];
  ASSERT_EQ(qzgl_skin_posed_bounds(boxes.get(), palette.data(), nb, lo, hi), 1);
  std::vector<QzglAtomicVertex> out(static_cast<size_t>(nv));
  qzgl_skin_verts_scalar(out.data(), r.positions.data(), nullptr, r.weights.data(), r.bones.data(), palette.data(), nb,
                         nv, 0);
  for (const QzglAtomicVertex& o : out)
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(o.pos[a], lo[a]);
      EXPECT_LE(o.pos[a], hi[a]);
    }
  // A bone weighed only by a denormal is not used.
  std::vector<float> w1 = {bits_float(0x00000321), 0, 0, 0};
  std::vector<uint32_t> b1 = {5};
  qzgl_skin_bind_boxes(boxes.get(), r.positions.data(), w1.data(), b1.data(), nb, 1);
  EXPECT_EQ(boxes->used[5], 0);
  EXPECT_EQ(boxes->unweighted_valid, 1);
  EXPECT_EQ(boxes->sane, 1);
  // A negative weight makes the bounds unavailable; so does a huge one.
  for (float bad : {-0.25f, 1e31f}) {
    w1[0] = bad;
    qzgl_skin_bind_boxes(boxes.get(), r.positions.data(), w1.data(), b1.data(), nb, 1);
    EXPECT_EQ(boxes->sane, 0) << bad;
    EXPECT_EQ(qzgl_skin_posed_bounds(boxes.get(), palette.data(), nb, lo, hi), 0) << bad;
  }
  // Nothing weighed and nothing unweighted: no bounds.
  boxes->sane = 1;
  boxes->unweighted_valid = 0;
  std::memset(boxes->used, 0, sizeof boxes->used);
  EXPECT_EQ(qzgl_skin_posed_bounds(boxes.get(), palette.data(), nb, lo, hi), 0);
}

// With QZPC_GPU_SKIN_DIAG=1, which a process reads once: elsewhere (a whole run, a run by hand)
// the case runs again in a child given it.
TEST_F(AtomicSkinCpu, TheDiagnosticLineFollowsThe500thMeasuredDrawAndThe1000th) {
  if (!case_runs_here({{"QZPC_GPU_SKIN_DIAG", "1"}})) return;
  ASSERT_TRUE(qzgl_skin_diag_on());
  qzgl_skin_diag() = QzglSkinDiag{};
  const float positions[6] = {0, 0, 0, 1, 2, 4};
  const float weights[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  const uint32_t bones[2] = {0, 0};
  float palette[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const float lo[3] = {0, 0, 0}, hi[3] = {2, 2, 4};  // x twice the exact extent
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 499; ++i) {
      skin_bounds_diag(positions, weights, bones, palette, 1, 2, lo, hi);
      qzgl_skin_diag_report();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    skin_bounds_diag(positions, weights, bones, palette, 1, 2, lo, hi);
    qzgl_skin_diag_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qzdiag: gpuskin bounds 500 draws, 0 outside the exact bounds, extent ratio x 2.000 y 1.000 z 1.000, "
              "volume ratio 2.000\n");
    EXPECT_EQ(qzgl_skin_diag().draws, 0u);
  }
}

class AtomicSkinDraw : public AtomicSkinGl {
 protected:
  // A red quad of half-size 1 at z 5, every vertex on bone 0 of a 40-bone skin.
  Skinned red_quad(int32_t bones = 4, int32_t nodes = 4) {
    Quad q;
    q.x0 = q.y0 = -1, q.x1 = q.y1 = 1;
    q.rgba[0] = 128, q.rgba[1] = 0, q.rgba[2] = 0, q.rgba[3] = 128;
    return skinned({q}, bones, nodes);
  }
  // Whether a forced GPU switch can GPU-skin in this run.
  static bool gpu_can() { return qzgl_atomic_vao_on() && qzgl_skin_fast_on(); }
};

TEST_F(AtomicSkinDraw, ASkinnedQuadMovesWithItsBoneOnTheGpuAndTheCpu) {
  Skinned s = red_quad();
  pose(s, 0, -2, 0);  // x -2 at depth 5: the centre moves right (the camera's x runs leftward) by 0.4 x 32
  std::vector<uint8_t> pictures[2];
  for (int gpu = 1; gpu >= 0; --gpu) {
    qzgl_atomic_test_gpu_skin(gpu);
    frame();
    const int before = qzgl_atomic_test_gpu_skin_draws();
    ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
    EXPECT_EQ(qzgl_atomic_test_gpu_skin_draws() - before, gpu && gpu_can() ? 1 : 0);
    pictures[gpu] = read();
    const auto& px = pictures[gpu];
    EXPECT_EQ(at(px, 45, 32)[0], 255) << "gpu " << gpu;
    EXPECT_EQ(at(px, 32, 32)[0], 0) << "gpu " << gpu;
  }
  // Interior pixels agree within 1.
  for (uint32_t y = 28; y <= 36; ++y)
    for (uint32_t x = 41; x <= 49; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(int(at(pictures[0], x, y)[c]) - int(at(pictures[1], x, y)[c])), 1) << x << "," << y;
}

TEST_F(AtomicSkinDraw, VerticesWithoutWeightKeepTheirBindPoseOnBothRoads) {
  Skinned s = red_quad();
  for (int32_t v = 0; v < s.vertices; ++v) weigh(s, v, {0, 0, 0, 0}, {0, 1, 2, 3});
  pose(s, 0, -2, 0);
  pose(s, 1, -2, 0);
  for (int gpu = 1; gpu >= 0; --gpu) {
    qzgl_atomic_test_gpu_skin(gpu);
    frame();
    ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
    const auto px = read();
    EXPECT_EQ(at(px, 32, 32)[0], 255) << "gpu " << gpu;
    EXPECT_EQ(at(px, 45, 32)[0], 0) << "gpu " << gpu;
  }
}

// With QZPC_GPU_SKIN set to 0 no atomic is GPU-skinned, and skinned atomics draw. A process reads
// the switch once: elsewhere (a whole run, a run by hand) the case runs again in a child given it.
TEST_F(AtomicSkinDraw, WithTheGpuSwitchOffEverySkinnedAtomicIsCpuSkinned) {
  if (!case_runs_here({{"QZPC_GPU_SKIN", "0"}})) return;
  Skinned s = red_quad();
  pose(s, 0, -2, 0);
  frame();
  const int before = qzgl_atomic_test_gpu_skin_draws();
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  EXPECT_EQ(qzgl_atomic_test_gpu_skin_draws(), before);
  EXPECT_EQ(at(read(), 45, 32)[0], 255);
}

TEST_F(AtomicSkinDraw, BucketBlockAndUsableBonesFollowBonesAndNodes) {
  if (!gpu_can()) GTEST_SKIP() << "GPU skinning is off in this run";
  struct Case {
    int32_t bones, nodes;
    int bucket;
    float usable;
    uint64_t block;
  };
  const Case cases[] = {{40, 30, 1, 30, 2048}, {300, 300, 4, 256, 16384}, {50, 60, 2, 50, 4096}};
  for (const Case& c : cases) {
    qzgl_atomic_test_gpu_skin(1);
    Skinned s = red_quad(c.bones, c.nodes);
    frame();
    ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);  // builds the program and the buffers
    EXPECT_EQ(sSkinBucket, c.bucket);
    EXPECT_EQ(d_usable_bones(), c.usable);
    EXPECT_EQ(at(read(), 32, 32)[0], 255);
    pose(s, 0, 0.1f, 0);  // a new pose: the spied draw uploads its palette
    const auto calls = spy_draw(s.atomic);
    uint64_t bytes = 0;
    for (const auto& k : calls) {
      if (k.name == "BindBufferRange" && k.a[0] == GL_UNIFORM_BUFFER) bytes = k.a[4];
      if (k.name == "BufferData" && k.a[0] == GL_UNIFORM_BUFFER) bytes = k.a[1];
    }
    EXPECT_EQ(bytes, c.block) << c.bones << " bones, " << c.nodes << " nodes";
  }
}

TEST_F(AtomicSkinDraw, TheSamePoseTwiceBindsTheSamePaletteWithoutAnUpload) {
  if (!gpu_can()) GTEST_SKIP() << "GPU skinning is off in this run";
  qzgl_atomic_test_gpu_skin(1);
  Skinned s = red_quad();
  pose(s, 0, 0.5f, 0);
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  gl_spy::take();
  gl_spy::install();
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  auto calls = gl_spy::take();
  restore_gl();
  qzgl_atomic_context_lost_for_tests();
  EXPECT_EQ(count(calls, "DrawElements"), 1);
  EXPECT_EQ(count(calls, "BufferData"), 0);  // neither palette nor vertices
  EXPECT_EQ(count(calls, "BindBufferRange") + count(calls, "BindBufferBase"), 0);
  // A new pose uploads once.
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  pose(s, 0, 0.75f, 0);
  gl_spy::take();
  gl_spy::install();
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  calls = gl_spy::take();
  restore_gl();
  qzgl_atomic_context_lost_for_tests();
  EXPECT_EQ(count(calls, "BindBufferRange") + count(calls, "BindBufferBase"), 1);
}

TEST_F(AtomicSkinDraw, ADeclineAfterAPosedDrawDrawsTheBindPoseFromTheEntrysBuffer) {
  qzgl_atomic_test_gpu_skin(0);
  Skinned s = red_quad();
  pose(s, 0, -2, 0);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);  // CPU-skinned, streamed when the ring is usable
  EXPECT_EQ(at(read(), 45, 32)[0], 255);
  s.skin->bone_count = 0;  // now it declines
  frame();
  ASSERT_EQ(qzgl_atomic_draw(s.atomic), 1);
  const auto declined = read();
  // The same quad unskinned, drawn afresh.
  qzgl_atomic_context_lost_for_tests();
  extensions(false, false);
  Quad q;
  q.x0 = q.y0 = -1, q.x1 = q.y1 = 1;
  q.rgba[0] = 128, q.rgba[1] = 0, q.rgba[2] = 0, q.rgba[3] = 128;
  frame();
  ASSERT_EQ(qzgl_atomic_draw(atomic({q})), 1);
  EXPECT_EQ(declined, read());
  EXPECT_EQ(at(declined, 32, 32)[0], 255);
}

// A figure of three stacked segments on bones 0 to 2, the joints shared by neighbours.
class AtomicSkinFigure : public AtomicSkinDraw {
 protected:
  Skinned figure(float x) {
    std::vector<Quad> quads;
    const uint8_t colours[3][4] = {{128, 30, 30, 128}, {30, 128, 30, 128}, {30, 30, 128, 128}};
    for (int i = 0; i < 3; ++i) {
      Quad q;
      q.x0 = x - 0.8f, q.x1 = x + 0.8f, q.y0 = -3.0f + 2.0f * float(i), q.y1 = q.y0 + 2.0f, q.z = 8;
      std::memcpy(q.rgba, colours[i], 4);
      quads.push_back(q);
    }
    Skinned s = skinned(quads, 3, 3);
    for (int i = 0; i < 3; ++i) {
      const uint8_t b = uint8_t(i);
      // Bottom corners (0, 1) half on the bone below, top corners (2, 3) on this bone.
      for (int v = 0; v < 4; ++v) {
        const bool bottom = v < 2;
        if (bottom && i > 0) weigh(s, 4 * i + v, {0.5f, 0.5f, 0, 0}, {b, uint8_t(b - 1), 0, 0});
        else weigh(s, 4 * i + v, {1, 0, 0, 0}, {b, 0, 0, 0});
      }
    }
    return s;
  }
  // Pose p: 0 rest, 1 bent at both joints, 2 bent the other way and lifted.
  static void set_pose(Skinned& s, float x, int p) {
    for (int n = 0; n < 3; ++n) pose(s, n, 0, 0);
    if (p == 1) {
      pose_turn(s, 1, 0.4f, x, -1);
      pose_turn(s, 2, 0.8f, x, -1);
    } else if (p == 2) {
      pose_turn(s, 1, -0.5f, x, -1);
      pose_turn(s, 2, -0.9f, x, -1);
      for (int n = 0; n < 3; ++n) s.nodes[16 * n + 13] += 0.5f;
    }
  }
  std::vector<uint8_t> scene() {
    frame(0.1f, 0.1f, 0.15f, 0);
    for (int p = 0; p < 3; ++p) {
      const float x = -3.0f + 3.0f * float(p);
      Skinned s = figure(x);
      set_pose(s, x, p);
      EXPECT_EQ(qzgl_atomic_draw(s.atomic), 1);
    }
    return read();
  }
  static void write_raw(const char* var, const std::vector<uint8_t>& px) {
    const char* raw = getenv(var);
    if (!raw) return;
    EXPECT_TRUE(replace_file(raw, {{px.data(), px.size()}})) << raw;
  }
};

// The figure in three poses, CPU-skinned and GPU-skinned: each road's bytes go to its own file
// (compared across switches that must not change them), the two roads agree within 1 inside the
// figures, and a PNG of the GPU picture is left to look at.
TEST_F(AtomicSkinFigure, ThreePosesOnBothRoads) {
  qzgl_atomic_test_gpu_skin(0);
  const auto cpu = scene();
  qzgl_atomic_test_gpu_skin(1);
  const auto gpu = scene();
  write_raw("QZPC_TEST_SKIN_CPU_RAW", cpu);
  write_raw("QZPC_TEST_SKIN_GPU_RAW", gpu);
  int figure_pixels = 0;
  for (uint32_t y = 1; y + 1 < kH; ++y)
    for (uint32_t x = 1; x + 1 < kW; ++x) {
      // Interior: the pixel and its four neighbours all belong to a figure in the CPU picture.
      bool interior = true;
      const int nb[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& d : nb) {
        const uint8_t* p = at(cpu, uint32_t(int(x) + d[0]), uint32_t(int(y) + d[1]));
        if (p[0] < 40 && p[1] < 40 && p[2] < 60) interior = false;
        if (p[0] == at(cpu, 0, 0)[0] && p[1] == at(cpu, 0, 0)[1] && p[2] == at(cpu, 0, 0)[2]) interior = false;
      }
      if (!interior) continue;
      ++figure_pixels;
      for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(int(at(cpu, x, y)[c]) - int(at(gpu, x, y)[c])), 1) << x << "," << y;
    }
  EXPECT_GT(figure_pixels, 100);
  const char* png = getenv("QZPC_TEST_SKIN_PNG");
  const std::string final_path = png ? png : "skin-figure.png";
  EXPECT_TRUE(put_test_png(final_path, gpu.data(), kW, kH, true));
}

}  // namespace
