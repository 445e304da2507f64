// The node value pages on their own: each run as the current page with a pad word, the row under
// the cursor changed within its range, and their commits writing the key.
#include <array>
#include <cmath>

#include "editor_fixture.h"
#include "../../platform/guestlib/decimal_fixture.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_service.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "Scene/scene_calls.h"
#include "sg/sg.h"

namespace {

using namespace editor_test;
using namespace evt_pad;

class ValuePagesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The guest library's decimal conversion, for the editor's lines with floats.
    decimal_fixture::write_tables();
    qz_guest_write32(kGuestReentWord, decimal_fixture::kRecord);
    viewer_ = stand_alone_viewer();
    w_ = work(viewer_);
    node_ = evtNodeCreate(kEvtKindUnit, w_);
    key_ = evtNodeCreateChild(node_, 0, w_);
    w_->editNode = evt_addr(node_);
    w_->childTop = w_->childCursor = 0;
  }
  // Runs page `id` (pushed over nothing) once with the buttons repeated (and held).
  int32_t run(int32_t id, uint16_t repeat, uint16_t held = 0, uint16_t pressed = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->pressed = pressed;
    p->repeat = repeat;
    p->held = held;
    w_->currentPage = id;
    H_Dbprt_Flush();
    const int32_t r = evtMenuRunPage(id, 1, 10, 10, w_);
    p->repeat = p->held = p->pressed = 0;
    return r;
  }
  KwlnTask* viewer_ = nullptr;
  EvtWork* w_ = nullptr;
  EvtNode* node_ = nullptr;
  EvtChild* key_ = nullptr;
};

TEST_F(ValuePagesTest, RowsChangeWithinTheirRanges) {
  struct Case {
    const char* name;
    int32_t page, row, value, at;  // page value `at` starts at `value`
    uint16_t repeat, held;
    int32_t after;
  } cases[] = {
      {"koma X held at 512", 30, 0, 512, 0, kRight, 0, 512},
      {"koma X below -512 by L1", 30, 0, -505, 0, kL1, 0, -512},
      {"icon number past 24 wraps (DIRECT)", 29, 1, 24, 1, kRight, 0, 0},
      {"attach 3DMAXPOS ID held at 65535", 35, 3, 65530, 3, kR2, 0, 65535},
      {"footstep KANKAKU past 60 wraps", 46, 2, 60, 10, kRight, 0, 0},
      {"footstep KANKAKU below 0 wraps", 46, 2, 0, 10, kLeft, 0, 60},
      {"footstep preset 1 with Triangle", 46, 2, 0, 10, kRight, kTriangle, 13},
      {"spu set number past 4 wraps", 47, 2, 4, 2, kRight, 0, 0},
      {"KAKURITU 95 with R2 held at 100", 32, 0, 95, 0, kR2, 0, 100},
      {"KAKURITU 3 with L1 held at 0", 32, 1, 3, 1, kL1, 0, 0},
      {"JUMPFRAME 29990 with R2 held at 30000", 32, 4, 29990, 4, kR2, 0, 30000},
      {"COUNTER NO 8 with right stays 8", 38, 0, 8, 0, kRight, 0, 8},
      {"CNT VALUE 250 with R1 stays 250", 38, 2, 250, 2, kR1, 0, 250},
      {"COMU ID left at 0 gives 29", 45, 2, 0, 2, kLeft, 0, 29},
      {"COMU ID right at 29 gives 0", 45, 2, 29, 2, kRight, 0, 0},
      {"present give TYPE right at 1 gives 0", 43, 7, 1, 7, kRight, 0, 0},
      {"present give TYPE left at 0 gives 1", 43, 7, 0, 7, kLeft, 0, 1},
      {"the 10 per cent amount held at 20", 37, 5, 20, 5, kRight, 0, 20},
      {"present receive frame held at 30000", 41, 0, 29950, 0, kR2, 0, 30000},
  };
  for (const Case& c : cases) {
    std::memset(w_->pageValues, 0, sizeof w_->pageValues);
    w_->pageValues[c.at] = c.value;
    w_->pageRow = c.row;
    EXPECT_EQ(run(c.page, c.repeat, c.held), 0) << c.name;
    EXPECT_EQ(w_->pageValues[c.at], c.after) << c.name;
  }
  // A holiday jump frame of 60000 is stored as its 16-bit pattern.
  w_->pageValues[0] = 60000;
  evtMenuPushPage(39, 12, 18, w_);
  evtMenuCommitFunction(39)(1, 5, w_);
  EXPECT_EQ(evt_menu::u16(key_, 8), 0xEA60);
  // A second preset step with Triangle still held: KANKAKU 8, WAIT 6; a third: back to 0, no change.
  run(46, kRight, kTriangle);
  EXPECT_EQ(w_->pageValues[10], 8);
  EXPECT_EQ(w_->pageValues[11], 6);
  run(46, kRight, kTriangle);
  EXPECT_EQ(w_->pageValues[10], 8);
}

// ---- The integer, float and event number pages, and the value commit ----

// The integer page's step is the first of up -10, down +10, left -1, right +1 in the repeat word,
// and the value is held within the minimum and then the maximum.
TEST_F(ValuePagesTest, TheIntegerPageStepsByTheFirstButtonAndHoldsItsRange) {
  struct Case {
    const char* name;
    int32_t value, min, max;
    uint16_t repeat;
    int32_t after;
  } cases[] = {
      {"up", 50, 0, 100, kUp, 40},
      {"down", 50, 0, 100, kDown, 60},
      {"left", 50, 0, 100, kLeft, 49},
      {"right", 50, 0, 100, kRight, 51},
      {"up before down", 50, 0, 100, uint16_t(kUp | kDown), 40},
      {"down before left", 50, 0, 100, uint16_t(kDown | kLeft), 60},
      {"left before right", 50, 0, 100, uint16_t(kLeft | kRight), 49},
      {"nothing", 50, 0, 100, 0, 50},
      {"minimum 1 at 1: up gives 1", 1, 1, 255, kUp, 1},
      {"down held at the maximum", 250, 1, 255, kDown, 255},
      {"right at the maximum", 255, 1, 255, kRight, 255},
      {"left at the minimum", 0, 0, 10, kLeft, 0},
      {"a minimum above the maximum: the maximum wins", 5, 10, 3, 0, 3},
  };
  for (const Case& c : cases) {
    w_->intValue = c.value, w_->intMin = c.min, w_->intMax = c.max;
    EXPECT_EQ(run(7, c.repeat), 0) << c.name;
    EXPECT_EQ(w_->intValue, c.after) << c.name;
  }
  // Cross and Circle end the page and leave the value.
  w_->intValue = 50, w_->intMin = 0, w_->intMax = 100;
  EXPECT_EQ(run(7, kUp, 0, kCross), 1);
  EXPECT_EQ(run(7, kUp, 0, kCircle), -1);
  EXPECT_EQ(w_->intValue, 50);
}

TEST_F(ValuePagesTest, TheFloatPageStepsByTheFirstButtonWithConsoleAddsAndHoldsItsRange) {
  struct Case {
    const char* name;
    float value, min, max;
    uint16_t repeat;
    float step;  // the button's step
  } cases[] = {
      {"up", 10.0f, -180.0f, 180.0f, kUp, -1.0f},
      {"down", 10.0f, -180.0f, 180.0f, kDown, 1.0f},
      {"left", 10.0f, -180.0f, 180.0f, kLeft, -0.1f},
      {"right", 10.0f, -180.0f, 180.0f, kRight, 0.1f},
      {"up before down", 10.0f, -180.0f, 180.0f, uint16_t(kUp | kDown), -1.0f},
      {"down before left", 10.0f, -180.0f, 180.0f, uint16_t(kDown | kLeft), 1.0f},
      {"left before right", 10.0f, -180.0f, 180.0f, uint16_t(kLeft | kRight), -0.1f},
      {"179.5 with down gives 180.0", 179.5f, -180.0f, 180.0f, kDown, 1.0f},
      {"held at the maximum", 179.5f, -180.0f, 179.8f, kDown, 1.0f},
      {"held at the minimum", -179.5f, -180.0f, 180.0f, kUp, -1.0f},
  };
  for (const Case& c : cases) {
    w_->floatValue = c.value, w_->floatMin = c.min, w_->floatMax = c.max;
    EXPECT_EQ(run(8, c.repeat), 0) << c.name;
    float want = qzpc_ee_add(c.value, c.step);
    if (want > c.max) want = c.max;
    if (want < c.min) want = c.min;
    EXPECT_EQ(w_->floatValue, want) << c.name;
  }
  EXPECT_EQ(w_->floatValue, -180.0f);  // the last row, held at its minimum
}

// SET TOTAL FRAME (project item 5) stores the value plus one, as a frame count.
TEST_F(ValuePagesTest, SetTotalFrameStoresTheValuePlusOneAndPopsThePage) {
  w_->editorPhase = 0;
  w_->projectRow = 5;
  w_->intValue = 299;
  evtMenuPushPage(7, 15, 10, w_);
  const int32_t depth = w_->stackTop;
  EXPECT_EQ(evtMenuValueCommit(1, 0, w_), 0);
  EXPECT_EQ(w_->totalFrames, 300);
  EXPECT_EQ(w_->stackTop, depth - 1);
}

// In the node list phase the value goes where the selected column's kind and the node's kind
// say, in its width; every other byte of the key stays.
TEST_F(ValuePagesTest, TheValueCommitWritesByColumnKindAndNodeKind) {
  struct Case {
    uint8_t column;
    int32_t kind;
    int at;     // body offset written, -1 for the aux word, -2 for nothing
    int width;  // bytes
    bool mode2 = false;  // the key's mode byte (+8) is 2
  } cases[] = {
      {1, 5, -1, 2},   {2, 7, 8, 2},    {2, 8, -2, 0},   {3, 8, 8, 2},    {3, 12, 10, 2},  {3, 31, 10, 2},
      {3, 7, -2, 0},   {4, 9, 10, 2},   {7, 9, 10, 2},   {8, 2, 14, 2},   {8, 3, 13, 1},   {8, 26, 13, 1},
      {8, 4, 8, 2},    {8, 5, 8, 2},    {8, 29, 8, 2},   {8, 30, 8, 2},   {8, 38, 8, 2},   {8, 6, 10, 2},
      {8, 19, 10, 2},  {8, 12, 12, 4},  {8, 18, 12, 1},  {8, 1, -2, 0},   {8, 27, -2, 0},  {25, 9, -2, 0},
      {25, 9, 9, 1, true},  {28, 39, 12, 2}, {28, 38, -2, 0},
  };
  const auto kind_was = node_->kind;
  w_->editorPhase = 1;
  w_->selectedColumn = 1;
  constexpr int32_t v = 0x12345678;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column kind " << int(c.column) << ", node kind " << c.kind);
    node_->kind = static_cast<decltype(node_->kind)>(c.kind);
    columns(c.kind, {0, c.column});
    std::memset(key_->body, 0xEE, sizeof key_->body);
    if (c.mode2) key_->body[8] = 2;
    key_->aux = 7;
    uint8_t want[sizeof key_->body];
    std::memcpy(want, key_->body, sizeof want);
    if (c.at >= 0) std::memcpy(want + c.at, &v, size_t(c.width));
    w_->intValue = v;
    evtMenuPushPage(7, 15, 10, w_);
    const int32_t depth = w_->stackTop;
    EXPECT_EQ(evtMenuValueCommit(1, 5, w_), 0);
    EXPECT_EQ(w_->stackTop, depth - 1) << "popped";
    EXPECT_EQ(std::memcmp(key_->body, want, sizeof want), 0);
    EXPECT_EQ(key_->aux, c.at == -1 ? int16_t(0x5678) : 7);
  }
  node_->kind = kind_was;
}

// The event select page: up and down flip the row; left, right, L1, L2, R1 and R2 change the
// selected number in that order (CUT under 12 goes to 1 on L1), and then EVENT is held within 0
// to 999, CUT within 1 to 999.
TEST_F(ValuePagesTest, TheEventSelectPageChangesTheSelectedNumberWithinItsRange) {
  const int16_t major_was = gEvtMajorNo, minor_was = gEvtMinorNo;
  struct Case {
    const char* name;
    int32_t row, value;
    uint16_t repeat;
    int32_t after;
  } cases[] = {
      {"CUT at 5 with L1 gives 1", 1, 5, kL1, 1},
      {"CUT at 11 with L1 gives 1", 1, 11, kL1, 1},
      {"CUT at 12 with L1 gives 2", 1, 12, kL1, 2},
      {"CUT at 40 with L1 gives 30", 1, 40, kL1, 30},
      {"CUT at 2 with L1 gives 1", 1, 2, kL1, 1},
      {"CUT at 1 with L1 stays 1", 1, 1, kL1, 1},
      {"CUT at 1 with left stays 1", 1, 1, kLeft, 1},
      {"CUT at 2 with left gives 1", 1, 2, kLeft, 1},
      {"CUT at 50 with L2 is held at 1", 1, 50, kL2, 1},
      // The held range comes last: a CUT that L1 took to 1 gains R1's 10 on the same frame.
      {"CUT at 5 with L1 and R1 gives 11", 1, 5, uint16_t(kL1 | kR1), 11},
      {"CUT at 11 with L1 and R1 gives 11", 1, 11, uint16_t(kL1 | kR1), 11},
      {"CUT at 12 with L1 and R1 gives 12", 1, 12, uint16_t(kL1 | kR1), 12},
      {"CUT at 1 with L1 and R1 gives 11", 1, 1, uint16_t(kL1 | kR1), 11},
      {"EVENT at 5 with L1 and R1 gives 5", 0, 5, uint16_t(kL1 | kR1), 5},
      {"EVENT at 5 with L1 is held at 0", 0, 5, kL1, 0},
      {"EVENT at 25 with L1 gives 15", 0, 25, kL1, 15},
      {"EVENT at 0 with left stays 0", 0, 0, kLeft, 0},
      {"EVENT at 995 with R1 gives 999", 0, 995, kR1, 999},
      {"EVENT at 999 with right stays 999", 0, 999, kRight, 999},
      {"EVENT at 998 with right gives 999", 0, 998, kRight, 999},
      {"CUT at 950 with R2 is held at 999", 1, 950, kR2, 999},
      {"EVENT at 7 with left and right gives 7", 0, 7, uint16_t(kLeft | kRight), 7},
  };
  for (const Case& c : cases) {
    gEvtMajorNo = 100, gEvtMinorNo = 100;
    (c.row ? gEvtMinorNo : gEvtMajorNo) = int16_t(c.value);
    w_->keyboardRow = c.row;
    EXPECT_EQ(run(9, c.repeat), 0) << c.name;
    EXPECT_EQ(c.row ? gEvtMinorNo : gEvtMajorNo, c.after) << c.name;
    EXPECT_EQ(c.row ? gEvtMajorNo : gEvtMinorNo, 100) << c.name << ": the other number stays";
  }
  // A triggered up flips the row, and so does a triggered down.
  w_->keyboardRow = 0;
  run(9, 0, 0, kUp);
  EXPECT_EQ(w_->keyboardRow, 1);
  run(9, 0, 0, kDown);
  EXPECT_EQ(w_->keyboardRow, 0);
  gEvtMajorNo = major_was, gEvtMinorNo = minor_was;
}

TEST_F(ValuePagesTest, TheFunctionCurveMovesItsControlPointsWithTheSticksOnlyForATypeAboveZero) {
  auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  const float start[4] = {0.25f, 0.75f, 0.5f, 0.995f};
  for (int32_t type : {0, 3}) {
    std::memcpy(w_->curveBlock, start, sizeof start);
    w_->pageValues[0] = type;
    w_->pageRow = 1;  // not the type row: no preset is loaded
    pad->leftX = pad->rightX = pad->rightY = 0x80;
    pad->leftY = 40;   // the first stick up: c2 + 0.01 a frame
    pad->rightY = 40;  // the second stick up: c3 + 0.01, held at 1.0
    run(40, 0);
    run(40, 0);
    float c[4];
    std::memcpy(c, w_->curveBlock, sizeof c);
    if (type == 0) {
      EXPECT_EQ(c[2], 0.5f);
      EXPECT_EQ(c[3], 0.995f);
    } else {
      EXPECT_NEAR(c[2], 0.52f, 1e-5f);
      EXPECT_EQ(c[3], 1.0f);
    }
    EXPECT_EQ(w_->draw.curveFlag, 1);  // the preview is requested every frame
  }
  pad->leftX = pad->leftY = pad->rightX = pad->rightY = 0x80;
}

TEST_F(ValuePagesTest, KomaTypeChangesClearTheOtherTypesFieldsAndCommitsWriteTheKey) {
  w_->pageRow = 2;
  for (int i = 0; i < 8; ++i) w_->pageValues[i] = i + 1;
  w_->pageValues[2] = 1;  // REF
  run(30, kRight);        // to DIRECT: REFNO 0
  EXPECT_EQ(w_->pageValues[2], 0);
  EXPECT_EQ(w_->pageValues[7], 0);
  EXPECT_EQ(w_->pageValues[3], 4);
  run(30, kLeft);  // to REF: CHARA, FACE, FUKU, SYURUI 0
  EXPECT_EQ(w_->pageValues[3] | w_->pageValues[4] | w_->pageValues[5] | w_->pageValues[6], 0);
  w_->pageValues[0] = -300;
  w_->pageValues[1] = 200;
  evtMenuPushPage(30, 13, 20, w_);
  EXPECT_EQ(evtMenuCommitFunction(30)(1, 5, w_), 0);
  EXPECT_EQ(evt_menu::s16(key_, 20), -300);
  EXPECT_EQ(evt_menu::s16(key_, 22), 200);
  EXPECT_EQ(evt_menu::u8(key_, 24), 1);
  // The footstep commit writes the four bytes where the key's mode keeps them.
  key_->body[8] = 4;
  for (int i = 0; i < 4; ++i) w_->pageValues[8 + i] = 10 + i;
  evtMenuPushPage(46, 12, 24, w_);
  evtMenuCommitFunction(46)(1, 25, w_);
  EXPECT_EQ(evt_menu::u8(key_, 32), 10);
  EXPECT_EQ(evt_menu::u8(key_, 35), 13);
  // The kubi commit on RESET clears the head rotation.
  evt_menu::set_f32(key_, 16, 3.0f);
  w_->pageValues[0] = 1;
  w_->pageRow = 0;
  evtMenuPushPage(31, 12, 23, w_);
  evtMenuCommitFunction(31)(1, 5, w_);
  EXPECT_EQ(evt_menu::f32(key_, 16), 0.0f);
  EXPECT_EQ(evt_menu::u8(key_, 12), 1);
}

TEST_F(ValuePagesTest, TheConditionPageHoldsEachKindsRanges) {
  std::memset(w_->conditionBlock, 0, 8);
  w_->conditionBlock[5] = 0xAB, w_->conditionBlock[7] = 0xCD;
  evt_menu_scratch(w_).word2 = 0;
  run(14, kRight);  // Disable -> LOCAL FLAG
  EXPECT_EQ(w_->conditionBlock[4], 1);
  evt_menu_scratch(w_).word2 = 1;
  run(14, kR2);
  int16_t v;
  std::memcpy(&v, w_->conditionBlock, 2);
  EXPECT_EQ(v, 9);  // a local flag number is at most 9
  evt_menu_scratch(w_).word2 = 2;
  run(14, kR1);
  std::memcpy(&v, w_->conditionBlock + 2, 2);
  EXPECT_EQ(v, 10);  // its compare value at most 10
  evt_menu_scratch(w_).word2 = 0;
  run(14, kRight);  // -> GLOBAL FLAG: number, value and bank zeroed
  EXPECT_EQ(w_->conditionBlock[4], 2);
  std::memcpy(&v, w_->conditionBlock, 2);
  EXPECT_EQ(v, 0);
  evt_menu_scratch(w_).word2 = 1;
  for (int i = 0; i < 60; ++i) run(14, kR2);
  std::memcpy(&v, w_->conditionBlock, 2);
  EXPECT_EQ(v, 4999);
  evt_menu_scratch(w_).word2 = 2;
  run(14, kR1);
  std::memcpy(&v, w_->conditionBlock + 2, 2);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(w_->conditionBlock[5], 0xAB);  // passed through
  EXPECT_EQ(w_->conditionBlock[7], 0xCD);
}

TEST_F(ValuePagesTest, TheBezierEditorAppendsStraightSegmentsAndCycleItsPoints) {
  EvtPathBlock empty{};
  const float position[3] = {10.0f, 0.0f, 20.0f}, rotation[3] = {0.0f, 0.0f, 0.0f};
  evtMenuLoadPathEditor(&empty, position, rotation);
  for (int i = 0; i < 9; ++i) capture([] { evtMenuAppendBezierSegment(); });
  const EvtPathBlock* p = evt_menu_path_edit_buffer();
  EXPECT_EQ(p->segments, 8);  // a ninth is ignored
  EXPECT_EQ(p->points[0][0], 10.0f);
  EXPECT_EQ(p->points[0][2], 20.0f);
  // Each segment runs 200 along the path's end direction (the unit's facing, +z unrotated), its
  // handles at a third and two thirds.
  EXPECT_NEAR(p->points[1][2], 20.0f + 66.0f, 0.01f);
  EXPECT_NEAR(p->points[2][2], 20.0f + 132.0f, 0.01f);
  EXPECT_NEAR(p->points[3][2], 220.0f, 0.01f);
  EXPECT_NEAR(p->points[24][2], 20.0f + 8 * 200.0f, 0.5f);
  // R1 cycles the selected point over 0 to 3n; R2 from 0 goes to 3n.
  plant_scene(false);
  run(28, kR2);
  run(28, kL1);
  EXPECT_NEAR(evt_menu_path_edit_buffer()->points[24][1], 5.0f, 0.001f);
  // Removing a segment with the selected point beyond the path moves it to the new end.
  run(28, kR2, kTriangle, kR2);
  EXPECT_EQ(evt_menu_path_edit_buffer()->segments, 7);
}

// The Bezier page under a main camera whose flattened axes are F = (0.6, 0, 0.8) forward and
// R = (0.8, 0, -0.6) right, on a path of one curved segment.
class BezierPage : public ValuePagesTest {
 protected:
  void SetUp() override {
    ValuePagesTest::SetUp();
    camera_was_ = use_flat_camera();
    plant_scene(false);
    path_.type = 0, path_.segments = 1;
    const float curve[4][3] = {{0, 1, 0}, {0, 2, 100}, {100, 3, 100}, {100, 4, 0}};
    std::memcpy(path_.points, curve, sizeof curve);
    for (int i = 4; i < 25; ++i) path_.points[i][0] = path_.points[i][1] = path_.points[i][2] = 999.0f;
    load();
  }
  void TearDown() override {
    drop_flat_camera(camera_was_);
    ValuePagesTest::TearDown();
  }
  GuestAddress camera_was_ = 0;
  void load() {
    const float position[3] = {}, rotation[3] = {};
    evtMenuLoadPathEditor(&path_, position, rotation);
  }
  // The selected point, as the page asks the path drawing to highlight it.
  int32_t selected() {
    run(28, 0);
    return w_->draw.pathHighlight;
  }
  // R1 until point k is selected (a cycle of the path's 3n + 1 points at most).
  void select(int32_t k) {
    for (int presses = 0; selected() != k; ++presses) {
      if (presses > 3 * evt_menu_path_edit_buffer()->segments) {
        ADD_FAILURE() << "R1 never selected point " << k;
        return;
      }
      run(28, kR1);
    }
  }
  static const float* at(int i) { return evt_menu_path_edit_buffer()->points[i]; }
  EvtPathBlock path_{};
};

TEST_F(BezierPage, ButtonsMoveTheSelectedPointOrTheWholePathByTheCamerasAxes) {
  using Point = std::array<float, 3>;
  // Moves of 5: F x 5 = (3, 0, 4), R x 5 = (4, 0, -3).
  struct Row {
    const char* what;
    uint16_t held, pressed, repeat;
    int32_t k;
    bool whole;    // every point in use moves, else point k alone
    Point by;      // the move
    bool flatten;  // every point in use takes point k's y instead
  } rows[] = {
      {"Up with Triangle", kTriangle | kUp, 0, 0, 1, true, {3, 0, 4}, false},
      {"Down with Triangle", kTriangle | kDown, 0, 0, 1, true, {-3, 0, -4}, false},
      {"Right with Triangle", kTriangle | kRight, 0, 0, 1, true, {-4, 0, 3}, false},
      {"Left with Triangle", kTriangle | kLeft, 0, 0, 1, true, {4, 0, -3}, false},
      {"L1 with Triangle", kTriangle, 0, kL1, 1, true, {0, 5, 0}, false},
      {"Square with Triangle", kTriangle, kSquare, 0, 2, true, {}, true},
      {"Up", kUp, 0, 0, 2, false, {3, 0, 4}, false},
      {"Right", kRight, 0, 0, 2, false, {-4, 0, 3}, false},
      {"Left", kLeft, 0, 0, 3, false, {4, 0, -3}, false},
      {"L2", 0, 0, kL2, 1, false, {0, -5, 0}, false},
  };
  for (const Row& row : rows) {
    load();
    select(row.k);
    run(28, row.repeat, row.held, row.pressed);
    for (int i = 0; i < 25; ++i) {
      const float* was = path_.points[i];
      Point want{was[0], was[1], was[2]};
      if (i <= 3 && (row.whole || i == row.k)) {
        if (row.flatten) want[1] = path_.points[row.k][1];
        for (int c = 0; c < 3; ++c) want[c] += row.by[c];
      }
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(i)[c], want[c], 1e-4f) << row.what << ": point " << i << " axis " << c;
    }
  }
}

TEST_F(BezierPage, R1CyclesThePointsAndSelectAndStartKeepThePathOrOnePoint) {
  // R1 runs 0, 1, 2, 3 and back to 0; R2 from 0 goes to 3n.
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    run(28, kR1);
    seen.push_back(selected());
  }
  run(28, kR2);
  seen.push_back(selected());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 0, 3}));
  // With Triangle, Select keeps the whole path and Start puts it back after any edit.
  run(28, kSelect, kTriangle);
  run(28, 0, kTriangle | kUp);
  run(28, 0, kTriangle, kSquare);
  ASSERT_NE(at(0)[0], path_.points[0][0]);
  run(28, kStart, kTriangle);
  EXPECT_EQ(std::memcmp(evt_menu_path_edit_buffer(), &path_, sizeof path_), 0);
  // Without it, Select stores the selected point (rotation 0) and Start puts it on another.
  evt_menu_stored_rotation()[1] = 7.0f;
  run(28, kSelect);  // point 3
  EXPECT_EQ(std::memcmp(evt_menu_stored_position(), path_.points[3], 12), 0);
  EXPECT_EQ(evt_menu_stored_rotation()[1], 0.0f);
  select(1);
  run(28, kStart);
  EXPECT_EQ(std::memcmp(at(1), path_.points[3], 12), 0);
  EXPECT_EQ(std::memcmp(at(0), path_.points[0], 12), 0);
}

// A segment appended after a curved one runs 200 along the curve's direction between t = 0.95 and
// its end, with its handles at a third and two thirds.
TEST_F(BezierPage, AnAppendAfterACurvedSegmentFollowsItsEndDirection) {
  auto curve = [&](double t, int c) {
    const double u = 1 - t;
    const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    double v = 0;
    for (int j = 0; j < 4; ++j) v += w[j] * path_.points[j][c];
    return v;
  };
  double d[3], length = 0;
  for (int c = 0; c < 3; ++c) d[c] = curve(1.0, c) - curve(0.95, c), length += d[c] * d[c];
  length = std::sqrt(length);
  capture([] { evtMenuAppendBezierSegment(); });
  EXPECT_EQ(evt_menu_path_edit_buffer()->segments, 2);
  const double along[3] = {0.33, 0.66, 1.0};
  for (int h = 0; h < 3; ++h)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(at(4 + h)[c], path_.points[3][c] + d[c] / length * 200.0 * along[h], 0.01) << "point " << 4 + h;
  EXPECT_EQ(std::memcmp(at(7), path_.points[7], 12), 0);
}

TEST_F(ValuePagesTest, TheSpriteKeyPageEditsTheKeyInPlaceAndCircleEndsTheEdit) {
  node_->kind = 24;
  node_->editFlag = 1;
  struct Case {
    const char* name;
    int32_t row;
    int at, bytes;  // the field: 1 byte, 2 a 16-bit word, 4 a float
    float before;
    uint16_t repeat;
    float after;
  } cases[] = {
      {"X 995 with R2", 0, 12, 2, 995, kR2, 1000},       {"X -495 with L2", 0, 12, 2, -495, kL2, -500},
      {"a byte 250 with R2", 2, 16, 1, 250, kR2, 255},    {"a byte 5 with L2", 4, 18, 1, 5, kL2, 0},
      {"BLEND 2 with right", 6, 9, 1, 2, kRight, 0},       {"BLEND 0 with left", 6, 9, 1, 0, kLeft, 2},
      {"BLEND 0 with R2", 6, 9, 1, 0, kR2, 2},             {"ScaleW 10 with right", 7, 20, 4, 10.0f, kRight, -10.0f},
      {"ScaleW -10 with left", 7, 20, 4, -10.0f, kLeft, 10.0f},
  };
  for (const Case& c : cases) {
    evt_menu_scratch(w_).word = c.row;
    if (c.bytes == 1) evt_menu::set8(key_, c.at, static_cast<int32_t>(c.before));
    if (c.bytes == 2) evt_menu::set16(key_, c.at, static_cast<int32_t>(c.before));
    if (c.bytes == 4) evt_menu::set_f32(key_, c.at, c.before);
    EXPECT_EQ(run(11, c.repeat), 0) << c.name;
    const float got = c.bytes == 1   ? static_cast<float>(evt_menu::u8(key_, c.at))
                      : c.bytes == 2 ? static_cast<float>(evt_menu::s16(key_, c.at))
                                     : evt_menu::f32(key_, c.at);
    EXPECT_EQ(got, c.after) << c.name;
  }
  // ScaleH 9.95 with R2 gives 10.0 (within a float step of the console's sum).
  evt_menu_scratch(w_).word = 8;
  evt_menu::set_f32(key_, 24, 9.95f);
  run(11, kR2);
  EXPECT_NEAR(evt_menu::f32(key_, 24), 10.0f, 1e-5f);
  // Down from row 8 goes to row 0 and changes nothing there.
  const int32_t x = evt_menu::s16(key_, 12);
  run(11, kDown);
  EXPECT_EQ(evt_menu_scratch(w_).word, 0);
  EXPECT_EQ(evt_menu::s16(key_, 12), x);
  // Circle ends the edit: the page answers 1 and the node's sprite-edit word is cleared.
  capture([&] { EXPECT_EQ(run(11, 0, 0, kCircle), 1); });
  EXPECT_EQ(node_->editFlag, 0u);
  EXPECT_NE(out_.find("edit end\n"), std::string::npos);
}

}  // namespace
