// Field shadows projected onto real receivers: the atomics of a field resource's shadow-collision
// clump, reached through the engine's collision queries on a guest stack.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "../../sg/collision/coll_fixture.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"

namespace {

// Runs the field shadow projection against real collision geometry while the 3D drawing and the
// render state setter are replaced by recorders. SetUp installs the recorders and builds a scene,
// a shadow camera and a projection context. The tests then add field resources made from small
// triangle lists and run the projection on a guest stack. What happened is read back from the
// context's counters and from this shared record, which also holds the answers the replaced field
// calls give. SetUp clears it, so one test's batches and states do not reach the next.
struct Drawn {
  std::vector<int32_t> transformed;
  std::vector<std::pair<uint32_t, uint32_t>> states;
  int32_t dungeon = 0;
  int32_t heroX = 0, heroZ = 0;
  GuestAddress fieldState = 0;
} drawn;
// Keeps the vertex count of each batch handed over, so a batch of 200 triangles is recorded as
// 600.
int gl_transform(const void*, int32_t n, const void*) {
  drawn.transformed.push_back(n);
  return 1;
}
void gl_end() {}
int gl_draw(int32_t, const uint16_t*, int32_t) { return 1; }
// Keeps the pairs in call order, because the first test compares the end of the sequence and not
// just its contents.
int32_t record_state(int32_t s, int32_t v) {
  drawn.states.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(v)});
  return 1;
}
int32_t fog_on() { return 1; }
// Reads the record when called, so a test can turn the dungeon answer on after SetUp has installed
// this function.
int32_t dungeon() { return drawn.dungeon; }
void hero_cell(SceneRes*, int32_t* x, int32_t* z) { *x = drawn.heroX, *z = drawn.heroZ; }
void* field_state() { return qz_g2h(drawn.fieldState); }
void* camera_update(void* camera) { return camera; }

constexpr int32_t kIm3DOffset = 0x400;
// One triangle more than a batch holds: 200 triangles fill 600 vertices, and the 201st has to go
// out in a second batch.
constexpr int kTriangles = 201;

class Receivers : public colltest::Coll {
 protected:
  void SetUp() override {
    Coll::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    // Must come before the field state block is allocated below, since this assignment also clears
    // the address stored for it.
    drawn = Drawn{};
    saved_ = sg_im3d_services();
    sg_im3d_services() = {gl_transform, gl_end, gl_draw};
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_state), "iii"));
    savedField_ = fld_shadow_field_calls();
    fld_shadow_field_calls().fog_on = fog_on;
    fld_shadow_field_calls().is_dungeon_or_boss_floor = dungeon;
    fld_shadow_field_calls().hero_cell = hero_cell;
    fld_shadow_field_calls().field_state = field_state;
    drawn.fieldState = block(4636);
    // A cell that a test does not fill in therefore holds room id 0.
    std::memset(qz_g2h(drawn.fieldState), 0, 4636);
    auto* scene = qz_guest_ptr<SceneInfo>(block(sizeof(SceneInfo)));
    *scene = SceneInfo{};
    scene->manager = qz_h2g(resrcMngCreate());
    // The scene and its manager have to be in place before a test creates a resource.
    qz_guest_write32(kSceneInfoWord, qz_h2g(scene));
    // The shadow camera: identity frame (looking along +z), a 200-wide view window.
    auto* frame = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
    std::memset(frame, 0, sizeof(SgFrame));
    frame->modelling.right = {1, 0, 0}, frame->modelling.up = {0, 1, 0}, frame->modelling.at = {0, 0, 1};
    camera_ = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
    std::memset(camera_, 0, sizeof(SgCamera));
    camera_->frame = qz_h2g(frame);
    // The widest row of triangles used here ends at x = 100.4 (200 x 0.5 + 0.4), within this
    // window.
    camera_->viewWindow = {200.0f, 200.0f};
    ctx_ = qz_guest_ptr<ShadowProjContext>(block(sizeof(ShadowProjContext)));
    std::memset(ctx_, 0, sizeof(ShadowProjContext));
  }
  // Undoes SetUp roughly in reverse: the atomics are detached first, the 3D module is closed
  // before its services are put back, and the clump objects are closed before the base fixture
  // goes.
  void TearDown() override {
    // The test's own atomics leave their clumps before the clump module destroys those.
    for (auto [clump, atomic] : owned_) qzsg_SgpClumpRemoveAtomic(clump, atomic);
    fld_shadow_field_calls() = savedField_;
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = saved_;
    qzsg__sgIm3DGlobals = 0;
    sgtest::close_clump_objects();
    Coll::TearDown();
  }
  // A clump of one atomic holding the triangles.
  SgpClump* clump(const std::vector<float>& v, const std::vector<colltree::Tri>& t) {
    SgpAtomic* a = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
    std::memset(a, 0, sizeof(SgpAtomic));
    a->type = 1;
    a->frame = qz_h2g(qzsg_SgFrameCreate());
    a->geometry = geometry({v}, t, false);
    SgpClump* c = qzsg_SgpClumpCreate();
    EXPECT_NE(c, nullptr);
    qzsg_SgpClumpAddAtomic(c, a);
    // The atomic is built by hand in a block, so the pair is remembered for TearDown to detach.
    owned_.push_back({c, a});
    return c;
  }
  // A field resource (type 12) whose shadow-collision clump holds one atomic of `n` separate
  // triangles at z = 1, facing the light.
  uint32_t field_resource(uint32_t index, int n) {
    std::vector<float> v;
    std::vector<colltree::Tri> t;
    for (int i = 0; i < n; ++i) {
      // Triangles are 0.4 wide and start 0.5 apart, so neighbours neither touch nor share
      // vertices: number 2 spans x = 1.0 to 1.4.
      const float x = 0.5f * static_cast<float>(i);
      // Must be taken before the insert. For i = 2 the list holds 18 floats, which gives first
      // vertex 6. The last index for 201 triangles is 602, well within 16 bits.
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      v.insert(v.end(), {x, 0, 1, x, 1, 1, x + 0.4f, 0, 1});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    uint32_t* record = static_cast<uint32_t*>(qz_g2h(block(2636)));
    std::memset(record, 0, 2636);
    // The record constants are byte offsets, hence the division by 4 to index 32-bit words.
    record[kFldRcShadowCollis / 4] = qz_h2g(clump(v, t));
    return MT_Scene_CreateResFld(index, record);
  }
  void project() {
    // A sphere about (50, 0.5, 1) of radius 80 covers x from -30 to 130, so it takes in the whole
    // row from 0 to 100.4.
    CollQuery* q = sphere_query(50, 0.5f, 1, 80);
    void* raster = qz_g2h(block(64));
    // Kept so that a test can recognise this raster's address among the recorded states.
    raster_ = qz_h2g(raster);
    colltest::on_guest_stack([&] {
      EXPECT_EQ(FldShadow_ProjectOntoWorld(camera_, raster, kShadowProjAtomics, q, 1.0f, 10.0f, 0, ctx_), 1);
    });
  }
  std::vector<std::pair<SgpClump*, SgpAtomic*>> owned_;
  SgCamera* camera_ = nullptr;
  ShadowProjContext* ctx_ = nullptr;
  GuestAddress raster_ = 0;
  SgIm3DServices saved_{};
  FldShadowFieldCalls savedField_{};
};

TEST_F(Receivers, TwoHundredAndOneTrianglesOfTheFieldsClumpDrawInTwoBatchesAndCountTwoHundredAndOne) {
  ASSERT_NE(field_resource(1, kTriangles), 0u);
  project();
  EXPECT_EQ(ctx_->triangleCount, static_cast<uint32_t>(kTriangles));
  // Counts just the flush forced by a full buffer. The closing batch of 3 vertices is drawn
  // without adding to it, and leaves the buffer empty.
  EXPECT_EQ(ctx_->flushCount, 1u);
  EXPECT_EQ(ctx_->vertexCount, 0u);
  EXPECT_EQ(drawn.transformed, (std::vector<int32_t>{600, 3}));
  // The last batch with its own depth and fog states, then fog back on and the blend restored.
  const std::vector<std::pair<uint32_t, uint32_t>> tail = {{1, raster_}, {14, 0}, {6, 1}, {8, 0},
                                                           {14, 1}, {11, 6}, {10, 5}};
  // Stops the test here if too few states were recorded, since stepping back 7 from the end would
  // otherwise leave the vector.
  ASSERT_GE(drawn.states.size(), tail.size());
  const std::vector<std::pair<uint32_t, uint32_t>> last(drawn.states.end() - 7, drawn.states.end());
  EXPECT_EQ(last, tail);
}

TEST_F(Receivers, OnADungeonFloorARoomNamedByTheHerosCellAndANeighbourIsProjectedOnce) {
  const uint32_t room = field_resource(2, 10);
  ASSERT_NE(room, 0u);
  ASSERT_NE(resrcMngCreateRes(MT_Scene_GetResManager(), kFldHeroResId), nullptr);
  drawn.dungeon = 1;
  drawn.heroX = 0, drawn.heroZ = 5;  // on the grid's west edge: the cell x - 1 does not exist
  const auto cell = [&](int x, int z) {
    // A row is 256 bytes, which is 16 cells of 16 bytes. Cell (15, 4) is at 4 x 256 + 15 x 16 =
    // 1264, directly before cell (0, 5) at 1280, so an unchecked x - 1 would land on it.
    return static_cast<uint8_t*>(qz_g2h(drawn.fieldState)) + kFldStateCellGrid + 256 * z + 16 * x + kFldCellRoomResId;
  };
  const int16_t id = static_cast<int16_t>(room);
  std::memcpy(cell(0, 5), &id, 2);
  std::memcpy(cell(1, 5), &id, 2);
  // The cell that x - 1 would read lies at the end of the row above: its room is not the hero's
  // neighbour and is not projected.
  const uint32_t far_room = field_resource(3, 7);
  ASSERT_NE(far_room, 0u);
  const int16_t far_id = static_cast<int16_t>(far_room);
  std::memcpy(cell(15, 4), &far_id, 2);
  project();
  // Projecting the room once per cell would give 20, and taking in the far room as well would add
  // 7.
  EXPECT_EQ(ctx_->triangleCount, 10u);
  // Without the hero no receiver is chosen.
  MT_Scene_DestroyRes(kFldHeroResId);
  project();
  // The same context held 10 after the previous call, so this also shows that a projection starts
  // its count afresh.
  EXPECT_EQ(ctx_->triangleCount, 0u);
}

TEST_F(Receivers, AProjectedUnitQueriesABoxOverTheFieldsWorldAndASphereOverAFieldOfClumps) {
  // Under a unit of radius 10 at (0, 0, 1): a triangle beneath it, and one at (9, 9) inside the box
  // the radius spans but outside its sphere.
  const std::vector<float> v = {0, 0, 1, 0, 1, 1, 0.4f, 0, 1, 9, 9, 1, 9, 9.8f, 1, 9.4f, 9, 1};
  // The second triangle's nearest corner is about 12.7 from the unit (the root of 81 + 81), beyond
  // the radius of 10, though 9 on either axis is within the box.
  const std::vector<colltree::Tri> t = {{0, 1, 2}, {3, 4, 5}};
  colltree::WorldSpec spec;
  spec.sectorDepth = 0;
  const colltree::World world = colltree::write_world(v, t, spec, alloc());
  uint32_t* record = static_cast<uint32_t*>(qz_g2h(block(2636)));
  std::memset(record, 0, 2636);
  ASSERT_NE(MT_Scene_CreateResFld(1, record), 0u);

  // The unit's running projected shadow, its silhouette drawn this frame.
  SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), kResModelChar << kSceneResTypeShift | 1);
  ASSERT_NE(r, nullptr);
  r->flags |= kResFlagActive;
  auto* model = qz_guest_ptr<MdlModel>(block(sizeof(MdlModel)));
  std::memset(model, 0, sizeof(MdlModel));
  model->matrix.right = {1, 0, 0}, model->matrix.up = {0, 1, 0}, model->matrix.at = {0, 0, 1};
  model->matrix.pos = {0, 0, 1};
  auto* w = qz_guest_ptr<ShadowTexWork>(block(sizeof(ShadowTexWork)));
  *w = ShadowTexWork{};
  w->state = 1;
  w->shadowType = kShadowProjected;
  w->resource = qz_h2g(r);
  w->model = qz_h2g(model);
  w->radius = 10.0f;
  w->raster = block(64);
  w->camera = qz_h2g(camera_);
  w->context = qz_h2g(ctx_);
  // Set by hand because no silhouette is rendered here; with it at 0 the task would project
  // nothing.
  w->textureDrawn = 1;
  auto* task = qz_guest_ptr<KwlnTask>(block(sizeof(KwlnTask)));
  std::memset(task, 0, sizeof(KwlnTask));
  kwlnTaskSetWorkData(task, w);
  auto* main = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
  std::memset(main, 0, sizeof(SgCamera));
  // Both updates return the camera they are given, so they report success without touching a
  // render target.
  main->beginUpdate = main->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_update), "pp");
  const GuestAddress savedMain = qz_guest_read32(kwln::kMainCamera);
  qz_guest_write32(kwln::kMainCamera, qz_h2g(main));

  struct Case {
    const char* what;
    uint32_t flags, primary, collis;
    uint32_t triangles;
  };
  const Case cases[] = {
      {"the file held a world: the box over it", kFldRcFlagWorld, world.world, 0, 2},
      {"clumps only: the sphere over their atomics", 0, 0, qz_h2g(clump(v, t)), 1},
  };
  for (const Case& c : cases) {
    // The resource was created once from this record, so the cases rely on it reading the record
    // in place.
    record[kFldRcFlags / 4] = c.flags;
    record[kFldRcPrimary / 4] = c.primary;
    record[kFldRcShadowCollis / 4] = c.collis;
    drawn.transformed.clear();
    // Neither case expects 99, so a count left untouched by the update cannot pass.
    ctx_->triangleCount = 99;
    colltest::on_guest_stack([&] { EXPECT_EQ(Q_SPipe_UpdateRenderTexForShadowTask(task), 0u); });
    EXPECT_EQ(ctx_->triangleCount, c.triangles) << c.what;
    // One batch per case: 6 vertices for the box, 3 for the sphere.
    EXPECT_EQ(drawn.transformed, std::vector<int32_t>{static_cast<int32_t>(3 * c.triangles)}) << c.what;
  }
  qz_guest_write32(kwln::kMainCamera, savedMain);
}

}  // namespace
