// An editing session driven by the pad in the stand-alone viewer: the event opened, a message key
// given another message with an answer flag on the message page, its condition set on the
// condition page and its frame moved on the frame page, the event saved from the project page;
// the next play of the event reads the changed values from the saved files.
#include "bmd_builder.h"
#include "editor_fixture.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_message_window.h"

namespace {

using namespace editor_test;
using namespace evt_pad;

class SessionTest : public EditorTest {
 protected:
  void TearDown() override {
    evtMessageWindowUseCalls(nullptr);
    EditorTest::TearDown();
  }
  // The message manager as far as the editor asks it: two records, record 1 a selection.
  void stand_in_message_manager() {
    calls_ = evtMessageWindowCalls();
    calls_.record_count = [](int32_t) { return 2; };
    calls_.record_kind = [](int32_t, int32_t n) -> uint32_t { return n == 1 ? 1 : 0; };
    evtMessageWindowUseCalls(&calls_);
  }
  EvtMessageWindowCalls calls_{};
  // File 1 of event (123, 45) with a message file: record 0 a message, record 1 a selection.
  static void plant_message_file() {
    bmdbuild::Spec spec;
    spec.records = {{0, 0xFFFF, {"HELLO"}, -1}, {1, 0xFFFF, {"YES", "NO"}, -1}};
    spec.speakers = {"A"};
    const bmdbuild::Image bmd = bmdbuild::build(spec);
    std::vector<uint8_t> dir;
    for (uint32_t word : {0u, 64u, 3u, 0u}) {
      const auto* b = reinterpret_cast<const uint8_t*>(&word);
      dir.insert(dir.end(), b, b + 4);
    }
    const std::vector<uint8_t> message(bmd.bytes.begin(), bmd.bytes.end());
    pm_scene::disc_files()[viewer_test::kPaths[0]] =
        pm_scene::file(1, {{7, 16, 1, dir}, {6, static_cast<uint32_t>(message.size()), 1, message}});
  }
};

TEST_F(SessionTest, AUnitPathAMessageAConditionAndAFrameEditedByThePadAreSavedAndPlayedAgain) {
  plant_message_file();
  plant_scene(true);
  columns(kEvtKindMessage, {0, 17, 18});
  columns(kEvtKindUnit, {0, 12, 19});
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  stand_in_message_manager();
  ASSERT_EQ(evtMessageWindowIsOpen(w->messageWindow), 1);
  ASSERT_EQ(evtMessageWindowRecordCount(w->messageWindow), 2);
  tap(kR2);
  tap(kTriangle);
  const EvtNode* hero = evt_node_at(w->firstNode);
  ASSERT_TRUE(hero && hero->kind == kEvtKindUnit && hero->resId == 1024);

  // The hero's unit node: a new key (its only row is the creation row) made a POS CHANGE D.
  tap(kCross);
  ASSERT_EQ(w->currentPage, 5);
  EXPECT_TRUE(drew("----- NEW FRAME -----"));
  tap(kCross);
  ASSERT_EQ(hero->keyCount, 1);
  tap(kRight);  // the key now on the selected row: its mode column
  tap(kCross);
  ASSERT_EQ(w->currentPage, 2);
  EXPECT_TRUE(drew("UNIT CONTROL TYPE "));
  tap(kDown);
  tap(kCross);
  const EvtChild* move = evt_child_at(hero->firstKey);
  EXPECT_EQ(move->body[8], 1);   // POS CHANGE D
  EXPECT_EQ(move->body[14], 5);  // with its defaults
  // Its parameters on the direct move page: a Bezier path, edited from EDIT POS.
  tap(kRight);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 27);
  tap(kRight);
  EXPECT_TRUE(drew("BEZIER"));
  tap(kUp);  // row 0 up to row 7
  EXPECT_EQ(w->pageRow, 7);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 28);
  ASSERT_NE(move->pathBlock, 0u);
  // A segment appended (Triangle held, R1), its end point raised by 10 (L1 twice on point 3).
  press(kR1, kTriangle);
  pass();
  press(0);
  pass();
  EXPECT_TRUE(drew("BEZIER MAX    1"));
  for (int i = 0; i < 3; ++i) tap(kR1);
  tap(kL1);
  tap(kL1);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 27);
  const auto* path = qz_guest_ptr<EvtPathBlock>(move->pathBlock);
  EXPECT_EQ(path->segments, 1);
  EXPECT_EQ(path->points[0][0], 100.0f);  // from the hero's position
  EXPECT_EQ(path->points[3][1], 10.0f);
  tap(kCircle);
  tap(kCircle);  // back to the node list

  // The message node, next in the list.
  tap(kDown);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 5);

  // The message column: record 1 is a selection, so it needs an answer flag before Cross takes it.
  tap(kRight);
  ASSERT_EQ(w->selectedColumn, 1);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 13);
  EXPECT_TRUE(drew("MESSAGE MENU"));
  EXPECT_EQ(w->intMax, 1);
  tap(kDown);
  tap(kRight);
  EXPECT_EQ(w->intValue, 1);
  EXPECT_TRUE(drew("(BRANCH)"));
  tap(kCross);
  EXPECT_EQ(w->currentPage, 13);  // refused: a selection without an answer flag
  tap(kDown);
  tap(kRight);
  EXPECT_TRUE(drew("     L FLAG 0"));
  tap(kCross);
  ASSERT_EQ(w->currentPage, 5);

  // The condition column: local flag 9 (R1 from 0 held at 9), compared with 3.
  tap(kRight);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 14);
  tap(kRight);  // Disable -> LOCAL FLAG
  tap(kDown);
  press(kR1);
  pass();
  press(0);
  pass();
  tap(kDown);
  for (int i = 0; i < 3; ++i) tap(kRight);
  EXPECT_TRUE(drew("    0x9"));
  EXPECT_TRUE(drew("    3"));
  tap(kCross);
  ASSERT_EQ(w->currentPage, 5);

  // The frame column (Right wraps from the last column to the first): frame 4 to 6.
  tap(kRight);
  ASSERT_EQ(w->selectedColumn, 0);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 6);
  tap(kRight);
  tap(kRight);
  tap(kCross);
  tap(kCircle);  // back to the node list
  tap(kTriangle);  // and out of the editor
  ASSERT_FALSE(in_editor(viewer));

  // SAVE PROJ, under the event's own number.
  tap(kR2);
  tap(kCross);
  ASSERT_EQ(w->currentPage, 9);
  tap(kCross);
  ASSERT_FALSE(in_editor(viewer));
  ASSERT_TRUE(std::filesystem::exists(hdd("E123_045.PM2")));

  // The event played again: its message key as edited.
  KwlnTask* again = evtEventViewerCreateTask(nullptr, ready_reader());
  const GuestAddress play = qz_fn_h2g(reinterpret_cast<const void*>(evtEventViewerUpdatePlay));
  for (int i = 0; i < 30 && !(again->update == play && work(again)->lastFrame >= 0); ++i) pass();
  const EvtNode* unit = evt_node_at(work(again)->firstNode);
  ASSERT_TRUE(unit && unit->kind == kEvtKindUnit);
  const EvtChild* moved = evt_child_at(unit->firstKey);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->body[8], 1);
  EXPECT_EQ(moved->body[12], 1);
  ASSERT_NE(moved->pathBlock, 0u);
  const auto* saved = qz_guest_ptr<EvtPathBlock>(moved->pathBlock);
  EXPECT_EQ(saved->segments, 1);
  EXPECT_EQ(saved->points[0][0], 100.0f);
  EXPECT_EQ(saved->points[3][1], 10.0f);
  const EvtNode* message = evt_node_at(unit->next);
  ASSERT_TRUE(message && message->kind == kEvtKindMessage);
  const EvtChild* k = evt_child_at(message->firstKey);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, 6);
  EXPECT_EQ(evt_menu::u16(k, 8), 0x1001);  // record 1 with local flag 0
  EXPECT_EQ(evt_menu::u8(k, 4), 1);        // a local flag condition
  EXPECT_EQ(evt_menu::s16(k, 0), 9);
  EXPECT_EQ(evt_menu::s16(k, 2), 3);
}

}  // namespace
