// The stand-alone viewer's debug camera flown by the pad, its saved views and the editor's
// entry and exit; the editor's support services: the resource snapshot, the key clipboards,
// inserting or removing frames and the memory figure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Event/evt_light.h"
#include "Event/evt_main.h"
#include "Harlow/Field/q_scene.h"
#include "Event/evt_viewer.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_pad.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"
#include "event_fixture.h"
#include "sg/sg.h"

namespace {

using event_test::EventTest;

constexpr GuestAddress kMainCameraObject = 0x1DC0000;  // the main camera (its frame word at 4)
constexpr GuestAddress kMainCameraFrame = 0x1DC0100;
constexpr GuestAddress kFieldCameraMatrix = 0x1DC0200;

// The matrix the active camera last gave the main camera's frame, and its field of view.
SgMatrix gFrame{};
float gFov = 0.0f;

class DebugCamera : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    calls_ = scene_default_calls();
    calls_.matrix_create = [] {
      static SgMatrix m;
      m = SgMatrix{};
      return &m;
    };
    calls_.matrix_destroy = [](SgMatrix*) { return 1; };
    calls_.frame_set_identity = [](void* f) { return f; };
    calls_.frame_transform = [](void* f, const SgMatrix* m, int32_t) {
      gFrame = *m;
      return f;
    };
    calls_.view_set_fov = [](void*, float fov) { gFov = fov; };
    calls_.scene_fov = [](float fov) { return fov; };
    // The engine's vector transform (its vector module is not opened here): a row vector times
    // the matrix's three axes.
    calls_.v3d_transform_vector = [](float* out, const float* v, const SgMatrix* m) {
      const float r[3] = {v[0] * m->right.x + v[1] * m->up.x + v[2] * m->at.x,
                          v[0] * m->right.y + v[1] * m->up.y + v[2] * m->at.y,
                          v[0] * m->right.z + v[1] * m->up.z + v[2] * m->at.z};
      std::memcpy(out, r, sizeof r);
      return out;
    };
    MT_Scene_UseCalls(&calls_);
    qz_guest_write32(kMainCameraObject + kSgObjectFrame, kMainCameraFrame);
    qz_guest_write32(kwln::kMainCamera, kMainCameraObject);
    // The stand-alone viewer's two cameras, the debug camera at the origin looking along z.
    event_cam_ = MT_Scene_GetRes(MT_Scene_CreateResType07(600));
    debug_cam_ = MT_Scene_GetRes(MT_Scene_CreateResType07(601));
    ASSERT_NE(debug_cam_, nullptr);
    ASSERT_EQ(debug_cam_->resID, kEvtDebugCameraRes);
    work_->flags = 0;  // not play mode
    FUN_0038a0c0(work_, 0);
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    MT_Scene_UseCalls(nullptr);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    EventTest::TearDown();
  }
  static HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
  // One frame of the window page's flight with the given pad state, then the scene's camera
  // update of the active camera.
  void frame(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t held = 0, uint16_t repeat = 0) {
    HPadRecord& p = pad();
    p.leftX = b0, p.leftY = b1, p.rightX = b2, p.rightY = b3;
    p.held = held;
    p.repeat = repeat;
    evtMenuUpdateDebugCamera(work_);
    MT_Scene_ApplyCameraResource(work_->cameraSelect == 1 ? debug_cam_ : event_cam_);
  }
  void centred(uint16_t held = 0, uint16_t repeat = 0) { frame(128, 128, 128, 128, held, repeat); }
  static float fov(SceneRes* c) { return res_float(c, scene_res::kCameraFov); }
  // The frame matrix of a camera at (x, y, z) pitched by `pitch` degrees about x, then turned by
  // `yaw` degrees about y (no roll).
  static void expect_frame(float x, float y, float z, double yaw, double pitch = 0.0) {
    const double k = 3.14159265358979323846 / 180.0;
    const double sy = std::sin(yaw * k), cy = std::cos(yaw * k), sx = std::sin(pitch * k), cx = std::cos(pitch * k);
    const double want[4][3] = {{cy, 0, -sy}, {sx * sy, cx, sx * cy}, {cx * sy, -sx, cx * cy}, {x, y, z}};
    const SgV3d* rows[4] = {&gFrame.right, &gFrame.up, &gFrame.at, &gFrame.pos};
    for (int r = 0; r < 4; ++r) {
      const double tolerance = r == 3 ? 1e-4 : 1e-6;
      EXPECT_NEAR(rows[r]->x, want[r][0], tolerance) << "row " << r;
      EXPECT_NEAR(rows[r]->y, want[r][1], tolerance) << "row " << r;
      EXPECT_NEAR(rows[r]->z, want[r][2], tolerance) << "row " << r;
    }
  }
  SceneCalls calls_{};
  SceneRes* event_cam_ = nullptr;
  SceneRes* debug_cam_ = nullptr;
};

TEST_F(DebugCamera, ThePadFliesTheDebugCameraAndItsFrameMatrixFollowsEachMove) {
  res_float(debug_cam_, scene_res::kCameraFov) = 35.0f;
  // Entering the editor saves the selector and the debug camera, then selects the debug camera.
  FUN_0038a6c0(work_);
  FUN_0038a0c0(work_, 1);
  EXPECT_EQ(FUN_0038a0b0(work_), 1);

  frame(128, 0, 128, 128);  // the stick of the first two bytes pushed up: forward along z
  EXPECT_EQ(debug_cam_->pos[2], 10.0f);
  expect_frame(0, 0, 10, 0);
  for (int i = 0; i < 90; ++i) frame(128, 128, 59, 128);  // the other stick left: turn
  EXPECT_EQ(debug_cam_->rot[1], 90.0f);
  expect_frame(0, 0, 10, 90);
  frame(128, 0, 128, 128);  // forward is now along x
  EXPECT_NEAR(debug_cam_->pos[0], 10.0f, 1e-6);
  EXPECT_NEAR(debug_cam_->pos[2], 10.0f, 1e-5);
  expect_frame(10, 0, 10, 90);
  frame(255, 128, 128, 128);  // the first stick right: back along the right axis (0, 0, -1)
  EXPECT_NEAR(debug_cam_->pos[2], 20.0f, 1e-5);
  expect_frame(10, 0, 20, 90);
  centred(0, 0x4);  // L1: up
  EXPECT_EQ(debug_cam_->pos[1], 10.0f);
  expect_frame(10, 10, 20, 90);
  centred(0, 0x1);  // L2: down
  EXPECT_EQ(debug_cam_->pos[1], 0.0f);
  frame(128, 128, 128, 200);  // the other stick down: pitch
  EXPECT_EQ(debug_cam_->rot[0], -1.0f);
  expect_frame(10, 0, 20, 90, -1);
  frame(128, 128, 128, 0, 0, 0x4);  // L1 takes the place of the pitch
  EXPECT_EQ(debug_cam_->rot[0], -1.0f);
  EXPECT_EQ(debug_cam_->pos[1], 10.0f);
  centred(0, 0x8);  // R1: wider
  EXPECT_EQ(fov(debug_cam_), 36.0f);
  EXPECT_EQ(gFov, 36.0f);
  centred(0, 0x2);  // R2: narrower
  EXPECT_EQ(fov(debug_cam_), 35.0f);
  // Stick bytes 60 to 187 move nothing.
  const SceneRes before = *debug_cam_;
  for (const uint8_t b : {uint8_t{60}, uint8_t{187}}) frame(b, b, b, b);
  EXPECT_EQ(std::memcmp(&before, debug_cam_, sizeof before), 0);

  // Leaving the editor makes the saved selector's camera active again; the saved view is preset 0.
  FUN_0038a730(work_);
  EXPECT_EQ(FUN_0038a0b0(work_), 0);
  EXPECT_EQ(res_word(event_cam_, scene_res::kCameraActive), 1u);
  // With the event camera active the flight changes nothing.
  frame(0, 0, 0, 0, 0, 0xF);
  EXPECT_EQ(std::memcmp(&before, debug_cam_, sizeof before), 0);
}

TEST_F(DebugCamera, TriangleWithR1CyclesThePresetViewsAndTheFixedFieldCamera) {
  FUN_0038a0c0(work_, 1);
  centred();  // a frame without Triangle starts the cycle at preset 0
  debug_cam_->pos[0] = 3.0f;
  debug_cam_->pos[2] = -4.0f;
  struct View {
    float y, rx, ry, fov;
  };
  const View views[3] = {{500, 26, 118, 35}, {755, 20, 217, 35}, {500, 21, 109, 35}};
  auto expect_view = [&](const View& v, float x = 3.0f, float z = -4.0f) {
    EXPECT_EQ(debug_cam_->pos[1], v.y);
    EXPECT_EQ(debug_cam_->rot[0], v.rx);
    EXPECT_EQ(debug_cam_->rot[1], v.ry);
    EXPECT_EQ(fov(debug_cam_), v.fov);
    EXPECT_EQ(debug_cam_->pos[0], x);  // x and z stay
    EXPECT_EQ(debug_cam_->pos[2], z);
    expect_frame(x, v.y, z, v.ry, v.rx);
  };
  // Without a fixed field camera: 0, 1, 2, 0. Triangle held without R1 moves nothing.
  for (int i = 0; i < 4; ++i) {
    centred(0x10, 0x8);
    expect_view(views[i % 3]);
    centred(0x10, 0);
    frame(0, 0, 0, 0, 0x10, 0);
    expect_view(views[i % 3]);
  }
  // Letting go of Triangle restarts the cycle at preset 0.
  centred(0x10, 0x8);
  expect_view(views[1]);
  centred();
  centred(0x10, 0x8);
  expect_view(views[0]);
  // A fixed field camera is the fourth view: its field of view and its placement.
  centred();
  SceneRes* field = make_res(kResFldCamera, 0);
  ASSERT_NE(field, nullptr);
  auto* m = qz_guest_ptr<SgMatrix>(kFieldCameraMatrix);
  *m = SgMatrix{};
  m->right.x = m->up.y = m->at.z = 1.0f;
  m->pos = SgV3d{7.0f, 8.0f, 9.0f};
  res_word(field, scene_res::kCamInt) = 1;
  res_float(field, scene_res::kCamFloat) = 50.0f;
  res_word(field, scene_res::kCamMatrix) = kFieldCameraMatrix;
  for (int i = 0; i < 3; ++i) centred(0x10, 0x8);
  expect_view(views[2]);
  centred(0x10, 0x8);
  EXPECT_EQ(fov(debug_cam_), 50.0f);
  EXPECT_EQ(debug_cam_->pos[0], 7.0f);
  EXPECT_EQ(debug_cam_->pos[1], 8.0f);
  EXPECT_EQ(debug_cam_->pos[2], 9.0f);
  expect_frame(7, 8, 9, 0);
  centred(0x10, 0x8);
  expect_view(views[0], 7.0f, 9.0f);
}

TEST_F(DebugCamera, PresetTwoIsPutBackAndPresetOneIsOnlySaved) {
  debug_cam_->pos[0] = 1.0f;
  FUN_0038a590(work_, 1);
  FUN_0038a590(work_, 2);
  debug_cam_->pos[0] = 2.0f;
  FUN_0038a620(work_, 1);  // preset 1 is never read back
  EXPECT_EQ(debug_cam_->pos[0], 2.0f);
  FUN_0038a620(work_, 2);
  EXPECT_EQ(debug_cam_->pos[0], 1.0f);
  EXPECT_EQ(MT_Scene_GetRes(kEvtDebugCameraRes), debug_cam_);  // still in the scene's list
  FUN_0038a590(work_, 3);  // no such preset
  FUN_0038a590(work_, -1);
  // A saved selector above 1 changes nothing when the editor is left.
  work_->savedCameraSelect = 2;
  FUN_0038a0c0(work_, 1);
  FUN_0038a730(work_);
  EXPECT_EQ(FUN_0038a0b0(work_), 1);
}

TEST_F(DebugCamera, TheViewAxesAreTheMainCamerasFrameAxesLaidFlat) {
  // A camera looking down at 45 degrees along x, its right axis tilted too.
  static SgMatrix ltm;
  ltm = SgMatrix{};
  ltm.at = SgV3d{3.0f, -3.0f, 0.0f};
  ltm.right = SgV3d{0.0f, 0.5f, -2.0f};
  calls_.frame_get_ltm = [](void* frame) { return frame == qz_g2h(kMainCameraFrame) ? &ltm : nullptr; };
  float forward[3] = {9, 9, 9}, right[3] = {9, 9, 9};
  EXPECT_EQ(FUN_0038a7c0(forward, right), qz_g2h(kMainCameraObject));
  EXPECT_EQ(forward[0], 1.0f);
  EXPECT_EQ(forward[1], 0.0f);
  EXPECT_EQ(forward[2], 0.0f);
  EXPECT_EQ(right[0], 0.0f);
  EXPECT_EQ(right[1], 0.0f);
  EXPECT_EQ(right[2], -1.0f);
  // Without a main camera nothing is written.
  qz_guest_write32(kwln::kMainCamera, 0);
  forward[0] = 9;
  EXPECT_EQ(FUN_0038a7c0(forward, right), nullptr);
  EXPECT_EQ(forward[0], 9.0f);
}

// ---- The resource snapshot ----

class Snapshot : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
  }
};

TEST_F(Snapshot, TheSnapshotCopiesTheSavedTypesAndRestoresThemOverTheLiveRecords) {
  struct Made {
    int type;
    uint32_t bytes;
  };
  const Made made[] = {{1, 496}, {3, 544}, {3, 544}, {5, 432}, {6, 264}, {7, 272}, {12, 368}};
  for (size_t i = 0; i < std::size(made); ++i) {
    SceneRes* r = make_res(made[i].type, static_cast<uint32_t>(10 + i));
    ASSERT_NE(r, nullptr);
    r->pos[0] = static_cast<float>(i);
  }
  ASSERT_NE(make_res(8, 1), nullptr);   // not a saved type
  ASSERT_NE(make_res(14, 1), nullptr);  // nor this
  FUN_003890e0(work_);
  ASSERT_EQ(work_->snapshotCount, 7);
  int32_t bytes = 4 * 7;
  for (const Made& m : made) bytes += static_cast<int32_t>(m.bytes);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], bytes);
  // The scene moves on: positions change, one npc is deleted.
  for (int t : {1, 3, 5, 6, 7, 12})
    for (SceneRes* r = MT_Scene_GetResListHead(t); r; r = scene_res_at(r->next)) r->pos[1] = 2.0f;
  MT_Scene_DestroyRes((3u << 10) | 12);
  testing::internal::CaptureStdout();
  FUN_003897f0(work_);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("resrc data restore=7\n"), std::string::npos) << out;
  // The saved and the live position (the live one is not checked to the digit here).
  EXPECT_NE(out.find("resBackup npc 1.000000 0.000000 0.000000   1.000000 "), std::string::npos) << out;
  for (int t : {1, 3, 5, 6, 7, 12})
    for (SceneRes* r = MT_Scene_GetResListHead(t); r; r = scene_res_at(r->next)) EXPECT_EQ(r->pos[1], 0.0f) << t;
  EXPECT_EQ(MT_Scene_GetRes((3u << 10) | 12), nullptr);  // a deleted resource is not brought back
  EXPECT_EQ(MT_Scene_GetTotalResInList(3), 1);            // and the list links stay the live ones
  // A new snapshot releases the old one first; the release gives everything back.
  FUN_003890e0(work_);
  EXPECT_EQ(work_->snapshotCount, 6);
  FUN_00388ff0(work_);
  EXPECT_EQ(work_->snapshotCount, 0);
  EXPECT_EQ(work_->snapshot, 0u);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], 0);
  FUN_00388ff0(work_);  // nothing left to release
}

TEST_F(Snapshot, AnEmptySceneTakesNoSnapshot) {
  ASSERT_NE(make_res(8, 1), nullptr);
  FUN_003890e0(work_);
  EXPECT_EQ(work_->snapshotCount, 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], 0);
}

// ---- The key clipboards ----

TEST_F(EventTest, PastingTheKeyClipboardCopiesKeysAndPathsAndClearsThePackChannelForAUnit) {
  EvtNode* pack = evtNodeCreate(kEvtKindPackUnit, work_);
  pack->channel = 3;
  EvtChild* a = evtNodeCreateChild(pack, 10, work_);
  EvtChild* b = evtNodeCreateChild(pack, 40, work_);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->body[40], 3);  // a pack unit's key carries its channel
  a->aux = 7;
  a->body[12] = 0x5A;
  EvtPathBlock* path = evtChildEnsurePathBlock(b);
  path->segments = 2;
  path->points[6][2] = 60.0f;
  const int32_t scene = gEvtPoolBytes[kEvtPoolScene], paths = gEvtPoolBytes[kEvtPoolPath];
  FUN_00389b50(pack);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene] - scene, 2 * 72);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath] - paths, 304);

  EvtNode* unit = evtNodeCreate(kEvtKindUnit, work_);
  evtNodeCreateChild(unit, 20, work_);
  FUN_00389d80(work_, unit);
  EXPECT_EQ(frames(unit), (std::vector<int>{10, 20, 40}));
  EvtChild* first = evt_child_at(unit->firstKey);
  EXPECT_EQ(first->aux, 7);
  EXPECT_EQ(first->body[12], 0x5A);
  EXPECT_EQ(first->body[40], 0);  // cleared for a unit node
  EvtChild* last = evt_child_at(unit->lastKey);
  ASSERT_NE(last->pathBlock, 0u);
  EXPECT_NE(last->pathBlock, b->pathBlock);  // its own copy
  EXPECT_EQ(qz_guest_ptr<EvtPathBlock>(last->pathBlock)->segments, 2);
  EXPECT_EQ(qz_guest_ptr<EvtPathBlock>(last->pathBlock)->points[6][2], 60.0f);
  // Only unit nodes take a paste.
  EvtNode* camera = evtNodeCreate(kEvtKindCamera, work_);
  FUN_00389d80(work_, camera);
  EXPECT_EQ(camera->keyCount, 0);
  // The release gives back the array and the path copies.
  FUN_00389f40();
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], scene);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath] - paths, 304);  // the pasted key keeps its own path
  FUN_00389d80(work_, unit);  // an empty clipboard pastes nothing
  EXPECT_EQ(unit->keyCount, 3);
  FUN_00389f40();
}

TEST_F(EventTest, TheSingleKeyClipboardPastesOnlyBetweenControlCameraKeys) {
  EvtChild stored{}, target{};
  stored.aux = 12;
  for (int i = 0; i < 48; ++i) stored.body[i] = static_cast<uint8_t>(i + 1);
  stored.frame = 77;
  target.frame = 5;
  FUN_0038a140(kEvtKindCtlCamera, &stored);
  FUN_0038a180(kEvtKindCamera, &target);  // not a control-camera key
  EXPECT_EQ(target.aux, 0);
  FUN_0038a180(kEvtKindCtlCamera, &target);
  EXPECT_EQ(target.aux, 12);
  EXPECT_EQ(std::memcmp(target.body, stored.body, 48), 0);
  EXPECT_EQ(target.frame, 5);  // the key stays at its frame
  EvtChild other{};
  FUN_0038a140(kEvtKindCamera, &stored);  // a stored key of another kind pastes nothing
  FUN_0038a180(kEvtKindCtlCamera, &other);
  EXPECT_EQ(other.aux, 0);
}

// ---- Inserting or removing frames ----

TEST_F(EventTest, RemovingMoreFramesThanTheEventHasLeavesTenAndKeysMoveByTheirAbsoluteFrame) {
  EvtNode* n = evtNodeCreate(kEvtKindSound, work_);
  evtNodeCreateChild(n, 3, work_);
  work_->totalFrames = work_->endFrame = 15;
  work_->currentFrame = 14;
  FUN_0038b6e0(work_, -20, 0);
  EXPECT_EQ(work_->totalFrames, 10);
  EXPECT_EQ(work_->endFrame, 10);
  EXPECT_EQ(work_->currentFrame, 10);
  EXPECT_EQ(frames(n), std::vector<int>{0});

  // A node with frame offset 5, inserting 10 frames at 30: the key at 28 (absolute 33) moves,
  // the key at 20 (absolute 25) stays; an end field moves with its key.
  EvtNode* u = evtNodeCreate(3, work_);
  u->object.frameOffset = 5;
  EvtChild* stays = evtNodeCreateChild(u, 20, work_);
  EvtChild* moves = evtNodeCreateChild(u, 28, work_);
  const int16_t end = 50;
  std::memcpy(moves->body + 10, &end, 2);
  work_->totalFrames = work_->endFrame = 300;
  work_->lastFrame = 40;
  FUN_0038b6e0(work_, 10, 30);
  EXPECT_EQ(stays->frame, 20);
  EXPECT_EQ(moves->frame, 38);
  EXPECT_EQ(evt_body<int16_t>(moves, 10), 60);
  EXPECT_EQ(work_->totalFrames, 310);
  EXPECT_EQ(work_->lastFrame, 39);  // forces a new evaluation
}

TEST_F(EventTest, InsertingFramesStretchesSpansAcrossTheInsertionByTheKindsColumns) {
  columns(3, {9});       // an end-frame column
  columns(6, {15});      // a length column
  columns(33, {1, 9});   // a duration column does not count for control cameras (no end field: reported)
  EvtNode* fade = evtNodeCreate(3, work_);
  EvtChild* spans = evtNodeCreateChild(fade, 10, work_);
  const int16_t end = 40;
  std::memcpy(spans->body + 10, &end, 2);
  EvtNode* shake = evtNodeCreate(6, work_);
  EvtChild* shaking = evtNodeCreateChild(shake, 10, work_);
  shaking->aux = 20;
  EvtChild* later = evtNodeCreateChild(shake, 25, work_);
  later->aux = 5;
  EvtNode* ctl = evtNodeCreate(33, work_);
  EvtChild* ctlKey = evtNodeCreateChild(ctl, 10, work_);
  ctlKey->aux = 20;
  event_test::seen().asserts.clear();
  FUN_0038b960(work_, 20, 5);
  EXPECT_EQ(evt_body<int16_t>(spans, 10), 45);
  EXPECT_EQ(shaking->aux, 25);
  EXPECT_EQ(later->aux, 5);  // starts after the insertion
  EXPECT_EQ(ctlKey->aux, 20);
  EXPECT_EQ(event_test::seen().asserts.size(), 1u);
  // Removing more than the span has left: the end stops at 0, a length at 1.
  FUN_0038b960(work_, 20, -100);
  EXPECT_EQ(evt_body<int16_t>(spans, 10), 0);
  EXPECT_EQ(shaking->aux, 1);
}

TEST_F(EventTest, JumpFramesAfterTheInsertionMoveWithIt) {
  work_->totalFrames = 400;
  EvtNode* custom = evtNodeCreate(kEvtKindCustom, work_);
  EvtChild* receive = evtNodeCreateChild(custom, 0, work_);
  receive->body[8] = 6;
  const int16_t at200 = 200;
  std::memcpy(receive->body + 12, &at200, 2);
  EvtChild* give = evtNodeCreateChild(custom, 0, work_);
  give->body[8] = 7;
  const int16_t jumps[4] = {100, 160, 390, 200};
  std::memcpy(give->body + 12, jumps, 8);
  EvtNode* jump = evtNodeCreate(38, work_);
  EvtChild* j = evtNodeCreateChild(jump, 0, work_);
  const int16_t at150 = 150;
  std::memcpy(j->body + 8, &at150, 2);
  FUN_0038bc70(work_, 150, 10);
  EXPECT_EQ(evt_body<int16_t>(receive, 12), 210);
  EXPECT_EQ(evt_body<int16_t>(give, 12), 100);
  EXPECT_EQ(evt_body<int16_t>(give, 14), 170);
  EXPECT_EQ(evt_body<int16_t>(give, 16), 399);  // beyond the total: the last frame
  EXPECT_EQ(evt_body<int16_t>(give, 18), 210);
  EXPECT_EQ(evt_body<int16_t>(j, 8), 160);
}

// ---- Live light editing ----

TEST_F(Snapshot, ALightEditListTakesItsResourcesLightsAndPutsThemBackWhenReleased) {
  SceneRes* npc = make_res(kResModelNpc, 4);
  SceneRes* chr = make_res(kResModelChar, 2);
  SceneRes* fld = make_res(kResFld, 1);
  ASSERT_NE(make_res(7, 600), nullptr);  // a camera has no light
  auto own = [](SceneRes* r, uint32_t offset) {
    return reinterpret_cast<SceneOwnLights*>(reinterpret_cast<uint8_t*>(r) + offset);
  };
  auto* fieldLight = reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(fld) + kSceneLightSetOffset);
  for (int i = 0; i < 4; ++i) {
    own(npc, kSceneOwnLightsNpc)->ambient[i] = 0.25f;
    own(chr, kSceneOwnLightsChar)->ambient[i] = 0.5f;
    fieldLight->ambient[i] = 0.75f;
  }
  own(chr, kSceneOwnLightsChar)->directionalMatrix.pos.x = 3.0f;

  struct Case {
    int32_t kind;
    uint32_t resId;
    std::vector<uint16_t> ids;  // none: no list
  };
  gEvtLightEditCount = 77;
  EXPECT_EQ(FUN_0038ab00(0, 0), nullptr);
  EXPECT_EQ(gEvtLightEditCount, 77);  // kind 0 leaves the count
  const Case cases[] = {{1, 0, {npc->resID, chr->resID, fld->resID}},
                        {2, 0, {npc->resID, chr->resID}},
                        {3, chr->resID, {chr->resID}},
                        {3, (3u << 10) | 9, {}},
                        {4, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EvtLightEditList* list = FUN_0038ab00(c.kind, c.resId);
    EXPECT_EQ(gEvtLightEditCount, static_cast<int32_t>(c.ids.size()));
    if (c.ids.empty()) {
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], 0);
      continue;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, static_cast<int32_t>(c.ids.size()));
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], 108 + 100 * list->count);
    const auto* e = qz_guest_ptr<EvtLightEditEntry>(list->entries);
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(e[i].resId, c.ids[i]);
    // New values for everything the list covers, with the light turned by the two angles.
    const float ambient[3] = {0.1f, 0.2f, 0.3f}, directional[3] = {0.9f, 0.8f, 0.7f};
    FUN_0038b550(list, ambient, directional, 0.0f, 0.0f);
    const SceneOwnLights* cl = own(chr, kSceneOwnLightsChar);
    EXPECT_EQ(cl->ambient[2], 0.3f);
    EXPECT_EQ(cl->ambient[3], 0.0f);
    EXPECT_EQ(cl->directional[0], 0.9f);
    EXPECT_EQ(cl->directionalMatrix.pos.x, 0.0f);  // the angles' matrix has no translation
    EXPECT_EQ(cl->directionalMatrix.right.x, 1.0f);
    const bool npcCovered = c.kind != 3;
    EXPECT_EQ(own(npc, kSceneOwnLightsNpc)->ambient[0], npcCovered ? 0.1f : 0.25f);
    if (npcCovered) {
      EXPECT_EQ(npc->flags & kSceneResCustomLight, 0u);  // it takes the shared NPC light
    }
    EXPECT_EQ(fieldLight->ambient[0], c.kind == 1 ? 0.1f : 0.75f);
    // The release writes the saved lights back and frees the list.
    FUN_0038b140(list);
    EXPECT_EQ(cl->ambient[2], 0.5f);
    EXPECT_EQ(cl->directionalMatrix.pos.x, 3.0f);
    EXPECT_EQ(own(npc, kSceneOwnLightsNpc)->ambient[0], 0.25f);
    EXPECT_EQ(fieldLight->ambient[0], 0.75f);
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolEditor], 0);
  }
  // One NPC edited alone gets its own light switched on.
  EvtLightEditList* one = FUN_0038ab00(3, npc->resID);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  FUN_0038b550(one, grey, grey, 10.0f, 20.0f);
  EXPECT_EQ(npc->flags & kSceneResCustomLight, kSceneResCustomLight);
  SgMatrix turned;
  FUN_0038b600(&turned, 10.0f, 20.0f);
  EXPECT_EQ(std::memcmp(&own(npc, kSceneOwnLightsNpc)->directionalMatrix, &turned, sizeof turned), 0);
  FUN_0038b140(one);
}

// ---- The memory figure ----

TEST_F(EventTest, TheMemoryFigureCountsMegabytesAboveTheLowMark) {
  const uint32_t saved = qz_guest_read32(kSgByteTotal);
  work_->lowMark = 0x100000;
  qz_guest_write32(kSgByteTotal, 0x100000 + 0x180000);
  work_->memoryDisplay = 1;
  FUN_00362ff0(work_);
  EXPECT_STREQ(evtEditorMemoryFigure(), "TOTAL(1.50M)");
  qz_guest_write32(kSgByteTotal, 0x80000);  // below the mark: the mark follows
  FUN_00386d50(work_);
  EXPECT_EQ(work_->lowMark, 0x80000u);
  EXPECT_STREQ(evtEditorMemoryFigure(), "TOTAL(0.00M)");
  qz_guest_write32(kSgByteTotal, saved);
}

}  // namespace
