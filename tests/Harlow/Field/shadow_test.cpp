// Field shadows: the interrupt hook and the projection of a shadow texture onto triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_shadow.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "sg/sg.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"
#include "sg/collision/coll.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_light.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

// ---- The interrupt hook ----

struct IntcLog {
  // Pairs of cause and handler id in call order. The test empties the log before each failure
  // case, so a count of one means exactly one roll-back in that case.
  std::vector<std::pair<int, int>> removed;
} intc_log;
int failing_enable(int) { return -1; }
int failing_add(int, int32_t (*)(int32_t), int) { return -1; }
// Records the call and then passes it on to the real RemoveIntcHandler, so the handler really
// leaves the table and the test can later see that a further removal finds nothing.
int log_remove(int cause, int id) {
  intc_log.removed.push_back({cause, id});
  return RemoveIntcHandler(cause, id);
}

TEST(FldShadowIntc, InstallAddsTheBit13PollOnVblankStartAndASecondInstallGetsTheNextId) {
  // A copy of the call table, taken by value before any entry is replaced. The last line of the
  // test writes it back, and until then each replaced entry stays in force for the cases that
  // follow.
  const FldShadowIntcCalls saved = fld_shadow_intc_calls();
  EXPECT_EQ(FldShadow_InstallIntcHandler(), 1);
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), kIntcVblankStart);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), 0);
  EXPECT_TRUE(qzpc_intc_is_enabled(kIntcVblankStart));
  // The poll follows the shown-field bit, which each VBLANK start flips.
  const int32_t before = FldShadow_PollIntcBit13(2);
  // The mask 0x2000 is bit 13. The poll gives 0 while the bit is set and -1 while it is clear, so
  // the expected value is worked out from the register instead of assuming which field is shown
  // when the test starts.
  EXPECT_EQ(before, (qzpc_gs_csr_read() & 0x2000) ? 0 : -1);
  qzpc_intc_raise(kIntcVblankStart);
  EXPECT_EQ(FldShadow_PollIntcBit13(2), before == 0 ? -1 : 0);
  // Installed twice: the second handler goes before the first (slot 0) and its id replaces the
  // kept one; each removal of that id takes one handler.
  EXPECT_EQ(FldShadow_InstallIntcHandler(), 1);
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), kIntcVblankStart);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), 0);
  // Two installs allow two successful removals and the third fails. This also leaves no handler
  // behind, which the failure cases below need for their own removal check.
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), 0);
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), 0);
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), -1);

  // A failing enable removes the handler just added and leaves -1 in the id word.
  fld_shadow_intc_calls().enable = failing_enable;
  fld_shadow_intc_calls().remove = log_remove;
  intc_log = {};
  EXPECT_EQ(FldShadow_InstallIntcHandler(), 0);
  EXPECT_EQ(FldShadow_GetIntcHandlerId(), -1);
  EXPECT_EQ(FldShadow_GetIntcEnableResult(), -1);
  ASSERT_EQ(intc_log.removed.size(), 1u);
  EXPECT_EQ(intc_log.removed[0], std::make_pair(kIntcVblankStart, kIntcVblankStart));
  EXPECT_EQ(RemoveIntcHandler(kIntcVblankStart, kIntcVblankStart), -1);  // nothing left behind
  // A handler that cannot be added: 0, nothing enabled or removed.
  fld_shadow_intc_calls().add = failing_add;
  // The failing enable and the logging remove are still installed here. The empty log therefore
  // shows that the install stopped at the failed add and never came to the roll-back.
  intc_log = {};
  EXPECT_EQ(FldShadow_InstallIntcHandler(), 0);
  EXPECT_LT(FldShadow_GetIntcHandlerId(), 0);
  EXPECT_TRUE(intc_log.removed.empty());
  fld_shadow_intc_calls() = saved;
}

// ---- Projection ----

struct Recorded {
  // Render states as (state, value) pairs in the order they were set, so a test can check the
  // sequence as well as the values.
  std::vector<std::pair<uint32_t, uint32_t>> states;
  std::vector<int32_t> transformed;  // vertex counts handed to the GL immediate 3D renderer
  std::vector<int32_t> drawn;        // primitive types drawn
  // A copy of the first batch's vertices. It has to be a copy, because after a flush the context
  // writes the next triangles from the start of the same buffer.
  std::vector<ShadowProjVertex> firstBatch;
} rec;
int32_t record_state(int32_t s, int32_t v) {
  rec.states.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(v)});
  return 1;
}
// The batch is copied before its count is pushed: an empty count list is what marks a batch as the
// first. Later batches leave only their counts.
int gl_transform(const void* vertices, int32_t n, const void*) {
  if (rec.transformed.empty() && vertices)
    rec.firstBatch.assign(static_cast<const ShadowProjVertex*>(vertices),
                          static_cast<const ShadowProjVertex*>(vertices) + n);
  rec.transformed.push_back(n);
  return 1;
}
void gl_end() {}
int gl_draw(int32_t type, const uint16_t*, int32_t) {
  rec.drawn.push_back(type);
  return 1;
}
int32_t fog_on() { return 1; }

constexpr int32_t kIm3DOffset = 0x400;  // clear of the object modules

// Sets up a projection context in guest memory and replaces the services it draws through, so
// tests can read what was written or drawn. The texture matrix is the identity and the light runs
// along +z: a vertex's x and y are directly its u and v, z is its depth, and a triangle with
// normal (0, 0, -1) faces the light.
class Projection : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    // The record is a global shared by the tests, so it has to be emptied for each set-up.
    rec = Recorded{};
    // Some tests set up again for each case: what they replace is kept from the first set-up only,
    // so that the tear-down gives the later tests back the originals, not this test's stand-ins.
    if (!saved_) {
      savedIm3D_ = sg_im3d_services();
      savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
      savedField_ = fld_shadow_field_calls();
      saved_ = true;
    }
    sg_im3d_services() = {gl_transform, gl_end, gl_draw};
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    // The setter is reached through a guest word, so the host function is turned into a guest
    // address first. In the signature string the first letter is the result and the others are the
    // arguments: "iii" is an int from two ints.
    qz_guest_write32(kwln::kSgRenderStateSetWord,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_state), "iii"));
    fld_shadow_field_calls().fog_on = fog_on;
    ctx_ = qz_guest_ptr<ShadowProjContext>(block(sizeof(ShadowProjContext)));
    // Zeroing also sets the vertex and flush counts to 0 and turns fading off, which the tests
    // take as their starting point.
    std::memset(ctx_, 0, sizeof(ShadowProjContext));
    ctx_->texMatrix = identity();
    ctx_->light = SgV3d{0, 0, 1};
    ctx_->intensity = 200;
  }
  void TearDown() override {
    // The restoring runs before the base tear-down. The immediate 3D module is closed while the
    // replaced services are still in place, and only then do the saved services return.
    fld_shadow_field_calls() = savedField_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = savedIm3D_;
    qzsg__sgIm3DGlobals = 0;
    sgtest::close_clump_objects();
    Objects::TearDown();
  }
  static SgMatrix identity() {
    SgMatrix m{};
    // Only the three axes are written; the position and the remaining members stay zero from the
    // initialiser.
    m.right = {1, 0, 0}, m.up = {0, 1, 0}, m.at = {0, 0, 1};
    return m;
  }
  // A reported triangle with its three vertices in guest memory.
  CollTriangleHit* triangle(SgV3d a, SgV3d b, SgV3d c, SgV3d n = {0, 0, -1}) {
    auto* hit = qz_guest_ptr<CollTriangleHit>(block(sizeof(CollTriangleHit)));
    *hit = CollTriangleHit{};
    hit->normal = n;
    const SgV3d v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      // The hit holds guest addresses rather than positions, so each vertex gets a block of its
      // own and the hit points at it.
      hit->vertices[i] = block(16);
      *qz_guest_ptr<SgV3d>(hit->vertices[i]) = v[i];
    }
    return hit;
  }
  void project(CollTriangleHit* hit) {
    // The mode object lives to the end of the function and so covers the call. The callback must
    // give back the hit it received, and this is checked for rejected triangles too.
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(FldShadow_ProjectTriangle(nullptr, nullptr, hit, 0.0f, ctx_), hit);
  }
  ShadowProjContext* ctx_ = nullptr;
  SgIm3DServices savedIm3D_{};
  GuestAddress savedSetter_ = 0;
  FldShadowFieldCalls savedField_{};
  // Survives the TearDown and SetUp pairs that some tests run by hand, because the fixture object
  // stays the same. Once it is true, the saved originals are not overwritten.
  bool saved_ = false;
};

TEST_F(Projection, AnAcceptedTriangleIsWrittenLiftedAlongItsNormalWithItsTextureCoordinatesAndIntensity) {
  // The normal (0, 0, -1) against the light (0, 0, 1) gives a dot product of -1, so the triangle
  // faces the light and is kept.
  project(triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 0.5f}));
  ASSERT_EQ(ctx_->vertexCount, 3u);
  const float want[3][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}};
  for (int i = 0; i < 3; ++i) {
    const ShadowProjVertex& v = ctx_->vertices[i];
    EXPECT_EQ(v.pos[0], want[i][0]);
    EXPECT_EQ(v.pos[1], want[i][1]);
    EXPECT_EQ(v.pos[2], -1.0f);  // 0.5 lifted by 1.5 toward the light
    EXPECT_EQ(v.u, want[i][0]);
    EXPECT_EQ(v.v, want[i][1]);
    for (uint8_t c : v.rgba) EXPECT_EQ(c, 200);
  }
  // With fading each vertex takes trunc((1 - z z) x intensity): z 0.5 gives 150.
  ctx_->fade = 1;
  project(triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 1.5f}));
  // The count goes on from the first triangle, so the second one occupies entries 3 to 5.
  ASSERT_EQ(ctx_->vertexCount, 6u);
  // The depth used is the one before the lift: (1 - 0.25) x 200 = 150. The lifted z of -1 would
  // give 1 - 1 = 0 instead.
  EXPECT_EQ(ctx_->vertices[3].rgba[0], 150);
  EXPECT_EQ(ctx_->vertices[4].rgba[3], 150);
  // The third vertex has depth 1.5, so 1 - 2.25 = -1.25. A negative factor becomes 0 and does not
  // wrap round in the byte.
  EXPECT_EQ(ctx_->vertices[5].rgba[1], 0);  // 1 - 2.25 < 0
  // Six vertices are far from filling the buffer, and projecting alone draws nothing.
  EXPECT_TRUE(rec.transformed.empty());
}

TEST_F(Projection, TrianglesFacingAwayOrWhollyOutsideTheTextureAddNothingAndOneCrossingAnEdgeIsAddedWhole) {
  struct Case {
    const char* what;
    SgV3d a, b, c, n;
    // Counts vertices, not triangles: 3 for a triangle that is kept and 0 for one that is dropped.
    uint32_t added;
  };
  // A triangle is dropped only when all three vertices lie beyond the same limit, or when its
  // normal points along the light. Edge-on gives a dot product of exactly 0 and is kept. The
  // crossing case has u of -0.5, 0.3 and -0.5, so one vertex inside is enough. It must stay last,
  // because the check after the loop reads what it wrote.
  const Case cases[] = {
      {"normal along the light", {0.2f, 0.2f, 0.5f}, {0.6f, 0.2f, 0.5f}, {0.2f, 0.6f, 0.5f}, {0, 0, 1}, 0},
      {"all u below 0", {-0.2f, 0.2f, 0.5f}, {-0.6f, 0.2f, 0.5f}, {-0.2f, 0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all u above 1", {1.2f, 0.2f, 0.5f}, {1.6f, 0.2f, 0.5f}, {1.2f, 0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all v below 0", {0.2f, -0.2f, 0.5f}, {0.6f, -0.2f, 0.5f}, {0.2f, -0.6f, 0.5f}, {0, 0, -1}, 0},
      {"all v above 1", {0.2f, 1.2f, 0.5f}, {0.6f, 1.2f, 0.5f}, {0.2f, 1.6f, 0.5f}, {0, 0, -1}, 0},
      {"all depths below 0", {0.2f, 0.2f, -0.5f}, {0.6f, 0.2f, -0.5f}, {0.2f, 0.6f, -0.1f}, {0, 0, -1}, 0},
      {"edge-on to the light", {0.2f, 0.2f, 0.5f}, {0.6f, 0.2f, 0.5f}, {0.2f, 0.2f, 0.9f}, {0, 1, 0}, 3},
      {"crossing u = 0", {-0.5f, 0.2f, 0.5f}, {0.3f, 0.2f, 0.5f}, {-0.5f, 0.6f, 0.5f}, {0, 0, -1}, 3},
  };
  for (const Case& c : cases) {
    // Starting again from 0 makes each count stand for its own case and puts each kept triangle at
    // entry 0.
    ctx_->vertexCount = 0;
    project(triangle(c.a, c.b, c.c, c.n));
    EXPECT_EQ(ctx_->vertexCount, c.added) << c.what;
  }
  EXPECT_EQ(ctx_->vertices[0].pos[0], -0.5f);  // the crossing one was written whole
}

TEST_F(Projection, TheTwoHundredAndFirstTriangleFlushesTheFullBufferFirst) {
  CollTriangleHit* hit = triangle({0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.25f, 0.75f, 0.5f});
  // The same hit can be used again and again, as each call only appends three vertices: 200 x 3 =
  // 600. Room is checked before writing, so the last of these calls sees 597 and goes through.
  for (int i = 0; i < 200; ++i) project(hit);
  EXPECT_EQ(ctx_->vertexCount, 600u);  // the 200th followed a check at 597: no flush
  EXPECT_TRUE(rec.transformed.empty());
  // This call finds 600 vertices, sends them off, and then writes its own three at the start of
  // the buffer, which is why the count falls to 3 and not to 0.
  project(hit);
  EXPECT_EQ(ctx_->vertexCount, 3u);
  EXPECT_EQ(ctx_->flushCount, 1u);
  ASSERT_EQ(rec.transformed, std::vector<int32_t>{600});
  EXPECT_EQ(rec.drawn, std::vector<int32_t>{3});  // a triangle list
  ASSERT_EQ(rec.firstBatch.size(), 600u);
  // Entry 599 is 199 x 3 + 2, the third vertex of the 200th triangle, so its v is 0.75. This shows
  // the batch was complete when it was handed over.
  EXPECT_EQ(rec.firstBatch[599].v, 0.75f);
}

TEST_F(Projection, ModeTwoDrawsNothingCountsNoTrianglesAndRestoresTheBlendStates) {
  auto* frame = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
  std::memset(frame, 0, sizeof(SgFrame));
  frame->modelling = identity();
  // The frame's at axis is the direction the camera looks in, and the context must end up with it
  // as its light direction.
  frame->modelling.at = {0, 0, 1};
  auto* camera = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
  std::memset(camera, 0, sizeof(SgCamera));
  camera->frame = qz_h2g(frame);
  camera->viewWindow = {2.0f, 2.0f};
  // Only the address of this block matters here: it is expected as the value of the first recorded
  // state.
  void* raster = qz_g2h(block(64));
  // A stale count, set so that the 0 expected below can only come from the call having reset it.
  ctx_->triangleCount = 77;
  {
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(FldShadow_ProjectOntoWorld(camera, raster, 2, nullptr, -0.5f, 2.0f, 0, ctx_), 1);
  }
  EXPECT_EQ(ctx_->triangleCount, 0u);
  EXPECT_TRUE(rec.transformed.empty());
  // The whole list is compared, so an extra, absent or swapped state change fails the test. State
  // 11 is set to 5 for the projection and goes back to 6 near the end.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {1, qz_h2g(raster)}, {2, 3}, {12, 1}, {9, 2}, {10, 5}, {11, 5}, {11, 6}, {10, 5}};
  EXPECT_EQ(rec.states, want);  // negative intensity: destination blend source alpha until the end
  // The size of the intensity is scaled to a byte: 0.5 x 255 = 127.5, cut to 127. The negative
  // sign goes into the choice of blend and not into this value.
  EXPECT_EQ(ctx_->intensity, 127);
  EXPECT_EQ(ctx_->light.z, 1.0f);
  // The texture matrix: u = 0.5 - 0.5 x / w, v = 0.5 - 0.5 y / w, depth z / (depth + w).
  SgV3d t{};
  const SgV3d p{1.0f, 0.5f, 3.0f};
  {
    QzpcEeFloatModeScope mode;
    qzsg_SgV3dTransformPoint(&t, &p, &ctx_->texMatrix);
  }
  // With a view window of 2 and a depth argument of 2: u = 0.5 - 0.5 x 1 / 2 = 0.25, v = 0.5 - 0.5
  // x 0.5 / 2 = 0.375, and depth = 3 / (2 + 2) = 0.75.
  EXPECT_EQ(t.x, 0.25f);
  EXPECT_EQ(t.y, 0.375f);
  EXPECT_EQ(t.z, 0.75f);
}

// ---- The per-unit shadow task ----

struct ModelLog {
  // What stream_read answers: 0 means the model is still streaming and 1 that it is loaded. Tests
  // change it between updates to step a task through its loading.
  int32_t loaded = 0;
  int streamReads = 0;
  // Taken at the moment of each draw, because the mirror pass puts the model's matrix and flags
  // back afterwards and nothing of them could be seen later.
  std::vector<SgMatrix> drawnMatrices;
  std::vector<uint16_t> drawnFlags;
  int matrixUpdates = 0;
  int cameraBegins = 0, cameraEnds = 0;
  std::vector<SgV3d> ringDraws;  // the ring frame's position at each draw
} model_log;
// Takes the place of the ring atomic's render callback. It reads the position from the atomic's
// frame during the draw, as the task moves the ring with its unit.
SgpAtomic* render_ring(SgpAtomic* atomic) {
  model_log.ringDraws.push_back(qz_guest_ptr<SgFrame>(atomic->frame)->modelling.pos);
  return atomic;
}
int32_t stream_read(void*) {
  ++model_log.streamReads;
  return model_log.loaded;
}
void draw(void* model) {
  model_log.drawnMatrices.push_back(static_cast<MdlModel*>(model)->matrix);
  model_log.drawnFlags.push_back(static_cast<MdlModel*>(model)->flags);
}
void update_matrix(void*) { ++model_log.matrixUpdates; }
// Four different bytes, so a colour stored in the wrong byte order would show in the material.
uint32_t ring_colour() { return 0x80402010; }
uint32_t clear_colour() { return 0; }
// A camera's update opens only if this returns non-null, so it returns the camera it was given.
// Both the main camera and the shadow cameras use it and share one count.
void* begin_update(void* camera) {
  ++model_log.cameraBegins;
  return camera;
}
void* end_update(void* camera) {
  ++model_log.cameraEnds;
  return camera;
}

constexpr GuestAddress kGameArena = 0x1EC0000;
constexpr uint32_t kGameArenaSize = 640 * 1024;
// A resource id keeps its type in the high bits and its index in the low ones, so kChar | 1 is the
// character with index 1.
constexpr uint32_t kChar = kResModelChar << kSceneResTypeShift;

// Adds to the projection fixture what a shadow task needs to run: a game heap, a scene with a
// resource manager, and a main camera. Tests create units and tasks and call the task update by
// hand, one call for each frame.
class ShadowTask : public Projection {
 protected:
  void SetUp() override {
    Projection::SetUp();
    // The heap is initialised on each set-up, before the resource manager and the tasks are made,
    // so each case begins with an empty arena.
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    // Guarded like the services in the base fixture: on a second set-up the table could already
    // hold this fixture's functions, and those must not be saved as the originals.
    if (!savedModelKept_) savedModel_ = fld_shadow_model_calls(), savedModelKept_ = true;
    fld_shadow_model_calls() = {stream_read, draw, update_matrix, ring_colour, clear_colour};
    model_log = ModelLog{};
    auto* scene = qz_guest_ptr<SceneInfo>(block(sizeof(SceneInfo)));
    *scene = SceneInfo{};
    scene->major = 1;
    scene->manager = qz_h2g(resrcMngCreate());
    ASSERT_NE(scene->manager, 0u);
    // The scene is published through this guest word only once it has its manager.
    qz_guest_write32(kSceneInfoWord, qz_h2g(scene));
    // The main camera, whose update brackets the stand-ins count.
    auto* camera = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
    std::memset(camera, 0, sizeof(SgCamera));
    camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&begin_update), "pp");
    camera->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&end_update), "pp");
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera));
  }
  void TearDown() override {
    // The tasks' objects go first, while the heap and the modules they came from are still open. A
    // derived fixture that has already destroyed its tasks must empty the list, or they would be
    // destroyed twice here.
    for (KwlnTask* t : tasks_) Q_SPipe_DestroyRenderTexForShadowTask(t);
    fld_shadow_model_calls() = savedModel_;
    Projection::TearDown();
  }
  void marker(uint32_t index, float x, float z) {
    const float p[3] = {x, 0.0f, z};
    ASSERT_NE(MT_Scene_CreateResType19(index, p, 1.0f), 0u);
  }
  // A visible character resource with a model at p.
  SceneRes* unit(uint32_t index, SgV3d p, int type = kResModelChar) {
    // The type is shifted into the high bits and the index is placed below it, the same form as
    // the ids the tests pass to task().
    SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), uint32_t(type) << kSceneResTypeShift | index);
    auto* model = qz_guest_ptr<MdlModel>(block(sizeof(MdlModel)));
    std::memset(model, 0, sizeof(MdlModel));
    model->matrix = identity();
    model->matrix.pos = p;
    res_word(r, scene_res::kModelCharNpc) = qz_h2g(model);
    // The active flag is what makes the unit visible to the tasks. Tests clear it to hide the
    // unit.
    r->flags |= kResFlagActive;
    return r;
  }
  KwlnTask* task(uint32_t resId, int32_t type) {
    KwlnTask* t = Q_FldShadow_CreateRenderTexTask(nullptr, static_cast<int32_t>(resId), type);
    EXPECT_NE(t, nullptr);
    // Each task is put on the list so that the tear-down destroys its objects. A failed creation
    // is reported but not listed.
    if (t) kwlnTaskDetachParent(t), tasks_.push_back(t);
    return t;
  }
  static ShadowTexWork* work(KwlnTask* t) { return static_cast<ShadowTexWork*>(kwlnTaskGetWorkData(t)); }
  static GuestAddress update(KwlnTask* t) {
    QzpcEeFloatModeScope mode;
    return Q_SPipe_UpdateRenderTexForShadowTask(t);
  }
  std::vector<KwlnTask*> tasks_;
  FldShadowModelCalls savedModel_{};
  bool savedModelKept_ = false;
};

TEST_F(ShadowTask, MirrorMarkersSetTheAxisAndTwoOfThemForceTheMirrorTypeOnEveryUnit) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> markers;  // (x, z)
    int32_t asked;
    uint16_t type;
    SgV3d axis;
  };
  // With two markers the larger distance between them chooses the axis: dx 10 over dz 2 gives (1,
  // 0, 0), and a tie goes to (0, 0, 1). The sizes are compared without sign: for (1, -6) a signed
  // comparison would put 1 above -6 and pick x, yet z is expected. The type becomes the mirror
  // whatever was asked for, even none.
  const Case cases[] = {
      {"no marker", {}, kShadowRing, kShadowRing, {0, 0, 0}},
      {"one marker", {{3, 4}}, kShadowRing, kShadowRing, {0, 0, 0}},
      {"dx 10 > dz 2", {{0, 0}, {10, 2}}, kShadowRing, kShadowMirror, {1, 0, 0}},
      {"dx = dz", {{0, 0}, {5, 5}}, kShadowNone, kShadowMirror, {0, 0, 1}},
      {"dz > dx, a third ignored", {{0, 0}, {1, -6}, {100, 0}}, kShadowModel, kShadowMirror, {0, 0, 1}},
      {"a projected shadow asked", {{0, 0}, {10, 2}}, kShadowProjected, kShadowMirror, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case on a fresh fixture: the one the test began with, then a new one per case (a second
    // SetUp over the first would save the stand-ins as the services to restore).
    if (&c != cases) {
      TearDown();
      // The tear-down has just destroyed these tasks, so their pointers must go before the next
      // set-up fills the list again.
      tasks_.clear();
      SetUp();
    }
    uint32_t index = 1;
    for (auto [x, z] : c.markers) marker(index++, x, z);
    KwlnTask* t = task(kChar | 1, c.asked);
    ShadowTexWork* w = work(t);
    EXPECT_EQ(w->shadowType, c.type) << c.what;
    EXPECT_EQ(Q_FldShadow_GetRenderTexMode(t), c.type) << c.what;
    EXPECT_EQ(w->mirrorAxis[0], c.axis.x) << c.what;
    EXPECT_EQ(w->mirrorAxis[2], c.axis.z) << c.what;
    // Without markers there is no list head and the mirror point is not checked. With one marker
    // the point is already set, although the type stays as asked.
    if (SceneRes* first = MT_Scene_GetResListHead(kResMirrorMarker)) {
      EXPECT_EQ(w->mirrorPoint[0], res_float(first, scene_res::kPosPosition)) << c.what;
      // The position is three floats in a row, so z lies 8 bytes after x.
      EXPECT_EQ(w->mirrorPoint[2], res_float(first, scene_res::kPosPosition + 8)) << c.what;
    }
    // The ring record comes with types 3 and 4 only, at radius 30.
    const bool ring = c.type == kShadowRing || c.type == kShadowMirror;
    EXPECT_EQ(w->ring != 0, ring) << c.what;
    EXPECT_EQ(Q_FldShadow_GetRingRadius(t), ring ? 30.0f : 0.0f) << c.what;
    EXPECT_EQ(w->camera, 0u) << c.what;  // the projection's objects only for a type 1 kept
  }
}

TEST_F(ShadowTask, RingRadiusOnATaskWithoutRingOrAtomicReturnsNullAndKeepsTheRadiusForTheBuild) {
  unit(1, {0, 0, 0});
  KwlnTask* none = task(kChar | 1, kShadowNone);
  // A task of type none has no ring record, so there is nowhere to keep the radius and it goes on
  // reading as 0.
  EXPECT_EQ(Q_FldShadow_SetRingRadius(none, 50.0f), nullptr);
  EXPECT_EQ(Q_FldShadow_GetRingRadius(none), 0.0f);
  KwlnTask* ring = task(kChar | 1, kShadowRing);
  // Null only says that there is no geometry to rewrite yet. The value goes into the ring record
  // and replaces the default of 30 there.
  EXPECT_EQ(Q_FldShadow_SetRingRadius(ring, 50.0f), nullptr);  // not built yet
  EXPECT_EQ(Q_FldShadow_GetRingRadius(ring), 50.0f);
  Q_FldShadow_SetRenderTexPaused(ring, 1);
  EXPECT_EQ(work(ring)->paused, 1u);
}

TEST_F(ShadowTask, TheRingIsAFanOfThirtyTwoTrianglesFadingFromItsCentreAndItsRadiusRewritesTheRim) {
  unit(1, {0, 0, 0});
  KwlnTask* t = task(kChar | 1, kShadowRing);
  // Set before the first update, so that this single update finds the model loaded and also builds
  // the ring.
  model_log.loaded = 1;
  update(t);
  const ShadowRing* ring = qz_guest_ptr<ShadowRing>(work(t)->ring);
  ASSERT_NE(ring->atomic, 0u);
  const auto* material = qz_guest_ptr<SgpMaterial>(ring->material);
  uint32_t colour;
  std::memcpy(&colour, material->colour, 4);
  EXPECT_EQ(colour, 0x80402010u);
  auto* geometry = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(ring->atomic)->geometry);
  // One centre, 32 rim points and a last rim point that repeats the first: 34 vertices. The repeat
  // lets each triangle use two neighbouring entries without wrapping the index.
  ASSERT_EQ(geometry->numVertices, 34);
  ASSERT_EQ(geometry->numTriangles, 32);
  const auto* tri = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(tri[i].vertIndex[0], 0) << i;
    // Triangle i joins the centre to rim entries i + 2 and i + 1. The last one, i = 31, uses 33
    // and 32, and entry 33 closes the circle.
    EXPECT_EQ(tri[i].vertIndex[1], i + 2) << i;
    EXPECT_EQ(tri[i].vertIndex[2], i + 1) << i;
  }
  const uint8_t* lit = qz_guest_ptr<uint8_t>(geometry->preLitLum);
  EXPECT_EQ(lit[3], 128);
  // Each vertex has four colour bytes with alpha last, so vertex k has its alpha at 4k + 3. Going
  // from 128 at the centre to 0 on the rim gives the soft edge.
  for (int k = 1; k < 34; ++k) EXPECT_EQ(lit[4 * k + 3], 0) << k;
  // Follows the morph target afresh on each call, so the checks after a radius change do not rest
  // on a pointer taken earlier.
  const auto rim = [&] { return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts); };
  const SgV3d* v = rim();
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[0].y, 5.0f);
  EXPECT_EQ(v[1].x, 30.0f);  // angle 0
  EXPECT_EQ(v[1].z, 0.0f);
  EXPECT_EQ(v[33].x, 30.0f);  // the fan closes at angle 0
  // Entry 9 is eight steps of 360 / 32 degrees, or 90 degrees, where the cosine is not exactly 0
  // in floats. Hence the tolerance here, while angle 0 is compared exactly.
  EXPECT_NEAR(v[9].x, 0.0f, 1e-4);  // a quarter turn after eight steps
  EXPECT_NEAR(v[9].z, 30.0f, 1e-4);
  EXPECT_NEAR(v[17].x, -30.0f, 1e-4);
  for (int k = 0; k < 34; ++k) EXPECT_EQ(v[k].y, 5.0f) << k;
  // A new radius rewrites the rim in place.
  EXPECT_EQ(Q_FldShadow_SetRingRadius(t, 12.0f), ring);
  EXPECT_EQ(rim()[1].x, 12.0f);
  EXPECT_EQ(rim()[33].x, 12.0f);
  EXPECT_NEAR(rim()[9].z, 12.0f, 1e-4);
}

TEST_F(ShadowTask, LoadingWaitsForTheModelAndPausedOrInvisibleUnitsNeitherLoadNorDraw) {
  SceneRes* r = unit(1, {0, 0, 0});
  // Both tasks follow the same unit, so one change of its flag reaches both, while pausing acts on
  // a single task.
  KwlnTask* none = task(kChar | 1, kShadowNone);
  KwlnTask* model = task(kChar | 1, kShadowModel);
  r->flags &= ~kResFlagActive;
  update(none);
  update(model);
  // Even a type with nothing to load does not leave state 0 while its unit is invisible.
  EXPECT_EQ(work(none)->state, 0u);
  EXPECT_EQ(model_log.streamReads, 0);
  r->flags |= kResFlagActive;
  Q_FldShadow_SetRenderTexPaused(model, 1);
  update(model);
  EXPECT_EQ(model_log.streamReads, 0);
  Q_FldShadow_SetRenderTexPaused(model, 0);

  update(none);
  EXPECT_EQ(work(none)->state, 1u);  // type 0 runs at once
  update(model);
  EXPECT_EQ(work(model)->state, 0u);  // still streaming
  model_log.loaded = 1;
  update(model);
  EXPECT_EQ(work(model)->state, 1u);
  // Loading also marks the model itself as one that has a shadow.
  EXPECT_TRUE(qz_guest_ptr<MdlModel>(work(model)->model)->flags & kMdlFlagShadow);
  // A type changed after set-up to one whose objects are missing draws nothing.
  for (int32_t type : {kShadowProjected, kShadowRing, kShadowMirror}) {
    // The mode call changes only the type and creates no objects, so the update must cope with a
    // type whose camera or ring was never made. It returns 0, which keeps the task alive.
    Q_FldShadow_SetRenderTexMode(none, type);
    EXPECT_EQ(update(none), 0u);
  }
  EXPECT_TRUE(model_log.drawnMatrices.empty());
  // State 2 is the request to finish: the next update returns the end code instead of doing any
  // work.
  work(none)->state = 2;
  EXPECT_EQ(update(none), kKwlnTaskEnd);
}

TEST_F(ShadowTask, ARingUnitSwitchedToTheMirrorWithoutMarkersDrawsOnlyItsRing) {
  unit(1, {3, 1, 7});
  KwlnTask* t = task(kChar | 1, kShadowRing);
  model_log.loaded = 1;
  update(t);
  auto* atomic = qz_guest_ptr<SgpAtomic>(qz_guest_ptr<ShadowRing>(work(t)->ring)->atomic);
  // The atomic exists only after the first update has built the ring, so its callback can be
  // replaced no earlier than this.
  atomic->renderCallBack = qz_fn_h2g_sig(reinterpret_cast<const void*>(&render_ring), "pp");
  update(t);
  ASSERT_EQ(model_log.ringDraws.size(), 1u);  // the ring, moved under the unit
  EXPECT_EQ(model_log.ringDraws[0].x, 3.0f);
  EXPECT_EQ(model_log.ringDraws[0].z, 7.0f);
  // Switching by hand gives the mirror type without a mirror axis, which two markers would have
  // set. With no plane to reflect across, the model is left out and only the ring remains.
  Q_FldShadow_SetRenderTexMode(t, kShadowMirror);
  update(t);
  EXPECT_TRUE(model_log.drawnMatrices.empty());
  // One ring draw for each update since the callback was replaced: the first as a plain ring, the
  // second as a mirror.
  EXPECT_EQ(model_log.ringDraws.size(), 2u);
  EXPECT_EQ(model_log.cameraBegins, model_log.cameraEnds);
}

TEST_F(ShadowTask, TheMirrorDrawsTheModelReflectedAcrossTheMarkerPlaneThenRestoresIt) {
  struct Case {
    const char* what;
    float x1, z1;
    SgV3d pos;
    SgV3d scale;
  };
  const Case cases[] = {
      {"axis (1, 0, 0): mirrored in z", 10, 2, {3, 1, -7}, {1, 1, -1}},
      {"axis (0, 0, 1): mirrored in x", 5, 5, {1, 1, 7}, {-1, 1, 1}},
  };
  for (const Case& c : cases) {
    // Each case on a fresh fixture: the one the test began with, then a new one per case (a second
    // SetUp over the first would save the stand-ins as the services to restore).
    if (&c != cases) {
      TearDown();
      tasks_.clear();
      SetUp();
    }
    marker(1, 0, 0);
    marker(2, c.x1, c.z1);
    SceneRes* first = MT_Scene_GetResListHead(kResMirrorMarker);
    // The plane is read back from the marker resource, so the expected reflection follows the
    // position the scene really holds.
    const float mx = res_float(first, scene_res::kPosPosition), mz = res_float(first, scene_res::kPosPosition + 8);
    unit(1, {3, 1, 7});
    // A ring is asked for, but the two markers turn the task into a mirror, which has a ring
    // record as well.
    KwlnTask* t = task(kChar | 1, kShadowRing);
    model_log.loaded = 1;
    update(t);  // loads and builds the ring
    ASSERT_EQ(work(t)->state, 1u);
    auto* atomic = qz_guest_ptr<SgpAtomic>(qz_guest_ptr<ShadowRing>(work(t)->ring)->atomic);
    atomic->renderCallBack = qz_fn_h2g_sig(reinterpret_cast<const void*>(&render_ring), "pp");
    // Drops the states set while loading, so the search below sees only those of the drawing
    // update.
    rec.states.clear();
    update(t);
    ASSERT_EQ(model_log.drawnMatrices.size(), 1u) << c.what;
    const SgMatrix& m = model_log.drawnMatrices[0];
    // A reflection across a plane at m takes p to 2m - p: with the marker at z = 0, a unit at z =
    // 7 is drawn at -7. The coordinate that is not mirrored stays as it is.
    const SgV3d want{c.scale.x < 0 ? 2 * mx - 3 : 3.0f, 1.0f, c.scale.z < 0 ? 2 * mz - 7 : 7.0f};
    EXPECT_EQ(m.pos.x, want.x) << c.what;
    EXPECT_EQ(m.pos.z, want.z) << c.what;
    // The axis across the plane changes sign as well. Moving the position alone would shift the
    // model without mirroring its shape.
    EXPECT_EQ(m.right.x, c.scale.x) << c.what;
    EXPECT_EQ(m.at.z, c.scale.z) << c.what;
    EXPECT_EQ(model_log.drawnFlags[0] & 0x44, 0x44) << c.what;  // own matrix, front faces culled
    const MdlModel* model = qz_guest_ptr<MdlModel>(work(t)->model);
    // The model belongs to the scene resource, so the reflection may last only for the draw:
    // position, axis and the two flag bits must all be back.
    EXPECT_EQ(model->matrix.pos.z, 7.0f) << c.what;
    EXPECT_EQ(model->matrix.at.z, 1.0f) << c.what;
    EXPECT_EQ(model->flags & 0x44, 0) << c.what;
    // Two matrix updates go with a single draw: the matrix changes to the reflection and back
    // again.
    EXPECT_EQ(model_log.matrixUpdates, 2) << c.what;
    EXPECT_EQ(model_log.cameraBegins, model_log.cameraEnds) << c.what;
    EXPECT_NE(std::find(rec.states.begin(), rec.states.end(), std::make_pair(20u, 2u)), rec.states.end());
    // Then the ring, at the unmirrored position.
    ASSERT_EQ(model_log.ringDraws.size(), 1u) << c.what;
    EXPECT_EQ(model_log.ringDraws[0].x, 3.0f);
    EXPECT_EQ(model_log.ringDraws[0].z, 7.0f);
  }
}

// ---- The shadow map task ----

struct MapLog {
  struct Quad {
    SgIm2DVertex v[4];
    // The value of state 3 at the time of this quad. The bands change it between quads and restore
    // it at the end, so it has to be read during the draw.
    uint32_t test;
  };
  std::vector<Quad> quads;
  std::vector<int32_t> kind6;
  std::vector<int32_t> passAtDraw;
  std::vector<std::array<uint8_t, 4>> colourAtDraw;
  std::vector<uint8_t> attachAtDraw;
  std::vector<std::array<uint8_t, 3>> lightFlagsAtDraw;
  SgMatrix light{};
  int32_t tower = 0;
} map_log;
// Copies the four vertices and the current alpha test. The copy keeps the quad valid after the
// caller has finished with its array.
int32_t im2d(int32_t type, SgIm2DVertex* v, int32_t n) {
  EXPECT_EQ(type, 4);
  EXPECT_EQ(n, 4);
  MapLog::Quad q{};
  std::copy(v, v + 4, q.v);
  SgpGsRenderStateGet(3, &q.test);
  map_log.quads.push_back(q);
  return 1;
}
void set_kind6(int32_t on) { map_log.kind6.push_back(on); }
const SgMatrix* light_matrix() { return &map_log.light; }
int32_t tower() { return map_log.tower; }
// Takes the place of the model draw and notes what holds only during it: the pass number, the
// colour, the attachment flags and the light flags. All of these are put back once the silhouette
// is done.
void draw_silhouette(void* model) {
  auto* m = static_cast<MdlModel*>(model);
  map_log.passAtDraw.push_back(FldShadow_GetShadowMapPass());
  map_log.colourAtDraw.push_back({m->colour[0], m->colour[1], m->colour[2], m->colour[3]});
  map_log.attachAtDraw.push_back(m->attach[0].flags);
  std::array<uint8_t, 3> flags{};
  // A light word may be zero when no light is installed; its flags then stay 0 in the record.
  const GuestAddress words[3] = {kwln::kDirectionalLight, kwln::kSecondaryLight, kwln::kAmbientLight};
  for (int i = 0; i < 3; ++i)
    if (const GuestAddress l = qz_guest_read32(words[i])) flags[i] = qz_guest_ptr<SgpLight>(l)->flags;
  map_log.lightFlagsAtDraw.push_back(flags);
}

int32_t device_accepts(void*, void*, int32_t) { return 1; }
constexpr int32_t kRasterOffset = 0x500, kTextureOffset = 0x580;  // clear of the other modules

// Adds what projected shadows need: raster and texture modules that can create a render target, a
// known light matrix, and recorders for the 2D quads and the silhouette draw.
class ShadowMap : public ShadowTask {
 protected:
  void SetUp() override {
    ShadowTask::SetUp();
    // The raster and texture modules, over a device that accepts every standard function.
    for (uint32_t i = 0; i < kSgStandardFunctionCount; ++i)
      qz_guest_write32(kSgStandardFunctions + 4 * i,
                       qz_fn_h2g_sig(reinterpret_cast<const void*>(&device_accepts), "ippi"));
    *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
    // The free list sizes are given before the modules open.
    qzsg_SgRasterSetFreeListCreateParams(8, 1);
    *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
    qzsg_SgTextureSetFreeListCreateParams(8, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgRasterOpen(globals(), kRasterOffset, 100), nullptr);
    ASSERT_NE(qzsg__sgTextureOpen(globals(), kTextureOffset, 52), nullptr);
    map_log = MapLog{};
    map_log.light = identity();
    // The light points straight down. The up axis has to change with it: left at (0, 1, 0) it
    // would lie along the light and the three axes would no longer be at right angles.
    map_log.light.at = {0, -1, 0};
    map_log.light.up = {0, 0, 1};
    savedMap_ = fld_shadow_map_calls();
    fld_shadow_map_calls() = {light_matrix, light_matrix, set_kind6};
    // This and the draw call below change tables that the base fixtures have already saved, so the
    // base tear-downs restore them and this class need not.
    fld_shadow_field_calls().is_tower_field = tower;
    fld_shadow_model_calls().draw = draw_silhouette;
    savedIm2D_ = qz_guest_read32(kwln::kSgIm2DRenderPrimitiveWord);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&im2d), "iipi"));
  }
  void TearDown() override {
    // Projected tasks own a camera with a raster and a texture, so they are destroyed before those
    // modules close. The list is then emptied, because the base tear-down destroys whatever it
    // still holds.
    for (KwlnTask* t : tasks_) Q_SPipe_DestroyRenderTexForShadowTask(t);
    tasks_.clear();
    qzsg__sgTextureClose(globals(), kTextureOffset, 52);
    qzsg__sgRasterClose(globals(), kRasterOffset, 100);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, savedIm2D_);
    fld_shadow_map_calls() = savedMap_;
    ShadowTask::TearDown();
  }
  // A projected-shadow unit of model type and id, loaded, with its camera's update brackets counted.
  std::pair<SceneRes*, ShadowTexWork*> projected(uint32_t resId, uint16_t type, int16_t id) {
    SceneRes* r = unit(resId & kSceneResIndexMask, {10, 0, 20}, scene_res_type(resId));
    auto* m = qz_guest_ptr<MdlModel>(res_word(r, scene_res::kModelCharNpc));
    m->type = type, m->id = id;
    // Neither black nor grey, so the test can tell the blackened silhouette from the model's own
    // colour and see the colour come back.
    const uint8_t colour[4] = {200, 100, 50, 255};
    std::memcpy(m->colour, colour, 4);
    m->attach[0].flags = 1;
    KwlnTask* t = task(resId, kShadowProjected);
    ShadowTexWork* w = work(t);
    // A projected task has its camera from its creation, before the model is loaded. That lets the
    // callbacks be replaced ahead of the first update.
    EXPECT_NE(w->camera, 0u);
    auto* camera = qz_guest_ptr<SgCamera>(w->camera);
    camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&begin_update), "pp");
    camera->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&end_update), "pp");
    model_log.loaded = 1;
    update(t);
    EXPECT_EQ(w->state, 1u);
    EXPECT_EQ(w->radius, 90.0f);
    return {r, w};
  }
  FldShadowMapCalls savedMap_{};
  GuestAddress savedIm2D_ = 0;
};

TEST_F(ShadowMap, TheBandQuadIsAVerticalGradientStripAtTheGivenDepths) {
  const uint8_t c0[4] = {1, 2, 3, 4}, c1[4] = {5, 6, 7, 8};
  EXPECT_EQ(Q_FldShadow_Draw(0, 48, 128, 76, c0, c1, 0.25f, 2.0f), 1);
  ASSERT_EQ(map_log.quads.size(), 1u);
  const SgIm2DVertex* v = map_log.quads[0].v;
  // The strip runs down the left edge and then down the right one. The first colour is on the
  // upper row and the second on the lower, so the gradient is vertical.
  const float want[4][3] = {{0, 48, 1}, {0, 76, 5}, {128, 48, 1}, {128, 76, 5}};  // x, y, red
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_EQ(v[i].r, want[i][2]) << i;
    // Alpha is three more than red in both colours: 1 goes with 4 and 5 with 8.
    EXPECT_EQ(v[i].a, want[i][2] + 3) << i;
    EXPECT_EQ(v[i].z, 0.25f);
    EXPECT_EQ(v[i].recipZ, 2.0f);
  }
}

TEST_F(ShadowMap, ACharacterSilhouetteIsDrawnBlackWithoutAttachmentsThenShapedByThreeBands) {
  auto [r, w] = projected(kChar | 1, kMdlTypePlayer, 3);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(r, w, true);
  }
  // Drawn once, in the shadow-map pass, black, attachments hidden; all restored after.
  ASSERT_EQ(map_log.passAtDraw, std::vector<int32_t>{1});
  EXPECT_EQ(FldShadow_GetShadowMapPass(), 0);
  EXPECT_EQ(map_log.colourAtDraw[0], (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(map_log.attachAtDraw[0], 0);
  const auto* m = qz_guest_ptr<MdlModel>(w->model);
  EXPECT_EQ(m->colour[0], 200);
  EXPECT_EQ(m->attach[0].flags, 1);
  EXPECT_EQ(map_log.kind6, std::vector<int32_t>{1});  // player 3 keeps its kind 6 atomics
  // The bands: rows 0-48 with the plain test, 48-76 and 76-128 with the destination alpha test.
  ASSERT_EQ(map_log.quads.size(), 3u);
  // The bands meet without a gap and together cover all 128 rows of the texture.
  const float rows[3][2] = {{0, 48}, {48, 76}, {76, 128}};
  const uint32_t tests[3] = {0x717FB, 0x3C803, 0x3C803};
  // Alpha at the top and bottom of each band: nothing in the first, a ramp from 0 to 255 in the
  // second, full in the third. Neighbouring bands agree where they meet, so there is no visible
  // step.
  const float alpha[3][2] = {{0, 0}, {0, 255}, {255, 255}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(map_log.quads[i].v[0].y, rows[i][0]) << i;
    EXPECT_EQ(map_log.quads[i].v[3].y, rows[i][1]) << i;
    EXPECT_EQ(map_log.quads[i].v[0].a, alpha[i][0]) << i;
    EXPECT_EQ(map_log.quads[i].v[3].a, alpha[i][1]) << i;
    // Only the low 16 bits come back from the state query, so 0x717FB is compared as 0x17FB and
    // 0x3C803 as 0xC803.
    EXPECT_EQ(map_log.quads[i].test, tests[i] & 0xFFFF) << i;  // the renderer reads back the alpha tests
  }
  uint32_t test = 0;
  SgpGsRenderStateGet(3, &test);
  EXPECT_EQ(test, 0x717FBu & 0xFFFF);  // restored after the bands
  // The camera looks along the light from half its far distance behind the unit's middle.
  const auto* camera = qz_guest_ptr<SgCamera>(w->camera);
  // The radius of 90 gets a margin of a tenth, giving 99. The far plane is then 990 and the view
  // window 99 x 1.4 = 138.6.
  const float r1 = 1.1f * 90.0f;
  EXPECT_EQ(camera->farPlane, 10.0f * r1);
  EXPECT_EQ(camera->viewWindow.x, r1 * 1.4f);
  const SgMatrix& f = qz_guest_ptr<SgFrame>(camera->frame)->modelling;
  EXPECT_EQ(f.at.y, -1.0f);
  EXPECT_EQ(f.pos.x, 10.0f);
  // The middle lies at height 45 and half the far distance is 495, so the camera stands at 540.
  // The light points straight down, so x and z are the unit's own.
  EXPECT_FLOAT_EQ(f.pos.y, 45.0f + 0.5f * 10.0f * r1);
  EXPECT_EQ(f.pos.z, 20.0f);
  EXPECT_EQ(model_log.cameraBegins, model_log.cameraEnds);
}

TEST_F(ShadowMap, PlayersTwoFourFiveSevenAndEightHideKindSixAndTowerFieldsWidenTheWindow) {
  for (int16_t id : {2, 3, 4, 5, 6, 7, 8}) {
    // The log is emptied for each player, as all of them run in the same fixture; the index taken
    // from the id keeps their resources apart.
    map_log.kind6.clear();
    auto [r, w] = projected(kChar | static_cast<uint32_t>(id), kMdlTypePlayer, id);
    // Only player 6 gets a tower field. That player does not hide kind 6, so the wider window is
    // seen apart from the hiding.
    map_log.tower = id == 6;
    {
      QzpcEeFloatModeScope mode;
      FldShadow_RenderUnitTexture(r, w, true);
    }
    const bool hidden = id == 2 || id == 4 || id == 5 || id == 7 || id == 8;
    // A hiding player switches kind 6 off for the draw and on again after it, giving 0 then 1. The
    // others only make the call that switches it on.
    const std::vector<int32_t> want = hidden ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{1};
    EXPECT_EQ(map_log.kind6, want) << id;
    const float r1 = 1.1f * 90.0f;
    // The factor is 2.0 in a tower field and 1.4 elsewhere: 198 against 138.6.
    EXPECT_EQ(qz_guest_ptr<SgCamera>(w->camera)->viewWindow.x, r1 * (id == 6 ? 2.0f : 1.4f)) << id;
  }
}

TEST_F(ShadowMap, AnNpcKeepsItsColoursAndOnlyTheTopBandsAreShaped) {
  auto [r, w] = projected((kResModelNpc << kSceneResTypeShift) | 1, kMdlTypeNpc, 3);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(r, w, false);
  }
  ASSERT_EQ(map_log.colourAtDraw.size(), 1u);
  EXPECT_EQ(map_log.colourAtDraw[0][0], 200);
  EXPECT_TRUE(map_log.kind6.empty());
  // Two bands where the character has three.
  EXPECT_EQ(map_log.quads.size(), 2u);
}

// A null result from the begin callback tells the caller that the camera did not open.
void* refuse_update(void*) { return nullptr; }

TEST_F(ShadowMap, AUnitProjectsOnlyATextureTheShadowMapDrewAndOneWithoutCameraGetsNone) {
  auto [r, w] = projected(kChar | 1, kMdlTypePlayer, 3);
  KwlnTask* t = tasks_.back();
  // The counts are compared with this starting point, because projected() has already run an
  // update of its own.
  const int begins = model_log.cameraBegins;
  update(t);  // no texture drawn yet: no projection, no main camera update
  EXPECT_EQ(model_log.cameraBegins, begins);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(r, w, true);
  }
  EXPECT_EQ(w->textureDrawn, 1u);
  update(t);  // the shadow camera's update and now the main camera's
  // Two more begins: one from drawing the texture and one from projecting it in the update just
  // made. Without a drawn texture the same update made none.
  EXPECT_EQ(model_log.cameraBegins, begins + 2);
  // A shadow camera that cannot open (no render target left): the unit is skipped with its colour
  // and attachments as they were, and loses its shadow.
  auto* camera = qz_guest_ptr<SgCamera>(w->camera);
  camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&refuse_update), "pp");
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(r, w, true);
  }
  // The failed attempt clears the mark left by the earlier success, so an old texture is not
  // projected again.
  EXPECT_EQ(w->textureDrawn, 0u);
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  const auto* m = qz_guest_ptr<MdlModel>(w->model);
  EXPECT_EQ(m->colour[0], 200);
  EXPECT_EQ(m->attach[0].flags, 1);
  update(t);
  // The refusing callback does not count itself, so an unchanged number means the main camera was
  // not opened either. The ends match, which shows that no update was closed without having been
  // opened.
  EXPECT_EQ(model_log.cameraBegins, begins + 2);
  EXPECT_EQ(model_log.cameraEnds, begins + 2);
  // A unit switched to the projected type after a set-up that made no camera: nothing drawn.
  SceneRes* other = unit(2, {0, 0, 0});
  KwlnTask* none = task(kChar | 2, kShadowNone);
  update(none);
  Q_FldShadow_SetRenderTexMode(none, kShadowProjected);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(other, work(none), true);
  }
  update(none);
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  EXPECT_EQ(map_log.quads.size(), 3u);  // the first unit's bands only
  EXPECT_EQ(model_log.cameraBegins, begins + 2);
  // A camera whose raster could not be made has nothing to draw into: no silhouette either.
  camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&begin_update), "pp");
  // Takes the raster away but keeps its address, so that it can be put back below for the
  // tear-down. The camera's begin would succeed again by now, so the raster is the only thing
  // lacking.
  const GuestAddress raster = std::exchange(w->raster, 0u);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(r, w, true);
  }
  w->raster = raster;
  EXPECT_EQ(w->textureDrawn, 0u);
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  // The missing raster is noticed before the camera is opened, so not even a begin is counted.
  EXPECT_EQ(model_log.cameraBegins, begins + 2);
}

TEST_F(ShadowMap, TheTaskDrawsVisibleLoadedProjectedUnitsAndRestoresTheLightFlags) {
  auto [r, w] = projected(kChar | 1, kMdlTypePlayer, 3);
  KwlnTask* map = Q_FldShadow_CreateShadowMapTask(nullptr);
  ASSERT_NE(map, nullptr);
  kwlnTaskDetachParent(map);
  // Ties the unit to its own shadow task, the one projected() has just made, so that the map task
  // can get from the scene's unit to the texture work.
  res_word(r, scene_res::kCharShadowTask) = qz_h2g(tasks_.back());
  const GuestAddress words[3] = {kwln::kDirectionalLight, kwln::kSecondaryLight, kwln::kAmbientLight};
  SgpLight* lights[3];
  for (int i = 0; i < 3; ++i) {
    lights[i] = qz_guest_ptr<SgpLight>(block(sizeof(SgpLight)));
    std::memset(lights[i], 0, sizeof(SgpLight));
    // The flags are 1, 2 and 3: none is zero, so switching a light off can be seen, and no two are
    // alike, so flags given back to the wrong light would be noticed.
    lights[i]->flags = static_cast<uint8_t>(i + 1);
    qz_guest_write32(words[i], qz_h2g(lights[i]));
  }
  // The first update only moves the task on to its running state; no silhouette is drawn until the
  // next one.
  Q_FldShadow_UpdateShadowMapTask(map);  // state 0 becomes 1
  EXPECT_TRUE(map_log.passAtDraw.empty());
  {
    QzpcEeFloatModeScope mode;
    Q_FldShadow_UpdateShadowMapTask(map);
  }
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  // No light reaches the silhouette; the lights take back their flags after the pass.
  EXPECT_EQ(map_log.lightFlagsAtDraw[0], (std::array<uint8_t, 3>{0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lights[i]->flags, i + 1);
  r->flags &= ~kResFlagActive;  // invisible units are skipped
  Q_FldShadow_UpdateShadowMapTask(map);
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  r->flags |= kResFlagActive;
  // The shadow task's own state decides here: the unit is visible again, but a state of 0 keeps it
  // out of the pass and the draw count stays at 1.
  w->state = 0;  // still loading: no texture this frame
  Q_FldShadow_UpdateShadowMapTask(map);
  EXPECT_EQ(map_log.passAtDraw.size(), 1u);
  static_cast<ShadowMapWork*>(kwlnTaskGetWorkData(map))->state = 2;
  EXPECT_EQ(Q_FldShadow_UpdateShadowMapTask(map), kKwlnTaskEnd);
  // The map task is not on the fixture's list, so the test destroys it itself.
  Q_FldShadow_DestroyShadowMapTask(map);
}

}  // namespace
