// The value windows over the stand-alone viewer: a list box opened from the project page, its
// entry read back into the page value every frame, Cross writing it into the event's settings and
// Circle dropping it; the pad position editor moving a unit key's target with the pads, along the
// camera's axes and down onto a floor; the pad rotation editor's commit on a kubi key.
#include <array>

#include "editor_fixture.h"
#include "Event/evt_menu_page.h"
#include "Harlow/Field/q_devtools.h"

namespace {

using namespace editor_test;
using namespace evt_pad;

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
