// The value windows over the stand-alone viewer: a list box opened from the project page, its
// entry read back into the page value every frame, Cross writing it into the event's settings and
// Circle dropping it; the pad position editor moving a unit key's target with the pads.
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

}  // namespace
