// Skinning, as ratios in one run: posing a 5,000-vertex mesh on 64 bones with the vector path
// against the plain path (the same operations), and the GPU-skinned draw of a 5,041-vertex grid
// on llvmpipe against the CPU-skinned draw of the same model, a new pose every draw. Each case's
// counter "x_peer" is its time over its peer's.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fair_ratio.h"
#include "platform/gl/atomic.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_hanim.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

// ---- The vertex loop ----

constexpr int32_t kVertices = 5000, kBones = 64;

// Input for both vertex loops, as parallel arrays: 3 floats of position and normal, 4 weights and
// one word of packed bone indices per vertex. The fixed seed repeats the same data from run to
// run. The weights are not normalised, so the output is of use for timing, not as a picture.
struct Mesh {
  std::vector<float> palette, positions, normals, weights;
  std::vector<uint32_t> bones;
  std::vector<QzglAtomicVertex> out;
  Mesh() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f), w(0.05f, 1.0f);
    std::vector<float> stb(16 * kBones), nodes(16 * kBones);
    for (float& f : stb) f = d(rng);
    for (float& f : nodes) f = d(rng);
    palette.resize(16 * kBones);
    qzgl_skin_bones_scalar(stb.data(), nodes.data(), kBones, palette.data());
    positions.resize(3 * kVertices);
    normals.resize(3 * kVertices);
    for (float& f : positions) f = d(rng);
    for (float& f : normals) f = d(rng);
    // Drawn from 0.05 to 1, so all four influences of a vertex are nonzero and a path that skips
    // zero weights would gain nothing here.
    weights.resize(4 * kVertices);
    for (float& f : weights) f = w(rng);
    bones.resize(kVertices);
    // Masks each byte to 0..63, four valid indices into 64 bones; the mask has to follow kBones.
    // For example 0xFFC08041 becomes 0x3F000001: bones 1, 0, 0 and 63 from the low byte up.
    for (uint32_t& b : bones) b = uint32_t(rng()) & 0x3F3F3F3F;
    out.resize(kVertices);
  }
};

// Built on first use, before the caller's timer starts, and shared, so both loops read the same
// arrays and write the same output buffer.
Mesh& mesh() {
  static Mesh m;
  return m;
}

void BM_SkinVertsScalar(benchmark::State& state) {
  Mesh& m = mesh();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    qzgl_skin_verts_scalar(m.out.data(), m.positions.data(), m.normals.data(), m.weights.data(), m.bones.data(),
                           m.palette.data(), kBones, kVertices, 1);
    benchmark::DoNotOptimize(m.out.data());
  }
  // Records this time under "verts", the name BM_SkinVertsSimd is measured against, so this case
  // has to run first.
  fair_ratio::peer(state, timer, "verts");
}

void BM_SkinVertsSimd(benchmark::State& state) {
  Mesh& m = mesh();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    qzgl_skin_verts_simd(m.out.data(), m.positions.data(), m.normals.data(), m.weights.data(), m.bones.data(),
                         m.palette.data(), kBones, kVertices, 1);
    benchmark::DoNotOptimize(m.out.data());
  }
  fair_ratio::against(state, timer, "verts");
}

// ---- The skinned draw ----

constexpr uint32_t kW = 640, kH = 448;
constexpr int kGrid = 71;  // 5,041 vertices

BenchGlFinish gFinish = nullptr;
SgCamera* gCamera = nullptr;
SgpAtomic* gAtomic = nullptr;
// Host pointer to the hierarchy's node matrices in the arena: skinned_frame writes poses through
// it, and the draw reaches them through h->matrices.
float* gNodes = nullptr;

// Zeroes the block, and callers rely on it: the record fields, bone indices and weights they don't
// set are meant to be 0.
void* arena(uint32_t n) {
  void* p = sgtest::arena_alloc(n, 0);
  std::memset(p, 0, n);
  return p;
}

void identity(float* m) {
  std::memset(m, 0, 64);
  m[0] = m[5] = m[10] = m[15] = 1;
}

// A grid of kGrid x kGrid vertices on 8 bones, bands of rows blended between neighbours.
SgpAtomic* make_skinned() {
  const int32_t nv = kGrid * kGrid, nt = 2 * (kGrid - 1) * (kGrid - 1);
  SgpGeometry* g = qzsg_SgpGeometryCreate(nv, nt, kSgGeometryPrelit | kSgGeometryNormals);
  if (!g) return nullptr;
  SgpMorphTarget* mt = sg_geometry_morph_target(g, 0);
  auto* pos = qz_guest_ptr<float>(mt->verts);
  auto* nrm = qz_guest_ptr<float>(mt->normals);
  auto* col = qz_guest_ptr<uint8_t>(g->preLitLum);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const int v = y * kGrid + x;
      // Spreads the grid over -2..2 in x and y; column 35 of 0..70 lands on 0.
      pos[3 * v] = float(x) / (kGrid - 1) * 4 - 2, pos[3 * v + 1] = float(y) / (kGrid - 1) * 4 - 2, pos[3 * v + 2] = 0;
      nrm[3 * v] = 0, nrm[3 * v + 1] = 0, nrm[3 * v + 2] = -1;
      const uint8_t c[4] = {uint8_t(40 + x), uint8_t(40 + y), 90, 128};
      std::memcpy(col + 4 * v, c, 4);
    }
  SgpTriangle* t = sg_geometry_triangles(g);
  int n = 0;
  for (int y = 0; y + 1 < kGrid; ++y)
    for (int x = 0; x + 1 < kGrid; ++x) {
      // Each cell is split along its a-d diagonal: the first has a = 0, b = 1, c = 71 and d = 72,
      // giving triangles 0, 1, 72 and 0, 72, 71. That makes 9,800 triangles, and the highest
      // index, 5,040, fits 16 bits.
      const uint16_t a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid), d = uint16_t(c + 1);
      t[n++] = SgpTriangle{{a, b, d}, 0xFFFF};
      t[n++] = SgpTriangle{{a, d, c}, 0xFFFF};
    }
  // The copy has 4 extra bytes after the struct for the guest address of the skin record. It is
  // shallow and shares the arrays filled above, so g must not be destroyed while gx is drawn.
  auto* gx = static_cast<SgpGeometry*>(arena(sizeof(SgpGeometry) + 4));
  *gx = *g;
  SgpAtomic* a = qzsg_func_003c00e0();
  if (!a) return nullptr;
  // Set before the atomic is copied below, so that the copy refers to gx as well.
  qzsg_func_003c0210(a, gx, 0);
  auto* ax = static_cast<SgpAtomic*>(arena(sizeof(SgpAtomic) + 4));
  *ax = *a;
  constexpr int32_t bones = 8;
  auto* skin = static_cast<QzglSkinRecordView*>(arena(sizeof(QzglSkinRecordView)));
  skin->bone_count = bones;
  auto* stb = static_cast<float*>(arena(64 * bones));
  // With identity skin-to-bone matrices, the node matrices alone decide where the vertices go.
  for (int b = 0; b < bones; ++b) identity(stb + 16 * b);
  skin->skin_to_bone = qz_h2g(stb);
  auto* idx = static_cast<uint32_t*>(arena(uint32_t(4 * nv)));
  auto* w = static_cast<float*>(arena(uint32_t(16 * nv)));
  for (int v = 0; v < nv; ++v) {
    // Maps rows to 0..7 along the bones; the fraction is the blend towards the next bone. Row 35
    // gives 35 / 71 * 7 = 3.45: bones 3 and 4, packed as 0x403, with weights 0.55 and 0.45. Row 70
    // gives 6.90, so the last pair is 6 and 7.
    const float band = float(v / kGrid) / float(kGrid) * (bones - 1);
    const uint32_t b0 = uint32_t(band);
    idx[v] = b0 | (b0 + 1 < bones ? b0 + 1 : b0) << 8;
    w[4 * v] = 1 - (band - float(b0)), w[4 * v + 1] = band - float(b0);
  }
  skin->bone_indices = qz_h2g(idx);
  skin->weights = qz_h2g(w);
  auto* h = static_cast<SgpHAnimHierarchy*>(arena(sizeof(SgpHAnimHierarchy)));
  h->node_count = bones;
  gNodes = static_cast<float*>(arena(64 * bones));
  for (int b = 0; b < bones; ++b) identity(gNodes + 16 * b);
  h->matrices = qz_h2g(gNodes);
  // Stores the skin record's and the hierarchy's addresses in the extra words behind the two
  // copies, at the offsets published just below.
  qz_guest_write32(qz_h2g(gx) + sizeof(SgpGeometry), qz_h2g(skin));
  qz_guest_write32(qz_h2g(ax) + sizeof(SgpAtomic), qz_h2g(h));
  // The renderer is given guest addresses of these offsets, not the values, so the words must
  // outlive the draws. The atomic's offset comes first and the geometry's 4 bytes later.
  auto* words = static_cast<uint32_t*>(arena(8));
  words[0] = sizeof(SgpAtomic), words[1] = sizeof(SgpGeometry);
  qzgl_atomic_extensions().skin_atomic_offset_word = qz_h2g(words);
  qzgl_atomic_extensions().skin_geometry_offset_word = qz_h2g(words) + 4;
  return ax;
}

// Marks itself failed before starting, so a setup that stops halfway is not tried again by the
// next benchmark.
bool open_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    gFinish = bench_gl_open(0x1FF0000);
    if (!gFinish || qzgl_readback_configure(1, kW, kH) != 0) return false;
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1) return false;
    sgtest::reset_object_registries(64);
    if (!sgtest::open_clump_objects()) return false;
    gCamera = static_cast<SgCamera*>(arena(sizeof(SgCamera)));
    auto* cf = static_cast<SgFrame*>(arena(sizeof(SgFrame)));
    cf->root = qz_h2g(cf);
    // The camera sits at the origin with unit axes; the bones, not the camera, put the mesh at its
    // distance.
    cf->ltm.right = {1, 0, 0};
    cf->ltm.up = {0, 1, 0};
    cf->ltm.at = {0, 0, 1};
    gCamera->projection = kSgPerspective;
    gCamera->frame = qz_h2g(cf);
    gCamera->viewWindow = {1, 0.7f};
    // Must stay the reciprocal of viewWindow; change the two together.
    gCamera->recipViewWindow = {1, 1 / 0.7f};
    gCamera->nearPlane = 1;
    gCamera->farPlane = 100;
    gCamera->fogPlane = 50;
    gAtomic = make_skinned();
    if (!gAtomic) return false;
    state = 1;
  }
  return state == 1;
}

// One frame: a new pose (the bones sway), the skinned draw, the GPU finished.
void skinned_frame(int frame) {
  for (int b = 0; b < 8; ++b) {
    float* m = gNodes + 16 * b;
    // The swing grows with the bone's number: bone 0 stays still and bone 7 reaches 0.35 radians,
    // near frame 16.
    const float t = 0.05f * float(b) * std::sin(0.1f * float(frame));
    // A rotation about z. The elements not written here keep the identity values from
    // make_skinned.
    m[0] = std::cos(t), m[1] = std::sin(t), m[4] = -std::sin(t), m[5] = std::cos(t);
    // Moves the grid from depth 0 to 6, between the near plane 1 and the far plane 100.
    m[14] = 6;
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The atomic is drawn between this call and func_004d8e80, both on the same camera.
  func_004d84c0(nullptr, gCamera, 0);
  qzgl_atomic_draw(gAtomic);
  func_004d8e80(nullptr, gCamera, 0);
  gFinish();
}

void skinned_case(benchmark::State& state, int gpu) {
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  qzgl_atomic_test_gpu_skin(gpu);
  const int before = qzgl_atomic_test_gpu_skin_draws();
  // Starts at 0 in both cases, so the CPU and GPU draws go through the same sequence of poses.
  int frame = 0;
  // Untimed, to keep first-use work out of the measurement.
  skinned_frame(frame++);
  fair_ratio::Timer timer;
  for (auto _ : state) skinned_frame(frame++);
  if (gpu) fair_ratio::against(state, timer, "skinned draw");
  else fair_ratio::peer(state, timer, "skinned draw");
  // Shows which path really ran: a GPU case that reads 0 was not skinned on the GPU. The untimed
  // frame comes after the starting count was read, so it is included.
  state.counters["gpu_skinned"] = double(qzgl_atomic_test_gpu_skin_draws() - before);
}

void BM_CpuSkinnedDraw(benchmark::State& state) { skinned_case(state, 0); }
void BM_GpuSkinnedDraw(benchmark::State& state) { skinned_case(state, 1); }

// Each peer is registered ahead of the case compared with it; keep that order, since the ratios
// need the peer's time first.
BENCHMARK(BM_SkinVertsScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinVertsSimd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpuSkinnedDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuSkinnedDraw)->Unit(benchmark::kMillisecond);

}  // namespace
