// The value windows over the stand-alone viewer: a list box opened from the project page, its
// entry read back into the page value every frame, Cross writing it into the event's settings and
// Circle dropping it; the pad position editor moving a unit key's target with the pads, along the
// camera's axes and down onto a floor; the pad rotation editor's commit on a kubi key.
#include <array>

#include "editor_fixture.h"
#include "Event/evt_menu_page.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_scene.h"

namespace {

using namespace editor_test;
using namespace evt_pad;

float as_float(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST_F(EditorTest, TheUseCounterWindowWritesItsEntryOnCrossAndNothingOnCircle) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  const uint8_t before = w->cutRecord[25];
  for (bool confirm : {false, true}) {
    tap(kR2);
    w->projectRow = 10;  // COUNT IDX
    tap(kCross);
    ASSERT_EQ(w->currentPage, 26);
    ASSERT_NE(w->openWindow, 0u);
    EXPECT_EQ(w->intValue, 11);
    auto* box = qz_guest_ptr<KwlnTask>(w->openWindow);
    EXPECT_EQ(*sdkLboxGetValuePtr(box, 0), before);
    *sdkLboxGetValuePtr(box, 0) = 5;  // as the list box's own pad editing leaves it
    pass();
    EXPECT_EQ(w->pageValues[0], 5);
    tap(confirm ? kCross : kCircle);
    EXPECT_EQ(w->openWindow, 0u);
    EXPECT_FALSE(kwlnTaskExists(box));
    EXPECT_EQ(w->currentPage, 1);
    EXPECT_EQ(w->cutRecord[25], confirm ? 5 : before);
    tap(kCircle);  // out of the editor
    ASSERT_FALSE(in_editor(viewer));
  }
}

// The field number window (project row 7) reads its four fields from the cut record at opening
// and Cross writes them back at their own places and widths: cut 16 and 20 (32 bits), the
// placement number at cut 26 (8 bits) and the alternate minor at cut 28 (16 bits), the bytes
// between and around them kept; Circle writes nothing.
TEST_F(EditorTest, TheFieldNumberWindowWritesItsFourCutFieldsOnCrossAndNothingOnCircle) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  // The four fields at their places and widths in a cut record.
  auto put = [](uint8_t* record, int32_t major, int32_t minor, uint8_t placement, int16_t alternate) {
    std::memcpy(record + 16, &major, 4);
    std::memcpy(record + 20, &minor, 4);
    record[26] = placement;
    std::memcpy(record + 28, &alternate, 2);
  };
  for (uint32_t i = 16; i < 32; ++i) w->cutRecord[i] = static_cast<uint8_t>(0xA0 + i);
  put(w->cutRecord, 3, 250, 9, 1234);
  uint8_t before[32];
  std::memcpy(before, w->cutRecord, sizeof before);
  // The cut record as Cross leaves it: majors 17 and 200, placement 42, alternate minor 9000.
  uint8_t written[32];
  std::memcpy(written, before, sizeof written);
  put(written, 17, 200, 42, 9000);
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "Cross" : "Circle");
    tap(kR2);
    w->projectRow = 7;  // FIELD NO
    tap(kCross);
    ASSERT_EQ(w->currentPage, 26);
    ASSERT_NE(w->openWindow, 0u);
    EXPECT_EQ(w->intValue, 2);
    auto* box = qz_guest_ptr<KwlnTask>(w->openWindow);
    const int32_t opened[4] = {3, 250, 9, 1234}, edited[4] = {17, 200, 42, 9000};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(*sdkLboxGetValuePtr(box, i), opened[i]) << i;
      *sdkLboxGetValuePtr(box, i) = edited[i];  // as the list box's own pad editing leaves them
    }
    pass();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->pageValues[i], edited[i]) << i;
    tap(confirm ? kCross : kCircle);
    EXPECT_EQ(w->openWindow, 0u);
    EXPECT_EQ(w->currentPage, 1);
    const uint8_t* want = confirm ? written : before;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(w->cutRecord[i], want[i]) << "cut byte " << i;
    std::memcpy(w->cutRecord, before, sizeof before);
    tap(kCircle);  // out of the editor
    ASSERT_FALSE(in_editor(viewer));
  }
}

TEST_F(EditorTest, ThePadPositionEditorMovesAUnitKeysTargetAndCrossWritesIt) {
  plant_scene(true);
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  EvtNode* unit = evt_node_at(w->firstNode);
  ASSERT_TRUE(unit && unit->kind == kEvtKindUnit);
  EvtChild* k = evtNodeCreateChild(unit, 0, w);
  k->body[8] = 1;   // POS CHANGE D
  k->body[12] = 0;  // to a position
  evt_menu::set_f32(k, 16, 10.0f);
  evt_menu::set_f32(k, 20, 0.0f);
  evt_menu::set_f32(k, 24, 30.0f);
  tap(kR2);
  w->editNode = evt_addr(unit);
  w->childTop = w->childCursor = 0;
  // The direct move page's EDIT POS on a key that moves to a position.
  for (int i = 0; i < 6; ++i) w->pageValues[i] = 0;
  w->pageRow = 7;
  evtMenuPushPage(27, 13, 13, w);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 26);
  EXPECT_EQ(w->intValue, 8);
  // L1 held for four frames: up by 2.5 a frame.
  press(0, kL1);
  for (int i = 0; i < 4; ++i) pass();
  press(0);
  tap(kCross);
  EXPECT_EQ(w->currentPage, 27);
  EXPECT_EQ(evt_menu::f32(k, 16), 10.0f);
  EXPECT_EQ(evt_menu::f32(k, 20), 10.0f);
  EXPECT_EQ(evt_menu::f32(k, 24), 30.0f);
}

// The pad editors as the window page runs them, one pad word a frame, under the main camera of
// flat axes F = (0.6, 0, 0.8) forward and R = (0.8, 0, -0.6) right.
class PadEditors : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    plant_scene(true);
    w_ = work(stand_alone_viewer());  // before the camera: the viewer's start sets up the real one
    camera_was_ = use_flat_camera();
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->leftX = p->leftY = p->rightX = p->rightY = 0x80;  // the sticks at rest: the free camera stays
  }
  void TearDown() override {
    evtMenuUsePadRaycast(nullptr);
    close();
    drop_flat_camera(camera_was_);
    EditorTest::TearDown();
  }
  // Opens the pad position editor at the placement, as the window page's opener does.
  void open(const float* position, const float* rotation) {
    close();
    w_->openWindow = FUN_00386130(w_, position, rotation);
  }
  void close() {
    if (w_->openWindow) frame(0, kCircle);
  }
  // One frame of the window page with the buttons held (and newly pressed).
  void frame(uint16_t held, uint16_t pressed = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->held = held, p->repeat = 0, p->pressed = pressed;
    w_->currentPage = 26;
    evtMenuRunPage(26, 1, 0, 0, w_);
    p->held = p->pressed = 0;
  }
  static std::array<float, 3> edited(bool rotation = false) {
    GuestAddress position = 0, angles = 0;
    FUN_00386110(&position, &angles);
    std::array<float, 3> v;
    std::memcpy(v.data(), qz_g2h(rotation ? angles : position), 12);
    return v;
  }
  EvtWork* w_ = nullptr;
  GuestAddress camera_was_ = 0;
};

TEST_F(PadEditors, ThePositionMovesAlongTheCamerasFlatAxesAndUpOnlyWithL1AndL2) {
  const float start[3] = {10, 20, 30}, none[3] = {0, 0, 0};
  struct Case {
    const char* name;
    uint16_t held;
    float by[3];
  } cases[] = {
      {"up: forward", kUp, {3, 0, 4}},
      {"down: back", kDown, {-3, 0, -4}},
      {"right: against the right axis", kRight, {-4, 0, 3}},
      {"left: along the right axis", kLeft, {4, 0, -3}},
      {"up before down", uint16_t(kUp | kDown), {3, 0, 4}},
      {"right before left", uint16_t(kRight | kLeft), {-4, 0, 3}},
      {"up and right", uint16_t(kUp | kRight), {-1, 0, 7}},
      {"up with Triangle: 25 a frame", uint16_t(kUp | kTriangle), {15, 0, 20}},
      {"L1: up by half the speed", kL1, {0, 2.5f, 0}},
      {"L2: down by half the speed", kL2, {0, -2.5f, 0}},
      {"L1 before L2", uint16_t(kL1 | kL2), {0, 2.5f, 0}},
      {"L1 with Triangle", uint16_t(kL1 | kTriangle), {0, 12.5f, 0}},
  };
  for (const Case& c : cases) {
    open(start, none);
    frame(c.held);
    const auto p = edited();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], start[i] + c.by[i], 1e-4f) << c.name << " " << i;
  }
  // Up held for 20 frames: 100 units along the forward axis, the height unchanged.
  open(start, none);
  for (int i = 0; i < 20; ++i) frame(kUp);
  const auto p = edited();
  EXPECT_NEAR(p[0], 70.0f, 1e-3f);
  EXPECT_EQ(p[1], 20.0f);
  EXPECT_NEAR(p[2], 110.0f, 1e-3f);
  // R1 and R2 turn about the vertical axis, kept within 0 to below 360.
  const float turned[3] = {0, 358, 0};
  open(start, turned);
  frame(kR2);
  EXPECT_EQ(edited(true)[1], 0.0f);
  frame(kR1);
  EXPECT_EQ(edited(true)[1], 358.0f);
  frame(uint16_t(kR1 | kTriangle));
  EXPECT_EQ(edited(true)[1], 348.0f);
}

// The drop cast against a floor at a chosen height: a hit when the segment reaches down to it
// from above, at the segment's own x and z.
float gFloor = 0.0f;
int gCasts = 0;
int32_t floor_cast(const float* segment, float* out) {
  ++gCasts;
  if (!(segment[1] >= gFloor && segment[4] <= gFloor)) return 0;
  out[0] = segment[3], out[1] = gFloor, out[2] = segment[5];
  return 1;
}

TEST_F(PadEditors, SquareDropsThePointOntoAFloorWithinAThousandUnitsBelow) {
  evtMenuUsePadRaycast(floor_cast);
  const float start[3] = {10, 20, 30}, none[3] = {0, 0, 0};
  struct Case {
    const char* name;
    float floor;
    float y;  // after one frame with Square held
  } cases[] = {
      {"40 below", -20.0f, -20.0f},
      {"999 below", -979.0f, -979.0f},
      {"1001 below: out of reach", -981.0f, 20.0f},
      {"above the point", 30.0f, 20.0f},
  };
  for (const Case& c : cases) {
    gFloor = c.floor;
    open(start, none);
    frame(kSquare);
    const auto p = edited();
    EXPECT_EQ(p[0], 10.0f) << c.name;
    EXPECT_EQ(p[1], c.y) << c.name;
    EXPECT_EQ(p[2], 30.0f) << c.name;
  }
  // Without Square no cast is made.
  gFloor = -20.0f;
  open(start, none);
  gCasts = 0;
  frame(0);
  EXPECT_EQ(gCasts, 0);
  EXPECT_EQ(edited()[1], 20.0f);
}

// The pad rotation editor's commit on a kubi key writes the two look angles and clears +24; on a
// key of another mode it writes nothing.
TEST_F(PadEditors, TheKubiCommitWritesTheLookAnglesAndClearsTheWordAt24) {
  EvtNode* unit = evt_node_at(w_->firstNode);
  ASSERT_TRUE(unit && unit->kind == kEvtKindUnit);
  EvtChild* k = evtNodeCreateChild(unit, 0, w_);
  w_->editNode = evt_addr(unit);
  w_->childTop = w_->childCursor = 0;
  ASSERT_EQ(evtMenuGetSelectedChild(w_), k);
  for (const uint8_t mode : {6, 1}) {
    SCOPED_TRACE(int(mode));
    std::memset(k->body, 0xA5, sizeof k->body);
    k->body[8] = mode;
    uint8_t before[sizeof k->body];
    std::memcpy(before, k->body, sizeof before);
    const float position[3] = {1, 2, 3}, angles[3] = {15.0f, 250.0f, 0.0f};
    const GuestAddress box = FUN_00386230(w_, position, angles);
    kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(box));
    evtMenuPushPage(26, 0, 0, w_);
    const int32_t depth = w_->stackTop;
    EXPECT_EQ(evtMenuCommitFunction(26)(1, 5, w_), 0);
    EXPECT_EQ(w_->stackTop, depth - 1);
    if (mode == 6) {
      EXPECT_EQ(evt_menu::f32(k, 16), 15.0f);
      EXPECT_EQ(evt_menu::f32(k, 20), 250.0f);
      EXPECT_EQ(evt_menu::s32(k, 24), 0);
      EXPECT_EQ(std::memcmp(k->body + 28, before + 28, sizeof before - 28), 0);
      EXPECT_EQ(std::memcmp(k->body, before, 16), 0);
    } else {
      EXPECT_EQ(std::memcmp(k->body, before, sizeof before), 0);
    }
  }
}

}  // namespace

// The windows the child list opens, on a player's road: R2 into the editor, Triangle to the node
// list, Down to the node, Cross into its child list and Cross on its first key's first column.
// The window then lives on page 26 through the kernel's passes. (Its list box draws no window
// here, so it never takes the pad: a case sets its values and cursor as its pad editing would.)
class ChildListWindows : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    plant_scene(true);
    viewer_ = stand_alone_viewer();
    w_ = work(viewer_);
    for (GuestAddress a : {kwln::kPads, kwln::kWorkPads}) {  // the sticks at rest: no free flight
      auto* p = qz_guest_ptr<HPadRecord>(a);
      p->leftX = p->leftY = p->rightX = p->rightY = 0x80;
    }
  }
  // Cross on the node's first key, its column of kind `column`: the window opened on page 26 (call
// it under ASSERT_NO_FATAL_FAILURE).
  void open_on_first_key(const EvtNode* node, uint8_t column) {
    columns(node->kind, {column});
    tap(kR2);
    tap(kTriangle);
    ASSERT_EQ(w_->currentPage, 4);
    // The node list keeps its cursor from the last visit; Down wraps at the end of the list.
    for (int i = 0; i < w_->nodeCount && w_->editNode != evt_addr(node); ++i) tap(kDown);
    tap(kCross);
    ASSERT_EQ(w_->currentPage, 5);
    ASSERT_EQ(w_->editNode, evt_addr(node));
    tap(kCross);
    ASSERT_EQ(w_->currentPage, 26);
    ASSERT_NE(w_->openWindow, 0u);
  }
  // Circle back out of the editor: the child list, the node list, then the editor itself.
  void leave() {
    for (int i = 0; i < 4 && in_editor(viewer_); ++i) tap(kCircle);
    ASSERT_FALSE(in_editor(viewer_));
  }
  KwlnTask* box() const { return qz_guest_ptr<KwlnTask>(w_->openWindow); }
  KwlnTask* viewer_ = nullptr;
  EvtWork* w_ = nullptr;
};

// The light window of a light key (column 13) opens with the key's light block (ambient, then
// directional colour, then direction angle 1 and angle 0), previews the edited light on the lit
// resource, and Cross lays it back into the block's own words: directional colour in 0-2, the
// angles in 4 (angle 0, "DIR X") and 5 (angle 1, "DIR Y"), ambient in 8-10, the pads and spare
// words kept. Circle writes nothing; both put the resource's saved light back.
TEST_F(ChildListWindows, TheLightWindowWritesTheKeysLightBlockOnCrossAndNothingOnCircle) {
  SceneRes* hero = MT_Scene_GetRes(1024);
  ASSERT_NE(hero, nullptr);
  auto* lights = reinterpret_cast<SceneOwnLights*>(reinterpret_cast<uint8_t*>(hero) + kSceneOwnLightsChar);
  const float heroAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  std::memcpy(lights->ambient, heroAmbient, sizeof heroAmbient);
  EvtNode* light = evtNodeCreate(kEvtKindLight, w_);
  light->object.mode = 3;  // one resource: the hero
  light->object.targetResId = 1024;
  EvtChild* k = evtNodeCreateChild(light, 0, w_);
  ASSERT_NE(k->extraBlock, 0u);
  float* block = qz_guest_ptr<float>(k->extraBlock);
  // Directional (r, g, b, pad), direction (angle 0, angle 1, two more), ambient (r, g, b, pad).
  const float start[12] = {0.125f, 0.25f, 0.375f, 0.5f, 30.0f, 60.0f, 7.0f, 8.0f, 0.625f, 0.75f, 0.875f, 0.9f};
  // Entries: AMB R G B, DIR R G B (floats), DIR Y (angle 1), DIR X (angle 0).
  const float floats[6] = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.5f};
  const int32_t dirY = 45, dirX = 300;
  const float committed[12] = {1.0f, 0.0f, 0.5f, 0.5f, 300.0f, 45.0f, 7.0f, 8.0f, 0.25f, 0.5f, 0.75f, 0.9f};
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "Cross" : "Circle");
    std::memcpy(block, start, sizeof start);
    ASSERT_NO_FATAL_FAILURE(open_on_first_key(light, 13));
    EXPECT_EQ(w_->intValue, 4);
    ASSERT_NE(evt_menu_scratch(w_).lightList, 0u);
    const float opened[6] = {0.625f, 0.75f, 0.875f, 0.125f, 0.25f, 0.375f};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(*sdkLboxGetFloatValuePtr(box(), i), opened[i]) << i;
      *sdkLboxGetFloatValuePtr(box(), i) = floats[i];  // as the list box's own pad editing leaves them
    }
    EXPECT_EQ(*sdkLboxGetValuePtr(box(), 6), 60);
    EXPECT_EQ(*sdkLboxGetValuePtr(box(), 7), 30);
    *sdkLboxGetValuePtr(box(), 6) = dirY;
    *sdkLboxGetValuePtr(box(), 7) = dirX;
    pass();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lights->ambient[i], floats[i]) << "the preview's ambient " << i;
    tap(confirm ? kCross : kCircle);
    EXPECT_EQ(w_->openWindow, 0u);
    EXPECT_EQ(w_->currentPage, 5);
    const float* want = confirm ? committed : start;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(block[i], want[i]) << "block word " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lights->ambient[i], heroAmbient[i]) << "the saved ambient " << i;
    leave();
  }
}

// The camera key window (column 27 of a key whose body+10 is 0) shows the key's view in the debug
// camera, flies it with the pad, and Cross writes the flown view into the key; Cross and Circle
// both give the debug camera back as it was when the window opened (camera preset 2).
TEST_F(ChildListWindows, TheCameraKeyWindowPutsTheDebugCameraBackOnCrossAndOnCircle) {
  SceneRes* cam = MT_Scene_GetRes(kEvtDebugCameraRes);  // the stand-alone viewer's own
  ASSERT_NE(cam, nullptr);
  EvtNode* ctl = evtNodeCreate(kEvtKindCtlCamera, w_);
  EvtChild* k = evtNodeCreateChild(ctl, 0, w_);
  ASSERT_EQ(evt_menu::s16(k, 10), 0);
  // The key's view: position (0, 640, -780), rotation (32, 0), field of view 35.
  const float view[6] = {0.0f, 640.0f, -780.0f, 32.0f, 0.0f, 35.0f};
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "Cross" : "Circle");
    for (int i = 0; i < 6; ++i) evt_menu::set_f32(k, 16 + 4 * i, view[i]);
    cam->pos[0] = 10.0f, cam->pos[1] = 20.0f, cam->pos[2] = 30.0f;
    cam->rot[0] = 5.0f, cam->rot[1] = 90.0f;
    res_float(cam, scene_res::kCameraFov) = 40.0f;
    FUN_0038a0c0(w_, 1);  // the debug camera is the one the pad flies
    ASSERT_NO_FATAL_FAILURE(open_on_first_key(ctl, 27));
    EXPECT_EQ(w_->intValue, 9);
    // L1 lifts the flown camera by 10: the key's view 10 higher, in the camera and the page.
    tap(kL1);
    const float flown[6] = {0.0f, 650.0f, -780.0f, 32.0f, 0.0f, 35.0f};
    EXPECT_EQ(cam->pos[1], 650.0f);
    EXPECT_EQ(cam->rot[0], 32.0f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(as_float(w_->pageValues[i]), flown[i]) << i;
    tap(confirm ? kCross : kCircle);
    EXPECT_EQ(w_->openWindow, 0u);
    EXPECT_EQ(w_->currentPage, 5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(evt_menu::f32(k, 16 + 4 * i), confirm ? flown[i] : view[i]) << i;
    EXPECT_EQ(cam->pos[0], 10.0f);
    EXPECT_EQ(cam->pos[1], 20.0f);
    EXPECT_EQ(cam->pos[2], 30.0f);
    EXPECT_EQ(cam->rot[0], 5.0f);
    EXPECT_EQ(cam->rot[1], 90.0f);
    EXPECT_EQ(res_float(cam, scene_res::kCameraFov), 40.0f);
    EXPECT_EQ(MT_Scene_GetRes(kEvtDebugCameraRes), cam);  // still in the scene's list
    leave();
  }
}

// The unit pick window (column 27 of a key whose body+10 is 1) offers the NPC models, then the
// character models, 30 ids at most; on its second row Right steps to the next id and past the
// last to the first, Left back past the first to the last; on its first row (the value) Right
// leaves the pick. Cross on a control camera key writes the picked id and the value.
TEST_F(ChildListWindows, TheUnitPickWrapsBothWaysAndCrossWritesThePickedIdAndValue) {
  auto* manager = qz_guest_ptr<ResrcManager>(qz_guest_ptr<SceneInfo>(kSceneRecord)->manager);
  // 12 NPC models, and 25 character models with the hero (1024) first: the NPCs and 18 characters.
  for (uint32_t i = 0; i < 12; ++i) ASSERT_NE(resrcMngCreateRes(manager, 3072 + i), nullptr);
  for (uint32_t i = 1; i < 25; ++i) ASSERT_NE(resrcMngCreateRes(manager, 1024 + i), nullptr);
  std::vector<uint16_t> offered;
  for (uint16_t i = 0; i < 12; ++i) offered.push_back(3072 + i);
  for (uint16_t i = 0; i < 18; ++i) offered.push_back(1024 + i);
  EvtNode* ctl = evtNodeCreate(kEvtKindCtlCamera, w_);
  EvtChild* k = evtNodeCreateChild(ctl, 0, w_);
  evt_menu::set16(k, 10, 1);
  evt_menu::set16(k, 12, offered.back());  // the thirtieth id
  evt_menu::set16(k, 14, 77);
  ASSERT_NO_FATAL_FAILURE(open_on_first_key(ctl, 27));
  EXPECT_EQ(w_->intValue, 10);
  GuestAddress ids = 0, count = 0, selected = 0, value = 0;
  FUN_00386390(&ids, &count, &selected, &value);
  ASSERT_EQ(static_cast<int32_t>(qz_guest_read32(count)), 30);
  EXPECT_EQ(std::vector<uint16_t>(qz_guest_ptr<uint16_t>(ids), qz_guest_ptr<uint16_t>(ids) + 30), offered);
  auto pick = [&] { return static_cast<int32_t>(qz_guest_read32(selected)); };
  EXPECT_EQ(pick(), 29);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(value)), 77);
  ASSERT_EQ(sdkLboxGetSelectedId(box()), 0);
  tap(kRight);  // on the first row the pick stays
  EXPECT_EQ(pick(), 29);
  qz_guest_write32(value, 78);  // the value as the list box's Right on that row leaves it
  static_cast<HrlListBoxWork*>(kwlnTaskGetWorkData(box()))->cursorRow = 1;  // and its Down
  ASSERT_EQ(sdkLboxGetSelectedId(box()), 1);
  tap(kRight);
  EXPECT_EQ(pick(), 0) << "Right after the last id gives the first";
  tap(kRight);
  EXPECT_EQ(pick(), 1);
  tap(kLeft);
  tap(kLeft);
  EXPECT_EQ(pick(), 29) << "Left before the first id gives the last";
  tap(kRight);
  EXPECT_EQ(pick(), 0);
  tap(kCross);
  EXPECT_EQ(w_->openWindow, 0u);
  EXPECT_EQ(w_->currentPage, 5);
  EXPECT_EQ(evt_menu::u16(k, 12), offered.front());
  EXPECT_EQ(evt_menu::u16(k, 14), 78);
  leave();
  // Opened with an id the list does not hold, the first id is selected.
  evt_menu::set16(k, 12, 999);
  ASSERT_NO_FATAL_FAILURE(open_on_first_key(ctl, 27));
  FUN_00386390(&ids, &count, &selected, &value);
  EXPECT_EQ(pick(), 0);
  leave();
}
