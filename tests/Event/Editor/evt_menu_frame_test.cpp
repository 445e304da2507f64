// The editor's frame on the stand-alone viewer: entering on R2 outside play mode, the project
// page framed by its panel, Triangle to the node list (which shows the child list below it) and
// out again, backing out of the last page, the page machine's stack, list cursor movement and the
// label tables.
#include "editor_fixture.h"

#include <utility>

#include "platform/runtime/bindings.h"

namespace {

using namespace editor_test;
using namespace evt_pad;

TEST_F(EditorTest, R2OutsidePlayModeOpensTheProjectPageFramedByItsPanel) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  tap(kR2);
  ASSERT_TRUE(in_editor(viewer));
  EXPECT_EQ(w->stackTop, 1);
  EXPECT_EQ(w->currentPage, 1);
  EXPECT_EQ(w->editorPhase, 0);
  EXPECT_EQ(w->pageStack[1].id, 1);
  EXPECT_EQ(w->pageStack[1].x, 2);
  EXPECT_EQ(w->pageStack[1].y, 2);
  // The project page at (2, 2) + the page origin (0, 3): its panel at (24, 60), 264 x 204, in the
  // current page's colour at the depth of level 1 (100 - 10 + 1).
  EXPECT_EQ(w->panelsUsed, 1);
  const HCursorWork* p = panel(w, 0);
  EXPECT_EQ(p->visible, 1u);
  EXPECT_EQ(p->x, 24.0f);
  EXPECT_EQ(p->y, 60.0f);
  EXPECT_EQ(p->rect[2], 264u);
  EXPECT_EQ(p->rect[3], 204u);
  EXPECT_EQ(p->depthOffset, 91.0f);
  EXPECT_EQ(p->colours[0], 0xD21E501Eu);
  EXPECT_EQ(panel(w, 1)->visible, 0u);
  EXPECT_EQ(w->editorFrameFlag, 1);
  // Its seventeen rows, with the values of the event's settings.
  EXPECT_TRUE(drew("SAVE PROJ    >>"));
  EXPECT_TRUE(drew("BATTLE BLUR"));
  EXPECT_TRUE(drew("(DONTUSE)") || drew("(NO 3)"));
  EXPECT_TRUE(drew(" (FALSE)"));
  EXPECT_EQ(texts().size(), 17u + 6u);
  // Down moves the project row; a fresh Up at the top wraps to the last row.
  tap(kDown);
  EXPECT_EQ(w->projectRow, 1);
  tap(kUp);
  tap(kUp);
  EXPECT_EQ(w->projectRow, 16);
}

TEST_F(EditorTest, TriangleGoesToTheNodeListAndASecondTriangleLeavesTheEditor) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  columns(kEvtKindMessage, {0, 17, 18});
  tap(kR2);
  tap(kTriangle);
  ASSERT_TRUE(in_editor(viewer));
  EXPECT_EQ(w->editorPhase, 1);
  EXPECT_EQ(w->stackTop, 1);
  EXPECT_EQ(w->currentPage, 4);
  // The node list selects the node under its cursor (the message track, first in the list) and
  // shows its keys below it: two panels, the node list's in the current page's colour.
  const EvtNode* first = evt_node_at(w->firstNode);
  EXPECT_EQ(w->editNode, evt_addr(first));
  EXPECT_EQ(w->panelsUsed, 2);
  EXPECT_EQ(panel(w, 0)->rect[2], 108u);
  EXPECT_EQ(panel(w, 1)->rect[2], 480u);
  EXPECT_EQ(panel(w, 1)->colours[0], 0x640A3C0Au);
  // Down selects the next node and resets the child list's cursor.
  w->childCursor = 3;
  tap(kDown);
  EXPECT_EQ(w->nodeListCursor, 1);
  EXPECT_EQ(w->editNode, first->next);
  EXPECT_EQ(w->childCursor, 0);
  out_.clear();
  tap(kTriangle);
  EXPECT_FALSE(in_editor(viewer));
  EXPECT_EQ(w->stackTop, 0);
  EXPECT_EQ(w->currentPage, 0);
  EXPECT_EQ(w->editorPhase, 0);
  EXPECT_NE(out_.find("restore objcamera\n"), std::string::npos);
}

TEST_F(EditorTest, CircleOnTheOnlyPageLeavesTheEditorOnTheSameFrame) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  tap(kR2);
  press(kCircle);
  pass();
  EXPECT_FALSE(in_editor(viewer));
  EXPECT_EQ(w->stackTop, 0);
  EXPECT_EQ(w->lastFrame, -1);  // the frame is evaluated again in play
}

TEST_F(EditorTest, TheNodeListShowsTheKeysOfTheConfirmedNodeAndTheChildListEditsAFrame) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  columns(kEvtKindMessage, {0, 17, 18});
  tap(kR2);
  tap(kTriangle);
  tap(kCross);  // the message node: its child list on top
  EXPECT_EQ(w->currentPage, 5);
  EXPECT_EQ(w->stackTop, 2);
  EXPECT_NE(out_.find("enter objlist\n"), std::string::npos);
  // Cross on the frame column of the key at frame 4 opens the frame page with 4 in (4, 11).
  tap(kCross);
  EXPECT_EQ(w->currentPage, 6);
  EXPECT_EQ(w->intValue, 4);
  EXPECT_EQ(w->intMin, 0);
  EXPECT_EQ(w->intMax, 11);
  tap(kDown);  // +10, held at the last frame
  EXPECT_EQ(w->intValue, 11);
  tap(kLeft);
  tap(kLeft);
  EXPECT_EQ(w->intValue, 9);
  tap(kCross);
  EXPECT_EQ(w->currentPage, 5);
  const EvtNode* message = evt_node_at(w->firstNode);
  EXPECT_EQ(viewer_test::frames_of(message), std::vector<int>{9});
  // Down to the creation row and Cross: a key at the current frame.
  const int32_t now = w->currentFrame;
  tap(kDown);
  tap(kCross);
  EXPECT_EQ(message->keyCount, 2);
  const std::vector<int> frames = viewer_test::frames_of(message);
  EXPECT_NE(std::find(frames.begin(), frames.end(), now), frames.end());
  // Square on a key: the delete prompt at (18, 11); "YES" deletes it.
  w->childCursor = 0;
  tap(kSquare);
  ASSERT_EQ(w->currentPage, 2);
  EXPECT_EQ(w->pageStack[w->stackTop].x, 18);
  EXPECT_EQ(w->pageStack[w->stackTop].y, 11);
  EXPECT_EQ(w->choiceCount, 3);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(w->choiceTitle)), "DELETE FRAME.OK? ");
  tap(kCross);
  EXPECT_EQ(w->currentPage, 5);
  EXPECT_EQ(message->keyCount, 1);
  // The console data whose place is not known gave its named defaults, each with its line: the
  // kind names ("KIND4" for the message track), the column titles ("C0") and no offset parts.
  EXPECT_TRUE(drew("KIND4"));
  EXPECT_TRUE(drew("C0"));
  for (const char* what : {"the event node kind names (gEvtNodeKindNames)",
                           "the child list's column titles (gEvtColumnTitles)",
                           "the event editor's offset part table (gEvtOffsetPartTable)"})
    EXPECT_TRUE(qzpc_unknown_place_noted(what)) << what;
}

TEST_F(EditorTest, WhileTheTopPageRunsAloneThePagesBelowAreNotDrawn) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  tap(kR2);
  // The resource pick page (10) over the project page: only its panel is placed.
  w->listTop = w->listCursor = 0;
  w->resourceListType = 8;
  evtMenuPushPage(10, 13, 7, w);
  pass();
  EXPECT_EQ(w->panelsUsed, 1);
  EXPECT_EQ(panel(w, 0)->rect[2], 144u);
  // The integer value page over the project page: both are drawn.
  evtMenuPopPage(w);
  w->intValue = 5, w->intMin = 0, w->intMax = 10;
  evtMenuPushPage(7, 15, 10, w);
  pass();
  EXPECT_EQ(w->panelsUsed, 2);
  EXPECT_EQ(panel(w, 0)->colours[0], 0x640A3C0Au);
  EXPECT_EQ(panel(w, 1)->colours[0], 0xD21E501Eu);
}

TEST_F(EditorTest, ThePageTestsAnswerByPageValueAndEditedNode) {
  // FUN_0036d320: 0 while the current page runs alone; page 26 by the integer value.
  struct Case {
    int32_t page;
    int32_t value;
    int32_t alone;  // the answer
  };
  const Case cases[] = {{10, 0, 0},  {19, 0, 0}, {23, 0, 0}, {24, 0, 0}, {25, 0, 0}, {28, 0, 0},  {40, 0, 0},
                        {46, 0, 0},  {1, 0, 1},  {5, 0, 1},  {7, 3, 1},  {22, 0, 1}, {27, 0, 1},  {47, 0, 1},
                        {26, 0, 0},  {26, 1, 0}, {26, 2, 1}, {26, 3, 1}, {26, 4, 0}, {26, 5, 1},  {26, 6, 0},
                        {26, 7, 1},  {26, 8, 0}, {26, 9, 0}, {26, 10, 0}, {26, 11, 1}, {26, 12, 0}, {26, 13, 0},
                        {26, 14, 1}, {26, 500, 1}};
  EvtWork w{};
  for (const Case& c : cases) {
    w.currentPage = c.page;
    w.intValue = c.value;
    EXPECT_EQ(FUN_0036d320(&w), c.alone) << "page " << c.page << " value " << c.value;
  }
  // FUN_0036d470: -6 only while page 5 is current and the edited node is of kind 33.
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* v = work(viewer);
  EvtNode* node = evtNodeCreate(kEvtKindUnit, v);
  v->editNode = evt_addr(node);
  struct Origin {
    int32_t kind;
    int32_t page;
    bool edited;
    int32_t x;
  };
  for (const Origin& o : {Origin{33, 5, true, -6}, Origin{33, 4, true, 0}, Origin{33, 15, true, 0},
                          Origin{kEvtKindUnit, 5, true, 0}, Origin{33, 5, false, 0}}) {
    node->kind = static_cast<decltype(node->kind)>(o.kind);
    v->currentPage = o.page;
    v->editNode = o.edited ? evt_addr(node) : 0;
    EXPECT_EQ(FUN_0036d470(v), o.x) << "kind " << o.kind << " page " << o.page;
  }
  // Both are the program's bodies of their guest addresses.
  for (const auto& [guest, body] : {std::pair<uint64_t, const void*>{0x36D320, reinterpret_cast<const void*>(&FUN_0036d320)},
                                    std::pair<uint64_t, const void*>{0x36D470, reinterpret_cast<const void*>(&FUN_0036d470)}}) {
    const void* bound = nullptr;
    for (size_t i = 0; i < qzpc_native_count; ++i)
      if (qzpc_native_table[i]->guest == guest) bound = reinterpret_cast<const void*>(qzpc_native_table[i]->native);
    EXPECT_EQ(bound, body) << std::hex << guest;
  }
}

TEST_F(EditorTest, TheStackHoldsSevenPagesAndPoppingAnEmptyStackKeepsItEmpty) {
  EvtWork w{};
  for (int i = 1; i <= 8; ++i) evtMenuPushPage(0x100 | i, i, 2 * i, &w);
  EXPECT_EQ(w.stackTop, 7);  // the eighth is refused
  EXPECT_EQ(w.currentPage, 7);
  EXPECT_EQ(w.pageStack[7].id, 7);  // id & 0xFF
  EXPECT_EQ(w.pageStack[7].y, 14);
  EXPECT_EQ(evtMenuPopPage(&w), 6);
  for (int i = 0; i < 6; ++i) evtMenuPopPage(&w);
  EXPECT_EQ(w.stackTop, 0);
  EXPECT_EQ(w.currentPage, 0);
  EXPECT_EQ(evtMenuPopPage(&w), 0);
  EXPECT_EQ(w.stackTop, 0);
  // A page id without a page runs nothing and yields 0.
  w.runningPage = 99;
  EXPECT_EQ(evtMenuRunPage(12, 1, 0, 0, &w), 0);
  EXPECT_EQ(w.runningPage, 99);
}

TEST_F(EditorTest, ListCursorsWrapOnAFreshPressAndStopWhenHeld) {
  struct Case {
    const char* name;
    bool scroll;
    int32_t top, cursor, count, visible;
    uint16_t pressed, repeat;
    int32_t topAfter, cursorAfter;
  } cases[] = {
      {"one item does not move", false, 0, 0, 1, 15, kDown, kDown, 0, 0},
      {"fresh up at the top wraps", false, 0, 0, 5, 5, kUp, kUp, 0, 4},
      {"held up at the top stops", false, 0, 0, 5, 5, 0, kUp, 0, 0},
      {"fresh down at the bottom wraps", false, 0, 4, 5, 5, kDown, kDown, 0, 0},
      {"held down at the bottom stops", false, 0, 4, 5, 5, 0, kDown, 0, 4},
      {"20 in 15 without a scroll: fresh up at the top wraps to the window's last row", false, 0, 0, 20, 15, kUp,
       kUp, 0, 14},
      {"20 in 15 without a scroll: fresh down at the window's last row wraps", false, 0, 14, 20, 15, kDown, kDown, 0,
       0},
      {"20 in 15: fresh up at the top shows 5 to 19", true, 0, 0, 20, 15, kUp, kUp, 5, 14},
      {"20 in 15: down at the last row scrolls", true, 0, 14, 20, 15, 0, kDown, 1, 14},
      {"20 in 15: fresh down at the end wraps", true, 5, 14, 20, 15, kDown, kDown, 0, 0},
      {"20 in 15: up at the first row scrolls back", true, 3, 0, 20, 15, 0, kUp, 2, 0},
      {"3 in 15 with a scroll: fresh up wraps the cursor", true, 0, 0, 3, 3, kUp, kUp, 0, 2},
  };
  for (const Case& c : cases) {
    HPadRecord* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->pressed = c.pressed;
    p->repeat = c.repeat;
    int32_t top = c.top, cursor = c.cursor;
    evtMenuMoveListCursor(c.scroll ? &top : nullptr, &cursor, c.count, c.visible, kDown, kUp);
    EXPECT_EQ(top, c.topAfter) << c.name;
    EXPECT_EQ(cursor, c.cursorAfter) << c.name;
  }
  press(0);
}

TEST_F(EditorTest, TheLabelTablesHoldTheirRowsAndZerosBeyondThem) {
  struct Case {
    const GuestAddress* table;
    int32_t row;
    const char* text;  // null: an empty slot
  } cases[] = {
      {sBUpModeNames, 0, "LOAD"},         {sBUpModeNames, 3, "MEPACHI"},      {sBUpModeNames, 6, "RELEASE"},
      {sSlightDrawNames, 0, " --"},       {sYesNoDeleteAllNames, 2, "YES ALL DELETE"},
      {gEvtCEventModeNames, 13, "SBNUKOE"}, {gEvtCEventModeNames, 14, nullptr}, {gEvtCEventModeNames, 15, nullptr},
      {sAdxBgmCommandNames, 6, "ALLSTOP"}, {sAdxBgmCommandNames, 7, nullptr}, {sUnitRowNames, 10, "SCALE CHG"},
      {sPathApplyModes, 1, "ZETTAI"},     {sNoKeyfreeKeyfreeNames, 2, nullptr}, {sUnitModeNames, 1, "POS CHANGE D"},
  };
  for (const Case& c : cases) {
    const char* text = evt_menu_label(c.table, c.row);
    if (!c.text)
      EXPECT_EQ(c.table[c.row], 0u) << c.row;
    else
      EXPECT_STREQ(text, c.text);
  }
}

// The choice page shows only the first rows of a longer table, without a title starts its rows at
// the page's y, and a one-row choice ignores Up and Down.
TEST_F(EditorTest, APromptShowsAsManyRowsAsItsCount) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  tap(kR2);
  w->choiceSelection = 0;
  w->choiceCount = 4;
  w->choiceTitle = qz_h2g("B-UP CONTROL SELECT");
  w->choiceLabels = qz_h2g(sBUpModeNames);
  evtMenuPushPage(2, 18, 10, w);
  for (int i = 0; i < 5; ++i) tap(kDown);
  EXPECT_EQ(w->choiceSelection, 1);  // 5 steps over 4 rows
  EXPECT_EQ(panel(w, 1)->rect[2], 12u * 19);  // the title's length
  EXPECT_EQ(panel(w, 1)->rect[3], 4u * 12 + 36);
  w->choiceCount = 1;
  w->choiceTitle = 0;
  w->choiceSelection = 0;
  tap(kDown);
  EXPECT_EQ(w->choiceSelection, 0);
  EXPECT_EQ(panel(w, 1)->rect[2], 120u);
  tap(kCircle);
  EXPECT_EQ(w->currentPage, 1);
}

}  // namespace
